/**
 * Running one export: render the open script with a registry entry, ask for a place with the save
 * dialog and keep a status line (working, done, failed). Only one export runs at a time; a "done"
 * status clears itself after five seconds, a cancelled dialog leaves no status.
 */
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { SaveFileOutcome, SaveFileRequest } from '../shell/platformAdapter';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { exportNameStem } from './csv';
import type { ExportFormatEntry, ExportRenderOptions } from './registry';

export type ExportStatusKind = 'working' | 'done' | 'failed';
export type ExportStatus = { kind: ExportStatusKind; text: string };

export const noScriptMessage = 'no script';
export const doneStatusMs = 5000;

export interface ExportTexts {
  working: string;
  done(file: string): string;
  failed(message: string): string;
  dialogTitle: string;
  fallbackName: string;
  formatLabel(format: string): string;
}

export interface ExportRunState {
  running: boolean;
  status: ExportStatus | null;
}

export type ExportRunner = StoreApi<ExportRunState> & {
  /** `name`: what the suggested file is named after, the title page's title without it. */
  run(entry: ExportFormatEntry, content: ScreenplayContent | null, options: ExportRenderOptions, name?: string): Promise<void>;
  /** A notice of something done elsewhere (a send-out), shown as a done status. */
  announce(text: string): void;
};

export function createExportRunner(saveFile: (request: SaveFileRequest) => Promise<SaveFileOutcome>, texts: () => ExportTexts): ExportRunner {
  const store = createStore<ExportRunState>()(() => ({ running: false, status: null }));
  let clearTimer: ReturnType<typeof setTimeout> | undefined;
  const setStatus = (status: ExportStatus | null) => {
    if (clearTimer !== undefined) clearTimeout(clearTimer);
    clearTimer = undefined;
    store.setState({ status });
  };

  const showDone = (text: string) => {
    const status: ExportStatus = { kind: 'done', text };
    setStatus(status);
    clearTimer = setTimeout(() => {
      if (store.getState().status === status) store.setState({ status: null });
    }, doneStatusMs);
  };

  async function run(entry: ExportFormatEntry, content: ScreenplayContent | null, options: ExportRenderOptions, name?: string) {
    if (store.getState().running) return;
    const text = texts();
    store.setState({ running: true });
    setStatus({ kind: 'working', text: text.working });
    try {
      if (content === null) throw new Error(noScriptMessage);
      const data = await entry.render(content, options);
      const outcome = await saveFile({
        title: text.dialogTitle,
        suggestedName: `${exportNameStem(name ?? content.meta.titlePage.title, text.fallbackName)}.${entry.extension}`,
        type: { name: text.formatLabel(entry.format), extensions: [entry.extension] },
        data,
      });
      if (outcome.saved) {
        showDone(text.done(outcome.fileName));
      } else {
        setStatus(null);
      }
    } catch (error) {
      setStatus({ kind: 'failed', text: text.failed(error instanceof Error ? error.message : String(error)) });
    } finally {
      store.setState({ running: false });
    }
  }

  return Object.assign(store, { run, announce: showDone });
}
