import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { serializeContent } from '../../screenplay/content';
import { screenplayContentSchema, type ScreenplayContent, type ScreenplayMeta } from '../../screenplay/contentSchema';
import * as shared from '../sharedDoc';
import { readScreenplay } from './readBack';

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

describe('reading the screenplay when it opens', () => {
  it.each(contents)('reads %s as it was written, without touching the document', (_name, elements) => {
    const doc = seeded(elements);
    const before = Y.encodeStateAsUpdate(doc);
    const result = readScreenplay(doc, fallback);
    expect(result.ok && serializeContent(result.content)).toBe(serializeContent(screenplayContentSchema.parse({ formatVersion: 1, meta, elements })));
    expect(Y.encodeStateAsUpdate(doc)).toEqual(before);
  });

  it('refuses a newer format and reads a meta map with an unknown key as the fallback', () => {
    const newer = seeded(contents[0]![1]);
    newer.getMap(shared.formatVersionMapName).set('version', 2);
    expect(readScreenplay(newer, fallback)).toEqual({ ok: false, code: 'unsupported_version' });
    const unknownKey = seeded(contents[0]![1]);
    unknownKey.getMap(shared.metaMapName).set('newerKey', 1);
    const read = readScreenplay(unknownKey, fallback);
    expect(read.ok && read.content.meta).toEqual(fallback);
  });
});
