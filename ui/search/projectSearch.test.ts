import { describe, expect, it } from 'vitest';
import type { ScreenplayContent, ScriptElement } from '../screenplay/contentSchema';
import { indexContent } from '../screenplay/sceneIndex';
import {
  dialogSearchLimit,
  hitAddress,
  hitSections,
  searchPattern,
  searchProject,
  shortenAfter,
  shortenBefore,
  type SearchedScript,
} from './projectSearch';

let counter = 0;
const element = (type: Exclude<ScriptElement['type'], 'page_break' | 'image' | 'section' | 'choice'>, text: string): ScriptElement => {
  counter += 1;
  return { id: `element-${counter}`, type, content: text === '' ? [] : [{ text }] } as ScriptElement;
};

function content(elements: ScriptElement[]): ScreenplayContent {
  return {
    formatVersion: 1,
    meta: { titlePage: { title: '', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' },
    elements,
  };
}

function script(documentId: string, elements: ScriptElement[], name = documentId): SearchedScript {
  const document = content(elements);
  return { documentId, name, document, index: indexContent(document) };
}

/** Matches of the query in one action line. */
const matchesIn = (text: string, query: string, options = {}) =>
  searchProject([script('a', [element('action', text)])], query, options).hits.map((hit) => hit.match);

describe('the pattern of a query', () => {
  it.each([
    { query: '', pattern: null },
    { query: ' a ', pattern: null },
    { query: '🎬', pattern: null },
    { query: 'ab', pattern: 'ab' },
    { query: '  Tag  ', pattern: 'Tag' },
  ])('$query', ({ query, pattern }) => {
    expect(searchPattern(query)?.source ?? null).toBe(pattern);
    expect(searchPattern(query, { wholeWord: true }) === null).toBe(pattern === null);
  });

  it('ignores case unless told otherwise, always with Unicode semantics', () => {
    expect(searchPattern('ab')?.flags).toBe('giu');
    expect(searchPattern('ab', { caseSensitive: true })?.flags).toBe('gu');
  });

  it.each([
    { name: 'brackets', text: 'Er sagt (leise) nichts. (leiser)', query: '(leise)', hits: ['(leise)'] },
    { name: 'full stop', text: 'Ende. EndeX', query: 'Ende.', hits: ['Ende.'] },
    { name: 'star and plus', text: 'a*b+c a b c aab', query: 'a*b+c', hits: ['a*b+c'] },
    { name: 'backslash and slash', text: 'C:\\Weg/Pfad', query: '\\Weg/', hits: ['\\Weg/'] },
    { name: 'braces, caret, dollar, bar', text: 'x{2}^$|y', query: '{2}^$|', hits: ['{2}^$|'] },
    { name: 'question mark', text: 'Wer? Wer', query: 'Wer?', hits: ['Wer?'] },
    { name: 'hyphen', text: 'Hans-Peter', query: 's-P', hits: ['s-P'] },
  ])('matches $name literally', ({ text, query, hits }) => {
    expect(matchesIn(text, query)).toEqual(hits);
  });

  it.each([
    { name: 'several blanks', text: 'Guten    Morgen' },
    { name: 'a line break', text: 'Guten\nMorgen' },
    { name: 'a tab and a blank', text: 'Guten\t Morgen' },
    { name: 'a no-break space', text: 'Guten\u00a0Morgen' },
  ])('matches a phrase across $name', ({ text }) => {
    expect(matchesIn(text, 'Guten Morgen')).toEqual([text]);
    expect(matchesIn(text, 'guten   morgen')).toEqual([text]);
  });

  it('does not match a phrase whose words touch', () => {
    expect(matchesIn('GutenMorgen', 'Guten Morgen')).toEqual([]);
  });

  it.each([
    { text: 'Im Tagebuch steht es.', query: 'Tag', whole: [], any: ['Tag'] },
    { text: 'Es wird Tag.', query: 'Tag', whole: ['Tag'], any: ['Tag'] },
    { text: 'Feiertag, Tag!', query: 'Tag', whole: ['Tag'], any: ['tag', 'Tag'] },
    { text: 'Tag2 und Tag_', query: 'Tag', whole: ['Tag'], any: ['Tag', 'Tag'] },
    { text: 'Übermut und Mut', query: 'mut', whole: ['Mut'], any: ['mut', 'Mut'] },
    { text: 'Caféhaus und Café', query: 'Café', whole: ['Café'], any: ['Café', 'Café'] },
    { text: 'Москва и москвич', query: 'Москва', whole: ['Москва'], any: ['Москва'] },
    { text: 'naïve naïveté', query: 'naïve', whole: ['naïve'], any: ['naïve', 'naïve'] },
  ])('whole words in "$text"', ({ text, query, whole, any }) => {
    expect(matchesIn(text, query, { wholeWord: true })).toEqual(whole);
    expect(matchesIn(text, query)).toEqual(any);
  });

  it('respects case when asked', () => {
    expect(matchesIn('Anna anna ANNA', 'Anna', { caseSensitive: true })).toEqual(['Anna']);
    expect(matchesIn('Anna anna ANNA', 'Anna')).toEqual(['Anna', 'anna', 'ANNA']);
  });

  it('never searches a one-character query, whole word or not', () => {
    const scripts = [script('a', [element('action', 'a b c a')])];
    expect(searchProject(scripts, ' a ', { wholeWord: true })).toEqual({ hits: [], total: 0, scripts: 0 });
    expect(searchProject(scripts, 'a')).toEqual({ hits: [], total: 0, scripts: 0 });
  });
});

describe('snippets', () => {
  const forty = 'abcdefghij'.repeat(4);
  it.each([
    { name: 'short text stays', text: 'Er kommt', before: 'Er kommt', after: 'Er kommt' },
    { name: 'exactly forty stays', text: forty, before: forty, after: forty },
    {
      name: 'blank early in the tail, late in the head',
      // 41 characters: the tail of 40 has its first blank at 4; the head's last blank is at 36.
      text: 'x1234 abcdefghijklmnopqrstuvwxyzABCD EFGH',
      before: '…abcdefghijklmnopqrstuvwxyzABCD EFGH',
      after: 'x1234 abcdefghijklmnopqrstuvwxyzABCD…',
    },
    {
      name: 'no blanks',
      text: 'z'.repeat(50),
      before: `…${'z'.repeat(40)}`,
      after: `${'z'.repeat(40)}…`,
    },
    {
      name: 'blank late in the tail, early in the head',
      // 45 characters, one blank at 20: in the tail it sits at 15, in the head at 20.
      text: `${'a'.repeat(20)} ${'b'.repeat(24)}`,
      before: `…${'a'.repeat(15)} ${'b'.repeat(24)}`,
      after: `${'a'.repeat(20)} ${'b'.repeat(19)}…`,
    },
    {
      name: 'blank at 11 of the tail',
      text: `${'s'.repeat(5)}${'t'.repeat(11)} ${'u'.repeat(28)}`,
      before: `…${'u'.repeat(28)}`,
      after: `${'s'.repeat(5)}${'t'.repeat(11)} ${'u'.repeat(23)}…`,
    },
    {
      name: 'blank at 12 of the tail',
      text: `${'s'.repeat(5)}${'t'.repeat(12)} ${'u'.repeat(27)}`,
      before: `…${'t'.repeat(12)} ${'u'.repeat(27)}`,
      after: `${'s'.repeat(5)}${'t'.repeat(12)} ${'u'.repeat(22)}…`,
    },
    {
      name: 'blank at 28 of the head',
      text: `${'q'.repeat(28)} ${'r'.repeat(22)}`,
      before: `…${'q'.repeat(17)} ${'r'.repeat(22)}`,
      after: `${'q'.repeat(28)}…`,
    },
    {
      name: 'blank at 27 of the head',
      text: `${'q'.repeat(27)} ${'r'.repeat(23)}`,
      before: `…${'q'.repeat(16)} ${'r'.repeat(23)}`,
      after: `${'q'.repeat(27)} ${'r'.repeat(12)}…`,
    },
  ])('$name', ({ text, before, after }) => {
    expect(shortenBefore(text)).toBe(before);
    expect(shortenAfter(text)).toBe(after);
  });

  it('counts characters, not UTF-16 units', () => {
    const text = '🎬'.repeat(45);
    expect(shortenBefore(text)).toBe(`…${'🎬'.repeat(40)}`);
    expect(shortenAfter(text)).toBe(`${'🎬'.repeat(40)}…`);
  });

  it('a hit keeps the match unchanged between its shortened sides', () => {
    const text = `${'vorher '.repeat(10)}Schlüssel${' nachher'.repeat(10)}`;
    const [hit] = searchProject([script('a', [element('action', text)])], 'schlüssel').hits;
    expect(hit?.match).toBe('Schlüssel');
    expect(hit?.before).toBe(shortenBefore(text.slice(0, text.indexOf('Schlüssel'))));
    expect(hit?.after).toBe(shortenAfter(text.slice(text.indexOf('Schlüssel') + 'Schlüssel'.length)));
    expect(hit?.before.startsWith('…')).toBe(true);
    expect(hit?.after.endsWith('…')).toBe(true);
  });
});

describe('searching the scripts of a project', () => {
  const pilot = script(
    'pilot',
    [
      element('action', 'Vor allem: der Koffer.'),
      element('scene_heading', 'INT. KÜCHE – NACHT'),
      element('action', 'Ein Koffer steht im Flur. Noch ein Koffer.'),
      { id: 'pb-1', type: 'page_break' },
      element('scene_heading', 'EXT. BAHNHOF – TAG'),
      element('character', 'ANNA'),
      element('dialogue', 'Wo ist mein Koffer?'),
    ],
    'Folge 1 · Pilot',
  );
  const second = script('second', [element('scene_heading', 'INT. ZUG – TAG'), element('action', 'Niemand hat Gepäck.')], 'Folge 2');
  const third = script('third', [element('scene_heading', 'INT. HOTEL – NACHT'), element('action', 'Der KOFFER ist leer.')], 'Folge 3');

  it('lists every hit with its script, scene and element, and counts the scripts with matches', () => {
    const result = searchProject([pilot, second, third], 'koffer');
    expect(result.total).toBe(5);
    expect(result.scripts).toBe(2);
    expect(result.hits.map((hit) => [hit.documentId, hit.sceneNumber, hit.sceneHeading, hit.elementType, hit.match])).toEqual([
      ['pilot', '', '', 'action', 'Koffer'],
      ['pilot', '1', 'INT. KÜCHE – NACHT', 'action', 'Koffer'],
      ['pilot', '1', 'INT. KÜCHE – NACHT', 'action', 'Koffer'],
      ['pilot', '2', 'EXT. BAHNHOF – TAG', 'dialogue', 'Koffer'],
      ['third', '1', 'INT. HOTEL – NACHT', 'action', 'KOFFER'],
    ]);
    expect(result.hits[0]?.sceneId).toBeNull();
    expect(result.hits[1]?.sceneId).toBe(pilot.index.scenes[0]?.id);
    expect(result.hits[0]?.scriptName).toBe('Folge 1 · Pilot');
    expect(hitSections(result.hits).map((section) => [section.scriptName, section.hits.length])).toEqual([
      ['Folge 1 · Pilot', 4],
      ['Folge 3', 1],
    ]);
  });

  it('finds scene headings themselves', () => {
    const result = searchProject([pilot, second, third], 'bahnhof');
    expect(result.hits.map((hit) => [hit.elementType, hit.sceneNumber])).toEqual([['scene_heading', '2']]);
  });

  it('counts every match beyond the limit but keeps only the limit', () => {
    const many = script('many', [element('scene_heading', 'INT. RAUM – TAG'), ...Array.from({ length: 101 }, () => element('action', 'Tür Tür Tür'))]);
    const result = searchProject([many, third], 'tür', { limit: dialogSearchLimit });
    expect(result.total).toBe(303);
    expect(result.hits).toHaveLength(300);
    expect(result.scripts).toBe(1);
    const small = searchProject([pilot, third], 'koffer', { limit: 2 });
    expect([small.total, small.hits.length, small.scripts]).toEqual([5, 2, 2]);
  });

  it('keeps the default limit of 500', () => {
    const many = script('many', Array.from({ length: 260 }, () => element('action', 'ja ja')));
    const result = searchProject([many], 'ja');
    expect([result.total, result.hits.length]).toEqual([520, 500]);
  });

  it('joins the runs of an element and skips elements without text', () => {
    const runs = content([{ id: 'r1', type: 'action', content: [{ text: 'Kof' }, { text: 'fer', marks: ['bold'] }] } as ScriptElement, { id: 'pb', type: 'page_break' }]);
    const result = searchProject([{ documentId: 'r', name: 'R', document: runs, index: indexContent(runs) }], 'koffer');
    expect(result.hits.map((hit) => hit.match)).toEqual(['Koffer']);
  });

  it('answers the address of a hit with its scene and the trimmed query', () => {
    const [before, inScene] = searchProject([pilot], 'koffer').hits;
    expect(hitAddress('p 1', before!, '  koffer ')).toBe('/project/p%201/pilot?find=koffer');
    expect(hitAddress('p1', inScene!, 'der koffer')).toBe(`/project/p1/pilot?scene=${pilot.index.scenes[0]!.id}&find=der+koffer`);
  });
});
