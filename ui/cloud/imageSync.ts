/**
 * The images of a project's sync: gathers the image ids its documents refer to, uploads those the
 * service lacks and fetches the ones the file lacks, and remembers which the service reported
 * missing and whether its storage is full.
 */
import * as Y from 'yjs';
import type { ChannelSet } from './channelSet';
import type { SyncAssetsResult } from './records';
import type { SyncContext } from './syncContext';

/** An image the service reported missing is not asked for again within this time. */
export const missingHoldMs = 300_000;
/** The most image ids one `cloud_sync_assets` call takes. */
export const wantedPerCall = 5000;

/** 1 for the bytes of 0-9 and a-f. */
const hexByte = new Uint8Array(256);
for (const range of ['09', 'af']) for (let code = range.charCodeAt(0); code <= range.charCodeAt(1); code += 1) hexByte[code] = 1;
const imageIdLength = 64;

/**
 * The image ids a document refers to: runs of exactly 64 lower-case hexadecimal characters in its
 * encoded state read one character per byte. The content is not interpreted. The bytes are
 * scanned as they are, without a text copy: a swept script is scanned once per sweep.
 */
export function imageIdsOf(doc: Y.Doc): Set<string> {
  return imageIdsIn(Y.encodeStateAsUpdate(doc));
}

/** The image ids in a document's encoded state or update. */
export function imageIdsIn(bytes: Uint8Array): Set<string> {
  const ids = new Set<string>();
  let run = 0;
  for (let at = 0; at <= bytes.length; at += 1) {
    if (at < bytes.length && hexByte[bytes[at]!] === 1) {
      run += 1;
      continue;
    }
    if (run === imageIdLength) ids.add(String.fromCharCode(...bytes.subarray(at - imageIdLength, at)));
    run = 0;
  }
  return ids;
}

export type ImageSources = {
  project(): Y.Doc | null;
  /** The image ids of the scripts, each set once. */
  scripts(): Iterable<Set<string>>;
};

export class ImageSync {
  private readonly cache = new WeakMap<Y.Doc, Set<string>>();
  private readonly missing = new Map<string, number>();
  private quotaExceededNow = false;

  constructor(
    private readonly context: SyncContext,
    private readonly channels: ChannelSet,
    private readonly sources: ImageSources,
  ) {}

  get quotaExceeded(): boolean {
    return this.quotaExceededNow;
  }

  /** A sync of the images in `delayMs`, replacing one already planned. */
  schedule(delayMs: number): void {
    this.context.timers.schedule('assets', delayMs, () => void this.sync());
  }

  /** The planned delay after a change. */
  scheduleSoon(): void {
    this.schedule(this.context.options.assetDelayMs ?? 3000);
  }

  /** The document's image ids, worked out once until it changes. */
  idsOf(doc: Y.Doc): Set<string> {
    let ids = this.cache.get(doc);
    if (!ids) {
      ids = imageIdsOf(doc);
      this.cache.set(doc, ids);
    }
    return ids;
  }

  /** The ids of a document whose whole state was just read elsewhere; kept until it changes. */
  remember(doc: Y.Doc, ids: Set<string>): void {
    this.cache.set(doc, ids);
  }

  /** The document changed or closed: its ids are worked out again. */
  forget(doc: Y.Doc): void {
    this.cache.delete(doc);
  }

  /** Uploads the images the service lacks and fetches the wanted ones the file lacks. */
  private async sync(): Promise<void> {
    const { context, channels } = this;
    const project = this.sources.project();
    if (!channels.hasConnection || channels.denied || channels.signedOut || channels.offline || !project) return;
    const ids = new Set(this.idsOf(project));
    for (const script of this.sources.scripts()) for (const id of script) ids.add(id);
    const now = context.now();
    const wanted = [...ids].filter((id) => {
      const reported = this.missing.get(id);
      return reported === undefined || now - reported > missingHoldMs;
    });
    const { options } = context;
    const merged: Pick<SyncAssetsResult, 'downloaded' | 'missing' | 'quotaExceeded'> = { downloaded: [], missing: [], quotaExceeded: false };
    let failure: unknown = null;
    let answered = false;
    // The back end takes a limited list per call: slices one after the other, ending at the first failure.
    for (let at = 0; at === 0 || at < wanted.length; at += wantedPerCall) {
      try {
        const result = await options.cloud.syncAssets({ projectId: options.projectId, wanted: wanted.slice(at, at + wantedPerCall) });
        answered = true;
        merged.downloaded.push(...result.downloaded);
        merged.missing.push(...result.missing);
        merged.quotaExceeded ||= result.quotaExceeded;
      } catch (caught) {
        failure = caught;
        break;
      }
      if (context.isStopped()) return;
    }
    if (context.isStopped()) return;
    for (const id of merged.missing) this.missing.set(id, now);
    if (merged.downloaded.length > 0) options.onAssets?.(merged.downloaded);
    if (answered && merged.quotaExceeded !== this.quotaExceededNow) {
      this.quotaExceededNow = merged.quotaExceeded;
      context.emitStatus();
    }
    if (failure !== null) console.warn('Images could not be synced; next time.', failure);
  }
}
