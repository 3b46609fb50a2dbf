// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { undo } from '@tiptap/y-tiptap';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { projectAccess } from '../access';
import { screenplayEditorExtensions } from '../assembly';
import { createDocumentViewStore } from '../documentViewStore';
import { fragmentName, seedScreenplayDoc } from '../sharedDoc';
import { at, elementTexts, scriptEnd, textStart } from '../testing/grouped';
import { testContext } from '../testing/harness';
import { anchorPositions, commentQuote } from './anchoring';
import { attachComments, type ShownThread } from './commentsSession';
import { commentRanges } from './highlights';
import { readLegacyThreads, readThreads } from './threads';

const tick = () => new Promise((resolve) => setTimeout(resolve, 20));
const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
});

const action = (id: string, text: string): ScriptElement => ({ id, type: 'action', content: text === '' ? [] : [{ text }] });

async function open(doc: Y.Doc, commentsDoc: Y.Doc, options: { role?: string | null; user?: { id: string; name: string } | null } = {}) {
  const element = document.createElement('div');
  document.body.append(element);
  const editor = new Editor({ element, extensions: screenplayEditorExtensions({ context: testContext('en'), ydoc: doc }) });
  editors.push(editor);
  await tick();
  const store = createDocumentViewStore({ ...createContent('T', 'en', 'screenplay-us-letter').meta });
  const comments = attachComments({
    editor,
    documentDoc: doc,
    commentsDoc,
    store,
    access: () => projectAccess(options.role ?? null),
    user: () => options.user ?? null,
    configuredAuthor: () => 'Local Writer',
    now: () => 1000,
  });
  const select = (text: string) => {
    let from = -1;
    editor.state.doc.descendants((node, pos) => {
      if (from < 0 && node.isText && node.text!.includes(text)) from = pos + node.text!.indexOf(text);
    });
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, from + text.length)));
  };
  const shown = () => store.getState().comments as ShownThread[];
  const passage = (id: string) => {
    const range = commentRanges(editor.state).get(id);
    return range === undefined ? null : editor.state.doc.textBetween(range.from, range.to);
  };
  return { editor, store, comments, select, shown, passage };
}

function seeded(elements: ScriptElement[]) {
  const doc = new Y.Doc();
  seedScreenplayDoc(doc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements });
  return doc;
}

/** Two copies of a document that pass every update to each other. */
function linked(a: Y.Doc): Y.Doc {
  const b = new Y.Doc();
  Y.applyUpdate(b, Y.encodeStateAsUpdate(a));
  a.on('update', (update: Uint8Array, origin: unknown) => origin !== 'link' && Y.applyUpdate(b, update, 'link'));
  b.on('update', (update: Uint8Array, origin: unknown) => origin !== 'link' && Y.applyUpdate(a, update, 'link'));
  return b;
}

describe('comments: adding, replying, resolving', () => {
  it('adds a thread on the selected passage with its quote and author, trimmed and cut', async () => {
    const commentsDoc = new Y.Doc();
    const { comments, select, shown, passage, store } = await open(seeded([action('a', 'The rain falls on the old house.')]), commentsDoc);
    select('old house');
    expect(store.getState().canComment).toBe(true);
    const id = comments.addComment(`  ${'x'.repeat(6000)}  `)!;
    await tick();
    const [thread] = readThreads(commentsDoc);
    expect(thread).toMatchObject({ id, author: 'Local Writer', text: 'x'.repeat(5000), resolved: false, quote: 'old house', createdAt: 1000 });
    expect(thread!.authorId).toBeUndefined();
    expect(passage(id)).toBe('old house');
    expect(shown()[0]!.anchor?.quote).toBe('old house');
    expect(comments.replyComment(id, '  agreed ')).not.toBeNull();
    expect(comments.replyComment('nope', 'x')).toBeNull();
    expect(readThreads(commentsDoc)[0]!.replies.map((reply) => reply.text)).toEqual(['agreed']);
  });

  it.each([
    ['only blanks selected', '   ', 'text'],
    ['a blank comment', 'rain', '   '],
  ])('refuses %s', async (_, selection, text) => {
    const { comments, select, editor, store } = await open(seeded([action('a', 'The rain   falls.')]), new Y.Doc());
    if (selection.trim() === '') {
      editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, at(editor.state.doc, 9), at(editor.state.doc, 12))));
      expect(store.getState().canComment).toBe(false);
    } else select(selection);
    expect(comments.addComment(text)).toBeNull();
  });

  it('anchors a passage after raw values a peer put straight into the script', async () => {
    const doc = seeded([action('a', 'Before.'), action('b', 'The rain falls.')]);
    doc.getXmlFragment(fragmentName).insert(1, ['raw', 7] as never[]);
    const commentsDoc = new Y.Doc();
    const { comments, select, passage } = await open(doc, commentsDoc);
    select('rain');
    const id = comments.addComment('Here')!;
    await tick();
    expect(id).not.toBeNull();
    expect(passage(id)).toBe('rain');
    expect(readThreads(commentsDoc)[0]!.positions).not.toBeNull();
  });

  it('a 200-character passage is quoted with 139 characters and "…"', async () => {
    const long = 'word '.repeat(40).trim() + ' x';
    const { editor } = await open(seeded([action('a', long)]), new Y.Doc());
    const quote = commentQuote(editor.state.doc, 1, 201);
    expect(quote).toHaveLength(140);
    expect(quote.endsWith('…')).toBe(true);
  });

  it('a resolved thread has no highlight; deleting the passage detaches it, undo brings it back', async () => {
    const commentsDoc = new Y.Doc();
    const { comments, select, editor, passage, shown } = await open(seeded([action('a', 'Keep this. Drop that part.')]), commentsDoc);
    select('that part');
    const id = comments.addComment('Why?')!;
    await tick();
    expect(passage(id)).toBe('that part');
    const range = commentRanges(editor.state).get(id)!;
    editor.view.dispatch(editor.state.tr.delete(range.from - 5, range.to + 1));
    await tick();
    expect(passage(id)).toBeNull();
    expect(shown()[0]!.anchor).toBeNull();
    undo(editor.state);
    await tick();
    expect(passage(id)).toBe('that part');
    comments.setCommentResolved(id, true);
    await tick();
    expect(passage(id)).toBeNull();
    expect(editor.view.dom.querySelector('[data-comment]')).toBeNull();
  });

  it.each([
    ['a local project: anyone who may comment', null, 'u2', true],
    ['write role: not another’s thread', 'write', 'u2', false],
    ['write role: one’s own thread', 'write', 'u1', true],
    ['admin role: any thread', 'admin', 'u2', true],
    ['read role: nothing', 'read', 'u1', false],
  ])('deleting in %s', async (_, role, deleter, deleted) => {
    const commentsDoc = new Y.Doc();
    const doc = seeded([action('a', 'Some text here.')]);
    const author = await open(doc, commentsDoc, { user: { id: 'u1', name: 'Una' } });
    author.select('text');
    const id = author.comments.addComment('Mine')!;
    const other = await open(doc, commentsDoc, { role, user: { id: deleter, name: 'Other' } });
    await tick();
    other.comments.deleteComment(id);
    expect(readThreads(commentsDoc).length).toBe(deleted ? 0 : 1);
  });
});

describe('comments across two synchronised documents', () => {
  it('a comment stays on its passage while the other side edits before, inside and after it', async () => {
    const docA = seeded([action('a', 'Alpha beta gamma delta.')]);
    const docB = linked(docA);
    const commentsA = new Y.Doc();
    const commentsB = linked(commentsA);
    const a = await open(docA, commentsA);
    const b = await open(docB, commentsB);
    a.select('beta gamma');
    const id = a.comments.addComment('Look here')!;
    await tick();
    expect(b.passage(id)).toBe('beta gamma');
    b.editor.view.dispatch(b.editor.state.tr.insertText('Intro. ', textStart(b.editor.state.doc, 0)));
    b.select('gamma');
    b.editor.view.dispatch(b.editor.state.tr.insertText('big ', b.editor.state.selection.from));
    b.editor.view.dispatch(b.editor.state.tr.insertText(' End.', scriptEnd(b.editor.state.doc)));
    await tick();
    expect(elementTexts(a.editor.state.doc)).toEqual(['Intro. Alpha beta big gamma delta. End.']);
    expect(a.passage(id)).toBe('beta big gamma');
    expect(b.passage(id)).toBe('beta big gamma');
    expect((a.shown()[0]!).anchor?.quote).toBe('beta big gamma');
  });
});

describe('older comments in the screenplay document', () => {
  it('are shown at their marked passage and copied once, positions and all', async () => {
    const doc = new Y.Doc();
    seedScreenplayDoc(doc, {
      ...createContent('T', 'en', 'screenplay-us-letter'),
      elements: [action('a', 'Before. ')],
    });
    // An older file: the mark in the text and the thread in the map `comments`.
    const paragraph = doc.getXmlFragment('screenplay').get(0) as Y.XmlElement;
    (paragraph.get(0) as Y.XmlText).insert(8, 'marked words', { comment: { id: 'old1' } });
    const legacy = new Y.Map<unknown>();
    doc.getMap('comments').set('old1', legacy);
    legacy.set('author', 'Ole');
    legacy.set('text', 'An older note');
    legacy.set('createdAt', 5);
    legacy.set('resolved', 'yes');
    legacy.set('replies', Y.Array.from([{ id: 'r1', author: 'Ann', text: 'ok', createdAt: 6 }, { text: 'no id' }]));
    const commentsDoc = new Y.Doc();
    const reader = await open(doc, commentsDoc, { role: 'read' });
    await tick();
    expect(reader.passage('old1')).toBe('marked words');
    expect(readThreads(commentsDoc)).toEqual([]);
    const writer = await open(doc, commentsDoc);
    await tick();
    const [copied] = readThreads(commentsDoc);
    expect(copied).toMatchObject({ id: 'old1', author: 'Ole', text: 'An older note', resolved: false, quote: 'marked words', replies: [{ id: 'r1', text: 'ok' }] });
    expect(commentsDoc.getMap('copied').get('old1')).toBe(true);
    expect(readLegacyThreads(doc, commentsDoc)).toEqual([]);
    expect(writer.passage('old1')).toBe('marked words');
    await open(doc, commentsDoc);
    await tick();
    expect(readThreads(commentsDoc)).toHaveLength(1);
  });

  it('positions need the binding to the shared text', async () => {
    const { editor } = await open(seeded([action('a', 'Text')]), new Y.Doc());
    expect(anchorPositions(editor.state, 1, 3)).not.toBeNull();
    expect(anchorPositions(editor.state, 0, 1)).toBeNull();
  });
});
