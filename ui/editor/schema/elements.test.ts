import { Fragment, type Node as PMNode } from '@tiptap/pm/model';
import { describe, expect, it } from 'vitest';
import { editorSchema } from './index';
import { elementAt, elementCount, elementDepth, elementIndexAt, elementList, elementPos, elementPositions, elementsBetween, flatPosition, flatten, flattenSlice, forEachElement } from './elements';

const schema = editorSchema();

const made: [string, string][] = [
  ['scene_heading', 'INT. FLAT - NIGHT'],
  ['action', 'Rain.'],
  ['character', 'ANNA'],
  ['dialogue', 'Again?'],
  ['page_break', ''],
  ['action', ''],
  ['transition', 'CUT TO:'],
];
const elements = made.map(([type, text], i) => schema.node(type, { id: `e${i}` }, text === '' ? [] : [schema.text(text)]));
/** Group of each element in the grouped document: groups of 3, 1 and 3. */
const groupOf = [0, 0, 0, 1, 2, 2, 2];
const flat = schema.node('doc', null, elements);
const grouped = schema.node('doc', null, [0, 1, 2].map((g) => schema.node('group', null, elements.filter((_, i) => groupOf[i] === g))));
const ids = (nodes: readonly PMNode[]) => nodes.map((node) => node.attrs.id as string);
const visited = (doc: PMNode, from?: number, to?: number) => {
  const seen: [string, number, number][] = [];
  forEachElement(doc, (node, pos, index) => seen.push([node.attrs.id as string, pos, index]), from, to);
  return seen;
};

describe('elements of a flat and a grouped document', () => {
  flat.check();
  grouped.check();
  const shapes: [string, PMNode, (flatPos: number, group: number) => number][] = [
    ['flat', flat, (pos) => pos],
    ['grouped', grouped, (pos, g) => pos + 2 * g + 1],
  ];
  const flatPos = (i: number) => flat.content.content.slice(0, i).reduce((sum, node) => sum + node.nodeSize, 0);

  it.each(shapes)('%s: the same elements at the same indexes, at the positions the groups move them to', (_name, doc, moved) => {
    expect(elementCount(doc)).toBe(7);
    expect(elementDepth(doc)).toBe(doc === flat ? 1 : 2);
    for (let i = 0; i < 7; i += 1) {
      expect(elementAt(doc, i)).toBe(elements[i]);
      const pos = elementPos(doc, i);
      expect(pos).toBe(moved(flatPos(i), groupOf[i]!));
      expect(doc.nodeAt(pos)).toBe(elements[i]);
      if (!elements[i]!.isAtom) expect(doc.resolve(pos + 1).node(elementDepth(doc))).toBe(elements[i]);
    }
    expect(visited(doc)).toEqual(elements.map((node, i) => [node.attrs.id, moved(flatPos(i), groupOf[i]!), i]));
  });

  it.each(shapes)('%s: the index of a position inside, before and after each element', (_name, doc) => {
    for (let i = 0; i < 7; i += 1) {
      const pos = elementPos(doc, i);
      const size = elements[i]!.nodeSize;
      const inside = size > 1 ? [pos + 1, pos + size - 1] : [];
      expect([pos, ...inside, pos + size].map((at) => elementIndexAt(doc, at))).toEqual([i, ...inside.map(() => i), i + 1]);
    }
    expect(elementIndexAt(doc, 0)).toBe(0);
    expect(elementIndexAt(doc, doc.content.size)).toBe(7);
  });

  it('reads each edge of a group as the element after it', () => {
    const firstGroupEnd = grouped.child(0).nodeSize;
    // Inside the first group after its last element, between the groups, inside the second before its element.
    for (const pos of [firstGroupEnd - 1, firstGroupEnd, firstGroupEnd + 1]) expect(elementIndexAt(grouped, pos)).toBe(3);
    expect(elementIndexAt(flat, flatPos(3))).toBe(3);
    expect(elementPos(grouped, 3)).toBe(firstGroupEnd + 1);
  });

  it.each(shapes)('%s: the last element, the end and past the end', (_name, doc) => {
    expect(elementAt(doc, 6).attrs.id).toBe('e6');
    expect(elementPos(doc, 6) + elements[6]!.nodeSize).toBe(elementPos(doc, 7));
    expect(elementPos(doc, 7)).toBe(doc === flat ? doc.content.size : doc.content.size - 1);
    expect(() => elementAt(doc, 7)).toThrow(RangeError);
    expect(() => elementAt(doc, -1)).toThrow(RangeError);
    expect(() => elementPos(doc, 8)).toThrow(RangeError);
    expect(() => elementIndexAt(doc, doc.content.size + 1)).toThrow(RangeError);
  });

  const ranges: [string, (doc: PMNode) => [number, number], string[]][] = [
    ['the whole document', (doc) => [0, doc.content.size], ['e0', 'e1', 'e2', 'e3', 'e4', 'e5', 'e6']],
    ['from inside one element to inside another, across groups', (doc) => [elementPos(doc, 2) + 1, elementPos(doc, 4) + 1], ['e2', 'e3', 'e4']],
    ['from the end of one element to the start of another', (doc) => [elementPos(doc, 2), elementPos(doc, 5)], ['e2', 'e3', 'e4']],
    ['one whole element in a group of its own', (doc) => [elementPos(doc, 3), elementPos(doc, 4)], ['e3']],
    ['an empty range inside an element', (doc) => [elementPos(doc, 1) + 2, elementPos(doc, 1) + 2], ['e1']],
    ['an empty range between two elements', (doc) => [elementPos(doc, 1), elementPos(doc, 1)], []],
    ['the last element to the end', (doc) => [elementPos(doc, 6), doc.content.size], ['e6']],
  ];

  it.each(ranges)('a range: %s', (_name, range, expected) => {
    const [from, to] = range(flat);
    const [gFrom, gTo] = range(grouped);
    expect(visited(flat, from, to).map(([id]) => id)).toEqual(expected);
    expect(visited(grouped, gFrom, gTo)).toEqual(visited(grouped).filter(([id]) => expected.includes(id)));
    expect(ids(elementsBetween(flat, from, to).content)).toEqual(expected);
    expect(elementsBetween(grouped, gFrom, gTo).eq(elementsBetween(flat, from, to))).toBe(true);
  });

  it.each(shapes)('%s: reads positions in one walk in order, and again from the start when asked for an earlier one', (_name, doc) => {
    const positionOf = elementPositions(doc);
    const order = [0, 2, 3, 3, 6, 7, 1, 4, 5];
    expect(order.map((i) => positionOf(i))).toEqual(order.map((i) => elementPos(doc, i)));
    expect(() => positionOf(8)).toThrow(RangeError);
    expect(() => elementPositions(doc)(-1)).toThrow(RangeError);
    expect(elementList(doc)).toEqual(elements);
    expect(elementList(doc)).toBe(elementList(doc));
  });

  it('reads the positions of a script of many groups, passing whole groups, as elementPos does', () => {
    const sizes = [64, 1, 30, 128, 64, 13];
    let n = 0;
    const doc = schema.node('doc', null, sizes.map((size) => schema.node('group', null, Array.from({ length: size }, () => schema.node('action', { id: `n${n}` }, [schema.text(`line ${n++}`)])))));
    const positionOf = elementPositions(doc);
    const order = [0, 63, 64, 65, 66, 95, 96, 300, n - 1, n, 10, 223, 224, 299];
    expect(order.map((i) => positionOf(i))).toEqual(order.map((i) => elementPos(doc, i)));
    expect(() => positionOf(n + 1)).toThrow(RangeError);
  });

  it('lists each grouped document of a run of edits as a fresh walk of its groups does', () => {
    const fresh = (doc: PMNode) => doc.content.content.flatMap((group) => group.content.content);
    const line = (id: string) => schema.node('action', { id }, [schema.text(id)]);
    const group = (...nodes: PMNode[]) => schema.node('group', null, nodes);
    const edits: [string, (doc: PMNode) => PMNode][] = [
      ['an element of the middle group rewritten', (doc) => doc.copy(doc.content.replaceChild(1, doc.child(1).copy(doc.child(1).content.replaceChild(0, line('r')))))],
      ['a group added at the start', (doc) => doc.copy(doc.content.addToStart(group(line('s1'), line('s2'))))],
      ['a group added at the end', (doc) => doc.copy(doc.content.addToEnd(group(line('t1'))))],
      ['the first group taken out', (doc) => doc.copy(doc.content.cut(doc.child(0).nodeSize))],
      ['two middle groups joined', (doc) => {
        const groups = doc.content.content;
        return doc.copy(Fragment.fromArray([groups[0]!, group(...groups[1]!.content.content, ...groups[2]!.content.content), ...groups.slice(3)]));
      }],
      ['a script that shares nothing', () => schema.node('doc', null, [group(line('x1'), line('x2')), group(line('x3'))])],
    ];
    let doc = grouped;
    expect(elementList(doc)).toEqual(fresh(doc));
    for (const [name, edit] of edits) {
      doc = edit(doc);
      doc.check();
      const listed = elementList(doc);
      expect(listed.length, name).toBe(elementCount(doc));
      expect(listed.every((node, i) => node === fresh(doc)[i]), name).toBe(true);
    }
  });

  it('flattens a grouped document to the flat one and leaves a flat one as it is', () => {
    expect(flatten(flat)).toBe(flat);
    const flattened = flatten(grouped);
    expect(flattened.eq(flat)).toBe(true);
    flattened.check();
    expect(flattened.content.content.every((node, i) => node === elements[i])).toBe(true);
  });

  it('flattens the slice between any two positions of a grouped document to the one between the same places of the flat one', () => {
    for (let from = 0; from <= grouped.content.size; from += 1)
      for (let to = from; to <= grouped.content.size; to += 1) {
        const slice = flattenSlice(grouped.slice(from, to, true));
        const expected = flat.slice(flatPosition(grouped, from), flatPosition(grouped, to), true);
        expect([from, to, slice.openStart, slice.openEnd, slice.content.toJSON()]).toEqual([from, to, expected.openStart, expected.openEnd, expected.content.toJSON()]);
      }
    const inFlat = flat.slice(3, 20, true);
    expect(flattenSlice(inFlat)).toBe(inFlat);
  });

  it('needs no case for an empty group or a mixed document: the schema makes neither', () => {
    expect(() => schema.node('group', null, []).check()).toThrow(RangeError);
    expect(() => schema.node('doc', null, [elements[0]!, schema.node('group', null, [elements[1]!])]).check()).toThrow(RangeError);
  });
});
