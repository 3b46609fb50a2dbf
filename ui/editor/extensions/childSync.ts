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
import { Node as PMNode, type Node, type ResolvedPos } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type StateField } from '@tiptap/pm/state';
import {
  absolutePositionToRelativePosition,
  relativePositionToAbsolutePosition,
  updateYFragment,
  yUndoPluginKey,
  ySyncPluginKey,
  type ProsemirrorBinding,
  type RelativeSelection,
  type UndoPluginState,
} from '@tiptap/y-tiptap';
import * as Y from 'yjs';
import { RemoteSlices, slicedFromElements } from './remoteSlices';
import { elementAt, elementCount, elementDepth, elementIndexAt, elementList, flatPosition, flatten, groupedPosition, isGrouped } from '../schema/elements';
import { groupedEditor } from '../schema/groups';
import { markWritten, markWrittenThrough, observeInGroups, readInGroups, readsInGroups, writtenDoc } from './groupedBinding';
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

type Mapping = ProsemirrorBinding['mapping'];

function mappedSize(mapping: Mapping, key: unknown): number {
  const mapped = mapping.get(key as never);
  return mapped instanceof PMNode ? mapped.nodeSize : 0;
}

/**
 * The walk of `absolutePositionToRelativePosition` over the content of `type`, where a child that is
 * a raw value (no Yjs type) counts as the lenient reader shows it: at the top each value as its
 * stand-in line, a position in which is taken before the value; inside an element as nothing.
 */
function walkToRelative(pos: number, type: Y.XmlFragment | Y.XmlHook, mapping: Mapping, top: boolean): Y.RelativePosition {
  let index = 0;
  for (let item = type._start; item !== null; item = item.right) {
    if (item.deleted || !item.countable) continue;
    const content = item.content;
    if (content instanceof Y.ContentType && (content.type instanceof Y.XmlElement || content.type instanceof Y.XmlText || content.type instanceof Y.XmlHook)) {
      const child = content.type;
      if (child instanceof Y.XmlText) {
        if (child.length >= pos) return Y.createRelativePositionFromTypeIndex(child, pos, -1);
        pos -= child.length;
      } else {
        if (pos === 0) return Y.createRelativePositionFromTypeIndex(type, index, 0);
        const size = mappedSize(mapping, child);
        if (pos < size) return walkToRelative(pos - 1, child, mapping, false);
        pos -= size;
      }
      index += 1;
    } else {
      for (const value of content.getContent() as unknown[]) {
        const size = top ? mappedSize(mapping, value) : 0;
        if (pos === 0 || pos < size) return Y.createRelativePositionFromTypeIndex(type, index, 0);
        pos -= size;
        index += 1;
      }
    }
  }
  return Y.createRelativePositionFromTypeIndex(type, type._length, -1);
}

const isForeign = (type: Y.AbstractType<unknown>) => !(type instanceof Y.XmlElement || type instanceof Y.XmlText || type instanceof Y.XmlHook);

/**
 * `absolutePositionToRelativePosition` for the binding's fragment, also where a peer put raw values
 * (not Yjs types) or maps and arrays into it, on which the binding's own walk fails or, when one comes first, ends early.
 * Given `doc`, the editor document `pos` is in, a position of a grouped one is first counted in its elements, as the fragment counts.
 */
export function toRelativePosition(pos: number, fragment: Y.XmlFragment, mapping: Mapping, doc?: Node): Y.RelativePosition {
  if (doc !== undefined) pos = flatPosition(doc, pos);
  let first = fragment._start;
  while (first !== null && first.deleted) first = first.right;
  if (first === null || (first.content instanceof Y.ContentType && !isForeign(first.content.type))) {
    try {
      return absolutePositionToRelativePosition(pos, fragment, mapping);
    } catch {
      // A raw value on the way: walked below.
    }
  }
  if (pos === 0) return Y.createRelativePositionFromTypeIndex(fragment, 0, -1);
  return walkToRelative(pos, fragment, mapping, true);
}

/** The size in the editor document of the children of `type` before the one at Yjs index `index` (or item `until`). */
function sizeBefore(type: Y.XmlFragment | Y.XmlHook, mapping: Mapping, top: boolean, index: number, until: Y.Item | null): number {
  let size = 0;
  let at = 0;
  for (let item = type._start; item !== null && item !== until && at < index; item = item.right) {
    if (item.deleted || !item.countable) continue;
    const content = item.content;
    if (content instanceof Y.ContentType && !isForeign(content.type)) {
      size += content.type instanceof Y.XmlText ? content.type.length : mappedSize(mapping, content.type);
      at += 1;
    } else {
      for (const value of content.getContent() as unknown[]) {
        if (at >= index) break;
        size += top ? mappedSize(mapping, value) : 0;
        at += 1;
      }
    }
  }
  return size;
}

/**
 * `relativePositionToAbsolutePosition` for the binding's fragment, also where a peer put raw values
 * or maps and arrays into it, counted as `toRelativePosition` counts them. Given `doc`, the editor
 * document the answer is for, a grouped one's position (`groupedPosition`, by the position's association).
 */
export function toAbsolutePosition(ydoc: Y.Doc, fragment: Y.XmlFragment, position: Y.RelativePosition, mapping: Mapping, doc?: Node): number | null {
  const flat = flatAbsolutePosition(ydoc, fragment, position, mapping);
  return flat === null || doc === undefined ? flat : groupedPosition(doc, flat, position.assoc);
}

function flatAbsolutePosition(ydoc: Y.Doc, fragment: Y.XmlFragment, position: Y.RelativePosition, mapping: Mapping): number | null {
  const resolved = relativePositionToAbsolutePosition(ydoc, fragment, position, mapping);
  if (resolved !== null || !holdsForeignItems(fragment)) return resolved;
  const decoded = Y.createAbsolutePositionFromRelativePosition(position, ydoc);
  if (decoded === null || (decoded.type !== fragment && !Y.isParentOf(fragment, decoded.type._item))) return null;
  let type = decoded.type as Y.XmlFragment | Y.XmlText;
  if (type._item?.deleted === true) return null;
  let pos = type instanceof Y.XmlText ? decoded.index : sizeBefore(type, mapping, type === fragment, decoded.index, null) + 1;
  while (type !== fragment) {
    const item = type._item;
    const parent = item?.parent;
    if (item === null || item === undefined || !(parent instanceof Y.XmlFragment) || parent._item?.deleted === true) return null;
    pos += sizeBefore(parent, mapping, parent === fragment, Infinity, item) + 1;
    type = parent;
  }
  return pos - 1;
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
    if (element !== undefined) updateYFragment(binding.doc, element, elementAt(doc, index), binding);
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
  updateYFragment(binding.doc, stored, node, binding);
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
 * Whether the tree under `fragment` holds an item that is no Yjs XML type where the binding's
 * position walk expects one: a raw value, or a map or array.
 */
export function holdsForeignItems(fragment: Y.XmlFragment): boolean {
  const stack: Y.XmlFragment[] = [fragment];
  while (stack.length > 0) {
    for (let item = stack.pop()!._start; item !== null; item = item.right) {
      if (item.deleted || !item.countable) continue;
      if (!(item.content instanceof Y.ContentType)) return true;
      const child = item.content.type;
      if (child instanceof Y.XmlElement) stack.push(child);
      else if (!(child instanceof Y.XmlText) && !(child instanceof Y.XmlHook)) return true;
    }
  }
  return false;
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

/** Whether the relative position still resolves in the text (or element) it was taken in. */
function resolvesInPlace(binding: ProsemirrorBinding, position: Y.RelativePosition): boolean {
  if (position.type === null) return false;
  const resolved = Y.createAbsolutePositionFromRelativePosition(position, binding.doc);
  if (resolved === null || resolved.type === binding.type || !isLive(resolved.type, binding.type)) return false;
  // The binding's own resolving, which finds nothing past a peer's raw value, then keeps the fallback.
  return relativePositionToAbsolutePosition(binding.doc, binding.type, position, binding.mapping) !== null;
}

/**
 * The selection to restore after a change from the shared document. The binding falls back to
 * the old absolute offset inside the element whenever the element's text changed, which puts the
 * caret before a peer's text typed at the same spot and behind the writer's own last characters.
 * An endpoint whose relative position still resolves in its own text is taken as Yjs resolves
 * it, without that fallback (a negative absolute position turns it off); one whose text was
 * removed, as when a peer retyped the element, keeps the fallback.
 */
export function selectionToRestore(binding: ProsemirrorBinding, selection: RelativeSelection): RelativeSelection {
  if (selection.type !== 'text') return selection;
  const anchor = resolvesInPlace(binding, selection.anchor);
  const head = resolvesInPlace(binding, selection.head);
  if (!anchor && !head) return selection;
  return { ...selection, absAnchor: anchor ? -1 : selection.absAnchor, absHead: head ? -1 : selection.absHead };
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

/** Whether the sync plugin's view is writing the editor's own change into the shared document. */
interface LocalSync {
  writing: boolean;
}

/**
 * Routes the sync binding's local changes through `syncChangedChild` while the view lives, and a
 * peer's change of many new elements through `RemoteSlices`. The
 * selection the binding takes at the start of every shared transaction is skipped while the sync
 * writes a local change: that write sets it anew before anything reads it. Changes from the
 * shared document restore the selection through `selectionToRestore`.
 */
export function childSyncPlugin(local: LocalSync = { writing: false }, sliceRemoteFrom = slicedFromElements): Plugin {
  return new Plugin({
    key: childSyncKey,
    view(view) {
      const binding = ySyncPluginKey.getState(view.state)?.binding;
      if (binding === undefined) return {};
      const lookup = new ChildLookup(binding.type);
      lookups.set(binding.type, lookup);
      const full = binding._prosemirrorChanged;
      binding._prosemirrorChanged = (doc: Node) => {
        if (syncChangedChild(binding, doc) || syncAroundStandIns(binding, doc)) return;
        try {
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
      }, sliceRemoteFrom);
      const observe = binding._observeFunction;
      const observeKeepingPositions: typeof observe = (events, transaction) => {
        // A peer's long run of new elements is drawn in slices; a further change ends that.
        if (slices.takes(events, transaction)) return;
        const selection = binding.beforeTransactionSelection;
        // The binding's own writes restore nothing.
        if (selection !== null && transaction.origin !== ySyncPluginKey) binding.beforeTransactionSelection = selectionToRestore(binding, selection);
        try {
          if (readsInGroups(binding)) observeInGroups(binding, view, transaction, () => observe(events, transaction));
          else observe(events, transaction);
        } finally {
          binding.beforeTransactionSelection = selection;
        }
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
              try {
                made.update?.(updated, previous);
              } finally {
                local.writing = false;
              }
            },
          };
        };
      }
      const undoState = plugin.spec.state as StateField<UndoPluginState> | undefined;
      if (plugin.spec.key === yUndoPluginKey && undoState !== undefined) {
        // As the undo plugin's own step: the selection before each transaction, for the undo item it may start.
        undoState.apply = (_tr, value, oldState, state) => {
          const binding = ySyncPluginKey.getState(state)?.binding;
          const canMapSelection = binding !== undefined && binding.invalidContentError === null;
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
