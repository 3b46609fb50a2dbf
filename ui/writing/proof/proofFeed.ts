/**
 * The per-script proof feed of an open editor: the writing record's batcher behind the editor's
 * sink (flushed when the page hides, disposed when the feed ends) and the stamp uploader, which
 * checks the script at once, every two minutes, when a version was kept or restored and when
 * stamping is switched on, and sends the waiting stamps when the network is back or the account
 * changes. An operation already under way when the feed ends still runs to its end.
 */
import type { StoreApi } from 'zustand/vanilla';
import type { AccountState } from '../../account/accountStore';
import type { WorkspaceState } from '../../documents/workspaceStore';
import type { SettingsStore } from '../../shell/settingsStore';
import type { StorageAdapter } from '../../shell/storageAdapter';
import { WritingRecordBatcher, type WritingRecordSink } from '../writingRecord';
import type { ProofService } from './proofService';
import { createStampUploader } from './stampUploader';

export const stampCheckIntervalMs = 120_000;
export const feedFailureWarning = 'Time stamps could not be looked after.';

export type ProofFeedParts = {
  projectId: string;
  documentId: string;
  sink: WritingRecordSink;
  settings: SettingsStore;
  workspace: StoreApi<Pick<WorkspaceState, 'lastSnapshotAt'>>;
  account: StoreApi<Pick<AccountState, 'user' | 'expired'>>;
  server: { available: boolean; proof: Pick<ProofService, 'stamp'> };
  storage: Pick<StorageAdapter, 'listSnapshots' | 'loadSnapshot'>;
  log?: Pick<Console, 'warn'>;
};

/** Signed in, not expired, and the service available. */
export function canSendStamps(server: { available: boolean }, account: Pick<AccountState, 'user' | 'expired'>): boolean {
  return server.available && account.user !== null && !account.expired;
}

/** Starts the feed; the function it returns ends it. */
export function startWritingProofFeed(parts: ProofFeedParts): () => void {
  const { projectId, documentId, settings, workspace, account, server } = parts;
  const log = parts.log ?? console;
  const scriptKey = `${projectId}/${documentId}`;
  const batcher = new WritingRecordBatcher(settings, scriptKey);
  const detach = parts.sink.attach(batcher);
  const uploader = createStampUploader(scriptKey, {
    storage: parts.storage,
    proof: server.proof,
    settings,
    canSend: () => canSendStamps(server, account.getState()),
    log,
  });
  const failed = (failure: unknown) => log.warn(feedFailureWarning, failure);
  const check = () => void uploader.check(projectId, documentId).catch(failed);
  const send = () => void uploader.send().catch(failed);

  const flushHidden = () => {
    if (document.visibilityState === 'hidden') batcher.flush();
  };
  const leavePage = () => batcher.flush();
  document.addEventListener('visibilitychange', flushHidden);
  window.addEventListener('pagehide', leavePage);
  window.addEventListener('online', send);
  const timer = setInterval(check, stampCheckIntervalMs);
  const stopWorkspace = workspace.subscribe((next, previous) => {
    if (next.lastSnapshotAt !== previous.lastSnapshotAt) check();
  });
  const stopSettings = settings.subscribe((next, previous) => {
    const now = next.settings['proof.stamps'][scriptKey];
    if (now !== undefined && previous.settings['proof.stamps'][scriptKey] === undefined) check();
  });
  const stopAccount = account.subscribe((next, previous) => {
    if (next.user !== previous.user || next.expired !== previous.expired) send();
  });
  check();

  return () => {
    clearInterval(timer);
    document.removeEventListener('visibilitychange', flushHidden);
    window.removeEventListener('pagehide', leavePage);
    window.removeEventListener('online', send);
    stopWorkspace();
    stopSettings();
    stopAccount();
    detach();
    batcher.dispose();
  };
}
