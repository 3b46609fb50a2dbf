/**
 * Fingerprints of kept versions and the device's proof-stamp bookkeeping (setting
 * `proof.stamps`): per script, since when its versions are stamped, what has been examined, and
 * the stamps waiting for the service. Normalising accepts any stored value, never fails and
 * drops only what does not fit. The bookkeeping functions return a new value, or the very same
 * value when nothing changes, so the settings store saves only real changes.
 */
import { isIntegerIn, isPlainObject } from '../shell/json';
import { isScriptKey } from './keys';
import { noWebCryptoMessage, sha256Hex } from '../shell/digest';

export { noWebCryptoMessage, sha256Hex };

export const maxWaitingStamps = 100;
const maxStampCount = 100_000_000;
const versionPattern = /^[A-Za-z0-9_-]{1,100}$/;
const hashPattern = /^[0-9a-f]{64}$/;

export type WaitingStamp = { version: string; at: number; hash: string; words: number; characters: number };
export type ScriptStamping = { since: number; seen: number; last: number | null; waiting: WaitingStamp[] };
export type StampTracking = Record<string, ScriptStamping>;

const isInstant = (value: unknown): value is number => isIntegerIn(value, 0, Number.MAX_SAFE_INTEGER);

function readWaitingStamp(value: unknown): WaitingStamp | null {
  if (!isPlainObject(value)) return null;
  const { version, at, hash, words, characters } = value;
  if (typeof version !== 'string' || !versionPattern.test(version)) return null;
  if (!isInstant(at)) return null;
  if (typeof hash !== 'string' || !hashPattern.test(hash)) return null;
  if (!isIntegerIn(words, 0, maxStampCount) || !isIntegerIn(characters, 0, maxStampCount)) return null;
  return { version, at, hash, words, characters };
}

function readScriptStamping(value: Record<string, unknown>): ScriptStamping | null {
  const { since, seen, last, waiting } = value;
  if (!isInstant(since) || !isInstant(seen)) return null;
  // `last` must be present: null before the first selected version, never simply missing.
  if (!('last' in value) || (last !== null && !isInstant(last))) return null;
  const kept = Array.isArray(waiting)
    ? waiting.map(readWaitingStamp).filter((stamp): stamp is WaitingStamp => stamp !== null)
    : [];
  return { since, seen, last: last as number | null, waiting: kept.slice(-maxWaitingStamps) };
}

export function normalizeStampTracking(value: unknown): StampTracking {
  const tracking: StampTracking = {};
  if (!isPlainObject(value)) return tracking;
  for (const [key, entry] of Object.entries(value)) {
    if (!isScriptKey(key) || !isPlainObject(entry)) continue;
    const stamping = readScriptStamping(entry);
    if (stamping) tracking[key] = stamping;
  }
  return tracking;
}

const hourMs = 3_600_000;

export type Fingerprint = { hash: string; words: number; characters: number };
export type StampableVersion = { id: string; kind: string; createdAt: number };
export type StampSelection<V extends StampableVersion = StampableVersion> = { stamp: V[]; seen: number; last: number | null };

export function startStamping(tracking: StampTracking, scriptKey: string, now: number): StampTracking {
  if (!isScriptKey(scriptKey) || tracking[scriptKey] !== undefined) return tracking;
  return { ...tracking, [scriptKey]: { since: now, seen: now, last: null, waiting: [] } };
}

export function stopStamping(tracking: StampTracking, scriptKey: string): StampTracking {
  if (tracking[scriptKey] === undefined) return tracking;
  const { [scriptKey]: _dropped, ...rest } = tracking;
  return rest;
}

/**
 * Every manual version after `seen` is selected; other kinds at most one an hour after the
 * last selected version of either kind, and the first candidate always. Passed-over
 * candidates still count as seen.
 */
export function selectVersionsToStamp<V extends StampableVersion>(stamping: ScriptStamping, versions: readonly V[]): StampSelection<V> {
  const candidates = versions
    .filter((version) => version.createdAt > stamping.seen && version.createdAt >= stamping.since)
    .sort((a, b) => a.createdAt - b.createdAt);
  let { seen, last } = stamping;
  const stamp: V[] = [];
  for (const version of candidates) {
    seen = Math.max(seen, version.createdAt);
    if (version.kind === 'manual' || last === null || version.createdAt >= last + hourMs) {
      stamp.push(version);
      last = version.createdAt;
    }
  }
  return { stamp, seen, last };
}

export function addWaitingStamps(
  tracking: StampTracking,
  scriptKey: string,
  selection: { seen: number; last: number | null },
  stamps: readonly WaitingStamp[],
): StampTracking {
  const entry = tracking[scriptKey];
  if (entry === undefined) return tracking;
  const waitingVersions = new Set(entry.waiting.map((stamp) => stamp.version));
  const added: WaitingStamp[] = [];
  for (const stamp of stamps) {
    if (waitingVersions.has(stamp.version)) continue;
    waitingVersions.add(stamp.version);
    added.push(stamp);
  }
  const seen = Math.max(entry.seen, selection.seen);
  const last = entry.last === null ? selection.last : selection.last === null ? entry.last : Math.max(entry.last, selection.last);
  if (added.length === 0 && seen === entry.seen && last === entry.last) return tracking;
  const waiting = [...entry.waiting, ...added].sort((a, b) => a.at - b.at).slice(-maxWaitingStamps);
  return { ...tracking, [scriptKey]: { since: entry.since, seen, last, waiting } };
}

export function removeWaitingStamp(tracking: StampTracking, scriptKey: string, version: string): StampTracking {
  const entry = tracking[scriptKey];
  if (entry === undefined || !entry.waiting.some((stamp) => stamp.version === version)) return tracking;
  return { ...tracking, [scriptKey]: { ...entry, waiting: entry.waiting.filter((stamp) => stamp.version !== version) } };
}

/** The waiting stamps of one script, or of all in the object's order when `scriptKey` is null. */
export function waitingStamps(tracking: StampTracking, scriptKey: string | null): { script: string; stamp: WaitingStamp }[] {
  const keys = scriptKey === null ? Object.keys(tracking) : tracking[scriptKey] ? [scriptKey] : [];
  return keys.flatMap((script) => tracking[script]!.waiting.map((stamp) => ({ script, stamp })));
}
