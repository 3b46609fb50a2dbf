import { prosemirrorJSONToYXmlFragment } from '@tiptap/y-tiptap';
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { generateScript } from '../screenplay/testing/generatedScript';
import { el, image, script } from '../screenplay/testing/scripts';
import { contentToEditorDoc } from './schema/convert';
import { editorSchema } from './schema/index';
import { base64ToBytes } from '../shell/base64';
import { serializeContent } from '../screenplay/content';
import type { ScreenplayContent, ScreenplayMeta } from '../screenplay/contentSchema';
import {
  defaultMetaForTitle,
  documentRecordFromYDoc,
  readScreenplayFragment,
  readScreenplayMeta,
  screenplayFromYDoc,
  seedElementsInTasks,
  seedScreenplayDoc,
  writeTitlePage,
} from './sharedDoc';

const meta: ScreenplayMeta = {
  titlePage: { title: 'Nacht', credit: 'von', authors: ['A'], source: '', draftDate: '', contact: '' },
  language: 'de',
  formatProfile: 'screenplay-a4',
  revisions: { rounds: [{ round: 1, date: '2026-03-01' }], tracking: false },
};
const fallback = defaultMetaForTitle('Fallback');
const content: ScreenplayContent = {
  formatVersion: 1,
  meta,
  elements: [
    { id: 'h1', type: 'scene_heading', content: [{ text: 'INT. KÜCHE – NACHT' }], scene: { color: 'blue' } },
    { id: 'a1', type: 'action', content: [{ text: 'Sie ' }, { text: 'wartet', marks: ['italic'], revision: 1 }, { text: '.\nLange.' }] },
    { id: 'c1', type: 'character', content: [{ text: 'ANNA' }], dual: true },
    { id: 'p1', type: 'page_break' },
    { id: 'h2', type: 'scene_heading', content: [{ text: 'EXT. HOF – TAG' }] },
  ],
};

/** A document that went through real Yjs bytes, as a second peer or a reload would see it. */
function reloaded(doc: Y.Doc): Y.Doc {
  const copy = new Y.Doc();
  Y.applyUpdate(copy, Y.encodeStateAsUpdate(doc));
  return copy;
}

function seeded(value: ScreenplayContent = content): Y.Doc {
  const doc = new Y.Doc();
  seedScreenplayDoc(doc, value);
  return reloaded(doc);
}

describe('the screenplay in its shared document', () => {
  it('seeds and reads back the same content JSON, meta and version', () => {
    const doc = seeded();
    const result = screenplayFromYDoc(doc, fallback);
    expect(result.ok && serializeContent(result.content)).toBe(serializeContent(content));
    expect(doc.getMap('formatVersion').get('version')).toBe(1);
    expect(readScreenplayFragment(doc)?.content?.map((node) => node.type)).toEqual(['scene_heading', 'action', 'character', 'page_break', 'scene_heading']);
    expect(readScreenplayFragment(new Y.Doc())).toBeUndefined();
  });

  it.each([
    ['an empty version map converts like version 1', (doc: Y.Doc) => doc.getMap('formatVersion').delete('version'), true],
    ['version 2 is refused', (doc: Y.Doc) => doc.getMap('formatVersion').set('version', 2), 'unsupported_version'],
    ['an empty fragment is read as one empty line', (doc: Y.Doc) => doc.getXmlFragment('screenplay').delete(0, 5), true],
    ['an element outside the schema is read as an action line', (doc: Y.Doc) => doc.getXmlFragment('screenplay').insert(1, [new Y.XmlElement('table')]), true],
    ['text straight in the fragment is read as an action line', (doc: Y.Doc) => doc.getXmlFragment('screenplay').insert(1, [new Y.XmlText('loose')]), true],
    ['an attribute the content schema refuses falls back to its default', (doc: Y.Doc) => (doc.getXmlFragment('screenplay').get(0) as Y.XmlElement).setAttribute('revised', 100 as unknown as string), true],
  ])('%s', (_name, change, expected) => {
    const doc = seeded();
    change(doc);
    const before = Y.encodeStateAsUpdate(doc);
    const result = screenplayFromYDoc(doc, fallback);
    expect(result.ok ? true : result.code).toBe(expected);
    expect(Y.encodeStateAsUpdate(doc)).toEqual(before);
  });

  it('reads a meta map with an unknown key as the fallback', () => {
    const doc = seeded();
    expect(readScreenplayMeta(doc, fallback)).toEqual(meta);
    doc.getMap('meta').set('newerKey', 1);
    expect(readScreenplayMeta(doc, fallback)).toBe(fallback);
    const result = screenplayFromYDoc(doc, fallback);
    expect(result.ok && result.content.meta).toEqual(fallback);
  });

  it('converts a fragment holding only a page break', () => {
    const result = screenplayFromYDoc(seeded({ formatVersion: 1, meta, elements: [{ id: 'pb', type: 'page_break' }] }), fallback);
    expect(result.ok && result.content.elements).toEqual([{ id: 'pb', type: 'page_break' }]);
  });

  it('gives a document record whose state reproduces the fragment', () => {
    const doc = seeded();
    const record = documentRecordFromYDoc('doc-1', doc, 'Titel')!;
    expect(record.summary.sceneCount).toBe(2);
    expect(record.contentJson).toBe(serializeContent(content));
    const copy = new Y.Doc();
    Y.applyUpdate(copy, base64ToBytes(record.state));
    expect(copy.getXmlFragment('screenplay').toString()).toBe(doc.getXmlFragment('screenplay').toString());
    doc.getMap('formatVersion').set('version', 7);
    expect(documentRecordFromYDoc('doc-1', doc, 'Titel')).toBeUndefined();
  });

  it('keeps one of two concurrent title pages whole', () => {
    const a = seeded();
    const b = reloaded(a);
    writeTitlePage(a, { ...meta.titlePage, title: 'Erster', authors: ['X', 'Y'] });
    writeTitlePage(b, { ...meta.titlePage, title: 'Zweiter', authors: ['Z'] });
    Y.applyUpdate(a, Y.encodeStateAsUpdate(b));
    Y.applyUpdate(b, Y.encodeStateAsUpdate(a));
    const page = readScreenplayMeta(a, fallback).titlePage;
    expect(readScreenplayMeta(b, fallback).titlePage).toEqual(page);
    expect([
      { ...meta.titlePage, title: 'Erster', authors: ['X', 'Y'] },
      { ...meta.titlePage, title: 'Zweiter', authors: ['Z'] },
    ]).toContainEqual(page);
  });
});

/**
 * The seed as the ProseMirror binding writes the editor document, the reference for its bytes: its
 * elements, which the binding writes whatever the editor's shape.
 */
function seededByBinding(value: ScreenplayContent): Y.Doc {
  const doc = new Y.Doc();
  doc.clientID = 7;
  doc.transact(() => {
    prosemirrorJSONToYXmlFragment(editorSchema(), contentToEditorDoc(value, false), doc.getXmlFragment('screenplay'));
    for (const [key, entry] of Object.entries(value.meta)) doc.getMap('meta').set(key, structuredClone(entry));
    doc.getMap('formatVersion').set('version', 1);
  });
  return doc;
}

describe('the seeded state', () => {
  it.each<[string, ScreenplayContent]>([
    ['runs with marks, a revision and line breaks', content],
    ['plain runs in a row and breaks at either end', script([el('action', '', { content: [{ text: 'one ' }, { text: 'two' }, { text: '\nthree\n' }, { text: '\n' }] }), el('dialogue', '\n\nx')])],
    ['marked runs beside plain ones and runs of equal marks', script([el('action', '', { content: [{ text: 'a', marks: ['bold'] }, { text: 'b', marks: ['bold'] }, { text: 'c' }, { text: 'd\ne', marks: ['italic', 'bold'], revision: 2 }] })])],
    ['empty elements, images and page breaks', script([el('action'), el('page_break'), image('asset-1', { caption: 'Hof', width: 50 }), image('asset-2'), el('transition', 'CUT TO:')])],
    [
      'every attribute an element carries',
      script([
        el('scene_heading', 'INT. HALL - DAY', { scene: { lockedNumber: '4A', omitted: true, color: 'red' }, revised: 1 }),
        el('character', 'ANNA ^', { dual: true }),
        el('section', 'Act', { level: 2 }),
        el('choice', 'Go', { target: 'scene-2' }),
        { id: 'ps', type: 'action', content: [{ text: 'Locked.' }], pageStart: { page: 3, line: 2 } },
      ]),
    ],
    ['tagged runs', script([el('action', '', { content: [{ text: 'the ' }, { text: 'knife', tags: ['t1', 't2'] }, { text: ' and ', marks: ['bold'] }, { text: 'rope', tags: ['t1'] }] })])],
    ['no element', script([])],
    ['a generated script', generateScript(8)],
  ])('is byte for byte what the binding writes for %s', async (_name, value) => {
    const doc = new Y.Doc();
    doc.clientID = 7;
    seedScreenplayDoc(doc, value);
    const expected = Y.encodeStateAsUpdate(seededByBinding(value));
    expect(Y.encodeStateAsUpdate(doc)).toEqual(expected);
    // Made in tasks beforehand, one batch a task: the same state.
    const sliced = new Y.Doc();
    sliced.clientID = 7;
    let tasks = 0;
    seedScreenplayDoc(sliced, value, await seedElementsInTasks(value, async () => void (tasks += 1), 0));
    expect(Y.encodeStateAsUpdate(sliced)).toEqual(expected);
    if (value.elements.length > 64) expect(tasks).toBeGreaterThan(0);
  });
});
