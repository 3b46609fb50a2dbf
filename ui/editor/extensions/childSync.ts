/**
 * Narrows the shared-document sync of a local edit to the one top-level element it changed.
 *
 * The sync binding reconciles the whole Yjs fragment with the editor document after every local
 * transaction, which walks all top-level elements. When the new document differs from the one
 * last written in at most one element (same count, every other element the very same node, as
 * ProseMirror shares unchanged nodes; in a grouped document, in one group) and that element's Yjs
 * element is mapped to the old node, reconciling that element alone writes the same Yjs
 * operations. Every other case takes the binding's own full path, handed the elements alone when
 * the editor groups them (`groupedBinding.ts`).
 */
import Collaboration, { type CollaborationOptions } from '@tiptap/extension-collaboration';
import type { Node, ResolvedPos } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type StateField, type Transaction } from '@tiptap/pm/state';
import {
  updateYFragment,
  yUndoPluginKey,
  ySyncPluginKey,
  type ProsemirrorBinding,
  type RelativeSelection,
  type UndoPluginState,
} from '@tiptap/y-tiptap';
import * as Y from 'yjs';
import { simpleDiff, simpleDiffStringWithCursor } from 'lib0/diff';
import { RemoteSlices, slicedFromElements } from './remoteSlices';
import { elementAt, elementCount, elementDepth, elementIndexAt, elementList, flatten, isGrouped } from '../schema/elements';
import { groupedEditor } from '../schema/groups';
import { isRegroup } from '../schema/regroup';
import { markWritten, markWrittenThrough, observeRestoringSelection, readInGroups, writtenDoc } from './groupedBinding';
import { holdsForeignItems, toRelativePosition } from './sharedPositions';
import { carryOwnWords, keepsOthersText, movedText, selectionAfterMoves } from './movedText';

export { holdsForeignItems, toAbsolutePosition, toRelativePosition } from './sharedPositions';
import { keepsSomethingAside, keptWholeGuard, readBindingLeniently, readLeniently, type KeepAside } from '../schema/lenient';

export const childSyncKey = new PluginKey('childSync');

/** The index of the one element in which `next` differs, -1 when none does, undefined otherwise. */
export function changedTopChild(previousDoc: Node, nextDoc: Node): number | undefined {
  if (isGrouped(previousDoc) && isGrouped(nextDoc)) return changedInGroups(previousDoc, nextDoc);
  const previous = elementList(previousDoc);
  const next = elementList(nextDoc);
  const count = next.length;
  if (previous.length !== count) return undefined;
  let first = 0;
  while (first < count && previous[first] === next[first]) first += 1;
  if (first === count) return -1;
  let last = count - 1;
  while (last > first && previous[last] === next[last]) last -= 1;
  return first === last ? first : undefined;
}

/** `changedTopChild` of two grouped documents: the one changed group, and in it the one changed element. */
function changedInGroups(previous: Node, next: Node): number | undefined {
  const groups = next.childCount;
  if (previous.childCount !== groups) return undefined;
  let first = 0;
  let before = 0;
  while (first < groups && previous.child(first) === next.child(first)) before += next.child(first++).childCount;
  if (first === groups) return -1;
  let last = groups - 1;
  while (last > first && previous.child(last) === next.child(last)) last -= 1;
  if (first !== last) return undefined;
  const index = changedTopChild(previous.child(first), next.child(first));
  return index === undefined || index === -1 ? undefined : before + index;
}

const isObjectValue = (value: unknown) => typeof value === 'object' && value !== null;

// The binding's full path skips an element whose content already equals the node; reconciling it
// anyway writes nothing only when no attribute would be removed or set again with a copy.
function attrsWriteNothingWhenEqual(element: Y.XmlElement, node: Node): boolean {
  const stored: Record<string, unknown> = element.getAttributes();
  for (const key in node.attrs) {
    const value: unknown = node.attrs[key];
    if (value === null ? key in stored : isObjectValue(value) && stored[key] !== value) return false;
  }
  for (const key in stored) if (node.attrs[key] === undefined) return false;
  return true;
}

/**
 * The fragment's child at the index asked last, kept until the fragment's own list of children
 * changes (its observer runs at the end of each transaction that changes the list, before the
 * binding reads the change): a lookup by index walks the list from its start.
 */
class ChildLookup {
  private index = -1;
  private child: Y.XmlElement | Y.XmlText | undefined;
  private readonly forget = () => {
    this.index = -1;
    this.child = undefined;
  };

  constructor(readonly fragment: Y.XmlFragment) {
    fragment.observe(this.forget);
  }

  get(index: number): Y.XmlElement | Y.XmlText | undefined {
    // A change of the list inside the running transaction is not observed yet.
    const changed: ReadonlyMap<unknown, Set<string | null>> | undefined = this.fragment.doc?._transaction?.changed;
    if (changed?.get(this.fragment)?.has(null) === true) return this.fragment.get(index);
    if (index !== this.index) {
      this.child = this.fragment.get(index);
      this.index = index;
    }
    return this.child;
  }

  destroy(): void {
    this.fragment.unobserve(this.forget);
  }
}

const lookups = new WeakMap<Y.XmlFragment, ChildLookup>();

/** The fragment's child at `index`, as `fragment.get` gives it. */
export function fragmentChild(fragment: Y.XmlFragment, index: number): Y.XmlElement | Y.XmlText | undefined {
  const lookup = lookups.get(fragment);
  return lookup === undefined ? fragment.get(index) : lookup.get(index);
}

/**
 * The Yjs position of `$pos` as the binding's own walk from the fragment's start gives it, taken
 * straight from the element when the position is inside the element's one text; otherwise that walk.
 */
function relativePosition(binding: ProsemirrorBinding, $pos: ResolvedPos, written: boolean): Y.RelativePosition {
  if (written && $pos.depth === elementDepth($pos.doc)) {
    const stored = fragmentChild(binding.type, elementIndexAt($pos.doc, $pos.pos));
    if (stored instanceof Y.XmlElement && binding.mapping.get(stored) === $pos.parent && stored.length === 1) {
      const text = stored.get(0);
      const offset = $pos.parentOffset;
      if (text instanceof Y.XmlText && text.length >= offset) return Y.createRelativePositionFromTypeIndex(text, offset, -1);
    }
  }
  return toRelativePosition($pos.pos, binding.type, binding.mapping, $pos.doc);
}

/**
 * The selection as the binding keeps it between transactions, equal to `getRelativeSelection`.
 * The short way needs the fragment written from this very document, so that every element before
 * the position is mapped to its node in order.
 */
export function relativeSelection(binding: ProsemirrorBinding, state: EditorState): RelativeSelection {
  const { selection } = state;
  const written = writtenDoc(binding) === state.doc;
  const json: Record<string, unknown> = selection.toJSON();
  const type = typeof json.type === 'string' ? json.type : 'text';
  const depth: unknown = type === 'nodeRange' && 'depth' in selection ? selection.depth : undefined;
  return {
    type,
    depth: typeof depth === 'number' ? depth : undefined,
    anchor: relativePosition(binding, selection.$anchor, written),
    head: relativePosition(binding, selection.$head, written),
    absAnchor: selection.anchor,
    absHead: selection.head,
  };
}

/**
 * Writes the text of `node` into `element` when the element's text is held in more than one
 * shared text side by side: two writers' first keys into an empty line each made one. The
 * binding would diff the whole text against the first and drop the others, copying their
 * characters into the first; the writer that made a later one moves it into the one before as it
 * reads it (y-tiptap's merge), and the two copies doubled the word. Only the characters that
 * changed are written here, each where it stands, and nothing is moved: an insertion between two
 * texts goes into the one before, never into one made by another writer that waits for its merge.
 * False when that does not apply (another child than text, marks, one text or none), and the
 * binding writes it.
 */
function writeAcrossTexts(binding: ProsemirrorBinding, element: Y.XmlElement, node: Node): boolean {
  const texts = element.toArray();
  if (texts.length < 2 || !texts.every((child): child is Y.XmlText => child instanceof Y.XmlText)) return false;
  let now = '';
  let plain = true;
  node.forEach((child) => {
    if (!child.isText || child.marks.length > 0) plain = false;
    else now += child.text!;
  });
  if (!plain || node.type.name !== element.nodeName) return false;
  const parts = texts.map((text) => {
    const delta = text.toDelta() as { insert: unknown; attributes?: object }[];
    return delta.every((op) => typeof op.insert === 'string' && op.attributes === undefined) ? delta.map((op) => op.insert as string).join('') : undefined;
  });
  if (parts.some((part) => part === undefined)) return false;
  const was = (parts as string[]).join('');
  let start = 0;
  while (start < was.length && start < now.length && was[start] === now[start]) start += 1;
  let end = 0;
  while (end < was.length - start && end < now.length - start && was[was.length - 1 - end] === now[now.length - 1 - end]) end += 1;
  const removed = was.length - end - start;
  const inserted = now.slice(start, now.length - end);
  binding.doc.transact(() => {
    // Removed from each text the characters of the changed range it holds, from the last.
    let offset = was.length;
    for (let t = texts.length - 1; t >= 0; t -= 1) {
      const length = (parts[t] as string).length;
      offset -= length;
      const from = Math.max(start, offset);
      const to = Math.min(start + removed, offset + length);
      if (to > from) (texts[t] as Y.XmlText).delete(from - offset, to - from);
    }
    if (inserted === '') return;
    let before = 0;
    for (let t = 0; t < texts.length; t += 1) {
      const length = (parts[t] as string).length;
      if (start <= before + length || t === texts.length - 1) {
        (texts[t] as Y.XmlText).insert(Math.min(start - before, (texts[t] as Y.XmlText).length), inserted, {});
        return;
      }
      before += length;
    }
  }, ySyncPluginKey);
  binding.mapping.set(element, node);
  for (const text of texts) binding.mapping.delete(text);
  return true;
}

/** The text of a shared text that holds characters alone (no formatting, no embedded item); undefined otherwise. */
function plainCharacters(text: Y.XmlText): string | undefined {
  let str = '';
  for (let item = text._start; item !== null; item = item.right) {
    if (item.deleted) continue;
    if (!(item.content instanceof Y.ContentString)) return undefined;
    str += item.content.str;
  }
  return str;
}

/**
 * Writes `node` into `element` when the element holds one shared text of characters alone and the
 * node's content is one unmarked text (a line typed into): the characters that differ, as the
 * binding's own reconciliation writes them (same attributes, same deletion and insertion, the same
 * mapping), without its walks over the children and the text's delta; where `caret` (the offset
 * typed up to) is given, the change is taken at it when the texts leave that open. False when that
 * does not apply, and the binding writes it.
 */
export function writeOneText(binding: Pick<ProsemirrorBinding, 'doc' | 'mapping'>, element: Y.XmlElement, node: Node, caret?: number): boolean {
  if (node.childCount !== 1 || element.length !== 1 || element.nodeName !== node.type.name) return false;
  const child = node.child(0);
  if (!child.isText || child.marks.length > 0) return false;
  const text = element.get(0);
  if (!(text instanceof Y.XmlText)) return false;
  const was = plainCharacters(text);
  if (was === undefined) return false;
  const now = child.text!;
  binding.doc.transact(() => {
    const stored: Record<string, unknown> = element.getAttributes();
    for (const key in node.attrs) {
      const value: unknown = node.attrs[key];
      if (value === null) element.removeAttribute(key);
      else if (stored[key] !== value && key !== 'ychange') element.setAttribute(key, value as string);
    }
    for (const key in stored) if (node.attrs[key] === undefined) element.removeAttribute(key);
    if (was !== now) {
      // Typed letters equal to the ones after them (a peer's, say) are taken as typed in front of those, at the caret.
      const grown = Math.max(0, now.length - was.length);
      const { index, remove, insert } = caret === undefined ? simpleDiff(was, now) : simpleDiffStringWithCursor(was, now, Math.max(0, caret - grown));
      text.delete(index, remove);
      text.insert(index, insert);
    }
  }, ySyncPluginKey);
  binding.mapping.set(element, node);
  binding.mapping.set(text, [child]);
  return true;
}

/** Whether the shared element holds the node's attributes as they are. */
function holdsAttrs(element: Y.XmlElement, node: Node): boolean {
  const stored: Record<string, unknown> = element.getAttributes();
  for (const key in node.attrs) {
    const value: unknown = node.attrs[key];
    if (value === null ? key in stored : stored[key] !== value) return false;
  }
  for (const key in stored) if (node.attrs[key] === undefined) return false;
  return true;
}

/** Whether the element's first live child is a text with another text right after it. */
function holdsTextsSideBySide(element: Y.XmlElement): boolean {
  let item = element._start;
  while (item !== null && item.deleted) item = item.right;
  if (item === null || !(item.content instanceof Y.ContentType) || !(item.content.type instanceof Y.XmlText)) return false;
  for (item = item.right; item !== null; item = item.right) {
    if (item.deleted) continue;
    return item.content instanceof Y.ContentType && item.content.type instanceof Y.XmlText;
  }
  return false;
}

/**
 * Before the binding's full write of `doc`: the elements whose text is held in texts side by side
 * written through `writeAcrossTexts` (found by their id in `doc`), so that the binding takes them
 * as written. Rare: only two writers' first keys into one empty line make such an element.
 */
function writeSplitTexts(binding: ProsemirrorBinding, doc: Node): void {
  const split: Y.XmlElement[] = [];
  for (let item = binding.type._start; item !== null; item = item.right) {
    if (item.deleted || !(item.content instanceof Y.ContentType)) continue;
    const child = item.content.type;
    if (child instanceof Y.XmlElement && holdsTextsSideBySide(child)) split.push(child);
  }
  if (split.length === 0) return;
  const byId = new Map<unknown, Node>();
  for (const node of elementList(doc)) if (!byId.has(node.attrs.id)) byId.set(node.attrs.id, node);
  for (const element of split) {
    const node = byId.get(element.getAttribute('id'));
    if (node !== undefined && node.type.name === element.nodeName && holdsAttrs(element, node)) writeAcrossTexts(binding, element, node);
  }
}

/** Writes `node` into its shared element: the short ways where they apply, else the binding's reconciliation. */
function writeElement(binding: ProsemirrorBinding, element: Y.XmlElement, node: Node): void {
  const selection = binding.prosemirrorView?.state.selection;
  const caret = selection?.empty === true && selection.$head.parent === node ? selection.$head.parentOffset : undefined;
  if (!writeAcrossTexts(binding, element, node) && !writeOneText(binding, element, node, caret)) updateYFragment(binding.doc, element, node, binding);
}

/** Writes `doc` into the shared fragment through its one changed element; false when that does not apply. */
export function syncChangedChild(binding: ProsemirrorBinding, doc: Node): boolean {
  const view = binding.prosemirrorView;
  if (view === null || binding.invalidContentError !== null) return false;
  const sync = ySyncPluginKey.getState(view.state);
  if (sync === undefined || sync.snapshot != null || sync.prevSnapshot != null) return false;
  const previous = writtenDoc(binding);
  if (previous === undefined || previous.type !== doc.type || binding.type.length !== elementCount(previous)) return false;
  const index = changedTopChild(previous, doc);
  if (index === undefined) return false;
  let element: Y.XmlElement | undefined;
  if (index >= 0) {
    const stored = fragmentChild(binding.type, index);
    const node = elementAt(doc, index);
    if (!(stored instanceof Y.XmlElement) || binding.mapping.get(stored) !== elementAt(previous, index)) return false;
    if (stored.nodeName !== node.type.name || !attrsWriteNothingWhenEqual(stored, node)) return false;
    element = stored;
  }
  binding.doc.transact(() => {
    if (element !== undefined) writeElement(binding, element, elementAt(doc, index));
    markWrittenThrough(binding, doc, index);
    binding.beforeTransactionSelection = relativeSelection(binding, view.state);
  }, ySyncPluginKey);
  return true;
}

/**
 * Writes `doc` through the one top-level child in which it differs from `previous`, whose shared
 * element is at the fragment index `sharedIndex(index)`, inside the running shared transaction:
 * true when written or when no child changed, false when that does not apply (more than one
 * child changed, or that element is not mapped to the child as it was).
 */
export function syncChildThrough(binding: ProsemirrorBinding, previous: Node, doc: Node, sharedIndex: (index: number) => number): boolean {
  const index = changedTopChild(previous, doc);
  if (index === undefined) return false;
  if (index === -1) return true;
  const stored = fragmentChild(binding.type, sharedIndex(index));
  const node = elementAt(doc, index);
  if (!(stored instanceof Y.XmlElement) || binding.mapping.get(stored) !== elementAt(previous, index)) return false;
  if (stored.nodeName !== node.type.name || !attrsWriteNothingWhenEqual(stored, node)) return false;
  writeElement(binding, stored, node);
  return true;
}

/**
 * Writes `doc` element by element when it holds an element read with something kept aside (a
 * stand-in of an unknown type, an unknown attribute or mark) and keeps the count of elements: the
 * binding's full path would write that element back as it is shown, without what was kept aside.
 * False when that does not apply.
 */
export function syncAroundStandIns(binding: ProsemirrorBinding, doc: Node): boolean {
  const view = binding.prosemirrorView;
  if (view === null || binding.invalidContentError !== null) return false;
  const previous = writtenDoc(binding);
  if (previous === undefined || previous.type !== doc.type) return false;
  const nodes = elementList(doc);
  const was = elementList(previous);
  const count = nodes.length;
  if (was.length !== count || binding.type.length !== count) return false;
  let standIn = false;
  const changed: [Y.XmlElement, Node][] = [];
  for (let index = 0; index < count; index += 1) {
    const node = nodes[index]!;
    standIn ||= keepsSomethingAside(node);
    if (node === was[index]) continue;
    const stored = fragmentChild(binding.type, index);
    if (!(stored instanceof Y.XmlElement) || binding.mapping.get(stored) !== was[index] || stored.nodeName !== node.type.name) return false;
    changed.push([stored, node]);
  }
  if (!standIn) return false;
  binding.doc.transact(() => {
    for (const [element, node] of changed) updateYFragment(binding.doc, element, node, binding);
    markWritten(binding, doc);
    binding.beforeTransactionSelection = relativeSelection(binding, view.state);
  }, ySyncPluginKey);
  return true;
}

/**
 * The binding's full write of a grouped document: its elements as a flat document, which the
 * binding diffs against the fragment's children, and the selection it keeps taken the converted way.
 */
function writeGrouped(binding: ProsemirrorBinding, full: (doc: Node) => void, doc: Node): void {
  const flat = flatten(doc);
  binding.doc.transact(() => {
    full.call(binding, flat);
    const view = binding.prosemirrorView;
    // Written (it returns early while a version is shown or the content is invalid).
    if (binding.mapping.get(binding.type) !== flat || view === null) return;
    markWritten(binding, doc, flat);
    binding.beforeTransactionSelection = relativeSelection(binding, view.state);
  }, ySyncPluginKey);
}

/**
 * Whether the sync plugin's view is writing the editor's own change into the shared document, and
 * whether the dispatch it writes began with a change from the shared document.
 */
interface LocalSync {
  writing: boolean;
  fromShared?: boolean;
}

/** The meta by which TipTap's core leaves a document emptied under a whole selection as it is. */
const preventClearDocument = 'preventClearDocument';

const isFromShared = (tr: Transaction) => (tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined)?.isChangeOrigin === true;

/**
 * Routes the sync binding's local changes through `syncChangedChild` while the view lives, and a
 * peer's change of many new elements through `RemoteSlices`. The
 * selection the binding takes at the start of every shared transaction is skipped while the sync
 * writes a local change: that write sets it anew before anything reads it. Changes from the
 * shared document restore the selection through `observeRestoringSelection`.
 */
export function childSyncPlugin(local: LocalSync = { writing: false }, sliceRemoteFrom = slicedFromElements): Plugin {
  return new Plugin({
    key: childSyncKey,
    // A change from the shared document is shown as it stands. TipTap clears the nodes of a
    // document left empty under a selection of all its text (a redo or a peer's change can do that),
    // turning its one element into a new one of the default type without an id, in a transaction
    // appended while the binding applies the change, which it never writes back.
    filterTransaction(tr) {
      if (isFromShared(tr)) tr.setMeta(preventClearDocument, true);
      return true;
    },
    // Seen before the sync plugin's view writes the dispatch (which resets it): what the dispatch
    // began with. Later rounds of a dispatch are shown only the transactions appended since.
    appendTransaction(transactions) {
      if (transactions.some(isFromShared)) local.fromShared = true;
      return null;
    },
    view(view) {
      const binding = ySyncPluginKey.getState(view.state)?.binding;
      if (binding === undefined) return {};
      const lookup = new ChildLookup(binding.type);
      lookups.set(binding.type, lookup);
      const undo = yUndoPluginKey.getState(view.state)?.undoManager as Y.UndoManager | undefined;
      if (undo !== undefined) {
        // An undo takes back this writer's characters, never a line holding another writer's.
        const filter = undo.deleteFilter;
        undo.deleteFilter = (item) => filter(item) && !keepsOthersText(item, binding.type, binding.doc.clientID);
      }
      const full = binding._prosemirrorChanged;
      // A change from the shared document that failed to reach the view (a plugin threw while it
      // was dispatched) leaves the view behind the fragment, while the binding's mapping already
      // holds the change: written back, the view would take that change out for everyone. The view
      // is drawn anew from the fragment instead, and nothing is written until that succeeds.
      let stale = false;
      const redraw = () => {
        if (!stale || view.isDestroyed || binding.prosemirrorView === null) return;
        try {
          binding._forceRerender();
          stale = false;
        } catch (error) {
          console.error('The editor could not be drawn anew from the shared document.', error);
        }
      };
      const failed = (error: unknown) => {
        console.error('A change from the shared document could not be shown; the editor is drawn anew from it.', error);
        stale = true;
        redraw();
      };
      binding._prosemirrorChanged = (doc: Node) => {
        if (stale) {
          // Inside the binding's own guard here, which its drawing anew would wait on.
          queueMicrotask(redraw);
          return;
        }
        if (syncChangedChild(binding, doc) || syncAroundStandIns(binding, doc)) return;
        try {
          if (binding.invalidContentError === null) writeSplitTexts(binding, doc);
          if (isGrouped(doc)) writeGrouped(binding, full, doc);
          else full.call(binding, doc);
        } catch (error) {
          // Its selection walk fails on a peer's foreign item after the change is written; the
          // selection it takes there is read only by its own observers, which skip their own writes.
          if (!holdsForeignItems(binding.type)) throw error;
        }
      };
      const before = binding.beforeAllTransactions;
      // As the binding's own, through `relativeSelection`.
      const beforeUnlessWriting = () => {
        const state = binding.prosemirrorView?.state;
        if (local.writing || state === undefined || binding.invalidContentError !== null || binding.beforeTransactionSelection !== null) return;
        binding.beforeTransactionSelection = relativeSelection(binding, state);
      };
      binding.doc.off('beforeAllTransactions', before);
      binding.doc.on('beforeAllTransactions', beforeUnlessWriting);
      const slices = new RemoteSlices(binding, view, {
        throughChild: (previous, doc, sharedIndex) => syncChildThrough(binding, previous, doc, sharedIndex),
        keepSelection: () => {
          binding.beforeTransactionSelection = relativeSelection(binding, view.state);
        },
        failed,
      }, sliceRemoteFrom);
      const observe = binding._observeFunction;
      const observeKeepingPositions: typeof observe = (events, transaction) => {
        // A peer's long run of new elements is drawn in slices; a further change ends that.
        if (slices.takes(events, transaction)) return;
        const selection = binding.beforeTransactionSelection;
        const undoManager = yUndoPluginKey.getState(view.state)?.undoManager as Y.UndoManager | undefined;
        // A peer's change that moved text: the caret follows the characters it stood at.
        const moved = transaction.local ? undefined : movedText(binding, transaction, selection);
        const following = moved === undefined || selection === null ? selection : selectionAfterMoves(selection, moved.copies);
        binding.beforeTransactionSelection = following;
        try {
          // The binding's own writes restore nothing.
          if (transaction.origin === ySyncPluginKey) observe(events, transaction);
          else if (stale) redraw();
          else observeRestoringSelection(binding, view, transaction, () => observe(events, transaction));
        } catch (error) {
          if (transaction.origin === ySyncPluginKey || view.isDestroyed) throw error;
          failed(error);
        } finally {
          binding.beforeTransactionSelection = following;
        }
        if (moved === undefined || view.isDestroyed) return;
        // Read before the binding draws the carried words, in the next transaction of this same update.
        const restored = carryOwnWords(binding, moved, undoManager, following);
        if (restored !== undefined) binding.beforeTransactionSelection = restored;
      };
      binding.type.unobserveDeep(observe);
      binding.type.observeDeep(observeKeepingPositions);
      return {
        destroy() {
          slices.end();
          lookup.destroy();
          if (lookups.get(binding.type) === lookup) lookups.delete(binding.type);
          binding._prosemirrorChanged = full;
          binding.doc.off('beforeAllTransactions', beforeUnlessWriting);
          binding.type.unobserveDeep(observeKeepingPositions);
          if (binding.prosemirrorView !== null) {
            binding.doc.on('beforeAllTransactions', before);
            binding.type.observeDeep(observe);
          }
        },
      };
    },
  });
}

/**
 * The collaboration extension with its local changes synced through the changed element, and the
 * selections kept for the shared undo taken the short way too.
 */
export const SharedCollaboration = Collaboration.extend<CollaborationOptions & { keepAside: KeepAside; sliceRemoteFrom: number; grouped: boolean }>({
  addOptions() {
    return { ...this.parent!(), keepAside: () => undefined, sliceRemoteFrom: slicedFromElements, grouped: groupedEditor };
  },
  // Before the view, whose binding reads the shared content through the editor's schema.
  onBeforeCreate() {
    readLeniently(this.editor.schema, this.options.keepAside);
  },
  addProseMirrorPlugins() {
    const plugins = this.parent?.() ?? [];
    const local: LocalSync = { writing: false };
    const grouped = this.options.grouped;
    for (const plugin of plugins) {
      if (plugin.spec.key === ySyncPluginKey && plugin.spec.view !== undefined) {
        const makeView = plugin.spec.view;
        plugin.spec.view = (view) => {
          // Before the view's first projection: what the binding cannot read, the lenient reader reads.
          const binding = ySyncPluginKey.getState(view.state)?.binding;
          if (binding !== undefined) readBindingLeniently(binding);
          if (binding !== undefined && grouped) readInGroups(binding, view);
          const made = makeView(view);
          return {
            ...made,
            update(updated, previous) {
              local.writing = true;
              // The sync plugin's view ends the undo step being typed whenever the dispatch's last
              // change is kept out of the history: so it is after a change from the shared document
              // that the element-id guard or the regrouping appended to (each slice of a peer's long
              // change), which would cut the word being typed in two. Those are not the writer's.
              // Nor is a dispatch that changes no document (a peer's cursor drawn, a view's
              // refresh): the sync plugin reads the history flag of the last change of the
              // document, which after a peer's key is one kept out of the history.
              const undoManager = yUndoPluginKey.getState(updated.state)?.undoManager as Y.UndoManager | undefined;
              const stop = undoManager?.stopCapturing;
              if (undoManager !== undefined && (local.fromShared === true || updated.state.doc === previous.doc)) undoManager.stopCapturing = () => {};
              try {
                made.update?.(updated, previous);
              } finally {
                local.writing = false;
                local.fromShared = false;
                if (undoManager !== undefined && stop !== undefined) undoManager.stopCapturing = stop;
              }
            },
          };
        };
      }
      const undoState = plugin.spec.state as StateField<UndoPluginState> | undefined;
      if (plugin.spec.key === yUndoPluginKey && undoState !== undefined) {
        // As the undo plugin's own step: the selection before each transaction, for the undo item it may start.
        undoState.apply = (tr, value, oldState, state) => {
          const binding = ySyncPluginKey.getState(state)?.binding;
          // Not from the document a change was appended to (a regrouping, the element-id guard's ids
          // for the element an Enter made): the fragment is not written yet, and the selection before
          // the change the writer made is the one its undo restores.
          const appended = tr.getMeta('appendedTransaction') !== undefined || isRegroup(tr);
          const canMapSelection = binding !== undefined && binding.invalidContentError === null && !appended;
          return {
            ...value,
            prevSel: canMapSelection ? relativeSelection(binding, oldState) : value.prevSel,
            hasUndoOps: value.undoManager.undoStack.length > 0,
            hasRedoOps: value.undoManager.redoStack.length > 0,
          };
        };
      }
    }
    return [...plugins, childSyncPlugin(local, this.options.sliceRemoteFrom), keptWholeGuard()];
  },
});
