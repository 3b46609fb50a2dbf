// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { undo as sharedUndo } from '@tiptap/y-tiptap';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { projectAccess } from '../access';
import { screenplayEditorExtensions } from '../assembly';
import { elementAt } from '../schema/elements';
import { editorSchema } from '../schema/index';
import { seedScreenplayDoc } from '../sharedDoc';
import { elementTexts, textStart } from '../testing/grouped';
import { press, testContext, typeText } from '../testing/harness';
import { lockedExtents, type LineRefusal } from './plugin';
import { lineLocksOf, readLock, readLocks, writeLocks } from './records';
import { createLineLockService, lockMenuItems, runLockItem } from './service';
import { sameLine } from './signature';
import { lockItemTexts } from './texts';

const tick = (ms = 20) => new Promise((resolve) => setTimeout(resolve, ms));
const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
});

const schema = editorSchema();
const text = (value: string, marks: [string, Record<string, unknown>?][] = []) =>
  schema.text(value, marks.map(([name, attrs]) => schema.marks[name]!.create(attrs)));
const line = (type: string, attrs: Record<string, unknown>, ...content: ReturnType<typeof text>[]) => schema.nodes[type]!.create({ id: 'a', ...attrs }, content);

describe('lock records as read', () => {
  it.each([
    [{ by: 'Kim', byId: 'u1', at: 5 }, { by: 'Kim', byId: 'u1', at: 5 }],
    [{ by: 'k'.repeat(150), byId: 'i'.repeat(80), at: 0 }, { by: 'k'.repeat(100), byId: 'i'.repeat(64), at: 0 }],
    [{ by: 7, at: 1 }, { by: '', byId: '', at: 1 }],
    [{ by: 'Kim', at: -1 }, null],
    [{ by: 'Kim', at: '5' }, null],
    [{ by: 'Kim', at: Number.NaN }, null],
    [{ by: 'Kim' }, null],
    [[1, 2], null],
    ['x', null],
    [null, null],
  ])('%j reads as %j', (value, expected) => {
    expect(readLock(value)).toEqual(expected);
  });

  it('ignores an empty key and writes trimmed, cut, rounded records in one transaction of its own origin', () => {
    const doc = new Y.Doc();
    lineLocksOf(doc).set('', { by: 'x', at: 1 });
    const origins: unknown[] = [];
    doc.on('afterTransaction', (tr: Y.Transaction) => origins.push(tr.origin));
    expect(writeLocks(doc, ['a', 'b', 'a', ''], { name: `  ${'n'.repeat(120)} `, id: 'u1' }, 12.6)).toEqual(['a', 'b']);
    expect(writeLocks(doc, ['a'], { name: 'Other', id: 'u2' }, 99)).toEqual([]);
    expect(origins).toHaveLength(1);
    expect([...readLocks(doc)]).toEqual([
      ['a', { by: 'n'.repeat(100), byId: 'u1', at: 13 }],
      ['b', { by: 'n'.repeat(100), byId: 'u1', at: 13 }],
    ]);
  });
});

describe('the element signature', () => {
  const base = line('action', {}, text('Sie geht.'));
  it.each([
    ['a tag on a word', line('action', {}, text('Sie '), text('geht', [['tag', { element: 't1' }]]), text('.')), true],
    ['a comment anchor', line('action', {}, text('Sie geht.', [['comment', { id: 'c1' }]])), true],
    ['a revision mark', line('action', {}, text('Sie geht.', [['revision', { round: 2 }]])), true],
    ['another id and revised flag', line('action', { id: 'b', revised: true }, text('Sie geht.')), true],
    ['a bold word', line('action', {}, text('Sie '), text('geht', [['bold']]), text('.')), false],
    ['another text', line('action', {}, text('Sie ging.')), false],
    ['another type', line('dialogue', {}, text('Sie geht.')), false],
    ['a hard break', line('action', {}, text('Sie'), schema.nodes.hardBreak!.create() as never, text(' geht.')), false],
  ])('%s: same line %s', (_name, other, same) => {
    expect(sameLine(base, other)).toBe(same);
  });

  it('ignores scene data of a heading but not its text', () => {
    const heading = line('scene_heading', { scene: { color: 'red' } }, text('INT. HAUS - TAG'));
    expect(sameLine(heading, line('scene_heading', { scene: { color: 'blue', synopsis: 'x' } }, text('INT. HAUS - TAG')))).toBe(true);
    expect(sameLine(heading, line('scene_heading', { scene: { color: 'red' } }, text('INT. HAUS - NACHT')))).toBe(false);
  });
});

const elements: ScriptElement[] = [
  { id: 'h1', type: 'scene_heading', content: [{ text: 'INT. HAUS - TAG' }] },
  { id: 'a1', type: 'action', content: [{ text: 'Sie geht.' }] },
  { id: 'a2', type: 'action', content: [{ text: 'Er bleibt.' }] },
];

async function lockedEditor(doc = seeded()) {
  const refusals: LineRefusal[] = [];
  const element = document.createElement('div');
  document.body.append(element);
  const editor = new Editor({
    element,
    extensions: screenplayEditorExtensions({ context: testContext('de'), ydoc: doc, lineLocks: { title: (lock) => `by ${lock.by}`, refuse: (refusal) => refusals.push(refusal) } }),
  });
  editors.push(editor);
  await tick();
  return { doc, editor, refusals };
}

function seeded(): Y.Doc {
  const doc = new Y.Doc();
  seedScreenplayDoc(doc, { ...createContent('T', 'de', 'screenplay-a4'), elements });
  return doc;
}

const texts = (editor: Editor) => elementTexts(editor.state.doc);
const place = (editor: Editor, from: number, to = from) => editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, to)));
const startOf = (editor: Editor, index: number) => textStart(editor.state.doc, index);

describe('a locked line in the editor', () => {
  it('refuses typing, Backspace, formatting and a join from the next line, and lets tags through', async () => {
    const { doc, editor, refusals } = await lockedEditor();
    writeLocks(doc, ['a1'], { name: 'Kim', id: '' }, 1000);
    const a1 = startOf(editor, 1);
    place(editor, a1 + 3);
    typeText(editor, 'x');
    expect(press(editor, 'Backspace')).toBe(true);
    place(editor, a1, a1 + 3);
    press(editor, 'Mod-b');
    place(editor, startOf(editor, 2));
    press(editor, 'Backspace');
    expect(texts(editor)).toEqual(['INT. HAUS - TAG', 'Sie geht.', 'Er bleibt.']);
    expect(refusals.map((refusal) => [refusal.kind, refusal.elementId, refusal.lock.by])).toEqual([
      ['edit', 'a1', 'Kim'],
      ['edit', 'a1', 'Kim'],
      ['edit', 'a1', 'Kim'],
      ['edit', 'a1', 'Kim'],
    ]);
    editor.view.dispatch(editor.state.tr.addMark(a1, a1 + 3, schema.marks.tag!.create({ element: 't1' })));
    expect(elementAt(editor.state.doc, 1).firstChild!.marks.map((mark) => mark.type.name)).toEqual(['tag']);
    place(editor, startOf(editor, 2) + 2);
    typeText(editor, 'y');
    expect(texts(editor)[2]).toBe('Ery bleibt.');
  });

  it('draws the lock icon as text-free markup with the title, and follows the map both ways', async () => {
    const { doc, editor } = await lockedEditor();
    writeLocks(doc, ['a1'], { name: '<b>Kim</b>', id: '' }, 1000);
    const icon = editor.view.dom.querySelector('.qh-line-lock') as HTMLElement;
    expect([icon.dataset.lockFor, icon.title, icon.getAttribute('aria-hidden'), icon.querySelector('b')]).toEqual(['a1', 'by <b>Kim</b>', 'true', null]);
    expect(editor.view.dom.querySelectorAll('[data-locked]')).toHaveLength(1);
    expect(lockedExtents(editor.state)).toEqual([{ from: startOf(editor, 1) - 1, to: startOf(editor, 2) - 1 }]);
    lineLocksOf(doc).delete('a1');
    expect(editor.view.dom.querySelector('.qh-line-lock')).toBeNull();
  });

  it('lets a remote change of a locked line arrive', async () => {
    const { doc, editor } = await lockedEditor();
    writeLocks(doc, ['a1'], { name: 'Kim', id: '' }, 1000);
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
    const paragraph = peer.getXmlFragment('screenplay').get(1) as Y.XmlElement;
    (paragraph.get(0) as Y.XmlText).insert(0, 'Nun: ');
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(peer, Y.encodeStateVector(doc)));
    expect(texts(editor)[1]).toBe('Nun: Sie geht.');
  });
});

describe('a locked line and the shared undo', () => {
  it('survives an undo of the writer who typed in it before a peer locked it, on both sides', async () => {
    const { doc, editor, refusals } = await lockedEditor();
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
    doc.on('update', (update: Uint8Array, origin: unknown) => origin !== 'peer' && Y.applyUpdate(peer, update, 'writer'));
    peer.on('update', (update: Uint8Array, origin: unknown) => origin !== 'writer' && Y.applyUpdate(doc, update, 'peer'));

    place(editor, startOf(editor, 1) + 3);
    typeText(editor, ' schnell');
    expect(texts(editor)[1]).toBe('Sie schnell geht.');
    writeLocks(peer, ['a1'], { name: 'Kim', id: 'u2' }, 1000);
    expect(readLocks(doc).has('a1')).toBe(true);

    sharedUndo(editor.state);
    await tick();
    expect(texts(editor)[1]).toBe('Sie schnell geht.');
    expect(refusals.map((refusal) => refusal.kind)).toEqual(['undo']);
    const peerLine = (peer.getXmlFragment('screenplay').get(1) as Y.XmlElement).toString();
    expect(peerLine).toContain('Sie schnell geht.');
  });
});

describe('the lock service and its menu items', () => {
  const fixture = async (role: string | null, userId: string) => {
    const { doc, editor } = await lockedEditor();
    const service = createLineLockService({ state: () => editor.state, doc, access: () => projectAccess(role), author: () => ({ name: 'Me', id: userId }), now: () => 5000 });
    return { doc, editor, service };
  };
  const t = (key: string, values?: Record<string, unknown>) => `${key}${values ? JSON.stringify({ ...values, moment: values.moment === undefined ? undefined : 'm' }) : ''}`;

  it('targets the elements of a selection, or the clicked position outside it', async () => {
    const { editor, service } = await fixture(null, '');
    place(editor, startOf(editor, 0) + 2, startOf(editor, 1) + 2);
    expect(service.target().ids).toEqual(['h1', 'a1']);
    expect(service.target(startOf(editor, 1)).ids).toEqual(['h1', 'a1']);
    expect(service.target(startOf(editor, 2) + 1).ids).toEqual(['a2']);
    place(editor, startOf(editor, 2));
    expect(service.target().ids).toEqual(['a2']);
  });

  it.each([
    // role, user, locker id, items as [id, ids, enabled, description]
    [null, '', 'u9', [['lines:lock', ['h1'], true], ['lines:unlock', ['a1'], true]]],
    ['write', 'u1', 'u1', [['lines:lock', ['h1'], true], ['lines:unlock', ['a1'], true]]],
    ['write', 'u1', 'u9', [['lines:lock', ['h1'], true], ['lines:unlock', ['a1'], false]]],
    ['comment', 'u1', 'u1', [['lines:lock', ['h1'], false], ['lines:unlock', ['a1'], false]]],
    ['admin', 'u1', '', [['lines:lock', ['h1'], true], ['lines:unlock', ['a1'], true]]],
  ] as const)('role %s, user %s, locked by %s', async (role, user, lockerId, expected) => {
    const { doc, editor, service } = await fixture(role, user);
    writeLocks(doc, ['a1'], { name: 'Kim', id: lockerId }, 1000);
    place(editor, startOf(editor, 0) + 2, startOf(editor, 1) + 2);
    const items = lockMenuItems(service.target(), service);
    expect(items.map((item) => [item.id, item.ids, item.enabled])).toEqual(expected);
    expect(runLockItem(items, 'lines:unlock', service)).toBe(expected[1][2]);
    expect(readLocks(doc).has('a1')).toBe(!expected[1][2]);
  });

  it('describes a disabled unlock item by the locker or the team managers', async () => {
    const { doc, editor, service } = await fixture('comment', 'u1');
    writeLocks(doc, ['a1'], { name: 'Kim', id: 'u9' }, 1000);
    writeLocks(doc, ['a2'], { name: '', id: 'u9' }, 1000);
    place(editor, startOf(editor, 1) + 1);
    expect(lockItemTexts(lockMenuItems(service.target(), service)[0]!, t, 'de')).toEqual({
      label: 'protection.lines.unlock{"count":1}',
      description: 'protection.lines.onlyLocker{"name":"Kim"}',
    });
    place(editor, startOf(editor, 2) + 1);
    expect(lockItemTexts(lockMenuItems(service.target(), service)[0]!, t, 'de').description).toBe('protection.lines.onlyAdmins');
    expect(service.lock(['h1'])).toBe(false);
  });
});
