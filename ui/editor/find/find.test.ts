// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { undo as sharedUndo } from '@tiptap/y-tiptap';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { screenplayEditorExtensions } from '../assembly';
import { writeLocks } from '../locks/records';
import { seedScreenplayDoc } from '../sharedDoc';
import { elementTexts, textStart } from '../testing/grouped';
import { testContext, testEditor, type Line } from '../testing/harness';
import { applySearch, emptySettings, findNext, findPrevious, matchCount, replaceAll, replaceCurrent, selectionSearchText, type SearchSettings } from './commands';
import { findStatus } from './FindBar';

const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
});

const search = (editor: Editor, change: Partial<SearchSettings>, reselect = false) => applySearch(editor.state, editor.view.dispatch, { ...emptySettings, ...change }, reselect);
const texts = (editor: Editor) => elementTexts(editor.state.doc);
const selected = (editor: Editor) => editor.state.doc.textBetween(editor.state.selection.from, editor.state.selection.to);

describe('the search query', () => {
  const script: Line[] = [
    ['scene_heading', 'INT. HAUS - TAG'],
    ['action', 'Im Hausflur steht ein Gasthaus-Schild. Haus, haus! 2haus3'],
    ['action', 'ha\nus bleibt'],
  ];
  it.each([
    ['haus without match case', { text: 'haus' }, 6],
    ['HAUS with match case', { text: 'HAUS', caseSensitive: true }, 1],
    ['haus as a whole word', { text: 'haus', wholeWord: true }, 4],
    ['a text across a hard break', { text: 'haus bleibt' }, 0],
    ['a pattern taken literally', { text: 'h.us' }, 0],
    ['an escape taken literally', { text: 'ha\\nus' }, 0],
    ['an empty text', { text: '' }, 0],
  ])('%s', (_name, settings, count) => {
    const editor = testEditor(script);
    search(editor, settings);
    expect(matchCount(editor.state).count).toBe(count);
  });

  it('stops counting at 9999 and numbers the selected match', () => {
    const editor = testEditor([['action', `|${'ab '.repeat(10)}`], ...Array.from({ length: 1199 }, (): Line => ['action', 'ab '.repeat(10)])]);
    search(editor, { text: 'ab' }, true);
    expect(matchCount(editor.state)).toEqual({ count: 9999, current: 1 });
  });

  it('steps forwards and backwards, wrapping round the document', () => {
    const editor = testEditor([
      ['action', 'Regen |und Regen'],
      ['dialogue', 'Kein Regen.'],
    ]);
    search(editor, { text: 'regen' }, true);
    expect(matchCount(editor.state)).toEqual({ count: 3, current: 2 });
    findNext(editor.state, editor.view.dispatch);
    expect(matchCount(editor.state).current).toBe(3);
    findNext(editor.state, editor.view.dispatch);
    expect(matchCount(editor.state).current).toBe(1);
    findPrevious(editor.state, editor.view.dispatch);
    expect([matchCount(editor.state).current, selected(editor)]).toEqual([3, 'Regen']);
  });

  it('replaces the current match and selects the next, or only selects when none is selected', () => {
    const editor = testEditor([['action', '|eins zwei eins zwei']]);
    search(editor, { text: 'zwei', replace: 'drei' });
    replaceCurrent(editor.state, editor.view.dispatch);
    expect([texts(editor)[0], selected(editor)]).toEqual(['eins zwei eins zwei', 'zwei']);
    replaceCurrent(editor.state, editor.view.dispatch);
    expect([texts(editor)[0], selected(editor), matchCount(editor.state)]).toEqual(['eins drei eins zwei', 'zwei', { count: 1, current: 1 }]);
  });

  it.each([
    ['one line', 'Anna', false],
    ['two lines', 'Anna\nBob', true],
    ['201 characters', 'x'.repeat(201), true],
  ])('seeds the search text from a selection of %s unless it is too much', (_name, text, refused) => {
    const editor = testEditor([['action', `[${text}]`]]);
    expect(selectionSearchText(editor.state)).toBe(refused ? null : text);
  });
});

const lockedScript: ScriptElement[] = [
  { id: 'h1', type: 'scene_heading', content: [{ text: 'INT. HAUS - TAG' }] },
  { id: 'a1', type: 'action', content: [{ text: 'Regen am Haus.' }] },
  { id: 'h2', type: 'scene_heading', content: [{ text: 'EXT. HAUS - NACHT' }] },
  { id: 'a2', type: 'action', content: [{ text: 'Regen, Regen.' }] },
  { id: 'd2', type: 'dialogue', content: [{ text: 'Noch mehr Regen.' }] },
];

async function sharedEditor(locked: string[]) {
  const doc = new Y.Doc();
  seedScreenplayDoc(doc, { ...createContent('T', 'de', 'screenplay-a4'), elements: lockedScript });
  writeLocks(doc, locked, { name: 'Kim', id: '' }, 1);
  const element = document.createElement('div');
  document.body.append(element);
  const editor = new Editor({ element, extensions: screenplayEditorExtensions({ context: testContext('de'), ydoc: doc }) });
  editors.push(editor);
  await new Promise((resolve) => setTimeout(resolve, 20));
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, textStart(editor.state.doc, 0))));
  return editor;
}

describe('replace all', () => {
  it.each([
    ['no locked line', [], { replaced: 4, skipped: 0 }, ['Schnee am Haus.', 'Schnee, Schnee.', 'Noch mehr Schnee.']],
    ['the second scene locked', ['h2', 'a2', 'd2'], { replaced: 1, skipped: 3 }, ['Schnee am Haus.', 'Regen, Regen.', 'Noch mehr Regen.']],
    ['one action locked', ['a2'], { replaced: 2, skipped: 2 }, ['Schnee am Haus.', 'Regen, Regen.', 'Noch mehr Schnee.']],
    ['every matching line locked', ['a1', 'a2', 'd2'], { replaced: 0, skipped: 4 }, ['Regen am Haus.', 'Regen, Regen.', 'Noch mehr Regen.']],
  ])('with %s', async (_name, locked, counts, lines) => {
    const editor = await sharedEditor(locked);
    search(editor, { text: 'regen', replace: 'Schnee' });
    expect(replaceAll(editor.state, editor.view.dispatch)).toEqual(counts);
    expect([1, 3, 4].map((i) => texts(editor)[i])).toEqual(lines);
  });

  it('is one undo step of its own', async () => {
    const editor = await sharedEditor([]);
    search(editor, { text: 'Regen', replace: 'Schnee', caseSensitive: true });
    replaceAll(editor.state, editor.view.dispatch);
    sharedUndo(editor.state);
    expect(texts(editor)[3]).toBe('Regen, Regen.');
  });

  it('finds nothing to replace without a query', async () => {
    const editor = await sharedEditor([]);
    expect(replaceAll(editor.state, editor.view.dispatch)).toEqual({ replaced: 0, skipped: 0 });
  });
});

describe('the bar status', () => {
  const t = (key: string, values?: Record<string, unknown>) => `${key} ${JSON.stringify(values ?? {})}`;
  it.each([
    ['', { count: 0, current: 0 }, null, ''],
    ['x', { count: 0, current: 0 }, null, 'editor.find.none {}'],
    ['x', { count: 4, current: 2 }, null, 'editor.find.position {"current":2,"count":4}'],
    ['x', { count: 4, current: 0 }, null, 'editor.find.total {"count":4}'],
    ['x', { count: 0, current: 0 }, { replaced: 3, skipped: 0 }, 'editor.find.replaced {"count":3}'],
    ['x', { count: 0, current: 0 }, { replaced: 1, skipped: 2 }, 'editor.find.replacedSkipped {"replaced":1,"count":2}'],
    ['x', { count: 2, current: 0 }, { replaced: 0, skipped: 0 }, 'editor.find.total {"count":2}'],
  ])('text %j, %j, result %j', (text, count, result, expected) => {
    expect(findStatus(t, text, count, result)).toBe(expected);
  });
});
