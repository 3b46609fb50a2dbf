import { describe, expect, it } from 'vitest';
import { createContent, createElement } from './content';
import type { ScriptElement } from './contentSchema';
import { indexContent } from './sceneIndex';
import { aggregateCast, castEntries, jointCueNames } from './cast';

/** A screenplay from lines: "#" a scene heading, "NAME: text" a cue with one line of dialogue. */
function script(...lines: string[]) {
  const content = createContent('T', 'en', 'screenplay-us-letter');
  const element = (type: 'scene_heading' | 'character' | 'dialogue', text: string) => createElement(type, text) as ScriptElement;
  content.elements = lines.flatMap((line) => {
    if (line.startsWith('#')) return [element('scene_heading', `INT. ${line.slice(1)} - DAY`)];
    const [name, text] = line.split(': ');
    return [element('character', name!), element('dialogue', text!)];
  });
  return indexContent(content);
}

describe('aggregating the cast', () => {
  const pilot = script('#KITCHEN', 'ANNA: One two three.', 'BEN: Four.', '#HALL', 'ANNA: Five.', 'CLARA: Six seven.');
  const second = script('#ROOF', 'BEN: Eight nine.', 'BEN: Ten.', 'DORA: Hi.');
  const third = script('#YARD', 'ANNA: Again.');

  it('sums scenes, cues and words and keeps one appearance per screenplay in order', () => {
    const cast = aggregateCast([
      { documentId: 'd1', index: pilot },
      { documentId: 'd2', index: second },
      { documentId: 'd3', index: third },
    ]);
    const anna = cast.find((role) => role.name === 'ANNA');
    expect(anna).toEqual({
      name: 'ANNA',
      appearances: [
        { documentId: 'd1', sceneCount: 2, cueCount: 2 },
        { documentId: 'd3', sceneCount: 1, cueCount: 1 },
      ],
      sceneCount: 3,
      cueCount: 3,
      dialogueWords: 5,
    });
    expect(cast.find((role) => role.name === 'BEN')).toMatchObject({ sceneCount: 2, cueCount: 3, dialogueWords: 4 });
  });

  it.each([
    ['appearances before scenes', [pilot, second, third], ['ANNA', 'BEN', 'CLARA', 'DORA']],
    ['scenes before cues', [script('#A', 'ZED: a.', '#B', 'ZED: b.', 'AMY: c.', 'AMY: d.', 'AMY: e.')], ['ZED', 'AMY']],
    ['cues before names', [script('#A', 'ZED: a.', 'ZED: b.', 'AMY: c.')], ['ZED', 'AMY']],
    ['names last, by locale', [script('#A', 'ÖMER: a.', 'OLGA: b.', 'PAUL: c.')], ['OLGA', 'ÖMER', 'PAUL']],
  ])('sorts %s', (_case, indexes, names) => {
    const cast = aggregateCast(indexes.map((index, i) => ({ documentId: `d${i}`, index })), new Intl.Collator('de'));
    expect(cast.map((role) => role.name)).toEqual(names);
  });

  it('is empty without screenplays or without dialogue', () => {
    expect(aggregateCast([])).toEqual([]);
    expect(aggregateCast([{ documentId: 'd', index: script('#EMPTY') }])).toEqual([]);
  });
});

describe('cast entries', () => {
  it('give speaking roles their profile, then add profiled names without lines in locale order', () => {
    const roles = aggregateCast([{ documentId: 'd', index: script('#A', 'BEN: Hi.', 'ANNA: Ho.', 'ANNA: Ha.') }]);
    const profiles = new Map([
      ['ZOE', { actor: 'Z' }],
      ['BEN', { actor: 'B' }],
      ['ÄRZTIN', { actor: 'Ä' }],
      ['MANN', { actor: 'M' }],
    ]);
    const entries = castEntries(roles, profiles, new Intl.Collator('de'));
    expect(entries.map((entry) => [entry.name, entry.role?.cueCount ?? null, entry.profile?.actor ?? null])).toEqual([
      ['ANNA', 2, null],
      ['BEN', 1, 'B'],
      ['ÄRZTIN', null, 'Ä'],
      ['MANN', null, 'M'],
      ['ZOE', null, 'Z'],
    ]);
  });

  it('list only the speaking roles while the profiles load', () => {
    const roles = aggregateCast([{ documentId: 'd', index: script('#A', 'BEN: Hi.') }]);
    expect(castEntries(roles, null)).toEqual([{ name: 'BEN', role: roles[0], profile: null }]);
  });
});

describe('joint cues', () => {
  const known = new Set(['EDWARD', 'WILL', 'NINA', 'JO', 'AC/DC', 'SIMON & GARFUNKEL']);
  it.each<[string, string[] | undefined]>([
    ['EDWARD AND WILL', ['EDWARD', 'WILL']],
    ['NINA UND JO', ['NINA', 'JO']],
    ['EDWARD & WILL', ['EDWARD', 'WILL']],
    ['EDWARD&WILL', ['EDWARD', 'WILL']],
    ['NINA / JO', ['NINA', 'JO']],
    ['EDWARD, WILL AND NINA', undefined],
    ['EDWARD AND WILL AND NINA', ['EDWARD', 'WILL', 'NINA']],
    ['EDWARD AND EDWARD', ['EDWARD']],
    // A name the script does not have on its own keeps the cue a person of its own.
    ['EDWARD AND GUEST', undefined],
    ['BRAND AND SONS', undefined],
    ['AC/DC', undefined],
    ['SIMON & GARFUNKEL', undefined],
    ['EDWARD', undefined],
    ['EDWARD AND', undefined],
  ])('%j speaks for %j', (name, names) => {
    expect(jointCueNames(name, known)).toEqual(names);
  });
});
