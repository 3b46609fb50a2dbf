// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { undo } from '@tiptap/y-tiptap';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { createContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { screenplayEditorExtensions } from '../assembly';
import { inlineToRuns } from '../schema/convert';
import { elementNodeText, findElementPos } from '../schema/queries';
import { seedScreenplayDoc } from '../sharedDoc';
import { at, textStart } from '../testing/grouped';
import { testContext } from '../testing/harness';
import { elementTextChange } from './editing';
import { readRecord, writeRecord } from './records';
import { createAlternatesPanelStore, createDialogueService } from './service';

const tick = () => new Promise((resolve) => setTimeout(resolve, 20));
const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
});

const dialogue = (id: string, text: string, marks?: ('bold' | 'italic')[]): ScriptElement => ({
  id,
  type: 'dialogue',
  content: text === '' ? [] : [{ text, ...(marks ? { marks } : {}) }],
});

async function mounted(elements: ScriptElement[], options: { locked?: string[]; canEdit?: boolean } = {}) {
  const doc = new Y.Doc();
  seedScreenplayDoc(doc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements });
  const element = document.createElement('div');
  document.body.append(element);
  const editor = new Editor({ element, extensions: screenplayEditorExtensions({ context: testContext('en'), ydoc: doc }) });
  editors.push(editor);
  await tick();
  const onLocked = vi.fn();
  const service = createDialogueService({
    view: () => editor.view,
    doc,
    canEdit: () => options.canEdit ?? true,
    panel: createAlternatesPanelStore(),
    locked: (id) => options.locked?.includes(id) === true,
    onLocked,
  });
  const text = (id: string) => elementNodeText(editor.state.doc.nodeAt(findElementPos(editor.state.doc, id)!)!);
  const markers = () => [...editor.view.dom.querySelectorAll('.qh-alternates')].map((marker) => `${(marker as HTMLElement).dataset.alternatesFor}:${marker.textContent}`);
  return { doc, editor, service, text, markers, onLocked };
}

describe('dialogue alternates in the editor', () => {
  it('the first add keeps the words as version 1, empties the element and shows 2/2; choosing brings them back', async () => {
    const { doc, editor, service, text, markers } = await mounted([dialogue('d', 'First words.')]);
    expect(service.addAlternate('d')).toBe(true);
    await tick();
    expect(text('d')).toBe('');
    expect(markers()).toEqual(['d:2/2']);
    expect(editor.state.selection.from).toBe(findElementPos(editor.state.doc, 'd')! + 1);
    editor.commands.insertContent('Second');
    const first = readRecord(doc, 'd')!.alternates[0]!.id;
    expect(service.chooseAlternate('d', first)).toBe(true);
    await tick();
    expect(text('d')).toBe('First words.');
    expect(markers()).toEqual(['d:1/2']);
    expect(readRecord(doc, 'd')!.alternates[1]!.content).toEqual([{ text: 'Second' }]);
  });

  it('one undo takes back the text and the record together', async () => {
    const { doc, editor, service, text, markers } = await mounted([dialogue('d', 'Keep me.')]);
    service.addAlternate('d');
    await tick();
    undo(editor.state);
    await tick();
    expect(text('d')).toBe('Keep me.');
    expect(readRecord(doc, 'd')).toBeNull();
    expect(markers()).toEqual([]);
  });

  it('a record a peer stores with one version gets its script entry in front and shows 1/2', async () => {
    const { doc, markers } = await mounted([dialogue('d', 'Now.')]);
    doc.transact(() => doc.getMap('dialogueAlternates').set('d', { alternates: [{ id: 'v', content: [{ text: 'Then.' }] }, 'junk'] }));
    await tick();
    expect(markers()).toEqual(['d:1/2']);
    expect(readRecord(doc, 'd')!.alternates.map((entry) => entry.id)).toEqual(['script-1', 'v']);
  });

  it.each([
    ['a locked dialogue', { locked: ['d'] }, 1],
    ['no edit rights', { canEdit: false }, 0],
  ])('with %s nothing changes, neither text nor record', async (_, options, notices) => {
    const { doc, service, text, onLocked } = await mounted([dialogue('d', 'A.')], options);
    writeRecord(doc, 'd', { alternates: [{ id: 'x', content: [{ text: 'B.' }] }, { id: 'y', content: null }], active: 1 });
    expect(service.chooseAlternate('d', 'x')).toBe(false);
    expect(service.addAlternate('d')).toBe(false);
    expect(service.setElementText('d', 'C.')).toBe(false);
    expect(text('d')).toBe('A.');
    expect(readRecord(doc, 'd')!.active).toBe(1);
    expect(onLocked).toHaveBeenCalledTimes(notices * 3);
  });

  it('operations on no dialogue fail', async () => {
    const { service } = await mounted([{ id: 'a', type: 'action', content: [{ text: 'Run.' }] }]);
    expect(service.addAlternate('a')).toBe(false);
    expect(service.addAlternate('missing')).toBe(false);
  });
});

describe('replacing an element’s text with the smallest edit', () => {
  it.each([
    ['the last word only', 'I said hello there', 'I said hello world', [14, 19], 'world'],
    ['nothing left in the middle', 'abcdef', 'abef', [3, 5], null],
    ['a new line break', 'one two', 'one\ntwo', [4, 5], '\n'],
    ['an emoji swapped for another, whole', 'x😀y', 'x😃y', [2, 4], '😃'],
    ['the same text', 'same', 'same', null, null],
  ])('%s', async (_, before, after, range, inserted) => {
    const { editor, text } = await mounted([dialogue('d', before)]);
    const change = elementTextChange(editor.state, 'd', after);
    if (range === null) {
      expect(change).toBe('same');
      return;
    }
    if (change === null || change === 'same') throw new Error('expected a change');
    const step = change.steps[0]!.toJSON() as { from: number; to: number; slice?: { content: { text?: string; type: string }[] } };
    // The range is counted as in a flat document.
    expect([step.from, step.to]).toEqual(range.map((pos) => at(editor.state.doc, pos)));
    const slice = step.slice?.content.map((node) => node.text ?? (node.type === 'hardBreak' ? '\n' : '')).join('') ?? null;
    expect(slice).toBe(inserted);
    editor.view.dispatch(change);
    expect(text('d')).toBe(after);
  });

  it('keeps the marks of the unchanged words', async () => {
    const { editor, service } = await mounted([dialogue('d', 'Bold words here', ['bold'])]);
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, textStart(editor.state.doc, 0))));
    expect(service.setElementText('d', 'Bold words there')).toBe(true);
    expect(inlineToRuns(editor.state.doc.nodeAt(findElementPos(editor.state.doc, 'd')!)!)).toEqual([{ text: 'Bold words there', marks: ['bold'] }]);
  });
});
