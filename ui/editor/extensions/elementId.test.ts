// @vitest-environment jsdom
import type { Editor } from '@tiptap/core';
import { redo, undo } from '@tiptap/pm/history';
import { Fragment, Slice, type Node } from '@tiptap/pm/model';
import { EditorState, type Transaction } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import { editorSchema } from '../schema/index';
import { ids, press, testEditor, typeText, type Line } from '../testing/harness';
import { Editor as SharedEditor } from '@tiptap/core';
import { Step } from '@tiptap/pm/transform';
import { yUndoPluginKey, ySyncPluginKey } from '@tiptap/y-tiptap';
import * as Y from 'yjs';
import { createContent } from '../../screenplay/content';
import { screenplayEditorExtensions } from '../assembly';
import { fragmentName, seedScreenplayDoc } from '../sharedDoc';
import { testContext } from '../testing/harness';
import { groupedCopy, textStart } from '../testing/grouped';
import { elementAt, elementCount, elementList, elementPos } from '../schema/elements';
import { isRegroup } from '../schema/regroup';
import { ElementIdsStep, idsPerTask, keepsElements, positionsNeedingIds } from './elementId';

const schema = editorSchema();
const element = (type: string, id: string, text = '') => schema.nodes[type]!.create({ id }, text === '' ? null : schema.text(text));
const fixture = schema.nodes.doc!.create(null, [
  element('scene_heading', 'h1', 'INT. FLAT - NIGHT'),
  element('action', 'a1', 'Rain on the window.'),
  element('character', 'c1', 'MARA'),
  element('dialogue', 'd1', 'Not again.'),
  element('action', 'e1'),
]);

/** The position inside element `index`, `offset` characters in. */
function at(doc: Node, index: number, offset = 0): number {
  let pos = 0;
  for (let i = 0; i < index; i += 1) pos += doc.child(i).nodeSize;
  return pos + 1 + offset;
}

const bold = schema.marks.bold!.create();

// Each change with whether it keeps the elements as they are, and how many elements the full walk
// then finds without an id of their own.
const changes: [string, (tr: Transaction, doc: Node) => Transaction, boolean, number][] = [
  ['a typed character', (tr, doc) => tr.insertText('x', at(doc, 1, 4)), true, 0],
  ['a character typed over a selection', (tr, doc) => tr.insertText('x', at(doc, 1, 0), at(doc, 1, 4)), true, 0],
  ['a character into the empty element', (tr, doc) => tr.insertText('x', at(doc, 4)), true, 0],
  ['a character at the end of an element', (tr, doc) => tr.insertText('x', at(doc, 2, 4)), true, 0],
  ['a backspace inside an element', (tr, doc) => tr.delete(at(doc, 3, 2), at(doc, 3, 3)), true, 0],
  ['the whole text of an element deleted', (tr, doc) => tr.delete(at(doc, 3), at(doc, 3, 10)), true, 0],
  ['a hard break', (tr, doc) => tr.replaceWith(at(doc, 1, 3), at(doc, 1, 3), schema.nodes.hardBreak!.create()), true, 0],
  ['pasted text', (tr, doc) => tr.replace(at(doc, 1, 2), at(doc, 1, 2), new Slice(Fragment.from(schema.text('pasted')), 0, 0)), true, 0],
  ['pasted text from inside an element', (tr, doc) => tr.replace(at(doc, 1, 2), at(doc, 1, 2), new Slice(Fragment.from(element('action', 'a1', 'copy')), 1, 1)), true, 0],
  ['a mark across elements', (tr, doc) => tr.addMark(at(doc, 0, 2), at(doc, 3, 2), bold), true, 0],
  ['a mark removed', (tr, doc) => tr.removeMark(at(doc, 0), at(doc, 4), bold), true, 0],
  ['Enter, the new element copying the id', (tr, doc) => tr.split(at(doc, 1, 4)), false, 1],
  ['Enter at the end of an element', (tr, doc) => tr.split(at(doc, 2, 4), 1, [{ type: schema.nodes.dialogue!, attrs: { id: null } }]), false, 1],
  ['a paste of elements with ids of the script', (tr, doc) => tr.replace(at(doc, 1, 2), at(doc, 1, 2), new Slice(Fragment.from([element('action', 'x', 'one'), doc.child(2), doc.child(3)]), 1, 0)), false, 3],
  ['a paste of whole elements between two', (tr, doc) => tr.insert(at(doc, 2) - 1, [doc.child(0), element('action', 'fresh', 'new')]), false, 1],
  ['a join', (tr, doc) => tr.join(at(doc, 2) - 1), false, 0],
  ['a delete across elements', (tr, doc) => tr.delete(at(doc, 1, 4), at(doc, 3, 2)), false, 0],
  ['a delete from the end of one element to the start of the next', (tr, doc) => tr.delete(at(doc, 1, 19), at(doc, 2)), false, 0],
  ['an id set to the id of another element', (tr, doc) => tr.setNodeAttribute(at(doc, 3) - 1, 'id', 'c1'), false, 1],
  ['an id removed', (tr, doc) => tr.setNodeAttribute(at(doc, 3) - 1, 'id', null), false, 1],
  ['another attribute set, as revision marking does per element', (tr, doc) => tr.setNodeAttribute(at(doc, 3) - 1, 'revised', 2), true, 0],
  ['another attribute and then the id set', (tr, doc) => tr.setNodeAttribute(at(doc, 3) - 1, 'revised', 2).setNodeAttribute(at(doc, 3) - 1, 'id', 'h1'), false, 1],
  ['an element type changed, its id kept', (tr, doc) => tr.setNodeMarkup(at(doc, 1) - 1, schema.nodes.dialogue, doc.child(1).attrs), false, 0],
  ['an element type changed with default attributes', (tr, doc) => tr.setNodeMarkup(at(doc, 1) - 1, schema.nodes.dialogue), false, 1],
  ['an element replaced by one with a repeated id', (tr, doc) => tr.replaceWith(at(doc, 4) - 1, at(doc, 4) + 1, element('action', 'h1')), false, 1],
  ['the whole document replaced as a remote change does it', (tr, doc) => tr.replaceWith(0, doc.content.size, [element('action', 'r1', 'one'), element('action', 'r1', 'two')]), false, 1],
  ['a typed character, then Enter', (tr, doc) => tr.insertText('x', at(doc, 1, 4)).split(at(doc, 1, 5)), false, 1],
];

describe('the element-id guard', () => {
  it('skips its walk only for changes in which the walk finds nothing to fix', () => {
    for (const [name, change, keeps, needing] of changes) {
      const tr = change(EditorState.create({ doc: fixture }).tr, fixture);
      const positions = positionsNeedingIds(fixture, tr.doc, [tr]);
      expect([name, keepsElements([tr]), positions.length]).toEqual([name, keeps, needing]);
    }
    // Undo of a split is a join, undo of a join a split that gives the element back its own id.
    const split = EditorState.create({ doc: fixture }).tr.split(at(fixture, 1, 4));
    const joinBack = EditorState.create({ doc: split.doc }).tr.step(split.steps[0]!.invert(fixture));
    expect([keepsElements([joinBack]), positionsNeedingIds(split.doc, joinBack.doc, [joinBack])]).toEqual([false, []]);
    const joined = EditorState.create({ doc: fixture }).tr.join(at(fixture, 2) - 1);
    const splitBack = EditorState.create({ doc: joined.doc }).tr.step(joined.steps[0]!.invert(fixture));
    expect([keepsElements([splitBack]), splitBack.doc.eq(fixture)]).toEqual([false, true]);
  });

  it('leaves every element an id of its own through typing, Enter, paste, join, undo and redo', () => {
    const unique = (editor: Editor) => {
      const held = ids(editor);
      return held.every((id) => typeof id === 'string' && id !== '') && new Set(held).size === held.length;
    };
    // Opened with a repeated and a missing id: the first key fixes both, though it only types.
    const editor = testEditor([
      ['scene_heading', 'INT. FLAT - NIGHT', { id: 'h1' }],
      ['action', 'Rain|.', { id: 'a1' }],
      ['character', 'MARA', { id: 'h1' }],
      ['dialogue', 'Not again.', { id: '' }],
    ]);
    typeText(editor, 's');
    expect(unique(editor)).toBe(true);
    expect(ids(editor).slice(0, 2)).toEqual(['h1', 'a1']);
    const doc = () => editor.state.doc;
    // Each step with what it must leave of the ids before it: the originals keep theirs.
    const steps: [string, () => void, (before: (string | null)[], after: (string | null)[]) => boolean][] = [
      ['Enter', () => press(editor, 'Enter'), (b, a) => a.length === 5 && a[1] === b[1] && !b.includes(a[2]!)],
      ['typing into the new element', () => typeText(editor, 'She waits'), (b, a) => a.join() === b.join()],
      ['a paste of the first two elements', () => editor.view.dispatch(editor.state.tr.insert(elementPos(doc(), elementCount(doc())), [elementAt(doc(), 0), elementAt(doc(), 1)])), (b, a) => a.slice(0, 5).join() === b.join() && !b.includes(a[5]!) && !b.includes(a[6]!)],
      ['typing into the pasted copy', () => typeText(editor, 'x'), (b, a) => a.join() === b.join()],
      ['an id set to the first element’s', () => editor.view.dispatch(editor.state.tr.setNodeAttribute(elementPos(doc(), 1), 'id', 'h1')), (b, a) => a[0] === 'h1' && !b.includes(a[1]!)],
      ['a join', () => editor.view.dispatch(editor.state.tr.join(elementPos(doc(), 2))), (b, a) => a.join() === [...b.slice(0, 2), ...b.slice(3)].join()],
      ['undo of the join', () => undo(editor.state, editor.view.dispatch), (b, a) => a.length === b.length + 1],
      ['undo', () => undo(editor.state, editor.view.dispatch), () => true],
      ['redo', () => redo(editor.state, editor.view.dispatch), () => true],
      ['typing after the redo', () => typeText(editor, 'y'), (b, a) => a.join() === b.join()],
    ];
    for (const [name, step, kept] of steps) {
      const before = ids(editor);
      step();
      const after = ids(editor);
      expect([name, unique(editor), kept(before, after)]).toEqual([name, true, true]);
    }
  });

  it('gives the elements of a large paste their ids in one step that undo takes back with the paste', () => {
    const editor = testEditor([
      ['scene_heading', 'INT. FLAT - NIGHT', { id: 'h1' }],
      ['action', 'Rain.|', { id: 'a1' }],
    ]);
    const pasted = Array.from({ length: 3000 }, (_, i) => editor.schema.nodes.action!.create({ id: null }, editor.schema.text(`Line ${i}.`)));
    const before = editor.state.doc;
    let appended = 0;
    editor.on('transaction', ({ appendedTransactions }) => {
      // The groups the paste overfilled are split apart from the ids.
      for (const tr of appendedTransactions) if (!isRegroup(tr)) appended += tr.steps.length;
    });
    editor.view.dispatch(editor.state.tr.insert(elementPos(before, elementCount(before)), pasted));
    const held = ids(editor);
    expect([held.length, new Set(held).size, held.every((id) => typeof id === 'string' && id !== ''), appended]).toEqual([3002, 3002, true, 1]);
    // The caret stays where it was: the id step moves no position.
    expect(editor.state.selection.from).toBe(textStart(before, 1) + 'Rain.'.length);
    undo(editor.state, editor.view.dispatch);
    expect(editor.state.doc.eq(before)).toBe(true);
  });

  it('maps, inverts and round-trips the ids step through JSON', () => {
    const first = fixture.child(0).nodeSize;
    const second = first + fixture.child(1).nodeSize;
    const step = new ElementIdsStep([first, second], ['n1', 'n2']);
    const applied = step.apply(fixture).doc!;
    expect([applied.child(1).attrs.id, applied.child(2).attrs.id, applied.child(0).attrs.id]).toEqual(['n1', 'n2', 'h1']);
    expect(step.invert(fixture).apply(applied).doc!.eq(fixture)).toBe(true);
    const json = Step.fromJSON(schema, JSON.parse(JSON.stringify(step.toJSON())));
    expect(json.apply(fixture).doc!.eq(applied)).toBe(true);
    // Through other changes: an element inserted before both, and the first of them deleted.
    const inserted = EditorState.create({ doc: fixture }).tr.insert(0, element('action', 'z1', 'new'));
    const deleted = EditorState.create({ doc: fixture }).tr.delete(first, second);
    const cases: [string, Transaction, (string | undefined)[]][] = [
      ['an element inserted before', inserted, ['z1', 'h1', 'n1', 'n2']],
      ['the first of them deleted', deleted, ['h1', 'n2', 'd1']],
    ];
    for (const [name, tr, expected] of cases) {
      const mapped = step.map(tr.mapping)!;
      const doc = mapped.apply(tr.doc).doc!;
      expect([name, [0, 1, 2, 3].slice(0, expected.length).map((i) => doc.maybeChild(i)?.attrs.id as string | undefined)]).toEqual([name, expected]);
    }
    expect(step.apply(schema.nodes.doc!.create(null, [fixture.child(0)])).failed).toBeTruthy();
  });

  it('writes the ids it gives to a peer\'s thousands of elements into the shared document in slices, outside the undo', async () => {
    const doc = new Y.Doc();
    seedScreenplayDoc(doc, {
      ...createContent('T', 'en', 'screenplay-us-letter'),
      elements: [
        { id: 'h1', type: 'scene_heading', content: [{ text: 'INT. FLAT - NIGHT' }] },
        { id: 'a1', type: 'action', content: [{ text: 'Rain.' }] },
      ],
    });
    const editor = new SharedEditor({ element: document.createElement('div'), extensions: screenplayEditorExtensions({ context: testContext(), ydoc: doc }) });
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
    peer.on('update', (update: Uint8Array, origin: unknown) => {
      if (origin !== 'local') Y.applyUpdate(doc, update, 'peer');
    });
    const written: number[] = [];
    doc.on('afterTransaction', (tr: Y.Transaction) => {
      if (tr.origin === ySyncPluginKey && tr.changed.size > 0) written.push(tr.changed.size);
    });
    try {
      const count = 1000;
      peer.transact(() =>
        peer.getXmlFragment(fragmentName).insert(
          1,
          Array.from({ length: count }, (_, i) => {
            const element = new Y.XmlElement('action');
            element.insert(0, [new Y.XmlText(`Peer ${i}.`)]);
            return element;
          }),
        ),
      );
      const shared = () => doc.getXmlFragment(fragmentName).toArray().map((element) => (element as Y.XmlElement).getAttribute('id'));
      // A change of this size is drawn in slices first, each after a frame.
      for (let task = 0; task < 1000 && shared().some((id) => id === undefined); task += 1) await new Promise((resolve) => setTimeout(resolve, 5));
      const shown = ids(editor);
      expect([shared().length, new Set(shared()).size, shared().join() === shown.join()]).toEqual([count + 2, count + 2, true]);
      expect(written.length > 1 && written.every((size) => size <= idsPerTask)).toBe(true);
      expect(yUndoPluginKey.getState(editor.state)?.undoManager.undoStack.length).toBe(0);
      // Typed into afterwards, the editor still writes through to the shared document.
      editor.commands.insertContentAt(textStart(editor.state.doc, 1), 'X');
      expect((doc.getXmlFragment(fragmentName).get(1) as Y.XmlElement).toString()).toContain('XPeer 0.');
    } finally {
      editor.destroy();
    }
  });
});

describe('the element-id guard on a document of groups', () => {
  // h1 a1 | c1 d1 e1
  const grouped = groupedCopy(fixture, [2, 3]);
  const inside = (index: number, offset = 0) => elementPos(grouped, index) + 1 + offset;
  const bolded = grouped.type.schema.marks.bold!.create();
  const changes: [string, (tr: Transaction) => Transaction, boolean, number][] = [
    ['a typed character in the second group', (tr) => tr.insertText('x', inside(3, 2)), true, 0],
    ['a mark across the groups’ edge', (tr) => tr.addMark(inside(1, 2), inside(2, 2), bolded), true, 0],
    ['Enter in the second group, the new element copying the id', (tr) => tr.split(inside(3, 2)), false, 1],
    ['an id set to the id of an element in the other group', (tr) => tr.setNodeAttribute(elementPos(grouped, 3), 'id', 'a1'), false, 1],
  ];

  it.each(changes)('%s: the elements kept, and those needing an id, found inside the groups', (_name, change, keeps, needing) => {
    const tr = change(EditorState.create({ doc: grouped }).tr);
    const positions = positionsNeedingIds(grouped, tr.doc, [tr]);
    expect([keepsElements([tr]), positions.length]).toEqual([keeps, needing]);
    const fixed = new ElementIdsStep(positions, positions.map((_, i) => `n${i}`)).apply(tr.doc).doc!;
    fixed.check();
    const held = elementList(fixed).map((node) => node.attrs.id as string);
    expect(new Set(held).size).toBe(held.length);
    expect(held.slice(0, 3)).toEqual(['h1', 'a1', 'c1']);
  });

  it('sets ids in both groups in one step, and inverts it', () => {
    const step = new ElementIdsStep([elementPos(grouped, 1), elementPos(grouped, 4)], ['n1', 'n4']);
    const applied = step.apply(grouped).doc!;
    applied.check();
    expect(elementList(applied).map((node) => node.attrs.id as string)).toEqual(['h1', 'n1', 'c1', 'd1', 'n4']);
    expect(applied.childCount).toBe(2);
    expect(step.invert(grouped).apply(applied).doc!.eq(grouped)).toBe(true);
    // A group holding none of the positions stays the node it was.
    const inSecond = new ElementIdsStep([elementPos(grouped, 3)], ['n3']).apply(grouped).doc!;
    expect([inSecond.child(0) === grouped.child(0), inSecond.child(1) === grouped.child(1)]).toEqual([true, false]);
    // A position between the groups holds no element.
    expect(new ElementIdsStep([grouped.child(0).nodeSize], ['x']).apply(grouped).failed).toBeTruthy();
  });

  // Four groups of 40; 300 actions pasted at the end of the second group's fifth element.
  const script: Line[] = Array.from({ length: 160 }, (_, i) => ['action', i === 44 ? `Line ${i}.|` : `Line ${i}.`, { id: `a${i}` }] as Line);
  const drawn = (editor: Editor) => elementList(editor.state.doc).map((_, i) => editor.view.nodeDOM(elementPos(editor.state.doc, i)));

  it('gives a paste its ids leaving the groups it did not reach the nodes and the drawing they had', () => {
    const editor = testEditor(script, { grouped: [40, 40, 40, 40] });
    const before = editor.state.doc;
    const shown = drawn(editor);
    const pasted = Array.from({ length: 300 }, (_, i) => editor.schema.nodes.action!.create({ id: null }, editor.schema.text(`Pasted ${i}.`)));
    editor.view.dispatch(editor.state.tr.replaceSelection(new Slice(Fragment.from(pasted), 1, 1)).setMeta('uiEvent', 'paste'));
    const after = editor.state.doc;
    const held = ids(editor);
    // The first pasted action joins the text before the caret, the last the text after it.
    expect([held.length, new Set(held).size]).toEqual([459, 459]);
    // The first group and the last two are the very nodes they were, and so is each element's drawing in them.
    expect([after.child(0) === before.child(0), after.child(after.childCount - 2) === before.child(2), after.lastChild === before.child(3)]).toEqual([true, true, true]);
    const now = drawn(editor);
    const kept = (from: number, to: number, shift: number) => shown.slice(from, to).every((dom, i) => dom !== null && now[from + i + shift] === dom);
    expect([kept(0, 40, 0), kept(80, 160, 299)]).toEqual([true, true]);
    undo(editor.state, editor.view.dispatch);
    expect(editor.state.doc.eq(before)).toBe(true);
  });
});
