// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import { Fragment, Slice } from '@tiptap/pm/model';
import { TextSelection } from '@tiptap/pm/state';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { projectAccess, type Author, type ProjectAccess } from '../access';
import { screenplayEditorExtensions } from '../assembly';
import type { LineRefusal } from '../locks/plugin';
import { writeLocks } from '../locks/records';
import { editorSchema } from '../schema/index';
import { seedScreenplayDoc } from '../sharedDoc';
import { elementTexts, textStart } from '../testing/grouped';
import { press, testContext, typeText } from '../testing/harness';
import { anchorsOf } from './anchors';
import { suggestionBridge } from './bridge';
import { startSuggestionConnector } from './connector';
import { createSuggestionListStore, excerptAround } from './listStore';
import { createSuggestion, listSuggestions, suggestionColor, suggestionsOf } from './records';

const tick = (ms = 20) => new Promise((resolve) => setTimeout(resolve, ms));
const stops: (() => void)[] = [];
afterEach(() => {
  for (const stop of stops.splice(0)) stop();
});

const elements: ScriptElement[] = [
  { id: 'h1', type: 'scene_heading', content: [{ text: 'INT. HAUS - TAG' }] },
  { id: 'a1', type: 'action', content: [{ text: 'Anna geht nach Hause.' }] },
  { id: 'd1', type: 'dialogue', content: [{ text: 'Ich bleibe hier.' }] },
];

function seeded(): Y.Doc {
  const doc = new Y.Doc();
  seedScreenplayDoc(doc, { ...createContent('T', 'de', 'screenplay-a4'), elements });
  return doc;
}

interface Setup {
  doc?: Y.Doc;
  comments?: Y.Doc;
  access?: ProjectAccess;
  author?: Author;
  suggesting?: boolean;
}

async function suggestingEditor(setup: Setup = {}) {
  const doc = setup.doc ?? seeded();
  const comments = setup.comments ?? new Y.Doc();
  const bridge = suggestionBridge();
  bridge.setActive(setup.suggesting ?? true);
  const list = createSuggestionListStore();
  const lockRefusals: LineRefusal[] = [];
  const element = document.createElement('div');
  document.body.append(element);
  const editor = new Editor({
    element,
    extensions: screenplayEditorExtensions({ context: testContext('de'), ydoc: doc, suggestionBridge: bridge, lineLocks: { title: () => '', refuse: (r) => lockRefusals.push(r) } }),
  });
  await tick();
  let clock = 1000;
  const connector = startSuggestionConnector({
    comments,
    bridge,
    view: () => editor.view,
    access: () => setup.access ?? projectAccess(null),
    author: () => setup.author ?? { name: 'Kim', id: '' },
    list,
    refuseLock: (r) => lockRefusals.push(r),
    now: () => (clock += 1),
  });
  stops.push(() => {
    connector.stop();
    editor.destroy();
  });
  const records = () => listSuggestions(comments).map((r) => [r.status, r.deleted, r.inserted]);
  return { doc, comments, editor, bridge, list, connector, records, lockRefusals };
}

const texts = (editor: Editor) => elementTexts(editor.state.doc);
const startOf = (editor: Editor, index: number) => textStart(editor.state.doc, index);
const place = (editor: Editor, from: number, to = from) => editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, to)));
const paste = (editor: Editor, slice: Slice) => editor.view.someProp('handlePaste', (f) => f(editor.view, {} as ClipboardEvent, slice));
const schema = editorSchema();

describe('suggesting in the editor', () => {
  it('turns typing into one growing insertion, drawn as text, and leaves the script alone', async () => {
    const { editor, records } = await suggestingEditor();
    place(editor, startOf(editor, 1) + 4);
    typeText(editor, ' <b>x</b>');
    expect(texts(editor)[1]).toBe('Anna geht nach Hause.');
    expect(records()).toEqual([['open', '', ' <b>x</b>']]);
    const ins = editor.view.dom.querySelector('ins.qh-suggestion-inserted') as HTMLElement;
    expect([ins.textContent, ins.querySelector('b'), ins.style.getPropertyValue('--suggestion-color')]).toEqual([' <b>x</b>', null, suggestionColor('', 'Kim')]);
    press(editor, 'Backspace');
    expect(records()).toEqual([['open', '', ' <b>x</b']]);
  });

  it('removes a pending insertion with its last character and merges Backspace after a deletion', async () => {
    const { editor, records } = await suggestingEditor();
    const a1 = startOf(editor, 1);
    place(editor, a1 + 4);
    typeText(editor, 'X');
    press(editor, 'Backspace');
    expect(records()).toEqual([]);
    place(editor, a1 + 9);
    press(editor, 'Backspace');
    press(editor, 'Backspace');
    expect(records()).toEqual([['open', 'ht', '']]);
    expect(editor.view.dom.querySelector('del.qh-suggestion-deleted')?.textContent).toBe('ht');
  });

  it('replaces a selected word as one suggestion and extends it by typing', async () => {
    const { editor, records } = await suggestingEditor();
    const a1 = startOf(editor, 1);
    place(editor, a1 + 5, a1 + 9);
    typeText(editor, 'lä');
    typeText(editor, 'uft');
    expect(records()).toEqual([['open', 'geht', 'läuft']]);
  });

  it.each([
    ['Enter', () => ['Enter'], 'structure'],
    ['Tab', () => ['Tab'], 'structure'],
    ['Shift-Enter', () => ['Shift-Enter'], 'structure'],
    ['Backspace at the start of an element', () => ['Backspace'], 'structure'],
    ['bold on a selection', () => ['Mod-b'], 'format'],
  ])('refuses %s', async (_name, keys, reason) => {
    const { editor, list, records } = await suggestingEditor();
    const a1 = startOf(editor, 1);
    if (reason === 'format') place(editor, a1, a1 + 4);
    else place(editor, a1);
    for (const key of keys()) press(editor, key);
    expect([list.getState().refusal, records(), texts(editor)[1]]).toEqual([{ reason, count: 1 }, [], 'Anna geht nach Hause.']);
  });

  it('refuses pasting two paragraphs as structure and 6000 characters as too long', async () => {
    const { editor, list, records } = await suggestingEditor();
    place(editor, startOf(editor, 1) + 4);
    paste(editor, new Slice(Fragment.from([schema.nodes.action!.create(null, schema.text('a')), schema.nodes.action!.create(null, schema.text('b'))]), 1, 1));
    expect(list.getState().refusal).toEqual({ reason: 'structure', count: 1 });
    paste(editor, new Slice(Fragment.from(schema.nodes.action!.create(null, schema.text('x'.repeat(6000)))), 1, 1));
    expect(list.getState().refusal).toEqual({ reason: 'tooLong', count: 2 });
    paste(editor, new Slice(Fragment.from(schema.nodes.action!.create(null, schema.text('ganz'))), 1, 1));
    expect(records()).toEqual([['open', '', 'ganz']]);
  });

  it('undoes the last suggestion writes, not the text', async () => {
    const { editor, records } = await suggestingEditor();
    place(editor, startOf(editor, 1) + 4);
    typeText(editor, 'abc');
    press(editor, 'Mod-z');
    expect([records(), texts(editor)[1]]).toEqual([[], 'Anna geht nach Hause.']);
    press(editor, 'Mod-Shift-z');
    expect(records()).toEqual([['open', '', 'abc']]);
  });

  it('redoes a stopped plain text change as a suggestion', async () => {
    const { editor, records } = await suggestingEditor();
    const a1 = startOf(editor, 1);
    editor.view.dispatch(editor.state.tr.insertText('ging', a1 + 5, a1 + 9));
    await tick(0);
    expect([records(), texts(editor)[1]]).toEqual([[['open', 'eht', 'ing']], 'Anna geht nach Hause.']);
  });

  it('does not extend another author’s suggestion in a cloud project', async () => {
    const { editor, comments, records } = await suggestingEditor({ access: projectAccess('write'), author: { name: 'Kim', id: 'u1' } });
    const at = startOf(editor, 1) + 4;
    const anchors = anchorsOf(editor.state, at, at)!;
    createSuggestion(comments, { id: 'other', author: 'Eve', authorId: 'u2', createdAt: 1, ...anchors, deleted: '', inserted: ' schnell' });
    place(editor, at);
    typeText(editor, '!');
    expect(records()).toEqual([
      ['open', '', ' schnell'],
      ['open', '', '!'],
    ]);
  });
});

describe('deciding on suggestions', () => {
  it('accepts a replacement into the text and records who decided', async () => {
    const { editor, comments, connector, records } = await suggestingEditor();
    const a1 = startOf(editor, 1);
    place(editor, a1 + 5, a1 + 9);
    typeText(editor, 'läuft');
    const [record] = listSuggestions(comments);
    expect(connector.acceptIds([record!.id])).toEqual([record!.id]);
    expect(texts(editor)[1]).toBe('Anna läuft nach Hause.');
    expect(records()).toEqual([['accepted', 'geht', 'läuft']]);
    expect(listSuggestions(comments)[0]!.decidedBy).toBe('Kim');
  });

  it('rejects without touching the text, and applies only the later of two overlapping suggestions', async () => {
    const { editor, comments, connector, list } = await suggestingEditor();
    const a1 = startOf(editor, 1);
    const make = (id: string, from: number, to: number, inserted: string) =>
      createSuggestion(comments, { id, author: 'Kim', authorId: '', createdAt: 1, ...anchorsOf(editor.state, from, to)!, deleted: editor.state.doc.textBetween(from, to), inserted });
    make('early', a1, a1 + 9, 'Sie rennt');
    make('late', a1 + 5, a1 + 14, 'bleibt vor');
    make('third', a1 + 15, a1 + 20, 'Haus');
    list.getState().reject(['third']);
    expect(connector.acceptIds(['early', 'late'])).toEqual(['late']);
    expect(texts(editor)[1]).toBe('Anna bleibt vor Hause.');
    expect(listSuggestions(comments).map((r) => [r.id, r.status])).toEqual([
      ['early', 'open'],
      ['late', 'accepted'],
      ['third', 'rejected'],
    ]);
  });

  it('leaves a suggestion on a locked line open and reports the lock', async () => {
    const { doc, editor, comments, connector, lockRefusals } = await suggestingEditor();
    place(editor, startOf(editor, 2) + 3);
    typeText(editor, 'X');
    writeLocks(doc, ['d1'], { name: 'Kim', id: '' }, 1);
    expect(connector.acceptIds(listSuggestions(comments).map((r) => r.id))).toEqual([]);
    expect([lockRefusals.map((r) => r.elementId), listSuggestions(comments)[0]!.status]).toEqual([['d1'], 'open']);
  });

  it('lets a commenter withdraw only their own and never accept, nor dismiss another’s open one', async () => {
    const { editor, comments, connector, list, records } = await suggestingEditor({ access: projectAccess('comment'), author: { name: 'Kim', id: 'u1' } });
    const a1 = startOf(editor, 1);
    const anchors = anchorsOf(editor.state, a1 + 5, a1 + 9)!;
    createSuggestion(comments, { id: 'theirs', author: 'Eve', authorId: 'u2', createdAt: 1, ...anchors, deleted: 'geht', inserted: 'rennt' });
    createSuggestion(comments, { id: 'mine', author: 'Kim', authorId: 'u1', createdAt: 2, ...anchors, deleted: 'geht', inserted: 'läuft' });
    expect(connector.acceptIds(['theirs', 'mine'])).toEqual([]);
    list.getState().withdraw('theirs');
    list.getState().withdraw('mine');
    expect(records()).toEqual([['open', 'geht', 'rennt']]);
    list.getState().dismiss('theirs');
    expect(records()).toHaveLength(1);
  });

  it('lists items with excerpts, marks a stale one unplaced and sorts it last', async () => {
    const { editor, comments, list } = await suggestingEditor({ suggesting: false });
    const a1 = startOf(editor, 1);
    createSuggestion(comments, { id: 'b', author: '', authorId: '', createdAt: 2, ...anchorsOf(editor.state, a1 + 5, a1 + 9)!, deleted: 'geht', inserted: 'läuft' });
    createSuggestion(comments, { id: 'a', author: '', authorId: '', createdAt: 1, ...anchorsOf(editor.state, a1 + 15, a1 + 20)!, deleted: 'Hause', inserted: '' });
    editor.view.dispatch(editor.state.tr.insertText('Haus', a1 + 15, a1 + 20));
    expect(list.getState().items.map((item) => [item.id, item.placed, item.before, item.after])).toEqual([
      ['b', true, 'Anna ', ' nach Haus.'],
      ['a', false, '', ''],
    ]);
    list.getState().dismiss('a');
    expect(listSuggestions(comments).map((r) => r.id)).toEqual(['b']);
  });
});

describe('records as read', () => {
  it.each([
    ['a status outside the three', { status: 'maybe', inserted: 'x' }, 0],
    ['both texts empty', { inserted: '', deleted: '' }, 0],
    ['a missing status', { inserted: 'x' }, 1],
  ])('%s', (_name, fields, count) => {
    const comments = new Y.Doc();
    const entry = new Y.Map<unknown>();
    suggestionsOf(comments).set('s1', entry);
    for (const [key, value] of Object.entries(fields)) entry.set(key, value);
    suggestionsOf(comments).set('plain', 'not a map');
    expect(listSuggestions(comments)).toHaveLength(count);
  });

  it('cuts an excerpt at blanks with ellipses inside a long line', () => {
    const long = schema.node('doc', null, [schema.nodes.action!.create({ id: 'x' }, schema.text(`${'wort '.repeat(12)}MITTE${' mehr'.repeat(12)}`))]);
    const at = 1 + 'wort '.repeat(12).length;
    expect(excerptAround(long, { from: at, to: at + 5 })).toEqual({ before: `…${'wort '.repeat(6)}`, after: `${' mehr'.repeat(6)}…` });
  });
});

describe('two writers through shared updates', () => {
  it('accepts on one side a suggestion made on the other', async () => {
    const docA = seeded();
    const docB = new Y.Doc();
    Y.applyUpdate(docB, Y.encodeStateAsUpdate(docA));
    const commentsA = new Y.Doc();
    const commentsB = new Y.Doc();
    for (const [one, two] of [
      [docA, docB],
      [commentsA, commentsB],
    ] as const) {
      one.on('update', (update: Uint8Array, origin: unknown) => origin !== 'sync' && Y.applyUpdate(two, update, 'sync'));
      two.on('update', (update: Uint8Array, origin: unknown) => origin !== 'sync' && Y.applyUpdate(one, update, 'sync'));
    }
    const a = await suggestingEditor({ doc: docA, comments: commentsA, access: projectAccess('comment'), author: { name: 'Kim', id: 'u1' } });
    const b = await suggestingEditor({ doc: docB, comments: commentsB, access: projectAccess('write'), author: { name: 'Eve', id: 'u2' }, suggesting: false });
    place(a.editor, startOf(a.editor, 1) + 5, startOf(a.editor, 1) + 9);
    typeText(a.editor, 'rennt');
    const [item] = b.list.getState().items;
    expect([item!.placed, item!.own, item!.author, item!.deleted, item!.inserted]).toEqual([true, false, 'Kim', 'geht', 'rennt']);
    b.list.getState().accept([item!.id]);
    expect(texts(b.editor)[1]).toBe('Anna rennt nach Hause.');
    expect(texts(a.editor)[1]).toBe('Anna rennt nach Hause.');
    expect(a.records()).toEqual([['accepted', 'geht', 'rennt']]);
    expect(a.editor.view.dom.querySelector('.qh-suggestion-inserted')).toBeNull();
  });
});
