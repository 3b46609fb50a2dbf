// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import Collaboration from '@tiptap/extension-collaboration';
import fc from 'fast-check';
import { Fragment, Slice, type Node, type Schema } from '@tiptap/pm/model';
import { AllSelection, NodeSelection, Plugin, Selection, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { getRelativeSelection, ProsemirrorBinding, updateYFragment, yUndoPluginKey, type RelativeSelection, yXmlFragmentToProseMirrorRootNode, ySyncPluginKey } from '@tiptap/y-tiptap';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { createContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { screenplayEditorExtensions } from '../assembly';
import { editorSchema } from '../schema/index';
import { fragmentName, seedScreenplayDoc } from '../sharedDoc';
import { MemoryRelay } from '../../cloud/testing/relay';
import { elementAt, elementCount, elementIndexAt, elementList, elementPos, flatPosition, isGrouped } from '../schema/elements';
import { flatJSON, scriptEnd, textStart } from '../testing/grouped';
import { press, testContext, typeText } from '../testing/harness';
import { setElementType } from '../flow/commands';
import { writtenDoc } from './groupedBinding';
import { changedTopChild, fragmentChild, relativeSelection, toAbsolutePosition, toRelativePosition, writeOneText } from './childSync';
import { alignMoved } from './movedText';

const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
  vi.restoreAllMocks();
});

const elements: ScriptElement[] = [
  { id: 'h1', type: 'scene_heading', content: [{ text: 'INT. FLAT - NIGHT' }], scene: { synopsis: 'Night' } },
  { id: 'a1', type: 'action', content: [{ text: 'Rain on the ' }, { text: 'window', marks: ['italic'] }, { text: '.' }] },
  { id: 'c1', type: 'character', content: [{ text: 'MARA' }] },
  { id: 'd1', type: 'dialogue', content: [{ text: 'Not again.' }] },
  { id: 'e1', type: 'action', content: [] },
  { id: 's1', type: 'section', content: [{ text: 'Act two' }], level: 1 },
  { id: 'a2', type: 'action', content: [{ text: 'She waits.' }] },
];

const json = (selection: RelativeSelection) => ({ ...selection, anchor: Y.relativePositionToJSON(selection.anchor), head: Y.relativePositionToJSON(selection.head) });
const readBack = (doc: Y.Doc) => yXmlFragmentToProseMirrorRootNode(doc.getXmlFragment(fragmentName), editorSchema()).toJSON();

type Shape = 'flat' | 'grouped';
const shapes: Shape[] = ['flat', 'grouped'];


/** The editor's selection as JSON, its positions counted in the elements alone. */
function flatSelection(editor: Editor): Record<string, unknown> {
  const { doc, selection } = editor.state;
  const json: Record<string, unknown> = selection.toJSON();
  for (const key of ['anchor', 'head']) if (typeof json[key] === 'number') json[key] = flatPosition(doc, json[key]);
  return json;
}

/**
 * One editor on its own copy of the seeded document, all copies writing as the same client; in the
 * shape asked for (the product's when not asked), the binding's plain one (flat) when not `narrowed`.
 */
function editorOn(seed: Uint8Array, narrowed: boolean, shape?: Shape) {
  const doc = new Y.Doc();
  doc.clientID = 7;
  Y.applyUpdate(doc, seed);
  const peer = new Y.Doc();
  Y.applyUpdate(peer, seed);
  doc.on('update', (update: Uint8Array) => Y.applyUpdate(peer, update));
  const editor = new Editor({
    element: document.createElement('div'),
    extensions: screenplayEditorExtensions({
      context: testContext(),
      ydoc: doc,
      ...(shape === undefined ? {} : { grouped: shape === 'grouped' }),
      ...(narrowed ? {} : { extensionSlots: { collaboration: () => Collaboration.configure({ document: doc, field: fragmentName }) } }),
    }),
  });
  editors.push(editor);
  const binding = ySyncPluginKey.getState(editor.state)!.binding;
  const synced = { calls: 0 };
  const sync = binding._prosemirrorChanged;
  binding._prosemirrorChanged = (next: Node) => {
    synced.calls += 1;
    sync.call(binding, next);
  };
  return { doc, peer, editor, binding, synced };
}

type Edit = ((tr: Transaction, doc: Node) => Transaction) | 'undo' | 'redo' | 'remote' | 'remote element';

/** The position inside element `index`, `offset` characters in. */
function at(doc: Node, index: number, offset = 0): number {
  return textStart(doc, index) + offset;
}

const action = (schema: Schema, id: string, text: string) => schema.nodes.action!.create({ id }, text === '' ? null : schema.text(text));

// Each edit with the sync the narrowed editor must run: through the one changed element, the full
// reconciliation, or none for a change that comes from the shared document.
const edits: [string, Edit, 'child' | 'full' | 'none'][] = [
  ['the first key after opening', (tr, doc) => tr.insertText('x', at(doc, 3, 3)), 'full'],
  ['a key inside one element', (tr, doc) => tr.insertText('y', at(doc, 3, 4)), 'child'],
  ['a key at the start of the first element', (tr, doc) => tr.insertText('Z', textStart(doc, 0)), 'child'],
  ['a key into the empty element', (tr, doc) => tr.insertText('q', at(doc, 4)), 'child'],
  ['a key inside a marked run', (tr, doc) => tr.insertText('w', at(doc, 1, 14)), 'child'],
  ['a backspace', (tr, doc) => tr.delete(at(doc, 6, 2), at(doc, 6, 3)), 'child'],
  ['a hard break inside one element', (tr, doc) => tr.replaceWith(at(doc, 3, 2), at(doc, 3, 2), doc.type.schema.nodes.hardBreak!.create()), 'child'],
  ['a selection alone', (tr, doc) => tr.setSelection(TextSelection.create(doc, at(doc, 2, 1))), 'child'],
  ['a mark over part of one element', (tr, doc) => tr.addMark(at(doc, 6, 0), at(doc, 6, 3), doc.type.schema.marks.bold!.create()), 'child'],
  ['a mark removed', (tr, doc) => tr.removeMark(at(doc, 1, 0), at(doc, 1, 20), doc.type.schema.marks.italic!), 'child'],
  ['a mark across elements', (tr, doc) => tr.addMark(at(doc, 2, 0), at(doc, 3, 2), doc.type.schema.marks.underline!.create()), 'full'],
  ['a plain attribute', (tr, doc) => tr.setNodeAttribute(at(doc, 5) - 1, 'level', 2), 'child'],
  ['an attribute holding an object', (tr, doc) => tr.setNodeAttribute(at(doc, 0) - 1, 'scene', { synopsis: 'Late night' }), 'full'],
  ['a key after the object attribute', (tr, doc) => tr.insertText('k', at(doc, 0, 2)), 'child'],
  ['an element type changed', (tr, doc) => tr.setNodeMarkup(at(doc, 6) - 1, doc.type.schema.nodes.dialogue, { id: 'a2' }), 'full'],
  ['a split', (tr, doc) => tr.split(at(doc, 3, 3), 1, [{ type: doc.type.schema.nodes.action!, attrs: { id: 'n1' } }]), 'full'],
  ['a key into the new element', (tr, doc) => tr.insertText('s', at(doc, 4, 1)), 'child'],
  ['a join', (tr, doc) => tr.join(at(doc, 4) - 1), 'full'],
  ['a delete across elements', (tr, doc) => tr.delete(at(doc, 1, 4), at(doc, 3, 2)), 'full'],
  ['a key after the delete', (tr, doc) => tr.insertText('m', at(doc, 1, 4)), 'child'],
  [
    'a paste of several elements',
    (tr, doc) => tr.replace(at(doc, 2, 1), at(doc, 2, 1), new Slice(Fragment.from([action(doc.type.schema, 'p1', 'one'), action(doc.type.schema, 'p2', 'two'), action(doc.type.schema, 'p3', 'three')]), 1, 1)),
    'full',
  ],
  ['a key after the paste', (tr, doc) => tr.insertText('v', at(doc, 3, 1)), 'child'],
  ['an element inserted before the caret', (tr, doc) => tr.insert(elementPos(doc, 0), action(doc.type.schema, 'i1', 'new')), 'full'],
  ['a key at the same index, in the element that moved there', (tr, doc) => tr.insertText('v', at(doc, 3, 1)), 'child'],
  ['an undo', 'undo', 'none'],
  ['a key after the undo', (tr, doc) => tr.insertText('u', at(doc, 2, 1)), 'full'],
  ['the next key', (tr, doc) => tr.insertText('u', at(doc, 2, 2)), 'child'],
  ['an undo of that key', 'undo', 'none'],
  ['a redo', 'redo', 'none'],
  ['a key after the redo', (tr, doc) => tr.insertText('r', at(doc, 1, 1)), 'full'],
  ['the caret inside the second element', (tr, doc) => tr.setSelection(TextSelection.create(doc, at(doc, 1, 3))), 'child'],
  ['a remote edit before the caret', 'remote', 'none'],
  ['a key after the remote edit', (tr, doc) => tr.insertText('t', at(doc, 1, 2)), 'full'],
  ['a key into the element the remote peer changed', (tr, doc) => tr.insertText('t', at(doc, 0, 1)), 'child'],
  ['a key into the third element', (tr, doc) => tr.insertText('t', at(doc, 2, 1)), 'child'],
  ['a remote element inserted at the start', 'remote element', 'none'],
  ['a key after the remote element', (tr, doc) => tr.insertText('t', at(doc, 2, 1)), 'full'],
  ['a key at that index again', (tr, doc) => tr.insertText('t', at(doc, 2, 2)), 'child'],
  ['the last element emptied', (tr, doc) => tr.delete(at(doc, elementCount(doc) - 1), scriptEnd(doc)), 'child'],
];

describe('the shared-document sync through the one changed element', () => {
  it.each(shapes)('writes what the full reconciliation writes, edit by edit, and the peers read the editor’s document (%s)', (shape) => {
    const seedDoc = new Y.Doc();
    seedScreenplayDoc(seedDoc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements });
    const seed = Y.encodeStateAsUpdate(seedDoc);
    const full = vi.spyOn(ProsemirrorBinding.prototype, '_prosemirrorChanged');
    const narrowed = editorOn(seed, true, shape);
    const reference = editorOn(seed, false);
    expect([isGrouped(narrowed.editor.state.doc), isGrouped(reference.editor.state.doc)]).toEqual([shape === 'grouped', false]);
    const remote = new Y.Doc();
    for (const [name, edit, path] of edits) {
      const before = full.mock.contexts.filter((context) => context === narrowed.binding).length;
      const callsBefore = narrowed.synced.calls;
      const update = edit === 'remote' ? remoteEdit(remote, narrowed.doc) : edit === 'remote element' ? remoteElement(remote, narrowed.doc) : undefined;
      const docBefore = narrowed.editor.state.doc;
      for (const side of [narrowed, reference]) {
        yUndoPluginKey.getState(side.editor.state)!.undoManager.stopCapturing();
        const { state, view } = side.editor;
        if (edit === 'undo') side.editor.commands.undo();
        else if (edit === 'redo') side.editor.commands.redo();
        else if (update !== undefined) Y.applyUpdate(side.doc, update);
        else if (typeof edit === 'function') view.dispatch(edit(state.tr, state.doc));
      }
      const fallbacks = full.mock.contexts.filter((context) => context === narrowed.binding).length - before;
      const ran = fallbacks > 0 ? 'full' : narrowed.synced.calls > callsBefore ? 'child' : 'none';
      expect([name, ran]).toEqual([name, path]);
      expect([name, isGrouped(narrowed.editor.state.doc)]).toEqual([name, shape === 'grouped']);
      expect([name, flatJSON(narrowed.editor.state.doc)]).toEqual([name, reference.editor.getJSON()]);
      expect([name, flatSelection(narrowed.editor)]).toEqual([name, reference.editor.state.selection.toJSON()]);
      // The kept selection's absolute positions are the editor's own, of the document before the edit.
      const kept = (side: typeof narrowed) => {
        const selection = yUndoPluginKey.getState(side.editor.state)!.prevSel;
        if (selection === null) return null;
        const { absAnchor, absHead } = selection;
        const flat = (pos: number) => (side === reference ? pos : flatPosition(docBefore, pos));
        return json({ ...selection, absAnchor: flat(absAnchor), absHead: flat(absHead) });
      };
      expect([name, kept(narrowed)]).toEqual([name, kept(reference)]);
      expect([name, Y.encodeStateAsUpdate(narrowed.doc)]).toEqual([name, Y.encodeStateAsUpdate(reference.doc)]);
      for (const side of [narrowed, reference]) {
        expect([name, readBack(side.peer)]).toEqual([name, flatJSON(side.editor.state.doc)]);
        if (path !== 'none') expect([name, writtenDoc(side.binding) === side.editor.state.doc]).toEqual([name, true]);
      }
    }
    // A third peer that takes both writers' updates holds one document, the editor's.
    const third = new Y.Doc();
    Y.applyUpdate(third, Y.encodeStateAsUpdate(narrowed.peer));
    Y.applyUpdate(third, Y.encodeStateAsUpdate(reference.peer));
    expect(readBack(third)).toEqual(flatJSON(narrowed.editor.state.doc));
    expect(third.getXmlFragment(fragmentName).toString()).toBe(narrowed.peer.getXmlFragment(fragmentName).toString());
  });

  it.each(shapes)('keeps the selection as the binding’s own walk gives it, at every position and for every selection kind (%s)', (shape) => {
    const seedDoc = new Y.Doc();
    const mixed: ScriptElement[] = [
      ...elements,
      { id: 'b1', type: 'action', content: [{ text: 'two\nlines' }] },
      { id: 'p1', type: 'page_break' },
      { id: 'a3', type: 'action', content: [{ text: 'end', marks: ['bold'] }] },
    ];
    seedScreenplayDoc(seedDoc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements: mixed });
    const { editor, binding } = editorOn(Y.encodeStateAsUpdate(seedDoc), true, shape);
    editor.view.dispatch(editor.state.tr.insertText('x', at(editor.state.doc, 0, 1)));
    const { state } = editor;
    expect(isGrouped(state.doc)).toBe(shape === 'grouped');
    // A selection in each element, asked before, so that the one asked after finds any element looked up last.
    const primers = Array.from({ length: elementCount(state.doc) }, (_, index) => state.apply(state.tr.setSelection(Selection.near(state.doc.resolve(at(state.doc, index))))));
    const size = state.doc.content.size;
    // The binding's own walk counts positions in the elements alone: it is given them so. In an
    // empty element it names the element unassociated, which resolves after a peer's later text;
    // kept associated to the left there, before it.
    const inEmpty = (position: Y.RelativePosition) => {
      const at = Y.createAbsolutePositionFromRelativePosition(position, binding.doc);
      return position.item === null && at?.type instanceof Y.XmlElement && at.type.length === 0 ? new Y.RelativePosition(position.type, position.tname, null, -1) : position;
    };
    const walked = (selection: Selection) => {
      const flat = { toJSON: () => selection.toJSON(), anchor: flatPosition(state.doc, selection.anchor), head: flatPosition(state.doc, selection.head) };
      const own = getRelativeSelection(binding, { selection: flat } as unknown as EditorState);
      return { ...json({ ...own, anchor: inEmpty(own.anchor), head: inEmpty(own.head) }), absAnchor: selection.anchor, absHead: selection.head };
    };
    const selections = [
      ...Array.from({ length: size + 1 }, (_, pos) => TextSelection.create(state.doc, pos)),
      TextSelection.create(state.doc, at(state.doc, 0, 2), at(state.doc, 6, 2)),
      NodeSelection.create(state.doc, at(state.doc, 8) - 1),
      new AllSelection(state.doc),
    ];
    for (const selection of selections) {
      const moved = state.apply(state.tr.setSelection(selection));
      const expected = walked(moved.selection);
      for (const primer of primers) {
        relativeSelection(binding, primer);
        expect(json(relativeSelection(binding, moved))).toEqual(expected);
      }
    }
  });

  it.each(shapes)('maps every position past raw values, maps and arrays a peer put into the fragment and back to itself (%s)', (shape) => {
    const seedDoc = new Y.Doc();
    seedScreenplayDoc(seedDoc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements });
    const { editor, binding, doc } = editorOn(Y.encodeStateAsUpdate(seedDoc), true, shape);
    const fragment = doc.getXmlFragment(fragmentName);
    const nested = new Y.XmlElement('action');
    nested.insert(0, [new Y.XmlText('in')]);
    nested.insert(1, ['loose'] as never[]);
    nested.insert(2, [new Y.XmlText('side')]);
    fragment.insert(0, ['first', 2] as never[]);
    fragment.insert(4, [new Y.Map(), { odd: true }, nested] as never[]);
    const { state } = editor;
    expect([isGrouped(state.doc), elementCount(state.doc)]).toEqual([shape === 'grouped', elements.length + 5]);
    const backAgain: number[] = [];
    for (let pos = 0; pos <= state.doc.content.size; pos += 1) {
      const $pos = state.doc.resolve(pos);
      const inText = $pos.parent.inlineContent;
      const relative = toRelativePosition(pos, binding.type, binding.mapping, state.doc);
      // Inside a raw value's stand-in a position is kept before the value: the start of its line.
      if (inText && $pos.parent.content.size > 0) backAgain.push(toAbsolutePosition(doc, binding.type, relative, binding.mapping, state.doc) === pos ? 1 : pos);
    }
    expect(backAgain.filter((value) => value !== 1)).toEqual([]);
    expect(backAgain.length).toBeGreaterThan(20);
    // Typing at the end after all of it is written and read back by the peer.
    editor.view.dispatch(editor.state.tr.insertText('!', scriptEnd(editor.state.doc)));
    expect(fragment.get(fragment.length - 1).toString()).toContain('!');
  });

  it.each(shapes)('keeps the caret in its element’s text when the whole script is drawn anew: as it opens, and when plugins change (%s)', (shape) => {
    const seedDoc = new Y.Doc();
    seedScreenplayDoc(seedDoc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements });
    const { editor } = editorOn(Y.encodeStateAsUpdate(seedDoc), true, shape);
    const caret = () => {
      const { doc, selection } = editor.state;
      return [isGrouped(doc), elementIndexAt(doc, selection.head), selection.$head.parent.isTextblock, selection.$head.parentOffset];
    };
    expect(caret()).toEqual([shape === 'grouped', 0, true, 0]);
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, at(editor.state.doc, 3, 4))));
    // A plugin registered makes the binding's view anew, which draws the fragment again.
    editor.registerPlugin(new Plugin({}));
    expect(caret()).toEqual([shape === 'grouped', 3, true, 4]);
    typeText(editor, 'x');
    expect(elementAt(editor.state.doc, 3).textContent).toBe('Not xagain.');
  });

  it('looks up the fragment’s children as the fragment gives them, through changes of its list from anywhere', () => {
    const seedDoc = new Y.Doc();
    seedScreenplayDoc(seedDoc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements });
    const { editor, doc } = editorOn(Y.encodeStateAsUpdate(seedDoc), true);
    const fragment = doc.getXmlFragment(fragmentName);
    const element = (id: string) => {
      const made = new Y.XmlElement('action');
      made.setAttribute('id', id);
      return made;
    };
    const remote = new Y.Doc();
    const changes: [string, () => void][] = [
      ['a local key', () => editor.view.dispatch(editor.state.tr.insertText('x', at(editor.state.doc, 2, 1)))],
      ['an element inserted at the start', () => fragment.insert(0, [element('n1')])],
      ['the first element deleted', () => fragment.delete(0, 1)],
      ['a remote element', () => Y.applyUpdate(doc, remoteElement(remote, doc))],
      ['Enter in the editor', () => editor.view.dispatch(editor.state.tr.split(at(editor.state.doc, 1, 2), 1, [{ type: editor.schema.nodes.action!, attrs: { id: 'n3' } }]))],
      ['its undo', () => (yUndoPluginKey.getState(editor.state)!.undoManager.stopCapturing(), editor.commands.undo())],
      ['an element inserted and looked up in one transaction', () => doc.transact(() => {
        fragment.insert(1, [element('n2')]);
        expect(fragmentChild(fragment, 2) === fragment.get(2)).toBe(true);
      })],
    ];
    for (const [name, change] of changes) {
      fragmentChild(fragment, 2);
      change();
      expect([name, fragmentChild(fragment, 2) === fragment.get(2)]).toEqual([name, true]);
      for (let index = fragment.length - 1; index >= 0; index -= 1) expect([name, index, fragmentChild(fragment, index) === fragment.get(index)]).toEqual([name, index, true]);
    }
  });

  it('finds the one changed top-level child, none, or gives up on more', () => {
    const schema = editorSchema();
    const doc = (...texts: string[]) => schema.nodes.doc!.create(null, texts.map((text, i) => action(schema, `x${i}`, text)));
    const base = doc('a', 'b', 'c');
    const replaced = (from: Node, index: number, text: string) =>
      from.replace(at(from, index) - 1, at(from, index) + from.child(index).nodeSize - 1, new Slice(Fragment.from(action(schema, `x${index}`, text)), 0, 0));
    const cases: [string, Node, number | undefined][] = [
      ['the same document', base, -1],
      ['the first changed', replaced(base, 0, 'A'), 0],
      ['the middle changed', replaced(base, 1, 'B'), 1],
      ['the last changed', replaced(base, 2, 'C'), 2],
      ['the first and the last changed', replaced(replaced(base, 0, 'A'), 2, 'C'), undefined],
      ['one more child', doc('a', 'b', 'c', 'd'), undefined],
      ['equal content in new nodes', doc('a', 'b', 'c'), undefined],
    ];
    for (const [name, next, expected] of cases) expect([name, changedTopChild(base, next)]).toEqual([name, expected]);
  });
});

describe("the short write of a line's one text", () => {
  const schema = editorSchema();
  /** A shared action element whose text was written by `edits` (offset, removed, inserted), each a transaction, as client 3. */
  function sharedLine(initial: string, edits: readonly [number, number, string][], bold: boolean) {
    const doc = new Y.Doc();
    doc.clientID = 3;
    const element = new Y.XmlElement('action');
    element.setAttribute('id', 'a1');
    const text = new Y.XmlText();
    element.insert(0, [text]);
    doc.getXmlFragment(fragmentName).insert(0, [element]);
    text.insert(0, initial);
    for (const [at, removed, inserted] of edits) {
      doc.transact(() => {
        const from = Math.min(at, text.length);
        text.delete(from, Math.min(removed, text.length - from));
        text.insert(from, inserted);
      });
    }
    if (bold && text.length > 0) text.format(0, 1, { bold: {} });
    return Y.encodeStateAsUpdate(doc);
  }
  /** The same update on a document of its own, as client 9, with its element and text. */
  function copyOf(update: Uint8Array) {
    const doc = new Y.Doc();
    doc.clientID = 9;
    Y.applyUpdate(doc, update);
    const element = doc.getXmlFragment(fragmentName).get(0) as Y.XmlElement;
    return { doc, element, text: element.get(0) as Y.XmlText, mapping: new Map() as ProsemirrorBinding['mapping'] };
  }
  const line = fc.string({ unit: fc.constantFrom('a', 'b', ' ', 'ä', '😀'), maxLength: 14 });
  const edits = fc.array(fc.tuple(fc.nat(16), fc.nat(4), line), { maxLength: 4 });

  it("writes what the binding's reconciliation writes, and maps the line as it does", () => {
    fc.assert(
      fc.property(line, edits, line, fc.constantFrom<Record<string, unknown>>({ id: 'a1' }, { id: 'a2' }, { id: 'a1', pageStart: null }), (initial, earlier, typed, attrs) => {
        const update = sharedLine(initial, earlier, false);
        const node = schema.nodes.action!.create(attrs, typed === '' ? [] : [schema.text(typed)]);
        const short = copyOf(update);
        const full = copyOf(update);
        const written = writeOneText({ doc: short.doc, mapping: short.mapping }, short.element, node);
        // An empty line has no text node to write: the binding's way.
        expect(written).toBe(typed !== '');
        fc.pre(written);
        full.doc.transact(() => updateYFragment(full.doc, full.element, node, { mapping: full.mapping, isOMark: new Map() } as unknown as ProsemirrorBinding), ySyncPluginKey);
        expect(Y.encodeStateAsUpdate(short.doc)).toEqual(Y.encodeStateAsUpdate(full.doc));
        expect(short.mapping.get(short.element)).toBe(node);
        expect(full.mapping.get(full.element)).toBe(node);
        expect(short.mapping.get(short.text)).toEqual(full.mapping.get(full.text));
      }),
      { seed: 9017, numRuns: 300 },
    );
  });

  it('leaves formatted text, marks and other children to the binding', () => {
    const plain = schema.nodes.action!.create({ id: 'a1' }, [schema.text('Rain')]);
    const marked = schema.nodes.action!.create({ id: 'a1' }, [schema.text('Rain', [schema.marks.bold!.create()])]);
    const two = schema.nodes.action!.create({ id: 'a1' }, [schema.text('Ra'), schema.nodes.hardBreak!.create(), schema.text('in')]);
    const cases: [string, Uint8Array, Node][] = [
      ['a formatted shared text', sharedLine('Rain', [], true), plain],
      ['a marked text', sharedLine('Rain', [], false), marked],
      ['a break in the line', sharedLine('Rain', [], false), two],
    ];
    for (const [name, update, node] of cases) {
      const copy = copyOf(update);
      const before = Y.encodeStateAsUpdate(copy.doc);
      expect([name, writeOneText({ doc: copy.doc, mapping: copy.mapping }, copy.element, node)]).toEqual([name, false]);
      expect([name, Y.encodeStateAsUpdate(copy.doc)]).toEqual([name, before]);
    }
  });
});

/** A peer's new first element, as the update `target` lacks. */
function remoteElement(remote: Y.Doc, target: Y.Doc): Uint8Array {
  Y.applyUpdate(remote, Y.encodeStateAsUpdate(target));
  const element = new Y.XmlElement('action');
  element.setAttribute('id', 'r1');
  element.insert(0, [new Y.XmlText('From afar.')]);
  remote.getXmlFragment(fragmentName).insert(0, [element]);
  return Y.encodeStateAsUpdate(remote, Y.encodeStateVector(target));
}

/** A peer's edit of the first element's text, as the update `target` lacks. */
function remoteEdit(remote: Y.Doc, target: Y.Doc): Uint8Array {
  Y.applyUpdate(remote, Y.encodeStateAsUpdate(target));
  const heading = remote.getXmlFragment(fragmentName).get(0) as Y.XmlElement;
  (heading.get(0) as Y.XmlText).insert(0, 'EXT. ');
  return Y.encodeStateAsUpdate(remote, Y.encodeStateVector(target));
}

describe('two writers at one spot', () => {
  const project = 'p1';
  const channel = `${project}/document:d1`;
  const line: ScriptElement[] = [
    { id: 'h1', type: 'scene_heading', content: [{ text: 'INT. FLAT - NIGHT' }] },
    { id: 'a1', type: 'action', content: [{ text: 'Rain on the window.' }] },
    { id: 'a2', type: 'action', content: [{ text: 'She waits.' }] },
  ];
  const actionText = 'Rain on the window.';

  /** Two editors, each on its own copy of the script, joined through the service in memory. */
  function writers() {
    const seed = new Y.Doc();
    seedScreenplayDoc(seed, { ...createContent('T', 'en', 'screenplay-us-letter'), elements: line });
    const relay = new MemoryRelay();
    Y.applyUpdate(relay.document(channel), Y.encodeStateAsUpdate(seed));
    return [11, 22].map((clientID) => {
      const doc = new Y.Doc();
      doc.clientID = clientID;
      Y.applyUpdate(doc, Y.encodeStateAsUpdate(seed));
      const connection = relay.device().channelFactory({} as never);
      connection.channel({ name: channel, document: doc, token: () => Promise.resolve('ticket'), awareness: false }).attach();
      const editor = new Editor({ element: document.createElement('div'), extensions: screenplayEditorExtensions({ context: testContext(), ydoc: doc }) });
      editors.push(editor);
      return { doc, editor, connection };
    });
  }

  const inStep = (docs: Y.Doc[], relay: Y.Doc) => docs.every((doc) => Y.encodeStateVector(doc).toString() === Y.encodeStateVector(relay).toString());

  /** Waits until every message between the copies is delivered. */
  async function delivered(docs: Y.Doc[]): Promise<void> {
    for (let tick = 0; tick < 200; tick += 1) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      const texts = docs.map((doc) => doc.getXmlFragment(fragmentName).toString());
      if (texts.every((text) => text === texts[0]) && inStep(docs, docs[0]!)) return;
    }
    throw new Error('the copies did not come in step');
  }

  /** Backspace as the page does it: the editor's keys, else the character before the caret. */
  function backspace(editor: Editor): void {
    if (press(editor, 'Backspace')) return;
    const { from } = editor.state.selection;
    editor.view.dispatch(editor.state.tr.delete(from - 1, from));
  }

  const before = (editor: Editor) => {
    const { $from } = editor.state.selection;
    return $from.parent.textBetween(0, $from.parentOffset);
  };

  const rounds = 10;
  const tokens = (writer: string) => Array.from({ length: rounds }, (_, i) => ` ${writer}${i + 1}`).join('');
  const spots: [string, number][] = [
    ['the start', 0],
    ['the middle', 'Rain on'.length],
    ['the end', actionText.length],
  ];
  type Turns = 'in turns' | 'with a Backspace after the other’s turn' | 'crossing in flight';
  const cases = spots.flatMap(([spot, offset]) =>
    (['a', 'b'] as const).flatMap((first) => (['in turns', 'with a Backspace after the other’s turn', 'crossing in flight'] as Turns[]).map((turns) => [spot, offset, first, turns] as const)),
  );

  it.each(cases)('at %s of an action line (%i), %s first, %s: each writer’s words stay whole and in order', async (_spot, offset, first, turns) => {
    const [a, b] = writers();
    const docs = [a!.doc, b!.doc];
    await delivered(docs);
    for (const { editor } of [a!, b!]) editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, at(editor.state.doc, 1, offset))).setMeta('addToHistory', false));
    const order = first === 'a' ? ([['a', a!.editor], ['b', b!.editor]] as const) : ([['b', b!.editor], ['a', a!.editor]] as const);
    for (let round = 1; round <= rounds; round += 1) {
      for (const [writer, editor] of order) {
        typeText(editor, ` ${writer}${round}${turns === 'with a Backspace after the other’s turn' ? 'x' : ''}`);
        if (turns !== 'crossing in flight') await delivered(docs);
      }
      if (turns === 'with a Backspace after the other’s turn') {
        for (const [, editor] of order) {
          backspace(editor);
          await delivered(docs);
        }
      }
    }
    await delivered(docs);
    const texts = [a!.editor, b!.editor].map((editor) => elementAt(editor.state.doc, 1).textContent);
    expect(texts[1]).toBe(texts[0]);
    const head = actionText.slice(0, offset);
    const tail = actionText.slice(offset);
    const written = texts[0]!;
    expect(written.startsWith(head) && written.endsWith(tail)).toBe(true);
    const middle = written.slice(head.length, written.length - tail.length);
    if (turns === 'crossing in flight') {
      // Concurrent keys at one spot are ordered by Yjs; each writer's run stays its own.
      const words = middle.split(' ').slice(1);
      expect(words.filter((word) => word.startsWith('a')).map((word) => ` ${word}`).join('')).toBe(tokens('a'));
      expect(words.filter((word) => word.startsWith('b')).map((word) => ` ${word}`).join('')).toBe(tokens('b'));
      expect(words.length).toBe(2 * rounds);
    } else {
      // The second writer's caret stays before the first one's words, the first's after its own.
      const second = first === 'a' ? 'b' : 'a';
      expect(middle).toBe(tokens(second) + tokens(first));
    }
    expect(before(a!.editor).endsWith(` a${rounds}`)).toBe(true);
    expect(before(b!.editor).endsWith(` b${rounds}`)).toBe(true);
  });

  it('keeps the caret at its place in an element a peer wrote anew, whose text is gone', async () => {
    const [a, b] = writers();
    const docs = [a!.doc, b!.doc];
    await delivered(docs);
    a!.editor.view.dispatch(a!.editor.state.tr.setSelection(TextSelection.create(a!.editor.state.doc, at(a!.editor.state.doc, 1, 7))));
    // As a peer restoring a version writes it: the element removed and an equal one put in its place.
    const fragment = b!.doc.getXmlFragment(fragmentName);
    const copy = (fragment.get(1) as Y.XmlElement).clone();
    b!.doc.transact(() => {
      fragment.delete(1, 1);
      fragment.insert(1, [copy]);
    });
    await delivered(docs);
    expect(elementAt(a!.editor.state.doc, 1).textContent).toBe(actionText);
    expect(a!.editor.state.selection.from).toBe(at(a!.editor.state.doc, 1, 7));
  });
});

describe('two writers on one line, before they have synced', () => {
  const script: ScriptElement[] = [
    { id: 'c1', type: 'character', content: [{ text: 'MARA' }] },
    { id: 'p1', type: 'parenthetical', content: [] },
    { id: 'a1', type: 'action', content: [{ text: 'Rain on the window.' }] },
    { id: 'a2', type: 'action', content: [{ text: 'She waits.' }] },
  ];
  const seeded = (() => {
    const doc = new Y.Doc();
    seedScreenplayDoc(doc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements: script });
    return Y.encodeStateAsUpdate(doc);
  })();
  /** A writer on its own copy, its updates held until `sendTo` hands them on. */
  function writer(shape: Shape, clientID: number) {
    const doc = new Y.Doc();
    doc.clientID = clientID;
    Y.applyUpdate(doc, seeded);
    const editor = new Editor({ element: document.createElement('div'), extensions: screenplayEditorExtensions({ context: testContext(), ydoc: doc, grouped: shape === 'grouped' }) });
    editors.push(editor);
    return { doc, editor };
  }
  const sendTo = (from: Y.Doc, to: Y.Doc) => Y.applyUpdate(to, Y.encodeStateAsUpdate(from, Y.encodeStateVector(to)), 'peer');
  /** Every message delivered both ways, also what a delivery makes a writer write. */
  function synced(docs: Y.Doc[]): void {
    for (let round = 0; round < 5; round += 1) for (const from of docs) for (const to of docs) if (from !== to) sendTo(from, to);
  }
  const caretIn = (editor: Editor, id: string, offset: number) => {
    const index = script.findIndex((element) => element.id === id);
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, textStart(editor.state.doc, index) + offset)));
  };
  const lineOf = (editor: Editor, index: number) => {
    const node = elementAt(editor.state.doc, index);
    return [node.type.name, node.attrs.id as string, node.textContent];
  };
  const cases: [string, string, number, string, (editor: Editor) => void, [string, string]][] = [
    ['B types into an empty parenthetical, A presses Enter in it', 'p1', 0, ' B3 ', (editor) => expect(press(editor, 'Enter')).toBe(true), ['dialogue', ' B3 ']],
    ['B types into an empty parenthetical, A presses Tab in it', 'p1', 0, ' B3 ', (editor) => expect(press(editor, 'Tab')).toBe(true), ['dialogue', ' B3 ']],
    ['B types at the end of an action, A makes it a character line', 'a1', 19, ' B3', (editor) => expect(setElementType('character')(editor.state, editor.view.dispatch)).toBe(true), ['character', 'Rain on the window. B3']],
    ['B types in the middle of an action, A makes it a character line', 'a1', 4, ' B3', (editor) => expect(setElementType('character')(editor.state, editor.view.dispatch)).toBe(true), ['character', 'Rain B3 on the window.']],
  ];
  for (const shape of shapes) {
    it.each(cases)(`${shape}: %s: B's words stay once, in the line of A's type, on every copy`, (_what, id, offset, typed, change, [type, text]) => {
      const a = writer(shape, 11);
      const b = writer(shape, 22);
      const c = writer(shape, 33);
      const index = script.findIndex((element) => element.id === id);
      caretIn(a.editor, id, offset);
      caretIn(b.editor, id, offset);
      typeText(b.editor, typed);
      change(a.editor);
      // The third copy gets A's change first, the two writers each other's at once.
      sendTo(a.doc, c.doc);
      synced([a.doc, b.doc, c.doc]);
      for (const { editor, doc } of [a, b, c]) {
        expect(lineOf(editor, index)).toEqual([type, id, text]);
        expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
      }
      // B's caret stays behind its words.
      const { $head } = b.editor.state.selection;
      expect([$head.parent.attrs.id, $head.parentOffset]).toEqual([id, text.indexOf(typed) + typed.length]);
      // B's undo takes its words back.
      expect(press(b.editor, 'Mod-z')).toBe(true);
      synced([a.doc, b.doc, c.doc]);
      for (const { editor } of [a, b, c]) expect(lineOf(editor, index)[2]).not.toContain('B3');
    });
  }

  for (const shape of shapes) {
    it(`${shape}: two writers typing first into the same empty line at once each keep their words, once`, () => {
      const a = writer(shape, 11);
      const b = writer(shape, 22);
      // A line made by Enter: its shared element holds no text yet.
      caretIn(a.editor, 'a2', 'She waits.'.length);
      expect(press(a.editor, 'Enter')).toBe(true);
      synced([a.doc, b.doc]);
      const index = script.length;
      const line = lineOf(a.editor, index);
      expect(line[2]).toBe('');
      b.editor.view.dispatch(b.editor.state.tr.setSelection(TextSelection.create(b.editor.state.doc, textStart(b.editor.state.doc, index))));
      typeText(a.editor, 'A32');
      typeText(b.editor, 'B31');
      // Each gets the other's first word at once; A types on before B's reading of it arrives.
      const fromA = Y.encodeStateAsUpdate(a.doc, Y.encodeStateVector(b.doc));
      sendTo(b.doc, a.doc);
      Y.applyUpdate(b.doc, fromA, 'peer');
      typeText(a.editor, ' A33');
      typeText(b.editor, ' B32');
      synced([a.doc, b.doc]);
      const texts = [a, b].map(({ editor }) => lineOf(editor, index)[2]!);
      expect(texts[1]).toBe(texts[0]);
      const words = texts[0]!.split(/(?=[AB]\d)| /).filter((word) => word !== '');
      expect(words.filter((word) => word.startsWith('A'))).toEqual(['A32', 'A33']);
      expect(words.filter((word) => word.startsWith('B'))).toEqual(['B31', 'B32']);
      for (const { editor, doc } of [a, b]) expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
    });
  }

  // Both carets in one line; A's first letter reaches B before B types, A types on, then everything is delivered.
  // The line's start counts the elements before it; 'new' is a line A made by Enter after the last one.
  const sharedCarets: [string, string, number, string][] = [
    ['an empty parenthetical', 'p1', 0, ' beta alpha'],
    ['an empty line made by Enter', 'new', 0, ' beta alpha'],
    ['the start of an action', 'a2', 0, ' beta alphaShe waits.'],
    ['the end of an action', 'a2', 'She waits.'.length, 'She waits. beta alpha'],
  ];
  // Concurrent letters after one letter are ordered by client: each order once.
  for (const shape of shapes) for (const [first, second] of [[11, 22], [22, 11]] as const) {
    it.each(sharedCarets)(`${shape}, clients ${first} and ${second}: at %s, B's words typed after A's first letter arrived stay whole, before A's`, (_what, id, offset, text) => {
      const a = writer(shape, first);
      const b = writer(shape, second);
      let index = script.findIndex((element) => element.id === id);
      if (id === 'new') {
        caretIn(a.editor, 'a2', 'She waits.'.length);
        expect(press(a.editor, 'Enter')).toBe(true);
        synced([a.doc, b.doc]);
        index = script.length;
        expect(lineOf(b.editor, index)[2]).toBe('');
        for (const { editor } of [a, b]) editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, textStart(editor.state.doc, index))));
      } else {
        caretIn(a.editor, id, offset);
        caretIn(b.editor, id, offset);
      }
      typeText(a.editor, 'a');
      sendTo(a.doc, b.doc);
      typeText(b.editor, ' beta ');
      typeText(a.editor, 'lpha');
      synced([a.doc, b.doc]);
      for (const { editor, doc } of [a, b]) {
        expect(lineOf(editor, index)[2]).toBe(text);
        expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
      }
      // Each caret stays behind its own words.
      const carets = [a, b].map(({ editor }) => [elementIndexAt(editor.state.doc, editor.state.selection.head), editor.state.selection.$head.parentOffset]);
      expect(carets).toEqual([[index, text.indexOf('alpha') + 'alpha'.length], [index, text.indexOf(' beta ') + ' beta '.length]]);
    });
  }

  const turns: [string, ('character' | 'action')[]][] = [
    ['turns it into a character line', ['character']],
    ['turns it into a character line and back', ['character', 'action']],
  ];
  for (const shape of shapes) {
    it.each(turns)(`${shape}: after the writer's words reached the peer, the peer %s, and the writer's undo still takes them back`, (_what, types) => {
      const a = writer(shape, 11);
      const b = writer(shape, 22);
      caretIn(a.editor, 'a1', 4);
      const undoManager = yUndoPluginKey.getState(a.editor.state)!.undoManager;
      typeText(a.editor, ' XY');
      undoManager.stopCapturing();
      typeText(a.editor, ' Z');
      synced([a.doc, b.doc]);
      caretIn(b.editor, 'a1', 2);
      for (const type of types) {
        expect(setElementType(type)(b.editor.state, b.editor.view.dispatch)).toBe(true);
        synced([a.doc, b.doc]);
      }
      const type = types.at(-1)!;
      for (const { editor } of [a, b]) expect(lineOf(editor, 2)).toEqual([type, 'a1', 'Rain XY Z on the window.']);
      expect(press(a.editor, 'Mod-z')).toBe(true);
      synced([a.doc, b.doc]);
      for (const { editor } of [a, b]) expect(lineOf(editor, 2)).toEqual([type, 'a1', 'Rain XY on the window.']);
      expect(press(a.editor, 'Mod-z')).toBe(true);
      synced([a.doc, b.doc]);
      for (const { editor, doc } of [a, b]) {
        expect(lineOf(editor, 2)).toEqual([type, 'a1', 'Rain on the window.']);
        expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
      }
    });
  }

  it("leaves a peer's copy that differs in more than the writer's words as the peer wrote it", () => {
    const a = writer('grouped', 11);
    const b = writer('grouped', 22);
    caretIn(b.editor, 'a1', 19);
    typeText(b.editor, ' B3');
    // As a version restored with another type and text: the element replaced by another of its id.
    const fragment = a.doc.getXmlFragment(fragmentName);
    a.doc.transact(() => {
      const other = new Y.XmlElement('character');
      other.setAttribute('id', 'a1');
      other.insert(0, [new Y.XmlText('RAIN')]);
      fragment.delete(2, 1);
      fragment.insert(2, [other]);
    });
    synced([a.doc, b.doc]);
    for (const { editor } of [a, b]) expect(lineOf(editor, 2)).toEqual(['character', 'a1', 'RAIN']);
  });
});

describe('the moved text paired with its copies', () => {
  /** A text of few letters (so that characters repeat) with the writer's own characters put in: what a peer took out. */
  const moved = fc
    .tuple(fc.string({ unit: fc.constantFrom('a', 'b', ' '), maxLength: 14 }), fc.array(fc.tuple(fc.nat(), fc.string({ unit: fc.constantFrom('a', 'b', 'X'), minLength: 1, maxLength: 3 })), { maxLength: 3 }))
    .map(([copied, inserts]) => {
      let chars = Array.from(copied, (char) => ({ char, own: false }));
      for (const [at, text] of inserts) {
        const i = at % (chars.length + 1);
        chars = [...chars.slice(0, i), ...Array.from(text, (char) => ({ char, own: true })), ...chars.slice(i)];
      }
      return { copied, chars };
    });

  it.each([
    ['as it was', (copied: string) => copied],
    ['with brackets put around it', (copied: string) => `(${copied})`],
  ])("pairs every character the peer copied, %s, with its copy in order, and none of the writer's it never had", (_how, copy) => {
    fc.assert(
      fc.property(moved, ({ copied, chars }) => {
        const inserted = Array.from(copy(copied), (char) => ({ char }));
        const pairs = alignMoved(chars, inserted)!;
        const offset = copy(copied).indexOf(copied);
        // The peer's characters to their copies, one by one; the writer's left unpaired.
        const expected: (number | undefined)[] = [];
        let next = 0;
        for (const { own } of chars) expected.push(own ? undefined : offset + next++);
        expect(pairs).toEqual(expected);
      }),
      { seed: 87, numRuns: 500 },
    );
  });

  it('pairs the most it can when the copy holds the writer’s characters too, keeping both in order', () => {
    fc.assert(
      fc.property(moved, fc.boolean(), ({ chars }, withOwn) => {
        const inserted = chars.filter(({ own }) => withOwn || !own);
        const pairs = alignMoved(chars, inserted)!;
        const paired = pairs.flatMap((j, i) => (j === undefined ? [] : [[i, j] as const]));
        for (let k = 0; k < paired.length; k += 1) {
          const [i, j] = paired[k]!;
          expect(chars[i]!.char).toBe(inserted[j]!.char);
          if (k > 0) expect(i > paired[k - 1]![0] && j > paired[k - 1]![1]).toBe(true);
        }
        expect(paired.length).toBe(inserted.length);
      }),
      { seed: 88, numRuns: 500 },
    );
  });
});

describe('a change from the shared document that leaves the script one empty line under a selection of all its text', () => {
  const opened = (shape: Shape, script: ScriptElement[]) => {
    const seedDoc = new Y.Doc();
    seedScreenplayDoc(seedDoc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements: script });
    return editorOn(Y.encodeStateAsUpdate(seedDoc), true, shape);
  };
  const selectAllText = (editor: Editor) => {
    const { doc } = editor.state;
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(doc, textStart(doc, 0), scriptEnd(doc))));
  };

  it.each(shapes)('is shown as it stands and stays the shared document’s: a redo (%s)', (shape) => {
    const { editor, doc } = opened(shape, [{ id: 'h1', type: 'scene_heading', content: [{ text: 'Typed' }] }]);
    selectAllText(editor);
    yUndoPluginKey.getState(editor.state)!.undoManager.stopCapturing();
    expect(press(editor, 'Enter')).toBe(true);
    const entered = flatJSON(editor.state.doc);
    expect(readBack(doc)).toEqual(entered);
    expect(press(editor, 'Mod-z')).toBe(true);
    expect(elementAt(editor.state.doc, 0).attrs.id).toBe('h1');
    // The redo's selection is the text Enter replaced, the whole script's.
    expect(press(editor, 'Mod-Shift-z')).toBe(true);
    expect(flatJSON(editor.state.doc)).toEqual(entered);
    expect(readBack(doc)).toEqual(entered);
  });

  it.each(shapes)('is shown as it stands and stays the shared document’s: a peer’s (%s)', (shape) => {
    const { editor, doc, peer } = opened(shape, [
      { id: 'a1', type: 'action', content: [{ text: 'Rain.' }] },
      { id: 'a2', type: 'action', content: [{ text: 'She waits.' }] },
    ]);
    selectAllText(editor);
    const fragment = peer.getXmlFragment(fragmentName);
    peer.transact(() => {
      fragment.delete(0, fragment.length);
      const heading = new Y.XmlElement('scene_heading');
      heading.setAttribute('id', 'h9');
      fragment.insert(0, [heading]);
    });
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(peer, Y.encodeStateVector(doc)));
    expect(flatJSON(editor.state.doc)).toEqual(readBack(doc));
    expect([elementAt(editor.state.doc, 0).type.name, elementAt(editor.state.doc, 0).attrs.id]).toEqual(['scene_heading', 'h9']);
  });
});

describe('two writers, each update arriving late', () => {
  const script: ScriptElement[] = [
    { id: 'h1', type: 'scene_heading', content: [{ text: 'INT. FLAT - NIGHT' }] },
    { id: 'a1', type: 'action', content: [{ text: 'Rain on the window.' }] },
    { id: 'a2', type: 'action', content: [{ text: 'She waits.' }] },
    { id: 'm1', type: 'action', content: [{ text: 'MARA' }] },
    { id: 'c1', type: 'character', content: [{ text: 'MARA' }] },
    { id: 'd1', type: 'dialogue', content: [] },
    { id: 'a3', type: 'action', content: [{ text: 'The end.' }] },
  ];
  const seeded = (() => {
    const doc = new Y.Doc();
    seedScreenplayDoc(doc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements: script });
    return Y.encodeStateAsUpdate(doc);
  })();

  /** A writer on its own copy whose every update waits in `outbox` until delivered. */
  function writer(shape: Shape, clientID: number) {
    const doc = new Y.Doc();
    doc.clientID = clientID;
    Y.applyUpdate(doc, seeded);
    const outbox: Uint8Array[] = [];
    doc.on('update', (update: Uint8Array, origin: unknown) => {
      if (origin !== 'peer') outbox.push(update);
    });
    const editor = new Editor({ element: document.createElement('div'), extensions: screenplayEditorExtensions({ context: testContext(), ydoc: doc, grouped: shape === 'grouped' }) });
    editors.push(editor);
    return { doc, editor, outbox };
  }
  type Writer = ReturnType<typeof writer>;
  /** What `from` wrote so far (and only that), handed to `to`. */
  const deliver = (from: Writer, to: Writer, count = from.outbox.length) => {
    for (const update of from.outbox.splice(0, count)) Y.applyUpdate(to.doc, update, 'peer');
  };
  /** Every update both ways, also what a delivery makes a writer write, until nothing is left. */
  const deliverAll = (a: Writer, b: Writer) => {
    for (let round = 0; round < 20 && (a.outbox.length > 0 || b.outbox.length > 0); round += 1) {
      deliver(a, b);
      deliver(b, a);
    }
    expect([a.outbox.length, b.outbox.length]).toEqual([0, 0]);
  };
  const index = (editor: Editor, id: string) => elementList(editor.state.doc).findIndex((node) => node.attrs.id === id);
  const caretAt = (editor: Editor, id: string, offset: number | 'end') => {
    const i = index(editor, id);
    const node = elementAt(editor.state.doc, i);
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, textStart(editor.state.doc, i) + (offset === 'end' ? node.content.size : offset))));
    yUndoPluginKey.getState(editor.state)!.undoManager.stopCapturing();
  };
  const texts = (editor: Editor) => elementList(editor.state.doc).map((node) => `${node.type.name}:${node.textContent}`);
  /** The caret's line's text up to the caret. */
  const beforeCaret = (editor: Editor) => {
    const { $head } = editor.state.selection;
    return $head.parent.textBetween(0, $head.parentOffset);
  };
  const same = (a: Writer, b: Writer) => {
    for (const { editor, doc } of [a, b]) expect(readBack(doc)).toEqual(flatJSON(editor.state.doc));
    expect(flatJSON(b.editor.state.doc)).toEqual(flatJSON(a.editor.state.doc));
  };

  type Case = [string, (a: Writer, b: Writer) => void, string[], string];
  const cases: Case[] = [
    [
      'A presses Enter just before the words B typed at the end of a line, while B types on',
      (a, b) => {
        caretAt(b.editor, 'a1', 'end');
        typeText(b.editor, ' b1 b2 b3');
        deliver(b, a);
        caretAt(a.editor, 'a1', 'Rain on the window.'.length);
        expect(press(a.editor, 'Enter')).toBe(true);
        typeText(b.editor, ' b4 b5 b6');
      },
      ['action:Rain on the window.', 'action: b1 b2 b3 b4 b5 b6', 'action:She waits.'],
      ' b1 b2 b3 b4 b5 b6',
    ],
    [
      'A presses Backspace at the start of the line B types at the end of',
      (a, b) => {
        caretAt(b.editor, 'a2', 'end');
        typeText(b.editor, ' b1');
        deliver(b, a);
        typeText(b.editor, ' b2');
        caretAt(a.editor, 'a2', 0);
        expect(press(a.editor, 'Backspace')).toBe(true);
        typeText(b.editor, ' b3');
      },
      ['action:Rain on the window.She waits. b1 b2 b3', 'action:MARA'],
      'Rain on the window.She waits. b1 b2 b3',
    ],
    [
      'A presses Tab at the end of a short line in capitals as B starts typing there',
      (a, b) => {
        caretAt(b.editor, 'm1', 'end');
        typeText(b.editor, ' AND');
        caretAt(a.editor, 'm1', 'end');
        expect(press(a.editor, 'Tab')).toBe(true);
        typeText(b.editor, ' LUC');
      },
      ['action:She waits.', 'character:MARA AND LUC', 'character:MARA'],
      'MARA AND LUC',
    ],
    [
      'A presses Tab in an empty dialogue after a cue as B types into it',
      (a, b) => {
        caretAt(b.editor, 'd1', 0);
        typeText(b.editor, 'b1');
        caretAt(a.editor, 'd1', 0);
        expect(press(a.editor, 'Tab')).toBe(true);
        typeText(b.editor, ' b2');
      },
      ['character:MARA', 'parenthetical:(b1 b2)', 'action:The end.'],
      '(b1 b2',
    ],
  ];
  const opened = (a: Writer, b: Writer) => {
    caretAt(a.editor, 'a3', 'end');
    expect(press(a.editor, 'Enter')).toBe(true);
    deliverAll(a, b);
    return elementAt(a.editor.state.doc, elementCount(a.editor.state.doc) - 1).attrs.id as string;
  };
  const words = (editor: Editor, id: string) => elementAt(editor.state.doc, index(editor, id)).textContent.split(/(?=[AB]\d)| /).filter((word) => word !== '');
  type Both = [string, (a: Writer, b: Writer, line: string) => void, (a: Writer, b: Writer, line: string) => void];
  const both: Both[] = [
    [
      'B answers A\'s first word in a new line, and A types on before the answer reaches her',
      (a, b, line) => {
        caretAt(a.editor, line, 0);
        caretAt(b.editor, line, 0);
        typeText(a.editor, 'A1');
        typeText(b.editor, 'B1');
        deliver(a, b);
        typeText(a.editor, ' A2');
        deliver(b, a);
        typeText(b.editor, ' B2');
      },
      (a, _b, line) => {
        const all = words(a.editor, line);
        expect([...all].sort()).toEqual(['A1', 'A2', 'B1', 'B2']);
        expect(all.indexOf('A1')).toBeLessThan(all.indexOf('A2'));
        expect(all.indexOf('B1')).toBeLessThan(all.indexOf('B2'));
      },
    ],
    [
      "B answers A's first word in a new line, and A types on after B's word before the answer reaches her",
      (a, b, line) => {
        caretAt(a.editor, line, 0);
        caretAt(b.editor, line, 0);
        typeText(a.editor, 'A1');
        typeText(b.editor, 'B1');
        const typed = b.outbox.length;
        deliver(a, b);
        // B's word reaches A, B's answer to A's word not yet.
        deliver(b, a, typed);
        caretAt(a.editor, line, 'end');
        typeText(a.editor, ' A2');
      },
      (a, _b, line) => {
        const all = words(a.editor, line);
        expect([...all].sort()).toEqual(['A1', 'A2', 'B1']);
        expect(all.indexOf('A1')).toBeLessThan(all.indexOf('A2'));
      },
    ],
    ...(['a', 'b'] as const).map((who): Both => [
      `both type first into a new line, then ${who.toUpperCase()} presses Enter in another line`,
      (a, b, line) => {
        caretAt(b.editor, line, 'end');
        typeText(b.editor, ' B3 ');
        caretAt(a.editor, line, 'end');
        typeText(a.editor, ' A2 ');
        const w = who === 'a' ? a : b;
        caretAt(w.editor, 'a1', 'end');
        expect(press(w.editor, 'Enter')).toBe(true);
      },
      (a, _b, line) => expect([...words(a.editor, line)].sort()).toEqual(['A2', 'B3']),
    ]),
    [
      "A undoes an Enter and the word she typed in the line it opened, where B typed after her",
      (a, b, line) => {
        caretAt(a.editor, line, 'end');
        typeText(a.editor, ' a1');
        deliverAll(a, b);
        caretAt(b.editor, line, 'end');
        typeText(b.editor, ' b1');
        deliverAll(a, b);
        // The word, then the Enter that opened the line.
        const undo = yUndoPluginKey.getState(a.editor.state)!.undoManager;
        expect(undo.undoStack.length).toBe(2);
        expect(press(a.editor, 'Mod-z')).toBe(true);
        expect(press(a.editor, 'Mod-z')).toBe(true);
      },
      (a) => {
        const all = texts(a.editor).join('\n');
        expect(all).not.toContain('a1');
        expect(all.match(/b1/g)).toEqual(['b1']);
        expect(all).toContain('action:The end.');
      },
    ],
  ];
  for (const shape of shapes) {
    it.each(both)(`${shape}: %s: every word stays once, in the order typed, on both copies`, (_what, steps, check) => {
      const a = writer(shape, 11);
      const b = writer(shape, 22);
      const line = opened(a, b);
      steps(a, b, line);
      deliverAll(a, b);
      same(a, b);
      check(a, b, line);
    });
  }
  for (const shape of shapes) {
    it.each(cases)(`${shape}: %s: B's words stay once, in order, where the text went, and B's caret behind them`, (_what, steps, lines, caret) => {
      const a = writer(shape, 11);
      const b = writer(shape, 22);
      steps(a, b);
      deliverAll(a, b);
      for (const { editor } of [a, b]) {
        expect(texts(editor).join('\n')).toContain(lines.join('\n'));
      }
      same(a, b);
      expect(beforeCaret(b.editor)).toBe(caret);
    });
  }
});
