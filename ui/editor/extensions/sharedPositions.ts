/**
 * Editor positions and the shared fragment's relative positions, through the binding's mapping:
 * also where a peer put raw values, maps or arrays into the fragment, and on a grouped editor
 * document, whose positions count the groups' open and close that the fragment does not hold.
 */
import { Node as PMNode, type Node } from '@tiptap/pm/model';
import { absolutePositionToRelativePosition, relativePositionToAbsolutePosition, type ProsemirrorBinding } from '@tiptap/y-tiptap';
import * as Y from 'yjs';
import { flatPosition, groupedPosition } from '../schema/elements';

export type Mapping = ProsemirrorBinding['mapping'];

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
      return inEmptyElement(absolutePositionToRelativePosition(pos, fragment, mapping), fragment.doc);
    } catch {
      // A raw value on the way: walked below.
    }
  }
  if (pos === 0) return Y.createRelativePositionFromTypeIndex(fragment, 0, -1);
  return walkToRelative(pos, fragment, mapping, true);
}

/**
 * The binding's position in an empty element names the element with no item and no association,
 * which resolves at the element's end: after what a peer types there later. Associated to the
 * left it resolves at the start instead, before a peer's text, as a caret at a text's start does.
 */
function inEmptyElement(position: Y.RelativePosition, ydoc: Y.Doc | null): Y.RelativePosition {
  if (position.item !== null || position.assoc < 0 || ydoc === null) return position;
  const at = Y.createAbsolutePositionFromRelativePosition(position, ydoc);
  if (at === null || !(at.type instanceof Y.XmlElement) || at.type.length > 0) return position;
  return new Y.RelativePosition(position.type, position.tname, null, -1);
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
