import { describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { serializeContent } from '../../screenplay/content';
import { screenplayContentSchema, type ScreenplayContent, type ScreenplayMeta } from '../../screenplay/contentSchema';
import * as shared from '../sharedDoc';
import { readScreenplay } from './readBack';

vi.mock('../sharedDoc', async (original) => {
  const actual = await original<typeof import('../sharedDoc')>();
  return { ...actual, screenplayFromYDoc: vi.fn(actual.screenplayFromYDoc) };
});

const meta: ScreenplayMeta = {
  titlePage: { title: 'Nacht', credit: 'von', authors: ['A'], source: '', draftDate: '', contact: '' },
  language: 'de',
  formatProfile: 'screenplay-a4',
  revisions: { rounds: [{ round: 1, date: '2026-03-01' }, { round: 2, date: '2026-03-09' }], tracking: true },
};
const fallback = shared.defaultMetaForTitle('Fallback');
const scene = (id: string, text: string) => ({ id, type: 'scene_heading' as const, content: [{ text }] });

const contents: [string, ScreenplayContent['elements']][] = [
  ['plain elements', [scene('h1', 'INT. KÜCHE – NACHT'), { id: 'a1', type: 'action', content: [{ text: 'Stille.' }] }]],
  [
    'marks, revision rounds, tags and line breaks',
    [
      scene('h1', 'INT. HOF – TAG'),
      {
        id: 'a1',
        type: 'action',
        content: [
          { text: 'Sie ' },
          { text: 'wartet', marks: ['bold', 'italic'], revision: 2 },
          { text: ' am ', tags: ['t1', 't2'] },
          { text: 'Tor', marks: ['underline'], tags: ['t2'] },
          { text: '.\nLange.\n' },
        ],
        revised: 2,
      },
    ],
  ],
  [
    'element attributes',
    [
      { id: 'h1', type: 'scene_heading', content: [{ text: 'EXT. WALD – NACHT' }], scene: { color: 'blue', lockedNumber: '12A', synopsis: 'Flucht' }, pageStart: { page: 3, line: 4 } },
      { id: 's1', type: 'section', level: 2, content: [{ text: 'Zweiter Akt' }] },
      { id: 'c1', type: 'character', content: [{ text: 'ANNA' }], dual: true },
      { id: 'd1', type: 'dialogue', content: [] },
      { id: 'p1', type: 'page_break' },
      { id: 'ch', type: 'choice', content: [{ text: 'Links' }], target: 'h1' },
    ],
  ],
  ['a page break alone', [{ id: 'pb', type: 'page_break' }]],
];

function seeded(elements: ScreenplayContent['elements']): Y.Doc {
  const doc = new Y.Doc();
  shared.seedScreenplayDoc(doc, { formatVersion: 1, meta, elements });
  const copy = new Y.Doc();
  Y.applyUpdate(copy, Y.encodeStateAsUpdate(doc));
  return copy;
}

const fragment = (doc: Y.Doc) => doc.getXmlFragment(shared.fragmentName);
const fullReadBack = vi.mocked(shared.screenplayFromYDoc);

describe('reading the screenplay when it opens', () => {
  it.each(contents)('reads %s directly, exactly as the full read-back does', (_name, elements) => {
    const doc = seeded(elements);
    const before = Y.encodeStateAsUpdate(doc);
    fullReadBack.mockClear();
    const result = readScreenplay(doc, fallback);
    expect(fullReadBack).not.toHaveBeenCalled();
    expect(result.ok && serializeContent(result.content)).toBe(serializeContent(screenplayContentSchema.parse({ formatVersion: 1, meta, elements })));
    const reference = shared.screenplayFromYDoc(doc, fallback);
    expect(result).toEqual(reference);
    expect(Y.encodeStateAsUpdate(doc)).toEqual(before);
  });

  it.each([
    ['a newer format', 1, (doc: Y.Doc) => doc.getMap(shared.formatVersionMapName).set('version', 2)],
    ['an empty fragment', 1, (doc: Y.Doc) => fragment(doc).delete(0, fragment(doc).length)],
    ['an element outside the schema', 1, (doc: Y.Doc) => fragment(doc).insert(1, [new Y.XmlElement('table')])],
    ['text outside any element', 1, (doc: Y.Doc) => fragment(doc).insert(1, [new Y.XmlText('lose')])],
    ['a mark outside the schema', 1, (doc: Y.Doc) => ((fragment(doc).get(1) as Y.XmlElement).get(0) as Y.XmlText).format(0, 3, { blink: {} })],
    ['an attribute the content schema refuses', 1, (doc: Y.Doc) => (fragment(doc).get(0) as Y.XmlElement).setAttribute('revised', 100 as unknown as string)],
    ['a meta map with an unknown key', 0, (doc: Y.Doc) => doc.getMap(shared.metaMapName).set('newerKey', 1)],
  ])('answers %s as the full read-back does, untouched', (_name, fullReads, change) => {
    const doc = seeded(contents[1]![1]);
    change(doc);
    const before = Y.encodeStateAsUpdate(doc);
    const twin = new Y.Doc();
    Y.applyUpdate(twin, before);
    const reference = shared.screenplayFromYDoc(twin, fallback);
    fullReadBack.mockClear();
    const result = readScreenplay(doc, fallback);
    expect(result).toEqual(reference);
    expect(fullReadBack).toHaveBeenCalledTimes(fullReads);
    expect(Y.encodeStateAsUpdate(doc)).toEqual(before);
  });
});
