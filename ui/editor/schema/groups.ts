/**
 * The editor's elements held in groups (`doc > group+ > element+`), so that a change redraws the
 * groups it touched rather than walking every element. Groups exist in the editor alone: the
 * shared fragment and the content JSON hold the elements as their own children.
 */
import type { JSONContent } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { groupName, isGrouped } from './elements';

/** Whether the editor groups its elements: every script, a short one in one group. */
export const groupedEditor = true;

/** Elements in a group as built; a group stays between the least and the most as edited. */
export const groupSize = 64;
export const leastInGroup = 16;
export const mostInGroup = 128;

/**
 * The sizes of the groups that `count` elements are built in: `groupSize` each, the rest joined to
 * the last full group when fewer than `leastInGroup` (a short script is one group).
 */
export function groupSizes(count: number): number[] {
  const sizes: number[] = [];
  for (let left = count; left > 0; left -= groupSize) sizes.push(Math.min(groupSize, left));
  if (sizes.length > 1 && sizes.at(-1)! < leastInGroup) {
    const rest = sizes.pop()!;
    sizes[sizes.length - 1]! += rest;
  }
  return sizes;
}

function inGroups<T, G>(items: readonly T[], group: (members: T[]) => G): G[] {
  let at = 0;
  return groupSizes(items.length).map((size) => group(items.slice(at, (at += size))));
}

/** `doc` with its elements in groups as built; a grouped document as it is. */
export function groupedDoc(doc: PMNode): PMNode {
  if (isGrouped(doc) || doc.childCount === 0) return doc;
  const type = doc.type.schema.nodes[groupName]!;
  return doc.type.create(doc.attrs, inGroups(doc.content.content, (members) => type.create(null, members)), doc.marks);
}

/** Elements' JSON in groups as built, as the document's content. */
export function groupedJSON(elements: readonly JSONContent[]): JSONContent[] {
  return inGroups(elements, (members) => ({ type: groupName, content: members }));
}
