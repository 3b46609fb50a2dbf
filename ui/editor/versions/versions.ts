/**
 * Kept versions of the open screenplay: loading one as plain text with its totals, the totals
 * line against the current state, and restoring a version (the current state is kept first).
 */
import { layoutText } from '../../export/layoutText';
import { parseContent } from '../../screenplay/content';
import type { ScreenplayContent, ScriptElement, TitlePage } from '../../screenplay/contentSchema';
import { layoutDocument } from '../../screenplay/layout/layoutDocument';
import { indexContent } from '../../screenplay/sceneIndex';
import { StorageError } from '../../shell/errors';
import type { SnapshotContent, SnapshotInfo } from '../../shell/records';
import { sha256Hex } from '../../shell/digest';

export type VersionTotals = { scenes: number; pages: number; words: number };

export type LoadedVersion =
  | { state: 'loading' }
  | { state: 'failed'; message: string }
  | { state: 'ready'; text: string; totals: VersionTotals; document: ScreenplayContent; contentJson: string; hash: string };

export function versionTotals(content: ScreenplayContent): VersionTotals {
  const index = indexContent(content);
  return { scenes: index.totals.scenes, pages: Math.max(1, Math.round(index.totals.pages)), words: index.totals.words };
}

export function versionText(content: ScreenplayContent): string {
  return layoutText(layoutDocument(content, { sceneNumbers: false, titlePage: false }));
}

export type SnapshotReader = (snapshotId: string) => Promise<SnapshotContent>;

export async function loadVersion(read: SnapshotReader, snapshotId: string): Promise<LoadedVersion> {
  try {
    const snapshot = await read(snapshotId);
    const parsed = parseContent(snapshot.contentJson);
    if (!parsed.ok) return { state: 'failed', message: parsed.code };
    return {
      state: 'ready',
      text: versionText(parsed.document),
      totals: versionTotals(parsed.document),
      document: parsed.document,
      contentJson: snapshot.contentJson,
      hash: await sha256Hex(snapshot.contentJson),
    };
  } catch (error) {
    return { state: 'failed', message: error instanceof Error ? error.message : String(error) };
  }
}

/** The three counts with their texts, each followed by the current value where it differs. */
export function totalsLine(
  totals: VersionTotals,
  current: VersionTotals | null,
  text: (key: 'scenes' | 'pages' | 'words', count: number) => string,
  now: (value: string) => string,
): string {
  return (['scenes', 'pages', 'words'] as const)
    .map((key) => {
      const own = text(key, totals[key]);
      return current !== null && current[key] !== totals[key] ? `${own} (${now(text(key, current[key]))})` : own;
    })
    .join(' · ');
}

/** Newest first. */
export function sortVersions(list: readonly SnapshotInfo[]): SnapshotInfo[] {
  return [...list].sort((a, b) => b.createdAt - a.createdAt);
}

export interface RestoreSteps {
  canEdit: boolean;
  read: SnapshotReader;
  /** Writes pending shared-document updates and the content projection. */
  flush(): Promise<void>;
  keepCurrent(): Promise<unknown>;
  /** Replaces the editor's whole content in one undoable step; answers whether anything changed. */
  replaceElements(elements: ScriptElement[]): boolean;
  writeTitlePage(titlePage: TitlePage): void;
  setLastSnapshotAt(instant: number): void;
}

export async function restoreVersion(steps: RestoreSteps, snapshotId: string): Promise<void> {
  if (!steps.canEdit) return;
  const snapshot = await steps.read(snapshotId);
  const parsed = parseContent(snapshot.contentJson);
  if (!parsed.ok) throw new StorageError('invalid_input', `version: ${parsed.code}`);
  await steps.flush();
  await steps.keepCurrent();
  if (steps.replaceElements(parsed.document.elements)) {
    steps.writeTitlePage(parsed.document.meta.titlePage);
    steps.setLastSnapshotAt(Date.now());
  }
}
