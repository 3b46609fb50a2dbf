/**
 * The device's proof-stamp bookkeeping (setting `proof.stamps`): per script, since when its
 * versions are stamped, what has been examined, and the stamps waiting for the service.
 * Normalising accepts any stored value, never fails and drops only what does not fit.
 */
import { isIntegerIn, isPlainObject } from '../shell/json';
import { isScriptKey } from './keys';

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
