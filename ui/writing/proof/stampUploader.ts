/**
 * The stamp uploader: turns new versions of a stamped script into waiting stamps in
 * `proof.stamps` and sends the waiting stamps of every script through `server.proof.stamp`.
 *
 * Operations run one after another on a queue; every uploader of the same script shares that
 * script's queue (the editor's feed and the proof dialog), so a version's stamp that one of
 * them sent is gone from the waiting list before the other looks. A failure of one operation
 * reaches its caller and does not stop the next. Every change of the bookkeeping reads the
 * setting afresh, so uploaders and the dialog's switches never undo each other's changes.
 */
import type { StorageAdapter } from '../../shell/storageAdapter';
import type { SettingsStore } from '../../shell/settingsStore';
import { toServerError, type ServerErrorCode } from '../../shell/errors';
import type { ProofService } from './proofService';
import {
  addWaitingStamps,
  removeWaitingStamp,
  selectVersionsToStamp,
  waitingStamps,
  type StampTracking,
  type WaitingStamp,
} from '../stampTracking';
import { fingerprintVersion } from '../contentRecords';

export const refusedStampWarning = 'The server turned a time stamp down for good.';
export const unreadableVersionWarning = 'A version could not be read for its time stamp.';

/** Codes after which a stamp stays waiting; `internal` alone does not end the pass. */
const endingCodes: ReadonlySet<ServerErrorCode> = new Set(['network', 'unavailable', 'unauthorized', 'rate_limited']);

export type StampUploaderParts = {
  storage: Pick<StorageAdapter, 'listSnapshots' | 'loadSnapshot'>;
  proof: Pick<ProofService, 'stamp'>;
  settings: SettingsStore;
  /** The service is available, a user is signed in and the sign-in has not expired. */
  canSend: () => boolean;
  log?: Pick<Console, 'warn'>;
};

export interface StampUploader {
  /** Collects the script's new versions into waiting stamps, then sends every waiting stamp. */
  check(projectId: string, documentId: string): Promise<void>;
  /** Sends every waiting stamp of every script. */
  send(): Promise<void>;
}

const queues = new Map<string, Promise<unknown>>();

/** Runs `operation` after everything queued for `key` has settled. */
function enqueue<T>(key: string, operation: () => Promise<T>): Promise<T> {
  const previous = queues.get(key) ?? Promise.resolve();
  const result = previous.then(operation, operation);
  const tail = result.catch(() => undefined);
  queues.set(key, tail);
  void tail.then(() => {
    if (queues.get(key) === tail) queues.delete(key);
  });
  return result;
}

export function createStampUploader(scriptKey: string, parts: StampUploaderParts): StampUploader {
  const { storage, proof, settings, canSend } = parts;
  const log = parts.log ?? console;

  const change = (apply: (tracking: StampTracking) => StampTracking) => {
    const current = settings.getState().settings['proof.stamps'];
    const next = apply(current);
    if (next !== current) settings.getState().set('proof.stamps', next);
  };

  const sendAll = async () => {
    if (!canSend()) return;
    for (const { script, stamp } of waitingStamps(settings.getState().settings['proof.stamps'], null)) {
      const [projectId = '', documentId = ''] = script.split('/');
      try {
        await proof.stamp({ projectId, documentId, hash: stamp.hash, words: stamp.words, characters: stamp.characters });
      } catch (failure) {
        const { code } = toServerError(failure);
        if (endingCodes.has(code)) return;
        if (code !== 'internal') {
          log.warn(refusedStampWarning, code);
          change((tracking) => removeWaitingStamp(tracking, script, stamp.version));
        }
        continue;
      }
      change((tracking) => removeWaitingStamp(tracking, script, stamp.version));
    }
  };

  const collect = async (projectId: string, documentId: string) => {
    const key = `${projectId}/${documentId}`;
    const entry = settings.getState().settings['proof.stamps'][key];
    if (entry === undefined) return;
    const versions = await storage.listSnapshots(projectId, documentId);
    const selection = selectVersionsToStamp(entry, versions);
    const stamps: WaitingStamp[] = [];
    for (const version of selection.stamp) {
      try {
        const { contentJson } = await storage.loadSnapshot(projectId, documentId, version.id);
        const fingerprint = await fingerprintVersion(contentJson);
        if (fingerprint) stamps.push({ version: version.id, at: version.createdAt, ...fingerprint });
      } catch (failure) {
        log.warn(unreadableVersionWarning, failure);
      }
    }
    change((tracking) => addWaitingStamps(tracking, key, selection, stamps));
  };

  return {
    check: (projectId, documentId) =>
      enqueue(scriptKey, async () => {
        await collect(projectId, documentId);
        await sendAll();
      }),
    send: () => enqueue(scriptKey, sendAll),
  };
}
