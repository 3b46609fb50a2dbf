import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { serializeContent } from '../../screenplay/content';
import { screenplayContentSchema, type ScreenplayContent, type ScreenplayMeta } from '../../screenplay/contentSchema';
import * as shared from '../sharedDoc';
import { generateScript } from '../../screenplay/testing/generatedScript';
import type { KeptAside } from '../schema/lenient';
import { readScreenplay, readScreenplayInTasks } from './readBack';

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

  /** A fragment of a peer's shapes: text at the top, an unknown element, a known one inside a line. */
  function hostile(): Y.Doc {
    const doc = seeded(generateScript(8).elements);
    const fragment = doc.getXmlFragment(shared.fragmentName);
    const text = new Y.XmlText();
    text.insert(0, 'loose');
    const unknown = new Y.XmlElement('voiceover');
    unknown.insert(0, [new Y.XmlText('words')]);
    const line = new Y.XmlElement('action');
    line.insert(0, [new Y.XmlElement('dialogue')]);
    fragment.insert(3, [text, unknown]);
    fragment.insert(fragment.length - 1, [line]);
    return doc;
  }

  it.each<[string, () => Y.Doc]>([
    ...contents.map(([name, elements]): [string, () => Y.Doc] => [name, () => seeded(elements)]),
    ['a generated script', () => seeded(generateScript(8).elements)],
    ['an empty fragment', () => new Y.Doc()],
    ['what a peer wrote that the schema does not take', hostile],
    ['a newer format', () => {
      const doc = seeded(contents[0]![1]);
      doc.getMap(shared.formatVersionMapName).set('version', 2);
      return doc;
    }],
  ])('reads %s in tasks as in one, one batch a task', async (_name, make) => {
    const doc = make();
    const kept: KeptAside[] = [];
    const keptInTasks: KeptAside[] = [];
    const whole = readScreenplay(doc, fallback, (item) => kept.push(item));
    let tasks = 0;
    const sliced = await readScreenplayInTasks(doc, fallback, { keep: (item) => keptInTasks.push(item), between: async () => void (tasks += 1), taskMs: 0 });
    // An empty fragment reads as one line with an id of its own.
    if (doc.getXmlFragment(shared.fragmentName).length === 0) expect(sliced?.ok && sliced.content.elements.map((e) => e.type)).toEqual(whole.ok && whole.content.elements.map((e) => e.type));
    else expect(sliced).toEqual(whole);
    expect(keptInTasks).toEqual(kept);
    expect(kept.length > 0).toBe(make === hostile);
    expect(tasks).toBe(Math.max(0, Math.ceil(doc.getXmlFragment(shared.fragmentName).length / 64) - 1));
  });

  it('stops between tasks once the load is cancelled', async () => {
    const doc = seeded(generateScript(8).elements);
    let tasks = 0;
    const read = await readScreenplayInTasks(doc, fallback, { between: async () => void (tasks += 1), cancelled: () => tasks >= 2, taskMs: 0 });
    expect(read).toBeNull();
    expect(tasks).toBe(2);
  });
});
