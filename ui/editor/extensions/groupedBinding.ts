/**
 * The shared-document binding on an editor document whose elements are held in groups.
 *
 * The shared fragment holds the elements as its children; the editor document holds them in
 * groups. What the binding compares against and counts positions in stays the elements alone:
 * - the binding's mapping of the fragment is the flat document (`flatten`) of what was last
 *   written, and the grouped document itself is kept beside it (`markWritten`, `writtenDoc`);
 * - its reading yields elements, which `readInGroups` puts back into the groups of the editor's
 *   document that hold the very same elements, regrouping only the run between the first and the
 *   last changed element, so that the binding's transaction replaces only the touched groups;
 * - its positions are counted in the elements (`flatPosition`, `groupedPosition` convert).
 */
import { Fragment, type Node } from '@tiptap/pm/model';
import { AllSelection, NodeSelection, Selection, TextSelection, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { findAbsolutePositionAfterStructuralChange, isMisresolvedAfterStructuralChange, relativePositionToAbsolutePosition, ySyncPluginKey, type ProsemirrorBinding, type RelativeSelection } from '@tiptap/y-tiptap';
import * as Y from 'yjs';
import { elementAt, elementCount, elementList, elementPos, flatPosition, flatten, groupName, groupedPosition, isGrouped } from '../schema/elements';
import { groupSizes } from '../schema/groups';
import { splitGroup } from '../schema/regroup';

const groupedBindings = new WeakSet<ProsemirrorBinding>();

/** Whether the binding's editor holds its elements in groups (`readInGroups` made it so). */
export const readsInGroups = (binding: ProsemirrorBinding): boolean => groupedBindings.has(binding);

type Written = { flat: Node; doc: Node };
const written = new WeakMap<ProsemirrorBinding, Written>();

/**
 * Records `doc` as the editor document the shared fragment was last written from: the binding's
 * mapping of the fragment gets its elements as a flat document, what the binding compares against.
 */
export function markWritten(binding: ProsemirrorBinding, doc: Node, flat = flatten(doc)): void {
  binding.mapping.set(binding.type, flat);
  if (flat === doc) written.delete(binding);
  else written.set(binding, { flat, doc });
}

/**
 * `markWritten` after `doc` was written through its one element at `index` (-1: none) into the
 * fragment last written from the document the binding's mapping holds: that flat document with
 * the one element replaced, rather than all the elements gathered again.
 */
export function markWrittenThrough(binding: ProsemirrorBinding, doc: Node, index: number): void {
  const mapped = binding.mapping.get(binding.type);
  if (!isGrouped(doc) || mapped === undefined || Array.isArray(mapped) || isGrouped(mapped)) {
    markWritten(binding, doc);
    return;
  }
  markWritten(binding, doc, index < 0 ? mapped : mapped.copy(mapped.content.replaceChild(index, elementAt(doc, index))));
}

/**
 * The editor document the fragment was last written from, in the editor's own shape; undefined
 * when the binding's mapping of the fragment is gone (a change from elsewhere dropped it).
 */
export function writtenDoc(binding: ProsemirrorBinding): Node | undefined {
  const mapped = binding.mapping.get(binding.type);
  if (mapped === undefined || Array.isArray(mapped)) return undefined;
  const kept = written.get(binding);
  return kept !== undefined && kept.flat === mapped ? kept.doc : mapped;
}

/** `elements` in groups as built. */
export function groupsOf(schema: Node['type']['schema'], elements: readonly Node[]): Node[] {
  const type = schema.nodes[groupName]!;
  let at = 0;
  return groupSizes(elements.length).map((size) => type.create(null, elements.slice(at, (at += size))));
}

/**
 * The editor document's content for `content`, the fragment's elements as read, in groups: every
 * group of `current` whose elements are all the very same nodes in the same order stays the same
 * group node, and the run between the first and the last element that differ is grouped anew.
 * A `current` that is not grouped gives groups as built.
 */
export function regroup(current: Node, content: Fragment): Fragment {
  const next = content.content;
  if (next.length === 0) return content;
  const schema = current.type.schema;
  if (!isGrouped(current)) return Fragment.fromArray(groupsOf(schema, next));
  const was = elementList(current);
  const shortest = Math.min(was.length, next.length);
  let same = 0;
  while (same < shortest && was[same] === next[same]) same += 1;
  if (same === was.length && same === next.length) return current.content;
  let sameAtEnd = 0;
  while (sameAtEnd < shortest - same && was[was.length - 1 - sameAtEnd] === next[next.length - 1 - sameAtEnd]) sameAtEnd += 1;
  // The groups wholly inside the same start, and wholly inside the same end.
  const kept: Node[] = [];
  let before = 0;
  let g = 0;
  for (; g < current.childCount && before + current.child(g).childCount <= same; g += 1) {
    kept.push(current.child(g));
    before += current.child(g).childCount;
  }
  const keptAtEnd: Node[] = [];
  let after = 0;
  for (let e = current.childCount - 1; e >= g && after + current.child(e).childCount <= sameAtEnd; e -= 1) {
    keptAtEnd.unshift(current.child(e));
    after += current.child(e).childCount;
  }
  const run = next.slice(before, next.length - after);
  return Fragment.fromArray([...kept, ...groupsOf(schema, run), ...keptAtEnd]);
}

type BindingReading = { type: Y.XmlFragment; createDocumentContent(): Fragment; projectionError: Error | null };

const elementReaders = new WeakMap<ProsemirrorBinding, () => Fragment>();

/**
 * Makes the binding's reading of the fragment (the lenient one, which `readBindingLeniently` set)
 * answer groups for the editor's document: the elements read, regrouped against `view`'s document.
 */
export function readInGroups(binding: ProsemirrorBinding, view: EditorView): void {
  const reading = binding as unknown as BindingReading;
  // Again for the same binding when the editor's plugins change, which makes the plugin views anew.
  const elements = elementReaders.get(binding) ?? reading.createDocumentContent.bind(binding);
  elementReaders.set(binding, elements);
  groupedBindings.add(binding);
  reading.createDocumentContent = () => regroup(view.state.doc, elements());
  rerenderInGroups(binding);
}

/**
 * The binding's own reading of `children` (shared elements of its fragment) into elements, as it
 * reads its whole fragment, mapping each to its node; undefined when the reading failed (then
 * `projectionError` is set). For drawing part of the fragment.
 */
export function readElementsOf(binding: ProsemirrorBinding, children: readonly (Y.XmlElement | Y.XmlText | Y.XmlHook)[]): Fragment | undefined {
  const reading = binding as unknown as BindingReading;
  const read = elementReaders.get(binding) ?? reading.createDocumentContent.bind(binding);
  const fragment = binding.type;
  let content: Fragment | undefined;
  reading.type = { toArray: () => children, length: fragment.length } as unknown as Y.XmlFragment;
  try {
    content = read();
  } finally {
    reading.type = fragment;
  }
  return reading.projectionError === null ? content : undefined;
}

/**
 * Inserts `elements` before the element at `index` of the transaction's document (after the last
 * one when `index` is the count or past it). In a grouped document they join the group of the
 * element before (the first group at the start), which is split into groups as built when it
 * grows past the most: by splits, which every position in the elements maps through.
 */
export function insertElements(tr: Transaction, index: number, elements: Fragment): Transaction {
  const doc = tr.doc;
  // A local change meanwhile may have left fewer elements.
  const at = Math.max(0, Math.min(index, elementCount(doc)));
  if (!isGrouped(doc)) return tr.insert(elementPos(doc, at), elements);
  // The end of the element before, inside its group; the start of the first group when none.
  const pos = at === 0 ? 1 : elementPos(doc, at - 1) + elementAt(doc, at - 1).nodeSize;
  const g = doc.resolve(pos).index(0);
  tr.insert(pos, elements);
  splitGroup(tr, g);
  return tr;
}

/** The position of `relative` in `doc` as the binding counts it, turned into `doc`'s own; null when it does not resolve. */
function resolveIn(binding: ProsemirrorBinding, relative: Y.RelativePosition, doc: Node): number | null {
  const flat = relativePositionToAbsolutePosition(binding.doc, binding.type, relative, binding.mapping);
  return flat === null ? null : groupedPosition(doc, flat, relative.assoc);
}

/** Whether the type is in the shared document: neither it nor any element around it is deleted. */
function isLive(type: Y.AbstractType<unknown>, fragment: Y.XmlFragment): boolean {
  let item = type._item;
  while (item !== null) {
    if (item.deleted) return false;
    const parent = item.parent;
    if (parent === fragment) return true;
    if (!(parent instanceof Y.AbstractType)) return false;
    item = parent._item;
  }
  return type === fragment;
}

/**
 * Whether the relative position still resolves in the text (or element) it was taken in, as the
 * binding's mapping of the fragment now stands. Asked once the binding has read the change: before,
 * every element the change touched is missing from the mapping and the binding resolves nothing
 * past it.
 */
function resolvesInPlace(binding: ProsemirrorBinding, position: Y.RelativePosition): boolean {
  if (position.type === null) return false;
  const resolved = Y.createAbsolutePositionFromRelativePosition(position, binding.doc);
  if (resolved === null || resolved.type === binding.type || !isLive(resolved.type, binding.type)) return false;
  // The binding's own resolving, which finds nothing past a peer's raw value, then keeps the fallback.
  return relativePositionToAbsolutePosition(binding.doc, binding.type, position, binding.mapping) !== null;
}

/**
 * An endpoint resolved to `flat` whose absolute position `oldAbs` in `oldDoc` says otherwise, as
 * the binding recovers it (a position that moved into another element), counted in the elements.
 * The binding falls back to the old offset inside the element whenever the element's text changed,
 * which puts the caret before a peer's text typed at the same spot and behind the writer's own last
 * characters: an endpoint whose relative position still resolves in its own text is taken as Yjs
 * resolves it. One whose text was removed, as when a peer retyped the element, is recovered.
 */
function recovered(oldDoc: () => Node, newDoc: () => Node, oldAbs: number, flat: number | null, inPlace: () => boolean): number | null {
  const old = oldDoc();
  if (oldAbs < 0 || oldAbs > old.content.size) return flat;
  const misresolved = flat === null || (oldAbs > 1 && flat <= 1) || isMisresolvedAfterStructuralChange(old, newDoc(), oldAbs, flat);
  if (!misresolved || (flat !== null && inPlace())) return flat;
  return findAbsolutePositionAfterStructuralChange(old, newDoc(), oldAbs) ?? flat;
}

/**
 * The position, counted in the elements, of `position` taken in a text that was moved into the
 * text before it (a second text of one element, made by two writers' first keys into an empty line,
 * which its writer merges as it reads it: y-tiptap appends its characters to the text before and
 * deletes it). The characters after the position in the moved text stand at the end of that text
 * before; null when the position is not in such a text.
 */
function mergedTextPosition(binding: ProsemirrorBinding, position: Y.RelativePosition): number | null {
  if (position.item === null) return null;
  let item: Y.Item;
  try {
    item = Y.getItem(binding.doc.store, position.item);
  } catch {
    // Not in this document's store.
    return null;
  }
  if (!(item instanceof Y.Item)) return null;
  const text = item.parent;
  if (!(text instanceof Y.XmlText) || text._item === null || !text._item.deleted) return null;
  const element = text._item.parent;
  if (!(element instanceof Y.XmlElement) || element._item === null || element._item.deleted || !isLive(element as unknown as Y.AbstractType<unknown>, binding.type)) return null;
  let left = text._item.left;
  while (left !== null && left.deleted) left = left.left;
  if (left === null || !(left.content instanceof Y.ContentType) || !(left.content.type instanceof Y.XmlText)) return null;
  const before = left.content.type;
  // The characters of the moved text after the position, which now end the text before.
  let after = 0;
  for (let at: Y.Item | null = item; at !== null; at = at.right) {
    if (!(at.content instanceof Y.ContentString)) continue;
    after += at === item ? at.length - (position.assoc < 0 ? 1 : 0) - (position.item.clock - at.id.clock) : at.length;
  }
  const end = relativePositionToAbsolutePosition(binding.doc, binding.type, Y.createRelativePositionFromTypeIndex(before, before.length, -1), binding.mapping);
  return end === null ? null : Math.max(end - after, end - before.length);
}

/**
 * Where the element that held `position` stood, when a change removed that element from the
 * fragment: the start of the element now at its index in `flat` (the end of the last one when it
 * was last), counted in the elements; null when the position's element is still there. Left to the
 * replacing step, the caret would be mapped out of the replaced group to the next one's start.
 */
function whereRemoved(binding: ProsemirrorBinding, position: Y.RelativePosition, flat: Node): number | null {
  const resolved = Y.createAbsolutePositionFromRelativePosition(position, binding.doc);
  let item = resolved?.type._item ?? null;
  while (item !== null && item.parent !== binding.type) item = item.parent instanceof Y.AbstractType ? item.parent._item : null;
  if (item === null || !item.deleted) return null;
  let index = 0;
  for (let left = item.left; left !== null; left = left.left) if (!left.deleted && left.countable) index += left.length;
  const count = flat.childCount;
  if (count === 0) return null;
  return index < count ? elementPos(flat, index) + 1 : elementPos(flat, count - 1) + flat.child(count - 1).nodeSize - 1;
}

/**
 * Sets on `tr`, the binding's transaction of a change from the shared document, the selection
 * `selection` restores, as the binding's own restoring does but with the positions counted in the
 * elements turned into the grouped document's. `oldDoc` is the editor's document before (none
 * for an undo, whose absolute positions belong to the document it was saved in).
 */
export function restoreSelectionInGroups(tr: Transaction, selection: RelativeSelection, binding: ProsemirrorBinding, oldDoc: Node | undefined): void {
  const doc = tr.doc;
  if (selection.anchor === null || selection.head === null) return;
  if (selection.type === 'all') {
    tr.setSelection(new AllSelection(doc));
    return;
  }
  const size = doc.content.size;
  const clamp = (pos: number) => Math.max(0, Math.min(pos, size));
  if (selection.type === 'node') {
    const anchor = resolveIn(binding, selection.anchor, doc);
    if (anchor === null) return;
    const $pos = doc.resolve(clamp(anchor));
    tr.setSelection($pos.nodeAfter !== null ? NodeSelection.create(doc, $pos.pos) : TextSelection.near($pos));
    return;
  }
  if (selection.type === 'nodeRange') {
    const anchor = resolveIn(binding, selection.anchor, doc);
    const head = resolveIn(binding, selection.head, doc);
    if (anchor === null || head === null) return;
    try {
      const range = Selection.fromJSON(doc, { type: 'nodeRange', anchor: clamp(anchor), head: clamp(head), depth: selection.depth });
      tr.setSelection(range.ranges.length > 0 ? range : TextSelection.near(doc.resolve(clamp(anchor))));
    } catch {
      tr.setSelection(TextSelection.near(doc.resolve(clamp(anchor))));
    }
    return;
  }
  let anchor = relativePositionToAbsolutePosition(binding.doc, binding.type, selection.anchor, binding.mapping);
  let head = relativePositionToAbsolutePosition(binding.doc, binding.type, selection.head, binding.mapping);
  if (oldDoc !== undefined) {
    // The documents counted in the elements, made only when an endpoint needs the recovery.
    let flatOld: Node | undefined;
    let flatNew: Node | undefined;
    const old = () => (flatOld ??= flatten(oldDoc));
    const now = () => (flatNew ??= flatten(doc));
    const endpoint = (abs: number | null | undefined, resolved: number | null, relative: Y.RelativePosition) =>
      mergedTextPosition(binding, relative) ??
      (abs === null || abs === undefined || abs < 0 || abs > oldDoc.content.size ? resolved : recovered(old, now, flatPosition(oldDoc, abs), resolved, () => resolvesInPlace(binding, relative)));
    anchor = endpoint(selection.absAnchor, anchor, selection.anchor);
    head = endpoint(selection.absHead, head, selection.head);
  }
  if (anchor === null && head === null) {
    // The caret's element is gone: it stays where that element stood.
    const flat = flatten(doc);
    anchor = whereRemoved(binding, selection.anchor, flat);
    head = whereRemoved(binding, selection.head, flat);
  }
  anchor ??= head;
  head ??= anchor;
  if (anchor === null || head === null) return;
  const $anchor = doc.resolve(clamp(groupedPosition(doc, anchor, selection.anchor.assoc)));
  const $head = doc.resolve(clamp(groupedPosition(doc, head, selection.head.assoc)));
  tr.setSelection(TextSelection.between($anchor, $head));
}

/**
 * Runs the binding's observer `observe` on a change from the shared document so that the
 * selection it restores lands where it should. The binding resolves the kept selection through
 * y-tiptap's `restoreRelativeSelection`, which counts positions in the elements alone and sets them
 * on a grouped document as they are, and falls back to old offsets for a caret whose text a peer
 * changed. Rather than reach into that walk, the view's `dispatch` is wrapped for the length of the
 * one call: the binding's own transaction (the first one it dispatches, marked as from the shared
 * document) gets its selection set again from the same kept selection, converted, before anything
 * applies it. Either shape: on a flat document the conversion changes nothing.
 */
export function observeRestoringSelection(binding: ProsemirrorBinding, view: EditorView, transaction: Y.Transaction, observe: () => void): void {
  const undoSelection = transaction.origin instanceof Y.UndoManager ? (transaction.origin.currStackItem?.meta.get(binding) as RelativeSelection | undefined) : undefined;
  const selection = undoSelection ?? binding.beforeTransactionSelection;
  const oldDoc = undoSelection !== undefined ? undefined : view.state.doc;
  withFirstDispatch(
    view,
    (tr) => {
      const meta = tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean; snapshot?: unknown } | undefined;
      if (selection !== null && meta?.isChangeOrigin === true && !('snapshot' in meta) && binding.invalidContentError === null) {
        restoreSelectionInGroups(tr, selection, binding, oldDoc);
      }
    },
    observe,
  );
}

/** Runs `run` with the view's `dispatch` wrapped so that `fix` sees the first transaction dispatched before it applies. */
function withFirstDispatch(view: EditorView, fix: (tr: Transaction) => void, run: () => void): void {
  const own = Object.prototype.hasOwnProperty.call(view, 'dispatch');
  const dispatch = view.dispatch;
  const restore = () => {
    if (own) view.dispatch = dispatch;
    else delete (view as { dispatch?: unknown }).dispatch;
  };
  view.dispatch = (tr: Transaction) => {
    restore();
    fix(tr);
    dispatch.call(view, tr);
  };
  try {
    run();
  } finally {
    if (view.dispatch !== dispatch) restore();
  }
}

const rerendering = new WeakSet<ProsemirrorBinding>();

/**
 * Makes the binding's drawing of its whole fragment anew (as the editor opens, and when its
 * plugins change) keep the selection where it was among the elements. The binding sets the view's
 * selection again by its positions as they are: in a grouped document, a caret at the start of
 * the first element's text (position 1 of a flat one) would land before that element, in no text.
 * Its transaction gets the same positions counted in the elements of the document before, put in
 * the new document's groups (the nearest text position where that is none).
 */
function rerenderInGroups(binding: ProsemirrorBinding): void {
  if (rerendering.has(binding)) return;
  rerendering.add(binding);
  const rerender = binding._forceRerender.bind(binding);
  binding._forceRerender = () => {
    const view = binding.prosemirrorView;
    // As the binding does: the view's selection only when no selection is kept from before a change.
    if (view === null || binding.beforeTransactionSelection !== null) {
      rerender();
      return;
    }
    const { doc: oldDoc, selection } = view.state;
    withFirstDispatch(
      view,
      (tr) => {
        if (!tr.selectionSet || binding.invalidContentError !== null) return;
        const size = tr.doc.content.size;
        const place = (pos: number) => tr.doc.resolve(Math.max(0, Math.min(groupedPosition(tr.doc, flatPosition(oldDoc, pos)), size)));
        tr.setSelection(TextSelection.between(place(selection.anchor), place(selection.head)));
      },
      rerender,
    );
  };
}
