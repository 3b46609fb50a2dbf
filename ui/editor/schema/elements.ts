/**
 * The script's elements by index and by position. The editor's document holds its elements either
 * as its own children or inside `group` nodes of no meaning of their own (`doc > group+ > element+`);
 * product code reads elements through these functions alone, so that both shapes read alike.
 *
 * A document is grouped when its first child is a group: the two shapes never mix in one document.
 * On a flat document every function is the plain child access. On a grouped one a position or an
 * index is found by walking the groups' sizes and then one group's elements, and inside group `g`
 * (counted from 0) an element's position is its flat position plus `2g + 1`.
 */
import { Fragment, Slice, type Node as PMNode } from '@tiptap/pm/model';

export const groupName = 'group';

export const isGrouped = (doc: PMNode): boolean => doc.firstChild?.type.name === groupName;

/** The depth of the elements in a resolved position of `doc`: 1 when flat, 2 when grouped. */
export const elementDepth = (doc: PMNode): 1 | 2 => (isGrouped(doc) ? 2 : 1);

export function elementCount(doc: PMNode): number {
  if (!isGrouped(doc)) return doc.childCount;
  let count = 0;
  doc.forEach((group) => (count += group.childCount));
  return count;
}

/** The element at `index`; a RangeError past the last one, as `Node.child`. */
export function elementAt(doc: PMNode, index: number): PMNode {
  if (!isGrouped(doc)) return doc.child(index);
  let rest = index;
  for (let g = 0; g < doc.childCount && rest >= 0; g += 1) {
    const group = doc.child(g);
    if (rest < group.childCount) return group.child(rest);
    rest -= group.childCount;
  }
  throw new RangeError(`Element index ${index} out of range`);
}

/**
 * The position right before the element at `index`. `index` may be the element count: the
 * position after the last element (inside the last group of a grouped document).
 */
export function elementPos(doc: PMNode, index: number): number {
  if (index < 0) throw new RangeError(`Element index ${index} out of range`);
  if (!isGrouped(doc)) {
    const count = doc.childCount;
    if (index > count) throw new RangeError(`Element index ${index} out of range`);
    // From the nearer end: the elements an opening's slice appended are found from the end.
    let pos = 0;
    if (index <= count / 2) for (let i = 0; i < index; i += 1) pos += doc.child(i).nodeSize;
    else {
      pos = doc.content.size;
      for (let i = count - 1; i >= index; i -= 1) pos -= doc.child(i).nodeSize;
    }
    return pos;
  }
  let rest = index;
  let start = 0;
  for (let g = 0; g < doc.childCount; g += 1) {
    const group = doc.child(g);
    if (rest < group.childCount || (rest === group.childCount && g === doc.childCount - 1)) {
      let pos = start + 1;
      for (let i = 0; i < rest; i += 1) pos += group.child(i).nodeSize;
      return pos;
    }
    rest -= group.childCount;
    start += group.nodeSize;
  }
  throw new RangeError(`Element index ${index} out of range`);
}

/**
 * The positions of elements asked for in ascending order of index, as `elementPos` gives them: the
 * walk goes on from the index asked before, so that reading the positions of many elements costs
 * one pass. An index below the one asked before starts the walk again.
 */
export function elementPositions(doc: PMNode): (index: number) => number {
  const grouped = isGrouped(doc);
  let index = 0;
  let pos = grouped ? 1 : 0;
  // The group holding `index`, the position before it, and the index of its first element.
  let g = 0;
  let groupStart = 0;
  let first = 0;
  return (target) => {
    if (target < 0) throw new RangeError(`Element index ${target} out of range`);
    if (target < index) {
      index = 0;
      pos = grouped ? 1 : 0;
      g = 0;
      groupStart = 0;
      first = 0;
    }
    if (!grouped) {
      for (; index < target; index += 1) pos += doc.child(index).nodeSize;
      return pos;
    }
    while (index < target) {
      const group = doc.child(g);
      // A group the target lies past is passed by its size.
      if (target >= first + group.childCount && g < doc.childCount - 1) {
        groupStart += group.nodeSize;
        first += group.childCount;
        g += 1;
        index = first;
        pos = groupStart + 1;
        continue;
      }
      // Only past the last group's last element.
      if (index - first === group.childCount) throw new RangeError(`Element index ${target} out of range`);
      pos += group.child(index - first).nodeSize;
      index += 1;
    }
    return pos;
  };
}

/**
 * The index of the element `pos` lies in, or when it lies between elements (or at a group's edge),
 * of the element after it: the number of elements that end at or before `pos`. As
 * `doc.resolve(pos).index(0)` on a flat document; a RangeError outside the document.
 */
export function elementIndexAt(doc: PMNode, pos: number): number {
  if (!isGrouped(doc)) return doc.resolve(pos).index(0);
  if (pos < 0 || pos > doc.content.size) throw new RangeError(`Position ${pos} out of range`);
  let before = 0;
  let start = 0;
  for (let g = 0; g < doc.childCount; g += 1) {
    const group = doc.child(g);
    const end = start + group.nodeSize;
    if (pos < end) {
      let offset = start + 1;
      for (let i = 0; i < group.childCount; i += 1) {
        offset += group.child(i).nodeSize;
        if (pos < offset) return before + i;
      }
      return before + group.childCount;
    }
    before += group.childCount;
    start = end;
  }
  return before;
}

export type ElementVisitor = (node: PMNode, pos: number, index: number) => void;

/**
 * Calls `fn` with every element, its position and its index, in order, in one pass. Given `from`
 * and `to`, only with the elements that overlap that range as `nodesBetween` counts them (start
 * before `to`, end after `from`); the groups wholly outside it are passed over whole.
 */
export function forEachElement(doc: PMNode, fn: ElementVisitor, from?: number, to?: number): void {
  const ranged = from !== undefined || to !== undefined;
  const lo = from ?? 0;
  const hi = to ?? doc.content.size;
  if (!isGrouped(doc)) {
    if (!ranged) {
      doc.forEach(fn);
      return;
    }
    let pos = 0;
    for (let i = 0; i < doc.childCount && pos < hi; i += 1) {
      const node = doc.child(i);
      const end = pos + node.nodeSize;
      if (end > lo) fn(node, pos, i);
      pos = end;
    }
    return;
  }
  let index = 0;
  let start = 0;
  for (let g = 0; g < doc.childCount && start < hi; g += 1) {
    const group = doc.child(g);
    const end = start + group.nodeSize;
    if (end > lo) {
      let pos = start + 1;
      for (let i = 0; i < group.childCount && pos < hi; i += 1) {
        const node = group.child(i);
        const after = pos + node.nodeSize;
        if (after > lo) fn(node, pos, index + i);
        pos = after;
      }
    }
    index += group.childCount;
    start = end;
  }
}

/** The whole elements that overlap `from`..`to` (as `forEachElement` counts them), as one flat fragment. */
export function elementsBetween(doc: PMNode, from: number, to: number): Fragment {
  const nodes: PMNode[] = [];
  forEachElement(doc, (node) => nodes.push(node), from, to);
  return Fragment.fromArray(nodes);
}

const lists = new WeakMap<PMNode, readonly PMNode[]>();

/**
 * The elements as one array, for walks by index that compare two documents' elements (from both
 * ends, say): the document's own list of children when it is flat, made once per grouped document.
 */
export function elementList(doc: PMNode): readonly PMNode[] {
  if (!isGrouped(doc)) return doc.content.content;
  let list = lists.get(doc);
  if (list === undefined) {
    const before = lastListed?.deref();
    const was = before === undefined ? undefined : lists.get(before);
    list = before !== undefined && was !== undefined ? listAfter(before, was, doc) : listOf(doc, 0, doc.childCount);
    lists.set(doc, list);
    lastListed = new WeakRef(doc);
  }
  return list;
}

/** The grouped document listed last: the next one is mostly its groups, whose part of its list is copied. */
let lastListed: WeakRef<PMNode> | undefined;

/** The elements of groups `from` up to `to` of a grouped document. */
function listOf(doc: PMNode, from: number, to: number): PMNode[] {
  const nodes: PMNode[] = [];
  for (let g = from; g < to; g += 1) doc.child(g).forEach((node) => nodes.push(node));
  return nodes;
}

/** `doc`'s list from the list of `before`: the groups both share at either end keep their part of it. */
function listAfter(before: PMNode, was: readonly PMNode[], doc: PMNode): PMNode[] {
  const count = doc.childCount;
  const shorter = Math.min(count, before.childCount);
  let first = 0;
  let head = 0;
  while (first < shorter && doc.child(first) === before.child(first)) head += doc.child(first++).childCount;
  let last = 0;
  let tail = 0;
  while (last < shorter - first && doc.child(count - 1 - last) === before.child(before.childCount - 1 - last)) tail += doc.child(count - 1 - last++).childCount;
  return was.slice(0, head).concat(listOf(doc, first, count - last), was.slice(was.length - tail));
}

/** `doc` with its elements as its children: `doc` itself when it is flat. */
export function flatten(doc: PMNode): PMNode {
  return isGrouped(doc) ? doc.type.create(doc.attrs, Fragment.fromArray(elementList(doc)), doc.marks) : doc;
}

/**
 * `slice` with the elements of its groups as its own content, one level less open where it opened
 * in a group: what is copied, dragged or pasted is elements, never groups. `slice` itself when it
 * holds no group.
 */
export function flattenSlice(slice: Slice): Slice {
  const { content } = slice;
  let grouped = false;
  content.forEach((node) => (grouped ||= node.type.name === groupName));
  if (!grouped) return slice;
  const nodes: PMNode[] = [];
  content.forEach((node) => (node.type.name === groupName ? node.forEach((element) => nodes.push(element)) : nodes.push(node)));
  const lower = (open: number, node: PMNode | null) => (node?.type.name === groupName ? Math.max(0, open - 1) : open);
  return new Slice(Fragment.fromArray(nodes), lower(slice.openStart, content.firstChild), lower(slice.openEnd, content.lastChild));
}

/**
 * The position `pos` of `doc` as it is counted in the elements alone (the shared fragment's count,
 * without the groups' open and close): inside group `g`, `pos - 2g - 1`; before group `g`, `pos - 2g`.
 * `pos` itself on a flat document.
 */
export function flatPosition(doc: PMNode, pos: number): number {
  if (!isGrouped(doc)) return pos;
  let start = 0;
  for (let g = 0; g < doc.childCount; g += 1) {
    if (pos <= start) return pos - 2 * g;
    const end = start + doc.child(g).nodeSize;
    if (pos < end) return pos - 2 * g - 1;
    start = end;
  }
  return pos - 2 * doc.childCount;
}

/**
 * The position of `doc` for `flat`, a position counted in the elements alone (`flatPosition`'s
 * inverse). Where two groups meet, `assoc` below 0 takes the end of the first group, else the
 * start of the next; the end of the elements is the end of the last group.
 */
export function groupedPosition(doc: PMNode, flat: number, assoc = 0): number {
  if (!isGrouped(doc)) return flat;
  let start = 0;
  const last = doc.childCount - 1;
  for (let g = 0; g <= last; g += 1) {
    const end = start + doc.child(g).content.size;
    if (flat < end || (flat === end && (assoc < 0 || g === last))) return flat + 2 * g + 1;
    start = end;
  }
  return flat + 2 * doc.childCount - 1;
}
