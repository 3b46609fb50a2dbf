/**
 * The desktop shell adapter (`platform`): the main window, the native file dialogs, updates and
 * link opening. It holds no state beyond the window it addresses. File dialogs and installing an
 * update fail with `StorageError` values; `checkForUpdate` never fails; `openUpdateDownload` and
 * `openLink` pass failures of their calls on unchanged.
 */
import { updateProgressEvent, type HostBridge, type NativeTheme } from './bridge';
import { base64ToBytes, bytesToBase64 } from './base64';
import { answerCloseRequest, closeRequestBudgetMs, type CloseAnswer } from './closeRequest';
import { StorageError, toStorageError } from './errors';
import { invokeCommand, invokeWithInput } from './invoke';
import type { FileFilter } from './records';
import { recordFromChunk } from './replyRecords';
import { normalizeWebLink } from './webLink';

export const onlyWebLinksMessage = 'Only http and https addresses are opened.';

export type FileType = { name: string; extensions: string[] };
export type SaveFileRequest = { title: string; suggestedName: string; type: FileType; data: Uint8Array };
export type SaveFileOutcome = { saved: true; fileName: string } | { saved: false };
export type OpenFileRequest = { title: string; types: FileType[] };
export type OpenedFileBytes = { fileName: string; data: Uint8Array };
export type AvailableUpdate = { version: string; notes: string | null; required: boolean };
export type UpdateProgress = unknown;

export type CloseRequestHandler = () => Promise<CloseAnswer>;
export type CloseRequestOptions = {
  /** Called when the handler has not answered within the budget; the window stays open. */
  onTimeout?: () => void;
};

export interface PlatformAdapter {
  readonly kind: 'desktop';
  showMainWindow(): Promise<void>;
  setNativeTheme(theme: NativeTheme): Promise<void>;
  setWindowTitle(title: string): Promise<void>;
  onCloseRequested(handler: CloseRequestHandler, options?: CloseRequestOptions): () => void;
  forceClose(): Promise<void>;
  saveFile(request: SaveFileRequest): Promise<SaveFileOutcome>;
  openFile(request: OpenFileRequest): Promise<OpenedFileBytes | null>;
  checkForUpdate(): Promise<AvailableUpdate | null>;
  openUpdateDownload(): Promise<unknown>;
  installUpdate(onProgress: (progress: UpdateProgress) => void): Promise<void>;
  openLink(address: string): Promise<void>;
}

const copyFilter = (type: FileType): FileFilter => ({ name: type.name, extensions: [...type.extensions] });

/** Reads an update_check reply; throws when the reply is neither null nor carries a version. */
export function readUpdateReply(reply: unknown): AvailableUpdate | null {
  if (reply === null) return null;
  if (typeof reply !== 'object' || Array.isArray(reply)) throw new Error('update reply is not an object');
  const { version, notes, required } = reply as Record<string, unknown>;
  if (typeof version !== 'string') throw new Error('update reply has no version');
  return {
    version,
    notes: typeof notes === 'string' && notes !== '' ? notes : null,
    required: required === true,
  };
}

/**
 * An install failure keeps the back end's own message where the storage mapping would lose it:
 * a failed download, signature check or installation arrives with the code "network", which is
 * none of the storage codes, and its message is the only account of what went wrong.
 */
function toInstallError(failure: unknown): StorageError {
  if (
    typeof failure === 'object' &&
    failure !== null &&
    (failure as { code?: unknown }).code === 'network' &&
    typeof (failure as { message?: unknown }).message === 'string'
  ) {
    return new StorageError('internal', (failure as { message: string }).message);
  }
  return toStorageError(failure);
}

export function createPlatformAdapter(
  bridge: HostBridge,
  log: Pick<Console, 'warn' | 'error'> = console,
): PlatformAdapter {
  return {
    kind: 'desktop',

    async showMainWindow() {
      await bridge.window.show();
      await bridge.window.setFocus();
    },

    setNativeTheme: (theme) => bridge.window.setTheme(theme),

    setWindowTitle: (title) => bridge.window.setTitle(title),

    onCloseRequested(handler, options = {}) {
      let unregister: (() => void) | null = null;
      let cancelled = false;
      const listening = bridge.window.onCloseRequested(() => {
        void answerCloseRequest(handler, closeRequestBudgetMs, options.onTimeout).then(async (answer) => {
          if (answer !== 'close') return;
          try {
            await bridge.window.destroy();
          } catch (failure) {
            log.error('Main window could not be closed.', failure);
          }
        });
      });
      listening.then(
        (unlisten) => {
          // An unregister call that came before the registration completed takes effect now.
          if (cancelled) unlisten();
          else unregister = unlisten;
        },
        (failure) => log.error('Close requests could not be answered.', failure),
      );
      return () => {
        cancelled = true;
        unregister?.();
        unregister = null;
      };
    },

    forceClose: () => bridge.window.destroy(),

    async saveFile({ title, suggestedName, type, data }) {
      const input = { title, suggestedName, filter: copyFilter(type), data: bytesToBase64(data) };
      const reply = await invokeWithInput(bridge, 'file_save', input, recordFromChunk((r) => r.savedFileResultSchema));
      return reply.saved && reply.fileName !== null ? { saved: true, fileName: reply.fileName } : { saved: false };
    },

    async openFile({ title, types }) {
      const input = { title, filters: types.map(copyFilter) };
      const reply = await invokeWithInput(bridge, 'file_open', input, recordFromChunk((r) => r.openFileReplySchema));
      return reply === null ? null : { fileName: reply.fileName, data: base64ToBytes(reply.data) };
    },

    async checkForUpdate() {
      try {
        return readUpdateReply(await invokeCommand(bridge, 'update_check'));
      } catch (failure) {
        log.warn('Update check failed.', failure);
        return null;
      }
    },

    openUpdateDownload: () => invokeCommand(bridge, 'update_open_download'),

    async installUpdate(onProgress) {
      const unlisten = await bridge.listen(updateProgressEvent, (payload) => onProgress(payload));
      try {
        await invokeCommand(bridge, 'update_install');
      } catch (failure) {
        throw toInstallError(failure);
      } finally {
        unlisten();
      }
    },

    async openLink(address) {
      const url = normalizeWebLink(address);
      if (url === null) throw new Error(onlyWebLinksMessage);
      await invokeCommand(bridge, 'plugin:opener|open_url', { url });
    },
  };
}
