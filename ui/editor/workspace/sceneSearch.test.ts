import { describe, expect, it } from 'vitest';
import { filterScenes, normaliseSearchText, type SearchableScene } from './sceneSearch';

const scene = (number: string, headingText: string, extra: Partial<SearchableScene> = {}): SearchableScene => ({
  number,
  headingText,
  characters: [],
  ...extra,
});

const scenes = [
  scene('1', 'EXT. STRASSE – TAG'),
  scene('2', 'INT. CAFÉ – NACHT', { characters: ['Jörg'] }),
  scene('3', 'INT. KÜCHE – NACHT', { meta: { synopsis: 'Anna kocht' } }),
  scene('12', 'INT. KÜCHE – TAG'),
  scene('112', 'EXT. Straße – ABEND'),
  scene('4', 'INT. FLUR – NACHT', { meta: { notes: 'Szene 12 zitieren' } }),
  scene('12A', 'INT. BÜRO – NACHT'),
];
const numbers = (query: string, locale = 'de-DE') => filterScenes(scenes, query, locale).map((entry) => entry.number);

describe('scene search', () => {
  it.each([
    ['STRASSE', 'de-DE', 'strasse'],
    ['Straße', 'de-DE', 'strasse'],
    ['CAFÉ', 'de-DE', 'cafe'],
    ['Küche Jörg', 'de-DE', 'kuche jorg'],
    ['İstanbul', 'en-US', 'istanbul'],
  ])('normalises %s', (text, locale, expected) => {
    expect(normaliseSearchText(text, locale)).toBe(expected);
  });

  it.each<[string, string[]]>([
    ['strasse', ['1', '112']],
    ['cafe', ['2']],
    ['jorg', ['2']],
    ['küche nacht', ['3']],
    ['nacht küche', ['3']],
    ['kocht', ['3']],
    ['12', ['12', '112', '4', '12A']],
    ['12a', ['12A']],
    ['  ', ['1', '2', '3', '12', '112', '4', '12A']],
    ['zoo', []],
  ])('%s finds %j', (query, expected) => {
    expect(numbers(query)).toEqual(expected);
  });

  it('answers the same list for an empty query', () => {
    expect(filterScenes(scenes, '', 'de-DE')).toBe(scenes);
  });
});
