/**
 * The line-lock service of the open editor: what a position or the selection targets, who may
 * lock and unlock, the writes, and the menu items and texts built from a target.
 */
import type { EditorState } from '@tiptap/pm/state';
import type * as Y from 'yjs';
import { mayUnlockLine, type Author, type ProjectAccess } from '../access';
import { locksOf, touchedElements } from './plugin';
import { removeLocks, writeLocks, type LineLock } from './records';

declare module '../../documents/openDocument' {
  interface OpenDocument {
    lineLocks?: LineLockService;
  }
}

export interface LockTarget {
  ids: string[];
  locked: { id: string; lock: LineLock }[];
}

export interface LockMenuItem {
  id: 'lines:lock' | 'lines:unlock';
  ids: string[];
  enabled: boolean;
  lock?: LineLock;
}

export interface LineLockService {
  target(position?: number): LockTarget;
  canLock(): boolean;
  mayUnlock(lock: LineLock): boolean;
  lock(ids: readonly string[]): boolean;
  unlock(ids: readonly string[]): boolean;
}

export interface LineLockSource {
  state: () => EditorState;
  doc: Y.Doc;
  access: () => ProjectAccess;
  author: () => Author;
  now?: () => number;
}

/** The target of the selection, or of `position` when it lies outside a non-empty selection. */
export function lockTarget(state: EditorState, position?: number): LockTarget {
  const { from, to, empty } = state.selection;
  const usePosition = position !== undefined && (empty || position < from || position > to);
  const touched = usePosition ? touchedElements(state.doc, position, position) : touchedElements(state.doc, from, to);
  const locks = locksOf(state);
  const ids = [...new Set(touched.map((element) => element.id))];
  return { ids, locked: ids.flatMap((id) => (locks.has(id) ? [{ id, lock: locks.get(id)! }] : [])) };
}

export function createLineLockService(source: LineLockSource): LineLockService {
  const now = source.now ?? Date.now;
  const mayUnlock = (lock: LineLock) => mayUnlockLine(source.access(), source.author().id, lock.byId);
  return {
    target: (position) => lockTarget(source.state(), position),
    canLock: () => source.access().canEdit,
    mayUnlock,
    lock(ids) {
      if (!source.access().canEdit) return false;
      return writeLocks(source.doc, ids, source.author(), now()).length > 0;
    },
    unlock(ids) {
      const locks = locksOf(source.state());
      const allowed = ids.filter((id) => {
        const lock = locks.get(id);
        return lock !== undefined && mayUnlock(lock);
      });
      return allowed.length > 0 && removeLocks(source.doc, allowed).length > 0;
    },
  };
}

export function lockMenuItems(target: LockTarget, service: Pick<LineLockService, 'canLock' | 'mayUnlock'>): LockMenuItem[] {
  const items: LockMenuItem[] = [];
  const lockedIds = new Set(target.locked.map((entry) => entry.id));
  const unlocked = target.ids.filter((id) => !lockedIds.has(id));
  if (unlocked.length > 0) items.push({ id: 'lines:lock', ids: unlocked, enabled: service.canLock() });
  if (target.locked.length > 0) {
    const allowed = target.locked.filter((entry) => service.mayUnlock(entry.lock));
    if (allowed.length > 0) items.push({ id: 'lines:unlock', ids: allowed.map((entry) => entry.id), enabled: true, ...(allowed.length === 1 ? { lock: allowed[0]!.lock } : {}) });
    else items.push({ id: 'lines:unlock', ids: target.locked.map((entry) => entry.id), enabled: false, lock: target.locked[0]!.lock });
  }
  return items;
}

/** Runs an item of the menu; a missing or disabled one does nothing. */
export function runLockItem(items: readonly LockMenuItem[], id: string, service: Pick<LineLockService, 'lock' | 'unlock'>): boolean {
  const item = items.find((candidate) => candidate.id === id);
  if (item === undefined || !item.enabled) return false;
  return item.id === 'lines:lock' ? service.lock(item.ids) : service.unlock(item.ids);
}
