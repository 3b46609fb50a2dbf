/**
 * The `lineLocks` map of a screenplay's shared document: element id to who locked it and when.
 * Entries are re-validated on every read, whatever a peer stored.
 */
import * as Y from 'yjs';
import type { Author } from '../access';

export const lineLocksMapName = 'lineLocks';
/** Origin of every write to the map, so undo managers of the text leave them alone. */
export const lineLocksOrigin = Symbol('lineLocks');

export const lockNameLimit = 100;
export const lockIdLimit = 64;

export interface LineLock {
  by: string;
  byId: string;
  at: number;
}

export type LineLocks = ReadonlyMap<string, LineLock>;

export const lineLocksOf = (doc: Y.Doc): Y.Map<unknown> => doc.getMap<unknown>(lineLocksMapName);

const cut = (value: unknown, limit: number): string => (typeof value === 'string' ? value.slice(0, limit) : '');

/** A stored value as a lock, or null when it is not one. */
export function readLock(value: unknown): LineLock | null {
  if (value instanceof Y.Map) value = value.toJSON();
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const fields = value as Record<string, unknown>;
  const at = fields.at;
  if (typeof at !== 'number' || !Number.isFinite(at) || at < 0) return null;
  return { by: cut(fields.by, lockNameLimit), byId: cut(fields.byId, lockIdLimit), at };
}

export function readLocks(doc: Y.Doc): Map<string, LineLock> {
  const locks = new Map<string, LineLock>();
  lineLocksOf(doc).forEach((value, key) => {
    const lock = key === '' ? null : readLock(value);
    if (lock !== null) locks.set(key, lock);
  });
  return locks;
}

/** Locks the ids that are not empty and not locked yet; the ids written. */
export function writeLocks(doc: Y.Doc, ids: readonly string[], author: Author, now: number): string[] {
  const current = readLocks(doc);
  const fresh = [...new Set(ids)].filter((id) => id !== '' && !current.has(id));
  if (fresh.length === 0) return [];
  const record = { by: author.name.trim().slice(0, lockNameLimit), byId: author.id.slice(0, lockIdLimit), at: Math.max(0, Math.round(now)) };
  doc.transact(() => {
    for (const id of fresh) lineLocksOf(doc).set(id, { ...record });
  }, lineLocksOrigin);
  return fresh;
}

/** Removes the given ids from the map; the ids removed. */
export function removeLocks(doc: Y.Doc, ids: readonly string[]): string[] {
  const map = lineLocksOf(doc);
  const present = [...new Set(ids)].filter((id) => map.has(id));
  if (present.length === 0) return [];
  doc.transact(() => {
    for (const id of present) map.delete(id);
  }, lineLocksOrigin);
  return present;
}

export function observeLocks(doc: Y.Doc, listener: () => void): () => void {
  const map = lineLocksOf(doc);
  const handler = () => listener();
  map.observe(handler);
  return () => map.unobserve(handler);
}
