// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { absolutePositionToRelativePosition, ySyncPluginKey } from '@tiptap/y-tiptap';
import { afterEach, describe, expect, it } from 'vitest';
import { Awareness, applyAwarenessUpdate, encodeAwarenessUpdate } from 'y-protocols/awareness';
import * as Y from 'yjs';
import { screenplayEditorExtensions } from '../assembly';
import { seedScreenplayDoc } from '../sharedDoc';
import { testContext } from '../testing/harness';
import { createContent } from '../../screenplay/content';
import { isRemote } from '../pageView/typewriter';

const tick = () => new Promise((resolve) => setTimeout(resolve, 20));
const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
});

async function collaborative() {
  const doc = new Y.Doc();
  seedScreenplayDoc(doc, { ...createContent('T', 'de', 'screenplay-a4'), elements: [{ id: 'a', type: 'action', content: [{ text: 'Eins zwei drei' }] }] });
  const awareness = new Awareness(doc);
  const element = document.createElement('div');
  document.body.append(element);
  const editor = new Editor({
    element,
    extensions: screenplayEditorExtensions({ context: testContext('de'), ydoc: doc, remoteCursors: { awareness: () => awareness, subscribe: () => () => undefined, documentId: 'd1' } }),
  });
  editors.push(editor);
  await tick();
  return { doc, awareness, editor };
}

/** A second client of the same document with its own awareness state, delivered to the first. */
function peer(doc: Y.Doc, editor: Editor, awareness: Awareness, user: Record<string, unknown>, from: number, to: number) {
  const other = new Y.Doc();
  Y.applyUpdate(other, Y.encodeStateAsUpdate(doc));
  const theirs = new Awareness(other);
  const binding = ySyncPluginKey.getState(editor.state)!.binding;
  const fragment = doc.getXmlFragment('screenplay');
  const relative = (pos: number) => Y.relativePositionToJSON(absolutePositionToRelativePosition(pos, fragment, binding.mapping));
  theirs.setLocalState({ user, cursor: { anchor: relative(from), head: relative(to) } });
  applyAwarenessUpdate(awareness, encodeAwarenessUpdate(theirs, [other.clientID]), 'remote');
}

describe('the collaborators’ cursors', () => {
  it('shows the caret and selection of a peer on this document, its name as text, cut to 60', async () => {
    const { doc, awareness, editor } = await collaborative();
    const name = `<b>Eve</b>${'x'.repeat(80)}`;
    peer(doc, editor, awareness, { id: 'u2', name, color: '#12AB9f', documentId: 'd1' }, 1, 5);
    const caret = editor.view.dom.querySelector('.qh-remote-caret') as HTMLElement;
    expect(caret.getAttribute('aria-hidden')).toBe('true');
    expect(caret.style.getPropertyValue('--remote-color')).toBe('#12AB9f');
    expect(caret.querySelector('.qh-remote-caret-label')!.textContent).toBe(name.slice(0, 60));
    expect(caret.querySelector('b')).toBeNull();
    expect(editor.view.dom.querySelector('.qh-remote-selection')?.textContent).toBe('Eins');
  });

  it('shows no caret of a peer on another screenplay, and a grey one for a colour that is not one', async () => {
    const { doc, awareness, editor } = await collaborative();
    peer(doc, editor, awareness, { id: 'u3', name: 'Other', color: '#123456', documentId: 'd2' }, 2, 2);
    expect(editor.view.dom.querySelectorAll('.qh-remote-caret')).toHaveLength(0);
    peer(doc, editor, awareness, { id: 'u4', name: 'Grey', color: 'red', documentId: 'd1' }, 2, 2);
    const caret = editor.view.dom.querySelector('.qh-remote-caret') as HTMLElement;
    expect(caret.style.getPropertyValue('--remote-color')).toBe('#868e96');
  });

  it.each<[string, unknown]>([
    ['positions of no known form', { anchor: { type: 5, tname: 7, item: 'x', assoc: 'y' }, head: { item: { client: 'a', clock: -1 } } }],
    ['a cursor that is a number', 42],
    ['positions that are texts', { anchor: 'start', head: 'end' }],
  ])('shows no caret and throws nothing for %s', async (_name, cursor) => {
    const { awareness, editor } = await collaborative();
    const theirs = new Awareness(new Y.Doc());
    theirs.setLocalState({ user: { id: 'u5', name: 'Odd', documentId: 'd1' }, cursor });
    applyAwarenessUpdate(awareness, encodeAwarenessUpdate(theirs, [theirs.clientID]), 'remote');
    editor.commands.insertContent('x');
    expect(editor.view.dom.querySelectorAll('.qh-remote-caret')).toHaveLength(0);
  });

  it('publishes the own selection while focused and clears it without focus', async () => {
    const { awareness, editor } = await collaborative();
    editor.view.focus();
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 2, 4)));
    const cursor = (awareness.getLocalState() as { cursor?: unknown }).cursor;
    expect(cursor).toMatchObject({ anchor: expect.any(Object), head: expect.any(Object) });
    (document.activeElement as HTMLElement).blur();
    editor.view.dom.dispatchEvent(new FocusEvent('focusout'));
    expect((awareness.getLocalState() as { cursor?: unknown }).cursor).toBeNull();
  });
});

describe('changes from other clients', () => {
  it('are told apart from local typing, so that typewriter scrolling leaves them alone', async () => {
    const { doc, editor } = await collaborative();
    const seen: boolean[] = [];
    editor.on('transaction', ({ transaction }) => {
      if (transaction.docChanged) seen.push(isRemote(transaction));
    });
    const other = new Y.Doc();
    Y.applyUpdate(other, Y.encodeStateAsUpdate(doc));
    other.on('update', (update: Uint8Array) => Y.applyUpdate(doc, update, 'peer'));
    const text = other.getXmlFragment('screenplay').get(0) as Y.XmlElement;
    (text.get(0) as Y.XmlText).insert(0, 'Null ');
    await tick();
    editor.commands.insertContentAt(1, 'x');
    expect(seen).toEqual([true, false]);
    expect(editor.state.doc.textContent).toBe('xNull Eins zwei drei');
  });
});
