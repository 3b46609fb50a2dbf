// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import type { Node } from '@tiptap/pm/model';
import { AllSelection, Plugin, PluginKey, TextSelection, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { ProsemirrorBinding, yUndoPluginKey, ySyncPluginKey } from '@tiptap/y-tiptap';
import fc from 'fast-check';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { nextTask } from '../../shell/nextTask';
import { createContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { screenplayEditorExtensions } from '../assembly';
import { anchorPositions, resolvePassage } from '../comments/anchoring';
import { anchorsOf, placeSuggestion } from '../suggestions/anchors';
import { elementAt, elementCount, elementIndexAt, elementPos, flatPosition, flatten, forEachElement, groupedPosition, isGrouped } from '../schema/elements';
import { leastInGroup, mostInGroup } from '../schema/groups';
import { editorSchema } from '../schema/index';
import { fragmentName, seedScreenplayDoc } from '../sharedDoc';
import { groupedCopy } from '../testing/grouped';
import { press, testContext, typeText } from '../testing/harness';
import { applySearch, emptySettings, replaceAll } from '../find/commands';
import { moveScene } from '../commands/sceneCommands';
import { writeLocks } from '../locks/records';
import { groupsWithinBounds, isRegroup } from '../schema/regroup';
import { toAbsolutePosition, toRelativePosition } from './childSync';
import { openInSlices } from './openInSlices';
import { isRemoteSlice } from './remoteSlices';

const length = 450;
const script: ScriptElement[] = Array.from({ length }, (_, i): ScriptElement =>
  i % 40 === 0 ? { id: `h${i}`, type: 'scene_heading', content: [{ text: `INT. ROOM ${i} - DAY` }] } : { id: `a${i}`, type: 'action', content: [{ text: `Line ${i} of the script.` }] },
);
const seed = (() => {
  const doc = new Y.Doc();
  seedScreenplayDoc(doc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements: script });
  return Y.encodeStateAsUpdate(doc);
})();

const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) if (!editor.isDestroyed) editor.destroy();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const marksKey = new PluginKey<DecorationSet>('marks');

/** Decorations set by a transaction's meta, mapped through every transaction. */
const marks = new Plugin<DecorationSet>({
  key: marksKey,
  state: {
    init: () => DecorationSet.empty,
    apply: (tr, set) => (tr.getMeta(marksKey) as DecorationSet | undefined) ?? set.map(tr.mapping, tr.doc),
  },
  props: {
    decorations: (state) => marksKey.getState(state),
  },
});

/** A decoration on the characters 5..9 of each element named. */
function markOn(editor: Editor, names: string[]): void {
  const decorations: Decoration[] = [];
  forEachElement(editor.state.doc, (node, pos) => {
    if (names.includes(node.attrs.id as string)) decorations.push(Decoration.inline(pos + 6, pos + 10, { class: 'mark' }, { id: node.attrs.id as string }));
  });
  editor.view.dispatch(editor.state.tr.setMeta(marksKey, DecorationSet.create(editor.state.doc, decorations)));
}

/**
 * An editor in `shape` on its own copy of the seeded script (writing as client 7), its shared
 * document kept in step with a raw peer's, and a decoration on three elements.
 */
function editorOn(shape: Shape) {
  const doc = new Y.Doc();
  doc.clientID = 7;
  Y.applyUpdate(doc, seed);
  const peer = new Y.Doc();
  peer.clientID = 9;
  Y.applyUpdate(peer, seed);
  const written: Uint8Array[] = [];
  doc.on('update', (update: Uint8Array, origin: unknown) => {
    if (origin === 'peer') return;
    written.push(update);
    Y.applyUpdate(peer, update, 'editor');
  });
  peer.on('update', (update: Uint8Array, origin: unknown) => {
    if (origin !== 'editor') Y.applyUpdate(doc, update, 'peer');
  });
  const editor = new Editor({
    element: document.createElement('div'),
    extensions: screenplayEditorExtensions({ context: testContext(), ydoc: doc, grouped: shape === 'grouped' }),
  });
  editors.push(editor);
  // Plugins registered later make the binding's view anew, which draws the fragment again.
  editor.registerPlugin(marks);
  markOn(editor, ['a70', 'a210', 'a420']);
  const decorated = () =>
    marksKey
      .getState(editor.state)!
      .find()
      .map((decoration) => `${decoration.spec.id as string}:${editor.state.doc.textBetween(decoration.from, decoration.to)}`)
      .sort();
  return { editor, doc, peer, written, decorated };
}

type Shape = 'flat' | 'grouped';
const shapes: Shape[] = ['flat', 'grouped'];

/** The position in the editor `offset` characters into the element of `id`. */
function inside(doc: Node, id: string, offset: number): number {
  let found = -1;
  forEachElement(doc, (node, pos) => {
    if (node.attrs.id === id) found = pos + 1 + offset;
  });
  expect(found).toBeGreaterThan(0);
  return found;
}

/** Where a position is: the element's id and the offset in its text. */
function place(doc: Node, pos: number): [string, number] {
  const $pos = doc.resolve(pos);
  return [$pos.parent.attrs.id as string, $pos.parentOffset];
}

const caretAt = (editor: Editor, pos: number) => editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, pos)));
const sharedText = (peer: Y.Doc, index: number) => ((peer.getXmlFragment(fragmentName).get(index) as Y.XmlElement).get(0) as Y.XmlText);

describe('positions counted in the elements, and in groups', () => {
  it('turn into each other at every place, a group edge by its association', () => {
    const flat = editorSchema().nodeFromJSON({
      type: 'doc',
      content: ['ab', '', 'cde', 'f', 'gh'].map((text, i) => ({ type: 'action', attrs: { id: `e${i}` }, content: text === '' ? undefined : [{ type: 'text', text }] })),
    });
    const grouped = groupedCopy(flat, [2, 1, 2]);
    for (let pos = 0; pos <= flat.content.size; pos += 1) {
      const before = groupedPosition(grouped, pos, -1);
      const after = groupedPosition(grouped, pos, 0);
      expect([flatPosition(grouped, before), flatPosition(grouped, after)]).toEqual([pos, pos]);
      // Inside an element both associations give the one place; between two elements, the same index of element.
      if (flat.resolve(pos).depth === 1) expect(before).toBe(after);
      else expect([elementIndexAt(grouped, after), elementIndexAt(grouped, before) <= elementIndexAt(flat, pos)]).toEqual([elementIndexAt(flat, pos), true]);
    }
    // The edge of the first two groups: the end of the first, the start of the second; the end of all, the last group's end.
    const edge = elementPos(flat, 2);
    expect([groupedPosition(grouped, edge, -1), groupedPosition(grouped, edge, 0)]).toEqual([edge + 1, edge + 3]);
    expect(groupedPosition(grouped, flat.content.size, 0)).toBe(grouped.content.size - 1);
    expect([flatPosition(flat, 7), groupedPosition(flat, 7, -1)]).toEqual([7, 7]);
  });
});

describe.each(shapes)('the binding on a %s document', (shape) => {
  it('holds the shape asked for, and reads the shared script whole', () => {
    const { editor, peer, decorated } = editorOn(shape);
    expect(decorated()).toEqual(['a210:210 ', 'a420:420 ', 'a70:70 o']);
    expect(isGrouped(editor.state.doc)).toBe(shape === 'grouped');
    expect(elementCount(editor.state.doc)).toBe(length);
    expect(peer.getXmlFragment(fragmentName).length).toBe(length);
  });

  it.each([
    ['inside the drawn window, before the caret in its own element', 'a300', 2],
    ['outside it, far from the caret', 'a20', 5],
  ])("draws a peer's change %s, keeping caret, a peer's caret, comments' anchors and decorations on their characters", (_where, changed, at) => {
    const { editor, peer, decorated } = editorOn(shape);
    const caret = inside(editor.state.doc, 'a300', 8);
    caretAt(editor, caret);
    const comment = anchorPositions(editor.state, inside(editor.state.doc, 'a401', 0), inside(editor.state.doc, 'a401', 4))!;
    expect(comment).not.toBeNull();
    const suggested = anchorsOf(editor.state, inside(editor.state.doc, 'a330', 5), inside(editor.state.doc, 'a330', 8))!;
    expect(suggested).not.toBeNull();
    // Both anchors are taken in the shared text of their own element, on their own characters.
    const shared = (bytes: Uint8Array) => {
      const at = Y.createAbsolutePositionFromRelativePosition(Y.decodeRelativePosition(bytes), ySyncPluginKey.getState(editor.state)!.binding.doc)!;
      return [at.type.toString(), at.index];
    };
    expect([shared(suggested.start), shared(suggested.end), shared(comment.start), shared(comment.end)]).toEqual([
      ['Line 330 of the script.', 6],
      ['Line 330 of the script.', 8],
      ['Line 401 of the script.', 1],
      ['Line 401 of the script.', 4],
    ]);
    const peerText = sharedText(peer, 350);
    const peerCaret = Y.createRelativePositionFromTypeIndex(peerText, 3);
    const binding = ySyncPluginKey.getState(editor.state)!.binding;
    const before = editor.state.doc;
    const index = script.findIndex((element) => element.id === changed);
    peer.transact(() => sharedText(peer, index).insert(at, 'XYZ '));
    const doc = editor.state.doc;
    expect(elementAt(doc, index).textContent).toBe(`Line ${index} of the script.`.slice(0, at) + 'XYZ ' + `Line ${index} of the script.`.slice(at));
    // The caret on its character, moved along when the text came before it.
    expect(place(doc, editor.state.selection.head)).toEqual(['a300', changed === 'a300' ? 12 : 8]);
    expect(editor.state.selection.empty).toBe(true);
    const peerAt = toAbsolutePosition(binding.doc, binding.type, peerCaret, binding.mapping, doc)!;
    expect(place(doc, peerAt)).toEqual(['a350', 3]);
    expect(resolvePassage(editor.state, comment)).toEqual({ from: inside(doc, 'a401', 0), to: inside(doc, 'a401', 4) });
    expect(placeSuggestion(editor.state, { ...suggested, deleted: '330' })).toEqual({ from: inside(doc, 'a330', 5), to: inside(doc, 'a330', 8) });
    expect(decorated()).toEqual(['a210:210 ', 'a420:420 ', 'a70:70 o']);
    // Only the touched group (or element) is a new node: decorations elsewhere are mapped through, not drawn anew.
    const changedAt = shape === 'grouped' ? doc.resolve(elementPos(doc, index)).index(0) : index;
    for (let i = 0; i < doc.childCount; i += 1) expect([i, doc.child(i) === before.child(i)]).toEqual([i, i !== changedAt]);
  });

  it('writes a local edit in the middle of a group, at its first and last element, and across elements, as the flat document does', () => {
    const sides = { flat: editorOn('flat'), shaped: editorOn(shape) };
    const full = vi.spyOn(ProsemirrorBinding.prototype, '_prosemirrorChanged');
    const edits: [string, (tr: Transaction, doc: Node) => Transaction][] = [
      ['the first key', (tr, doc) => tr.insertText('k', inside(doc, 'a100', 3))],
      ['a key in the middle of a group', (tr, doc) => tr.insertText('m', inside(doc, 'a100', 4))],
      ['a key at the end of a group’s last element', (tr, doc) => tr.insertText('l', inside(doc, 'a127', 22))],
      ['a key at the start of a group’s first element', (tr, doc) => tr.insertText('f', inside(doc, 'a128', 0))],
      ['a delete inside the last element of the script', (tr, doc) => tr.delete(inside(doc, 'a449', 0), inside(doc, 'a449', 5))],
      ['a split in a group’s last element', (tr, doc) => tr.split(inside(doc, 'a191', 4), 1, [{ type: doc.type.schema.nodes.action!, attrs: { id: 'n1' } }])],
      ['a key into the new element', (tr, doc) => tr.insertText('n', inside(doc, 'n1', 1))],
      ['a delete across a group edge', (tr, doc) => tr.delete(inside(doc, 'a254', 10), inside(doc, 'a257', 2))],
      ['a key after it', (tr, doc) => tr.insertText('q', inside(doc, 'a254', 10))],
    ];
    for (const [name, edit] of edits) {
      const counts: number[] = [];
      for (const side of [sides.flat, sides.shaped]) {
        yUndoPluginKey.getState(side.editor.state)!.undoManager.stopCapturing();
        const fullBefore = full.mock.calls.length;
        side.written.length = 0;
        side.editor.view.dispatch(edit(side.editor.state.tr, side.editor.state.doc));
        counts.push(full.mock.calls.length - fullBefore);
      }
      expect([name, sides.shaped.written]).toEqual([name, sides.flat.written]);
      // The same path: through the one element, or the whole fragment.
      expect([name, counts[1]]).toEqual([name, counts[0]]);
      expect([name, flatten(sides.shaped.editor.state.doc).toJSON()]).toEqual([name, sides.flat.editor.state.doc.toJSON()]);
      // What the binding compares against is the elements as written, never the groups.
      const binding = ySyncPluginKey.getState(sides.shaped.editor.state)!.binding;
      const mapped = binding.mapping.get(binding.type) as Node;
      expect([name, isGrouped(mapped), mapped.eq(flatten(sides.shaped.editor.state.doc))]).toEqual([name, false, true]);
    }
    expect(sides.flat.written.length + full.mock.calls.length).toBeGreaterThan(0);
    // The keys inside one element took the narrow path in both shapes.
    expect(full.mock.calls.length).toBeLessThan(edits.length * 2);
  });

  it('undoes and redoes a local change, its content and its caret, also after a peer’s change', () => {
    const { editor, peer } = editorOn(shape);
    caretAt(editor, inside(editor.state.doc, 'a130', 5));
    editor.commands.insertContent('typed ');
    expect(place(editor.state.doc, editor.state.selection.head)).toEqual(['a130', 11]);
    yUndoPluginKey.getState(editor.state)!.undoManager.stopCapturing();
    caretAt(editor, inside(editor.state.doc, 'a300', 3));
    // A peer's element before both, which moves every position after it.
    peer.transact(() => {
      const element = new Y.XmlElement('action');
      element.insert(0, [new Y.XmlText('From the peer.')]);
      peer.getXmlFragment(fragmentName).insert(2, [element]);
    });
    editor.commands.undo();
    expect(elementAt(editor.state.doc, 131).textContent).toBe('Line 130 of the script.');
    expect(place(editor.state.doc, editor.state.selection.head)).toEqual(['a130', 5]);
    editor.commands.redo();
    expect(elementAt(editor.state.doc, 131).textContent).toBe('Line typed 130 of the script.');
    // Where it was before the undo, as the shared undo keeps it.
    expect(place(editor.state.doc, editor.state.selection.head)).toEqual(['a300', 3]);
    expect(elementCount(editor.state.doc)).toBe(length + 1);
  });

});

describe('the binding on either shape', () => {
  it('draws a peer’s change and restores the caret alike, and the grouped editor reads its elements back as the flat one', () => {
    const flat = editorOn('flat');
    const grouped = editorOn('grouped');
    for (const side of [flat, grouped]) caretAt(side.editor, inside(side.editor.state.doc, 'a70', 3));
    for (const side of [flat, grouped]) side.peer.transact(() => {
      sharedText(side.peer, 64).delete(0, 4);
      sharedText(side.peer, 70).insert(0, 'Now ');
    });
    expect(flatten(grouped.editor.state.doc).toJSON()).toEqual(flat.editor.state.doc.toJSON());
    expect(place(grouped.editor.state.doc, grouped.editor.state.selection.head)).toEqual(place(flat.editor.state.doc, flat.editor.state.selection.head));
    const binding = ySyncPluginKey.getState(grouped.editor.state)!.binding;
    const pos = inside(grouped.editor.state.doc, 'a300', 5);
    expect(toAbsolutePosition(binding.doc, binding.type, toRelativePosition(pos, binding.type, binding.mapping, grouped.editor.state.doc), binding.mapping, grouped.editor.state.doc)).toBe(pos);
  });

  it("draws a peer's 1,500 elements through the slices into the document the flat editor ends in", async () => {
    vi.useFakeTimers();
    // Enough for many slices and for groups to be cut from the run; the bench sends 10,000.
    const peerElements = 1_500;
    const peer = new Y.Doc();
    Y.applyUpdate(peer, seed);
    const vector = Y.encodeStateVector(peer);
    peer.transact(() =>
      peer.getXmlFragment(fragmentName).insert(
        100,
        Array.from({ length: peerElements }, (_, i) => {
          const element = new Y.XmlElement('action');
          element.setAttribute('id', `p${i}`);
          element.insert(0, [new Y.XmlText(`Peer ${i}.`)]);
          return element;
        }),
      ),
    );
    const update = Y.encodeStateAsUpdate(peer, vector);
    const drawn = await Promise.all(
      shapes.map(async (shape) => {
        const { editor, doc } = editorOn(shape);
        caretAt(editor, inside(editor.state.doc, 'a201', 2));
        const kept = editor.state.doc.lastChild!;
        let slices = 0;
        editor.on('transaction', ({ transaction }) => {
          if (isRemoteSlice(transaction)) slices += 1;
        });
        Y.applyUpdate(doc, update, 'peer');
        for (let round = 0; round < 400 && editor.view.dom.hasAttribute('aria-busy'); round += 1) {
          await nextTask();
          await vi.advanceTimersByTimeAsync(100);
        }
        expect(slices).toBeGreaterThan(2);
        editor.state.doc.check();
        expect(place(editor.state.doc, editor.state.selection.head)).toEqual(['a201', 2]);
        // What followed the run is shown as it was.
        expect(editor.state.doc.lastChild).toBe(kept);
        return editor.state.doc;
      }),
    );
    const [flat, grouped] = drawn as [Node, Node];
    expect(elementCount(flat)).toBe(length + peerElements);
    expect(flatten(grouped).toJSON()).toEqual(flat.toJSON());
    const sizes = grouped.content.content.map((group) => group.childCount);
    expect(sizes.every((size) => size >= leastInGroup && size <= mostInGroup)).toBe(true);
  });

  it('opens a long script in slices into groups holding the elements the flat editor opens', async () => {
    vi.useFakeTimers();
    const opened = await Promise.all(
      shapes.map(async (shape) => {
        const doc = new Y.Doc();
        Y.applyUpdate(doc, seed);
        const before = Y.encodeStateVector(doc);
        const editor = new Editor({
          element: document.createElement('div'),
          extensions: screenplayEditorExtensions({ context: testContext(), ydoc: doc, grouped: shape === 'grouped', sharedMapping: new Map() }),
        });
        editors.push(editor);
        let slices = 0;
        editor.on('transaction', () => (slices += 1));
        const done = vi.fn();
        openInSlices(editor.view, done);
        await vi.runAllTimersAsync();
        expect([done.mock.calls.length, slices > 2, isGrouped(editor.state.doc)]).toEqual([1, true, shape === 'grouped']);
        editor.state.doc.check();
        // Nothing written back; then an edit in the last group goes through its one element.
        expect(Y.encodeStateVector(doc)).toEqual(before);
        const full = vi.spyOn(ProsemirrorBinding.prototype, '_prosemirrorChanged');
        editor.view.dispatch(editor.state.tr.insertText('X', inside(editor.state.doc, 'a449', 0)));
        expect(full).not.toHaveBeenCalled();
        full.mockRestore();
        expect((doc.getXmlFragment(fragmentName).get(length - 1) as Y.XmlElement).toString()).toContain('XLine 449');
        return editor.state.doc;
      }),
    );
    const [flat, grouped] = opened as [Node, Node];
    expect(flatten(grouped).toJSON()).toEqual(flat.toJSON());
    expect(grouped.content.content.every((group) => group.childCount >= leastInGroup && group.childCount <= mostInGroup)).toBe(true);
  });
});

/** The elements as JSON, their ids left out where an edit gave new ones. */
const elementsOf = (doc: Node) => flatten(doc).toJSON().content.map((node: { attrs: { id: string } }) => ({ ...node, attrs: { ...node.attrs, id: /^[ah]\d+$/.test(node.attrs.id) ? node.attrs.id : null } }));
const sharedElements = (peer: Y.Doc) => peer.getXmlFragment(fragmentName).toArray().map((element) => (element as Y.XmlElement).toString().replace(/ id="(?![ah]\d+")[^"]*"/, ''));

describe('the caret after a peer’s change, in either shape', () => {
  const element = (fragment: Y.XmlFragment, index: number) => fragment.get(index) as Y.XmlElement;
  const newAction = (text: string, id?: string) => {
    const made = new Y.XmlElement('action');
    if (id !== undefined) made.setAttribute('id', id);
    made.insert(0, [new Y.XmlText(text)]);
    return made;
  };
  /** Changes a peer makes above the writer's line (a70), in the transaction that puts text at its start. */
  const above: [string, (fragment: Y.XmlFragment) => void][] = [
    ['text of a line', (fragment) => (element(fragment, 64).get(0) as Y.XmlText).delete(0, 4)],
    ['a line removed', (fragment) => fragment.delete(60, 1)],
    ['a line inserted', (fragment) => fragment.insert(10, [newAction('New.')])],
    ['a line retyped, its id kept', (fragment) => {
      fragment.delete(50, 1);
      fragment.insert(50, [newAction('Retyped.', 'a50')]);
    }],
    ['lines in two groups', (fragment) => {
      fragment.insert(3, [newAction('One.')]);
      fragment.delete(66, 2);
    }],
  ];
  const line = 'Line 70 of the script.';

  for (const shape of shapes) {
    for (const [change, edit] of above) {
      it(`${shape}: text put at the start of the writer's line with ${change} above leaves the caret behind the writer's last character`, () => {
        const { editor, peer } = editorOn(shape);
        caretAt(editor, inside(editor.state.doc, 'a70', line.length));
        peer.transact(() => {
          sharedText(peer, 70).insert(0, 'Now ');
          edit(peer.getXmlFragment(fragmentName));
        });
        expect(place(editor.state.doc, editor.state.selection.head)).toEqual(['a70', `Now ${line}`.length]);
        typeText(editor, '!');
        expect(elementAt(editor.state.doc, elementIndexAt(editor.state.doc, editor.state.selection.head)).textContent).toBe(`Now ${line}!`);
      });

      it(`${shape}: the same change made while apart arrives as one merge after the writer typed`, () => {
        const { editor, peer } = editorOn(shape);
        // The peer's copy as it was before the writer typed: the change is made without the typed words.
        const apart = new Y.Doc();
        Y.applyUpdate(apart, Y.encodeStateAsUpdate(peer));
        caretAt(editor, inside(editor.state.doc, 'a70', line.length));
        typeText(editor, ' Q1n30 Q1n31');
        const vector = Y.encodeStateVector(apart);
        apart.transact(() => {
          sharedText(apart, 70).insert(0, 'Now ');
          edit(apart.getXmlFragment(fragmentName));
        });
        Y.applyUpdate(peer, Y.encodeStateAsUpdate(apart, vector));
        expect(place(editor.state.doc, editor.state.selection.head)).toEqual(['a70', `Now ${line} Q1n30 Q1n31`.length]);
        typeText(editor, ' Q1n32');
        expect(sharedText(peer, elementIndexAt(editor.state.doc, editor.state.selection.head)).toString()).toBe(`Now ${line} Q1n30 Q1n31 Q1n32`);
      });
    }
  }

  /** A peer's change of lines above the writer's (before index 70): insert, remove or retype a run. */
  const aboveChange = fc.oneof(
    fc.record({ kind: fc.constant('insert' as const), at: fc.integer({ min: 0, max: 69 }), count: fc.integer({ min: 1, max: 3 }) }),
    fc.record({ kind: fc.constant('remove' as const), at: fc.integer({ min: 0, max: 60 }), count: fc.integer({ min: 1, max: 3 }) }),
    fc.record({ kind: fc.constant('retype' as const), at: fc.integer({ min: 0, max: 60 }), count: fc.constant(1) }),
    fc.record({ kind: fc.constant('text' as const), at: fc.integer({ min: 0, max: 60 }), count: fc.integer({ min: 1, max: 4 }) }),
  );
  it.each(shapes)("%s: the caret keeps its character in one peer transaction of text around it and any changes above (generated)", (shape) => {
    fc.assert(
      fc.property(
        fc.array(aboveChange, { minLength: 1, maxLength: 4 }),
        fc.integer({ min: 0, max: line.length }),
        fc.integer({ min: 0, max: line.length }),
        fc.string({ unit: fc.constantFrom('x', 'y', ' '), minLength: 1, maxLength: 4 }),
        (changes, caret, put, text) => {
          const { editor, peer } = editorOn(shape);
          caretAt(editor, inside(editor.state.doc, 'a70', caret));
          peer.transact(() => {
            sharedText(peer, 70).insert(put, text);
            const fragment = peer.getXmlFragment(fragmentName);
            // From the last change to the first, so that each index names the line the change was made for.
            for (const { kind, at, count } of [...changes].sort((x, y) => y.at - x.at)) {
              if (kind === 'insert') fragment.insert(at, Array.from({ length: count }, (_, i) => newAction(`New ${i}.`)));
              else if (kind === 'remove') fragment.delete(at, Math.min(count, 70 - at));
              else if (kind === 'retype') {
                fragment.delete(at, 1);
                fragment.insert(at, [newAction('Retyped.', script[at]!.id)]);
              } else (element(fragment, at).get(0) as Y.XmlText).delete(0, count);
            }
          });
          // The peer's text before the caret moves it on; at or after it, not (the caret keeps to what the writer typed before it).
          expect(place(editor.state.doc, editor.state.selection.head)).toEqual(['a70', put < caret ? caret + text.length : caret]);
          editor.destroy();
        },
      ),
      { seed: 87, numRuns: 25 },
    );
  });

  it.each([
    ['in the middle of a group', 70, 1, 5, ['a71', 0]],
    ['with the line after it', 70, 2, 22, ['a72', 0]],
    ['at a group’s end', 63, 1, 3, ['a64', 0]],
    ['at a group’s start', 64, 1, 3, ['a65', 0]],
    ['first in the script', 0, 1, 3, ['a1', 0]],
    ['last in the script', length - 1, 1, 3, [`a${length - 2}`, `Line ${length - 2} of the script.`.length]],
    ['with lines around it across a group’s edge', 60, 10, 3, ['a70', 0]],
  ] as const)("a peer's removal of the caret's line %s puts the caret where that line stood, in both shapes", (_where, at, count, offset, expected) => {
    const placed = shapes.map((shape) => {
      const { editor, peer } = editorOn(shape);
      caretAt(editor, inside(editor.state.doc, script[at]!.id, offset));
      peer.getXmlFragment(fragmentName).delete(at, count);
      expect(editor.state.selection.empty).toBe(true);
      return place(editor.state.doc, editor.state.selection.head);
    });
    expect(placed).toEqual([expected, expected]);
  });
});

describe('keys at a group’s edges, and the regrouping', () => {
  // The groups as built hold 64 elements: a127 ends the second group, a128 starts the third.
  const keys: [string, (editor: Editor) => void, string, number][] = [
    ['Backspace at the start of a group’s first element', (editor) => caretAt(editor, inside(editor.state.doc, 'a128', 0)), 'Backspace', -1],
    ['Backspace at the start of a group’s first element, a scene heading', (editor) => caretAt(editor, inside(editor.state.doc, 'h320', 0)), 'Backspace', -1],
    [
      'Backspace in an empty first element of a group',
      (editor) => {
        editor.view.dispatch(editor.state.tr.delete(inside(editor.state.doc, 'a192', 0), inside(editor.state.doc, 'a192', 23)));
        caretAt(editor, inside(editor.state.doc, 'a192', 0));
      },
      'Backspace',
      -1,
    ],
    ['Delete at the end of a group’s last element', (editor) => caretAt(editor, inside(editor.state.doc, 'a255', 23)), 'Delete', -1],
    ['Delete at the end of the script', (editor) => caretAt(editor, inside(editor.state.doc, 'a449', 23)), 'Delete', 0],
    ['Enter at the end of a group’s last element', (editor) => caretAt(editor, inside(editor.state.doc, 'a383', 23)), 'Enter', 1],
    ['Enter at the start of a group’s first element', (editor) => caretAt(editor, inside(editor.state.doc, 'a384', 0)), 'Enter', 1],
    ['Backspace inside a group', (editor) => caretAt(editor, inside(editor.state.doc, 'a100', 0)), 'Backspace', -1],
  ];
  it.each(keys)('%s joins or splits the elements as on the flat document, never only the groups', (_name, setUp, key, added) => {
    const flat = editorOn('flat');
    const grouped = editorOn('grouped');
    for (const side of [flat, grouped]) {
      setUp(side.editor);
      press(side.editor, key);
    }
    const [doc, flatDoc] = [grouped.editor.state.doc, flat.editor.state.doc];
    expect(elementsOf(doc)).toEqual(elementsOf(flatDoc));
    expect(elementCount(doc)).toBe(length + added);
    // The caret in the same element (by index: a new one has an id of its own) at the same offset.
    const caret = (of: Node, pos: number) => [elementIndexAt(of, pos), of.resolve(pos).parentOffset];
    expect(caret(doc, grouped.editor.state.selection.head)).toEqual(caret(flatDoc, flat.editor.state.selection.head));
    expect(sharedElements(grouped.peer)).toEqual(sharedElements(flat.peer));
    expect(groupsWithinBounds(doc)).toBe(true);
    doc.check();
  });

  it('splits a group grown past the most and joins one shrunk under the least, in an appended change that writes what the flat editor writes and undoes with the edit', () => {
    const flat = editorOn('flat');
    const grouped = editorOn('grouped');
    const { editor } = grouped;
    const regroups: Transaction[] = [];
    editor.on('transaction', ({ appendedTransactions }) => regroups.push(...appendedTransactions.filter(isRegroup)));
    const pasted = (doc: Node) => Array.from({ length: 100 }, (_, i) => doc.type.schema.nodes.action!.create({ id: `n${i}` }, doc.type.schema.text(`New ${i}.`)));
    // 100 new elements pasted into the second group, 164 then; 50 elements of the sixth deleted, 14 left.
    const edits: [string, (doc: Node) => [number, number, Node[]], number[]][] = [
      ['a paste', (doc) => [elementPos(doc, 71), elementPos(doc, 71), pasted(doc)], [64, 64, 64, 36, 64, 64, 64, 64, 66]],
      ['a delete', (doc) => [elementPos(doc, elementIndexAt(doc, inside(doc, 'a201', 0))), elementPos(doc, elementIndexAt(doc, inside(doc, 'a251', 0))), []], [64, 64, 64, 36, 78, 64, 64, 66]],
    ];
    for (const [name, edit, sizes] of edits) {
      for (const side of [flat, grouped]) {
        yUndoPluginKey.getState(side.editor.state)!.undoManager.stopCapturing();
        caretAt(side.editor, inside(side.editor.state.doc, 'a300', 3));
        side.written.length = 0;
        const [from, to, nodes] = edit(side.editor.state.doc);
        side.editor.view.dispatch(side.editor.state.tr.replaceWith(from, to, nodes));
      }
      const doc = editor.state.doc;
      expect([name, doc.content.content.map((group) => group.childCount), groupsWithinBounds(doc)]).toEqual([name, sizes, true]);
      expect([name, place(doc, editor.state.selection.head)]).toEqual([name, ['a300', 3]]);
      expect([name, grouped.written]).toEqual([name, flat.written]);
    }
    expect(regroups).toHaveLength(2);
    // Undone with the edits that made them: the shared undo brings the elements back, grouped anew.
    for (const count of [length + 100, length]) {
      for (const side of [flat, grouped]) side.editor.commands.undo();
      expect([elementCount(editor.state.doc), groupsWithinBounds(editor.state.doc)]).toEqual([count, true]);
      expect(flatten(editor.state.doc).toJSON()).toEqual(flat.editor.state.doc.toJSON());
      expect(place(editor.state.doc, editor.state.selection.head)).toEqual(place(flat.editor.state.doc, flat.editor.state.selection.head));
    }
  });
});

// jsdom has no clipboard events: a paste made by the view reads none.
globalThis.ClipboardEvent ??= class extends Event {
  readonly clipboardData = null;
} as unknown as typeof ClipboardEvent;

/** What a copy or cut writes to the clipboard, the event answered as a browser's would be. */
function clipboardEvent(editor: Editor, type: 'copy' | 'cut'): Record<string, string> {
  const data: Record<string, string> = {};
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', { value: { clearData: () => undefined, setData: (kind: string, value: string) => (data[kind] = value) } });
  editor.view.dom.dispatchEvent(event);
  return data;
}

/** The selection dragged and dropped at `at`, as the view's drag and drop handlers take it. */
function dragTo(editor: Editor, at: number): void {
  const view = editor.view;
  view.dragging = { slice: view.state.selection.content(), move: true };
  vi.spyOn(view, 'posAtCoords').mockReturnValue({ pos: at, inside: -1, affinity: 0 });
  const drop = new Event('drop', { bubbles: true, cancelable: true });
  Object.defineProperty(drop, 'dataTransfer', { value: { getData: () => '', files: [] } });
  view.dom.dispatchEvent(drop);
}

const selectBetween = (editor: Editor, from: [string, number], to: [string, number]) =>
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, inside(editor.state.doc, ...from), inside(editor.state.doc, ...to))));

describe('edits across groups', () => {
  type Side = ReturnType<typeof editorOn>;
  // Groups as built: a63 ends the first, a127 the second, a191 the third; h120..a159 is a scene across the second edge.
  const edits: [string, (side: Side) => unknown][] = [
    [
      'a selection from one group into the next, typed over',
      ({ editor }) => {
        selectBetween(editor, ['a121', 5], ['a130', 3]);
        typeText(editor, 'xy');
      },
    ],
    [
      'a selection across three groups, deleted',
      ({ editor }) => {
        selectBetween(editor, ['a100', 5], ['a201', 3]);
        press(editor, 'Backspace');
      },
    ],
    [
      'a selection across groups, cut and pasted into another group',
      ({ editor }) => {
        selectBetween(editor, ['a121', 5], ['a130', 3]);
        const data = clipboardEvent(editor, 'cut');
        caretAt(editor, inside(editor.state.doc, 'a300', 4));
        expect(editor.view.pasteHTML(data['text/html']!)).toBe(true);
        return data;
      },
    ],
    [
      'a selection across groups, copied and pasted at the start of a group’s first element',
      ({ editor }) => {
        selectBetween(editor, ['a60', 2], ['a70', 4]);
        const data = clipboardEvent(editor, 'copy');
        caretAt(editor, inside(editor.state.doc, 'a128', 0));
        expect(editor.view.pasteHTML(data['text/html']!)).toBe(true);
        return data;
      },
    ],
    [
      'a selection inside one element, copied and pasted into a group’s last element',
      ({ editor }) => {
        selectBetween(editor, ['a70', 2], ['a70', 9]);
        const data = clipboardEvent(editor, 'copy');
        caretAt(editor, inside(editor.state.doc, 'a191', 3));
        expect(editor.view.pasteHTML(data['text/html']!)).toBe(true);
        return data;
      },
    ],
    [
      'the whole script, copied and pasted into the middle of a group',
      ({ editor }) => {
        editor.view.dispatch(editor.state.tr.setSelection(new AllSelection(editor.state.doc)));
        const data = clipboardEvent(editor, 'copy');
        caretAt(editor, inside(editor.state.doc, 'a300', 4));
        expect(editor.view.pasteHTML(data['text/html']!)).toBe(true);
        return data;
      },
    ],
    [
      'a selection across groups, dragged into a later group',
      ({ editor }) => {
        selectBetween(editor, ['a121', 5], ['a130', 3]);
        dragTo(editor, inside(editor.state.doc, 'a300', 4));
      },
    ],
    [
      'whole elements across groups, dragged to an earlier group',
      ({ editor }) => {
        selectBetween(editor, ['a190', 0], ['a193', 23]);
        dragTo(editor, inside(editor.state.doc, 'a20', 0));
      },
    ],
    [
      'a replace all with matches in many groups',
      ({ editor, written }) => {
        applySearch(editor.state, editor.view.dispatch, { ...emptySettings, text: 'Line 12', replace: 'Line twelve' }, false);
        let changes = 0;
        editor.on('transaction', ({ transaction }) => (changes += transaction.docChanged && !isRegroup(transaction) ? 1 : 0));
        written.length = 0;
        expect(replaceAll(editor.state, editor.view.dispatch)).toEqual({ replaced: script.filter((element) => JSON.stringify(element).includes('Line 12')).length, skipped: 0 });
        // One transaction, one shared change.
        expect([changes, written.length]).toEqual([1, 1]);
      },
    ],
    ['a scene dragged in the navigator across groups', ({ editor }) => {
      expect(moveScene('h120', 'h240', 'after')(editor.state, editor.view.dispatch)).toBe(true);
    }],
    ['a scene across groups moved up past the one above by keyboard', ({ editor }) => {
      expect(moveScene('h160', 'h120', 'before')(editor.state, editor.view.dispatch)).toBe(true);
    }],
    ['a scene moved to the end of the script', ({ editor }) => {
      expect(moveScene('h40', 'h440', 'after')(editor.state, editor.view.dispatch)).toBe(true);
    }],
  ];
  it.each(edits)('%s leaves the elements, caret and shared elements the flat editor has', (_name, edit) => {
    const flat = editorOn('flat');
    const grouped = editorOn('grouped');
    const results = [flat, grouped].map((side) => {
      caretAt(side.editor, inside(side.editor.state.doc, 'a5', 1));
      return edit(side);
    });
    // What went to the clipboard is elements alike.
    expect(results[1]).toEqual(results[0]);
    const [doc, flatDoc] = [grouped.editor.state.doc, flat.editor.state.doc];
    expect(elementsOf(doc)).not.toEqual(elementsOf(editorOn('flat').editor.state.doc));
    expect(elementsOf(doc)).toEqual(elementsOf(flatDoc));
    const selection = (of: Node, { from, to }: { from: number; to: number }) => [elementIndexAt(of, from), of.resolve(from).parentOffset, elementIndexAt(of, to), of.resolve(to).parentOffset];
    expect(selection(doc, grouped.editor.state.selection)).toEqual(selection(flatDoc, flat.editor.state.selection));
    expect(sharedElements(grouped.peer)).toEqual(sharedElements(flat.peer));
    expect(groupsWithinBounds(doc)).toBe(true);
    doc.check();
  });
});

describe('a locked line at a group’s edge', () => {
  // a127 ends the second group, a192 starts the fourth.
  const keys: [string, boolean, (editor: Editor) => void][] = [
    ['a key at the start of the element after it, across the edge', true, (editor) => (caretAt(editor, inside(editor.state.doc, 'a128', 0)), typeText(editor, 'x'))],
    ['Backspace from the element after it, across the edge', false, (editor) => (caretAt(editor, inside(editor.state.doc, 'a128', 0)), press(editor, 'Backspace'))],
    ['Delete from the element before it, across the edge', false, (editor) => (caretAt(editor, inside(editor.state.doc, 'a191', 23)), press(editor, 'Delete'))],
    ['Enter at the end of the element before it', true, (editor) => (caretAt(editor, inside(editor.state.doc, 'a191', 23)), press(editor, 'Enter'))],
    ['a key over a selection from the group before into it', false, (editor) => (selectBetween(editor, ['a190', 3], ['a192', 2]), typeText(editor, 'x'))],
    ['Backspace over a selection from it into the next group', false, (editor) => (selectBetween(editor, ['a127', 23], ['a129', 2]), press(editor, 'Backspace'))],
  ];
  it.each(keys)('%s (passes: %s) as on the flat document', (_name, changes, act) => {
    const sides = [editorOn('flat'), editorOn('grouped')];
    const before = elementsOf(sides[0]!.editor.state.doc);
    for (const side of sides) {
      writeLocks(side.doc, ['a127', 'a192'], { name: 'Ann', id: 'u1' }, 1);
      act(side.editor);
    }
    const [flat, grouped] = sides as [ReturnType<typeof editorOn>, ReturnType<typeof editorOn>];
    expect(elementsOf(grouped.editor.state.doc)).toEqual(elementsOf(flat.editor.state.doc));
    if (changes) expect(elementsOf(grouped.editor.state.doc)).not.toEqual(before);
    else expect(elementsOf(grouped.editor.state.doc)).toEqual(before);
    expect(sharedElements(grouped.peer)).toEqual(sharedElements(flat.peer));
    // The locked lines as they were.
    for (const id of ['a127', 'a192']) expect(elementsOf(grouped.editor.state.doc).find((node: { attrs: { id: string } }) => node.attrs.id === id)).toEqual(before.find((node: { attrs: { id: string } }) => node.attrs.id === id));
  });
});

describe('undo and redo of a change made while grouped', () => {
  type Side = ReturnType<typeof editorOn>;
  const deleteAcross = ({ editor }: Side) => {
    selectBetween(editor, ['a121', 5], ['a130', 3]);
    press(editor, 'Backspace');
  };
  const cases: [string, (side: Side) => void, ((side: Side) => void) | null][] = [
    ['a selection across groups deleted', deleteAcross, null],
    // The change joins the second and third groups (119 elements, a121 joined with a130 at index 121); the
    // peer leaves 8 of them around that element, and the group is joined to a neighbour.
    [
      'a selection across groups deleted, after a peer’s deletion regrouped the same elements',
      deleteAcross,
      ({ peer }) =>
        peer.transact(() => {
          peer.getXmlFragment(fragmentName).delete(122, 61);
          peer.getXmlFragment(fragmentName).delete(64, 50);
        }),
    ],
    [
      'Enter at a group’s last element, after a peer’s change split its group',
      ({ editor }) => (caretAt(editor, inside(editor.state.doc, 'a191', 10)), press(editor, 'Enter')),
      ({ peer }) =>
        peer.transact(() =>
          peer.getXmlFragment(fragmentName).insert(
            150,
            Array.from({ length: 90 }, (_, i) => {
              const element = new Y.XmlElement('action');
              element.setAttribute('id', `p${i}`);
              element.insert(0, [new Y.XmlText(`Peer ${i}.`)]);
              return element;
            }),
          ),
        ),
    ],
  ];
  it.each(cases)('%s: content, element ids and caret come back as on the flat document', (_name, change, peerChange) => {
    const sides = [editorOn('flat'), editorOn('grouped')];
    const [flat, grouped] = sides as [Side, Side];
    const caret = (side: Side) => {
      const { doc, selection } = side.editor.state;
      return [elementIndexAt(doc, selection.from), doc.resolve(selection.from).parentOffset, elementIndexAt(doc, selection.to), doc.resolve(selection.to).parentOffset];
    };
    const ids = (side: Side) => flatten(side.editor.state.doc).content.content.map((node) => node.attrs.id as string);
    // New elements have ids of their own on each side.
    const kept = (side: Side) => ids(side).map((id) => (/^[ahp]\d+$/.test(id) ? id : null));
    const same = (step: string) => {
      const doc = grouped.editor.state.doc;
      expect([step, elementsOf(doc), kept(grouped)]).toEqual([step, elementsOf(flat.editor.state.doc), kept(flat)]);
      expect([step, caret(grouped)]).toEqual([step, caret(flat)]);
      expect([step, sharedElements(grouped.peer)]).toEqual([step, sharedElements(flat.peer)]);
      expect([step, groupsWithinBounds(doc)]).toEqual([step, true]);
      doc.check();
    };
    const original = ids(grouped);
    for (const side of sides) {
      caretAt(side.editor, inside(side.editor.state.doc, 'a5', 1));
      yUndoPluginKey.getState(side.editor.state)!.undoManager.stopCapturing();
      change(side);
      yUndoPluginKey.getState(side.editor.state)!.undoManager.stopCapturing();
    }
    same('changed');
    const changed = ids(grouped);
    const sizes = () => grouped.editor.state.doc.content.content.map((group) => group.childCount);
    const sizesBefore = sizes();
    for (const side of sides) peerChange?.(side);
    same('after the peer');
    // The peer's change left the group it touched out of bounds: the elements the undo restores are grouped anew.
    if (peerChange !== null) expect(sizes().length).not.toBe(sizesBefore.length);
    const beforeUndo = ids(grouped);
    for (const side of sides) side.editor.commands.undo();
    same('undone');
    // The elements the change removed come back with their own ids; the caret where the change began.
    expect(ids(grouped)).not.toEqual(beforeUndo);
    if (peerChange === null) expect(ids(grouped)).toEqual(original);
    for (const id of change === deleteAcross ? ['a121', 'a125', 'a130'] : ['a191', 'a192']) expect([id, ids(grouped).includes(id)]).toEqual([id, true]);
    if (change === deleteAcross) expect(place(grouped.editor.state.doc, grouped.editor.state.selection.from)).toEqual(['a121', 5]);
    for (const side of sides) side.editor.commands.redo();
    same('redone');
    // The new element with the id it had.
    expect(ids(grouped)).toEqual(peerChange === null ? changed : beforeUndo);
  });
});
