import { readFileSync } from 'node:fs';
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { readFdx } from '../import/fdx';
import { readFountain } from '../import/fountain';
import { optionsFor } from '../import/frame';
import { readXml } from '../import/xml';
import { createContent, createElement } from './content';
import type { ScreenplayContent, ScriptElement } from './contentSchema';
import { indexContent } from './sceneIndex';
import { aggregateCast, castEntries, jointCueNames, scriptCharacters } from './cast';
import { generateScript } from './testing/generatedScript';
import { el, image, sampleScreenplay, script as content } from './testing/scripts';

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

describe('the characters of a script without its index', () => {
  const imports = `${import.meta.dirname}/../import/testing`;
  const fountain = (file: string, language: 'en' | 'de') => readFountain(readFileSync(`${imports}/pdf/${file}`, 'utf8'), optionsFor(language, 'T')).document;
  const speech = (name: string, ...lines: string[]) => [el('character', name), ...lines.map((line) => el('dialogue', line))];

  it.each<[string, ScreenplayContent]>([
    ['the sample screenplay', sampleScreenplay('en')],
    ['the sample screenplay in German', sampleScreenplay('de')],
    ['a generated 40-page script', generateScript(40)],
    ['an imported Fountain script', fountain('night-train.fountain', 'en')],
    ['an imported Fountain script with dual dialogue', fountain('dual.fountain', 'de')],
    ['the Final Draft element fixture', readFdx(readXml(readFileSync(`${imports}/elements.fdx`)), optionsFor('en', 'T')).document],
    [
      'extensions, forced and dual cues, lower case',
      content([
        el('scene_heading', 'INT. HALL - DAY'),
        ...speech('NOAH (V.O.)', 'One two.'),
        ...speech('Noah (CONT’D)', 'Three.'),
        ...speech('@McCLANE', 'Yippee.'),
        ...speech('NOAH ^', 'Both.'),
        el('character', 'MIA', { dual: true }),
        el('dialogue', 'At once.'),
        ...speech('(V.O.)', 'Nobody.'),
        ...speech('   ', 'Blank.'),
      ]),
    ],
    [
      'speech broken by other elements, lyrics and parentheticals',
      content([
        ...speech('PROLOGUE', 'Before any scene.'),
        el('scene_heading', 'EXT. ROOF - NIGHT'),
        el('character', 'ANNA'),
        el('parenthetical', '(softly)'),
        el('dialogue', 'Four words are here.'),
        el('parenthetical', '(beat)'),
        el('lyrics', 'La la'),
        el('action', 'She stops.'),
        el('dialogue', 'Not hers.'),
        el('character', 'BEN'),
        el('note', 'A note.'),
        el('dialogue', 'Not his.'),
        el('character', 'BEN'),
        el('page_break'),
        el('dialogue', 'Nor this.'),
        el('character', 'BEN'),
        image('a1'),
        el('dialogue', 'Nor that.'),
        el('character', 'ANNA'),
        el('transition', 'CUT TO:'),
        el('dialogue', 'Gone.'),
      ]),
    ],
    [
      'sections between scenes, an omitted scene',
      content([
        el('scene_heading', 'INT. A - DAY'),
        ...speech('ANNA', 'In scene A.'),
        el('section', 'Act two'),
        ...speech('ANNA', 'In no scene.'),
        ...speech('BEN', 'Neither.'),
        el('scene_heading', 'INT. B - DAY', { scene: { omitted: true } }),
        ...speech('ANNA', 'Omitted words.'),
        el('scene_heading', 'INT. A - DAY', { scene: { lockedNumber: '1A' } }),
        ...speech('BEN', 'Again.'),
        el('character', 'BEN'),
        el('section', 'Inside a speech', { level: 2 }),
        el('dialogue', 'Cut off.'),
      ]),
    ],
    [
      'comic pages and panels',
      content(
        [el('page', ''), el('panel', 'Wide.'), ...speech('ANNA', 'Hi there.'), el('caption', 'Later.'), el('page', 'Two'), ...speech('ANNA', 'Bye.'), el('character', 'BEN'), el('panel', 'Close.'), el('dialogue', 'Lost.')],
        { format: 'comic' },
      ),
    ],
  ])('%s: as the scene index has them', (_case, script) => {
    const characters = scriptCharacters(script);
    expect(characters.length).toBeGreaterThan(0);
    expect(characters).toEqual(indexContent(script).characters);
  });

  it('agrees with the scene index on generated scripts', () => {
    const types = ['scene_heading', 'action', 'character', 'character', 'dialogue', 'dialogue', 'parenthetical', 'lyrics', 'transition', 'shot', 'section', 'note', 'page_break', 'centered', 'sound', 'music', 'page', 'panel', 'caption', 'choice'] as const;
    const names = ['ANNA', 'Anna', 'BEN (O.S.)', 'BEN ^', '@ÖMER', 'ÄRZTIN', 'OLGA', '(V.O.)', ''];
    const element = fc
      .record({ type: fc.constantFrom(...types), name: fc.constantFrom(...names), words: fc.integer({ min: 0, max: 6 }), omitted: fc.boolean(), dual: fc.boolean() })
      .map(({ type, name, words, omitted, dual }) => {
        if (type === 'page_break') return el(type);
        if (type === 'character') return el(type, name, dual ? { dual: true } : {});
        if (type === 'scene_heading') return el(type, 'INT. ROOM - DAY', omitted ? { scene: { omitted: true } } : {});
        return el(type, 'word '.repeat(words).trim());
      });
    fc.assert(
      fc.property(fc.array(element, { maxLength: 60 }), fc.constantFrom('en' as const, 'de' as const), (elements, language) => {
        const script = content(elements, { language });
        expect(scriptCharacters(script)).toEqual(indexContent(script).characters);
      }),
      { seed: 9102, numRuns: 300 },
    );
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
