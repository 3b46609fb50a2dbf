/**
 * Narrows the shared-document sync of a local edit to the one top-level element it changed.
 *
 * The sync binding reconciles the whole Yjs fragment with the editor document after every local
 * transaction, which walks all top-level elements. When the new document differs from the one
 * last written in at most one top-level child (same count, every other child the very same node,
 * as ProseMirror shares unchanged nodes) and that child's Yjs element is mapped to the old node,
 * reconciling that element alone writes the same Yjs operations. Every other case takes the
 * binding's own full path.
 */
import Collaboration from '@tiptap/extension-collaboration';
import type { Node } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { getRelativeSelection, updateYFragment, ySyncPluginKey, type ProsemirrorBinding } from '@tiptap/y-tiptap';
import * as Y from 'yjs';

export const childSyncKey = new PluginKey('childSync');

/** The index of the one top-level child in which `next` differs, -1 when none does, undefined otherwise. */
export function changedTopChild(previous: Node, next: Node): number | undefined {
  const count = next.childCount;
  if (previous.childCount !== count) return undefined;
  let first = 0;
  while (first < count && previous.child(first) === next.child(first)) first += 1;
  if (first === count) return -1;
  let last = count - 1;
  while (last > first && previous.child(last) === next.child(last)) last -= 1;
  return first === last ? first : undefined;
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

/** Writes `doc` into the shared fragment through its one changed element; false when that does not apply. */
export function syncChangedChild(binding: ProsemirrorBinding, doc: Node): boolean {
  const view = binding.prosemirrorView;
  if (view === null || binding.invalidContentError !== null) return false;
  const sync = ySyncPluginKey.getState(view.state);
  if (sync === undefined || sync.snapshot != null || sync.prevSnapshot != null) return false;
  const previous = binding.mapping.get(binding.type);
  if (previous === undefined || Array.isArray(previous) || previous.type !== doc.type || binding.type.length !== previous.childCount) return false;
  const index = changedTopChild(previous, doc);
  if (index === undefined) return false;
  let element: Y.XmlElement | undefined;
  if (index >= 0) {
    const stored = binding.type.get(index);
    const node = doc.child(index);
    if (!(stored instanceof Y.XmlElement) || binding.mapping.get(stored) !== previous.child(index)) return false;
    if (stored.nodeName !== node.type.name || !attrsWriteNothingWhenEqual(stored, node)) return false;
    element = stored;
  }
  binding.doc.transact(() => {
    if (element !== undefined) updateYFragment(binding.doc, element, doc.child(index), binding);
    binding.mapping.set(binding.type, doc);
    binding.beforeTransactionSelection = getRelativeSelection(binding, view.state);
  }, ySyncPluginKey);
  return true;
}

/** Routes the sync binding's local changes through `syncChangedChild` while the view lives. */
export function childSyncPlugin(): Plugin {
  return new Plugin({
    key: childSyncKey,
    view(view) {
      const binding = ySyncPluginKey.getState(view.state)?.binding;
      if (binding === undefined) return {};
      const full = binding._prosemirrorChanged;
      binding._prosemirrorChanged = (doc: Node) => {
        if (!syncChangedChild(binding, doc)) full.call(binding, doc);
      };
      return {
        destroy() {
          binding._prosemirrorChanged = full;
        },
      };
    },
  });
}

/** The collaboration extension with its local changes synced through the changed element. */
export const SharedCollaboration = Collaboration.extend({
  addProseMirrorPlugins() {
    return [...(this.parent?.() ?? []), childSyncPlugin()];
  },
});
