/**
 * Line protection in the editor: locked elements carry a mark and a lock icon, input that would
 * touch them is refused before it happens, local transactions that would change them fail, and
 * an undo or redo of the shared undo manager that changes one is taken back.
 */
import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { ReplaceStep } from '@tiptap/pm/transform';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { ySyncPluginKey, yUndoPluginKey } from '@tiptap/y-tiptap';
import type * as Y from 'yjs';
import { elementDepth, forEachElement } from '../schema/elements';
import { isRegroup } from '../schema/regroup';
import { observeLocks, readLocks, type LineLock, type LineLocks } from './records';
import { sameLine } from './signature';

export interface LineRefusal {
  kind: 'edit' | 'undo';
  elementId: string;
  lock: LineLock;
}

export interface LockedLinesOptions {
  doc: Y.Doc | null;
  title: (lock: LineLock) => string;
  refuse: (refusal: LineRefusal) => void;
}

interface LockState {
  locks: LineLocks;
  decorations: DecorationSet;
}

export const lockedLinesKey = new PluginKey<LockState>('lockedLines');
export const lockIconClass = 'qh-line-lock';
const noLocks: LineLocks = new Map();

const isRemote = (tr: Transaction) => (tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined)?.isChangeOrigin === true;

const elementIdOf = (node: PMNode): string | null => (typeof node.attrs.id === 'string' && node.attrs.id !== '' ? node.attrs.id : null);

export function locksOf(state: EditorState): LineLocks {
  return lockedLinesKey.getState(state)?.locks ?? noLocks;
}

export function lockOf(state: EditorState, id: string): LineLock | undefined {
  return locksOf(state).get(id);
}

/** Whether the element at `offset` is touched by the position or range. */
export function touches(node: PMNode, offset: number, from: number, to: number): boolean {
  const end = offset + node.nodeSize;
  if (from === to) return offset < from && from < end;
  if (!node.isTextblock) return from < end && to > offset;
  const start = offset + 1;
  const contentEnd = end - 1;
  if (start === contentEnd) return from <= start && to >= contentEnd;
  return Math.max(from, start) < Math.min(to, contentEnd);
}

/** The top-level elements touched by a position or range, in document order. */
export function touchedElements(doc: PMNode, from: number, to: number): { id: string; offset: number; node: PMNode }[] {
  const found: { id: string; offset: number; node: PMNode }[] = [];
  forEachElement(doc, (node, offset) => {
    const id = elementIdOf(node);
    if (id !== null && touches(node, offset, from, to)) found.push({ id, offset, node });
  });
  return found;
}

/** From and to of every locked top-level element, in document order. */
export function lockedExtents(state: EditorState): { from: number; to: number }[] {
  const locks = locksOf(state);
  if (locks.size === 0) return [];
  const extents: { from: number; to: number }[] = [];
  forEachElement(state.doc, (node, offset) => {
    const id = elementIdOf(node);
    if (id !== null && locks.has(id)) extents.push({ from: offset, to: offset + node.nodeSize });
  });
  return extents;
}

export function refuseRange(state: EditorState, from: number, to: number): LineRefusal | null {
  const locks = locksOf(state);
  if (locks.size === 0) return null;
  for (const element of touchedElements(state.doc, from, to)) {
    const lock = locks.get(element.id);
    if (lock !== undefined) return { kind: 'edit', elementId: element.id, lock };
  }
  return null;
}

export function refuseElement(state: EditorState, id: string): LineRefusal | null {
  const lock = lockOf(state, id);
  return lock === undefined ? null : { kind: 'edit', elementId: id, lock };
}

function lockIcon(id: string, title: string): HTMLElement {
  const icon = document.createElement('span');
  icon.className = lockIconClass;
  icon.contentEditable = 'false';
  icon.setAttribute('aria-hidden', 'true');
  icon.dataset.lockFor = id;
  icon.title = title;
  return icon;
}

function buildDecorations(doc: PMNode, locks: LineLocks, title: (lock: LineLock) => string): DecorationSet {
  if (locks.size === 0) return DecorationSet.empty;
  const decorations: Decoration[] = [];
  forEachElement(doc, (node, offset) => {
    const id = elementIdOf(node);
    const lock = id === null ? undefined : locks.get(id);
    if (id === null || lock === undefined) return;
    const text = title(lock);
    decorations.push(Decoration.node(offset, offset + node.nodeSize, node.isTextblock ? { 'data-locked': '' } : { 'data-locked': '', title: text }));
    if (node.isTextblock) decorations.push(Decoration.widget(offset + 1, () => lockIcon(id, text), { side: -1, ignoreSelection: true, key: `lock-${id}-${text}` }));
  });
  return DecorationSet.create(doc, decorations);
}

function holdsSameLine(doc: PMNode, id: string, line: PMNode): boolean {
  let found = false;
  forEachElement(doc, (node) => {
    if (!found && elementIdOf(node) === id && sameLine(node, line)) found = true;
  });
  return found;
}

/** The first locked element of `before` that has no same line with its id in `after`. */
function brokenByReplacement(before: PMNode, after: PMNode, locks: LineLocks): { id: string; lock: LineLock } | null {
  let broken: { id: string; lock: LineLock } | null = null;
  forEachElement(before, (node) => {
    const id = elementIdOf(node);
    const lock = id === null ? undefined : locks.get(id);
    if (broken !== null || id === null || lock === undefined) return;
    if (!holdsSameLine(after, id, node)) broken = { id, lock };
  });
  return broken;
}

const replacesEverything = (tr: Transaction) => {
  if (tr.steps.length !== 1) return false;
  const step = tr.steps[0];
  return step instanceof ReplaceStep && step.from === 0 && step.to === tr.before.content.size;
};

/** The first locked element the local transaction would change. */
export function brokenLock(tr: Transaction, locks: LineLocks): { id: string; lock: LineLock } | null {
  if (locks.size === 0 || !tr.docChanged) return null;
  const whole = replacesEverything(tr);
  let broken: { id: string; lock: LineLock } | null = null;
  forEachElement(tr.before, (node, offset) => {
    const id = elementIdOf(node);
    const lock = id === null ? undefined : locks.get(id);
    if (broken !== null || id === null || lock === undefined) return;
    const mapped = tr.mapping.mapResult(offset, 1);
    const now = mapped.deleted ? null : tr.doc.nodeAt(mapped.pos);
    if (now !== null && $isTopLevel(tr.doc, mapped.pos) && (now === node || (elementIdOf(now) === id && sameLine(now, node)))) return;
    if (whole && holdsSameLine(tr.doc, id, node)) return;
    broken = { id, lock };
  });
  return broken;
}

function $isTopLevel(doc: PMNode, pos: number): boolean {
  return pos >= 0 && pos < doc.content.size && doc.resolve(pos).depth === elementDepth(doc) - 1;
}

export function lockedLinesPlugin(options: LockedLinesOptions): Plugin<LockState> {
  let view: EditorView | null = null;
  let reversing = false;
  const refuseIfTouched = (state: EditorState, from: number, to: number): boolean => {
    const refusal = refuseRange(state, from, to);
    if (refusal === null) return false;
    options.refuse(refusal);
    return true;
  };
  return new Plugin<LockState>({
    key: lockedLinesKey,
    state: {
      init: (_config, state) => {
        const locks = options.doc === null ? noLocks : readLocks(options.doc);
        return { locks, decorations: buildDecorations(state.doc, locks, options.title) };
      },
      apply(tr, value, _old, state) {
        const refresh = (tr.getMeta(lockedLinesKey) as { refresh?: boolean } | undefined)?.refresh === true;
        if (refresh) {
          const locks = options.doc === null ? noLocks : readLocks(options.doc);
          return { locks, decorations: buildDecorations(state.doc, locks, options.title) };
        }
        if (!tr.docChanged) return value;
        if (isRemote(tr)) return { locks: value.locks, decorations: buildDecorations(state.doc, value.locks, options.title) };
        const mapped = value.decorations.map(tr.mapping, tr.doc);
        if (mapped.find().length === value.decorations.find().length) return { locks: value.locks, decorations: mapped };
        return { locks: value.locks, decorations: buildDecorations(state.doc, value.locks, options.title) };
      },
    },
    filterTransaction(tr, state) {
      const locks = locksOf(state);
      // A regrouping changes no element.
      if (!tr.docChanged || locks.size === 0 || isRegroup(tr)) return true;
      if (isRemote(tr)) {
        const sync = tr.getMeta(ySyncPluginKey) as { isUndoRedoOperation?: boolean };
        const undoManager = yUndoPluginKey.getState(state)?.undoManager as Y.UndoManager | undefined;
        if (sync.isUndoRedoOperation !== true || reversing || undoManager === undefined) return true;
        const broken = brokenByReplacement(state.doc, tr.doc, locks);
        if (broken === null) return true;
        const undone = undoManager.undoing;
        queueMicrotask(() => {
          if (view === null) return;
          reversing = true;
          try {
            if (undone) undoManager.redo();
            else undoManager.undo();
          } finally {
            reversing = false;
          }
          options.refuse({ kind: 'undo', elementId: broken.id, lock: broken.lock });
        });
        return true;
      }
      const broken = brokenLock(tr, locks);
      if (broken === null) return true;
      options.refuse({ kind: 'edit', elementId: broken.id, lock: broken.lock });
      return false;
    },
    props: {
      decorations: (state) => lockedLinesKey.getState(state)?.decorations,
      handleTextInput: (view, from, to) => refuseIfTouched(view.state, from, to),
      handlePaste: (view) => refuseIfTouched(view.state, view.state.selection.from, view.state.selection.to),
      handleKeyDown(view, event) {
        if (event.key !== 'Backspace' && event.key !== 'Delete') return false;
        if (!refuseIfTouched(view.state, view.state.selection.from, view.state.selection.to)) return false;
        event.preventDefault();
        return true;
      },
      handleDOMEvents: {
        mousedown(_view, event) {
          if (!(event.target instanceof Element) || event.target.closest(`.${lockIconClass}`) === null) return false;
          event.preventDefault();
          return true;
        },
      },
    },
    view(editorView) {
      view = editorView;
      const stop =
        options.doc === null
          ? () => undefined
          : observeLocks(options.doc, () => {
              if (view === null || view.isDestroyed) return;
              view.dispatch(view.state.tr.setMeta(lockedLinesKey, { refresh: true }).setMeta('addToHistory', false));
            });
      return {
        destroy() {
          stop();
          view = null;
        },
      };
    },
  });
}

export const LockedLines = Extension.create<LockedLinesOptions>({
  name: 'lockedLines',
  priority: 9500,
  addOptions: () => ({ doc: null, title: () => '', refuse: () => undefined }),
  addProseMirrorPlugins() {
    return [lockedLinesPlugin(this.options)];
  },
});
