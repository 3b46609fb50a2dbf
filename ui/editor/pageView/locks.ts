/**
 * Freezing scene numbers and page starts for production: lock and unlock commands over the
 * editor state. Each is one transaction kept out of revision marking; each fails (changes
 * nothing) when there is nothing to change.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { forEachElement } from '../schema/elements';
import type { IndexOf } from './docElements';

export type LockCommand = (state: EditorState, dispatch?: (tr: Transaction) => void) => boolean;
const notARevision = 'notARevision';

type SceneAttrs = Record<string, unknown> | null;

function positions(doc: PMNode): number[] {
  const at: number[] = [];
  forEachElement(doc, (_node, pos) => at.push(pos));
  return at;
}

function withScene(tr: Transaction, pos: number, scene: SceneAttrs) {
  const node = tr.doc.nodeAt(pos);
  if (node) tr.setNodeMarkup(pos, undefined, { ...node.attrs, scene });
}

export function lockSceneNumbers(indexOf: IndexOf<EditorState>): LockCommand {
  return (state, dispatch) => {
    const index = indexOf(state);
    if (index === undefined || index.scenes.length === 0) return false;
    const at = positions(state.doc);
    const tr = state.tr;
    let changed = false;
    for (const scene of index.scenes) {
      const pos = at[scene.elementIndex];
      const node = pos === undefined ? null : state.doc.nodeAt(pos);
      if (pos === undefined || !node || node.type.name !== 'scene_heading') continue;
      const data = (node.attrs.scene ?? null) as SceneAttrs;
      if (data !== null && typeof data.lockedNumber === 'string') continue;
      withScene(tr, pos, { ...(data ?? {}), lockedNumber: scene.number });
      changed = true;
    }
    if (!changed) return false;
    dispatch?.(tr.setMeta(notARevision, true));
    return true;
  };
}

export const unlockSceneNumbers: LockCommand = (state, dispatch) => {
  const tr = state.tr;
  let changed = false;
  forEachElement(state.doc, (node, pos) => {
    const data = (node.attrs.scene ?? null) as SceneAttrs;
    if (node.type.name !== 'scene_heading' || data === null || !('lockedNumber' in data)) return;
    const { lockedNumber: _dropped, ...rest } = data;
    withScene(tr, pos, Object.keys(rest).length === 0 ? null : rest);
    changed = true;
  });
  if (!changed) return false;
  dispatch?.(tr.setMeta(notARevision, true));
  return true;
};

function clearPageStarts(state: EditorState, tr: Transaction): boolean {
  let cleared = false;
  forEachElement(state.doc, (node, pos) => {
    if (node.attrs.pageStart === undefined || node.attrs.pageStart === null) return;
    tr.setNodeMarkup(pos, undefined, { ...node.attrs, pageStart: null });
    cleared = true;
  });
  return cleared;
}

export function lockPages(indexOf: IndexOf<EditorState>): LockCommand {
  return (state, dispatch) => {
    const index = indexOf(state);
    if (index === undefined || index.pagination.breaks.length === 0) return false;
    const tr = state.tr;
    clearPageStarts(state, tr);
    const at = positions(state.doc);
    for (const pageBreak of index.pagination.breaks) {
      const pos = at[pageBreak.elementIndex];
      const node = pos === undefined ? null : tr.doc.nodeAt(pos);
      if (pos === undefined || !node || !('pageStart' in node.attrs)) continue;
      tr.setNodeMarkup(pos, undefined, { ...node.attrs, pageStart: { page: pageBreak.page, line: pageBreak.lineOffset } });
    }
    dispatch?.(tr.setMeta(notARevision, true));
    return true;
  };
}

export const unlockPages: LockCommand = (state, dispatch) => {
  const tr = state.tr;
  if (!clearPageStarts(state, tr)) return false;
  dispatch?.(tr.setMeta(notARevision, true));
  return true;
};
