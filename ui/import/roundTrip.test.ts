// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { elementText } from '../screenplay/content';
import type { ScreenplayContent, ScriptElement } from '../screenplay/contentSchema';
import { el, script } from '../screenplay/testing/scripts';
import { writeFdx } from '../export/fdx';
import { writeFountain } from '../export/fountain';
import { readFdx } from './fdx';
import { readFountain } from './fountain';
import { optionsFor, parseXml } from './frame';

/** Everything of an element but its id. */
function shape(element: ScriptElement): unknown {
  const { id: _id, ...rest } = element;
  return rest;
}

function everyElement(): ScreenplayContent {
  return script(
    [
      el('scene_heading', 'INT. KITCHEN - DAY', { scene: { lockedNumber: '12A', synopsis: 'Noah returns.' } }),
      el('action', '', { content: [{ text: 'The kettle ' }, { text: 'screams', marks: ['bold'] }, { text: ' and ' }, { text: 'sings', marks: ['italic', 'underline'] }, { text: '.' }] }),
      el('character', 'NOAH'),
      el('parenthetical', '(quietly)'),
      el('dialogue', 'I am home.\nFor good.'),
      el('character', 'MIA'),
      el('dialogue', 'Finally.'),
      el('character', 'NOAH', { dual: true }),
      el('dialogue', 'Both at once.'),
      el('character', 'MIA'),
      el('lyrics', 'La la la'),
      el('transition', 'CUT TO:'),
      el('scene_heading', 'EXT. GARDEN - NIGHT', { scene: { lockedNumber: '13' } }),
      el('shot', 'CLOSE ON THE GATE'),
      el('centered', 'THE END'),
      el('page_break'),
      el('action', 'After the break.'),
    ],
    { titlePage: { title: 'The Kettle', credit: 'Written by', authors: ['Ada Stone'], contact: 'ada@example.org' } },
  );
}

describe('round trips through the writers', () => {
  it('FDX: write, read and write again gives the same file and the same elements', () => {
    const source = everyElement();
    const first = writeFdx(source, { date: '2026-01-02' });
    const read = readFdx(parseXml(new TextEncoder().encode(first)), optionsFor('en', 'x')).document;
    expect(read.elements.map(shape)).toEqual(source.elements.map(shape));
    expect(read.meta.titlePage).toEqual(source.meta.titlePage);
    expect(writeFdx(read, { date: '2026-01-02' })).toBe(first);
  });

  it('FDX: counted scene numbers come back counted, the numbers of a locked draft locked', () => {
    const heading = (text: string, lockedNumber?: string) => el('scene_heading', text, lockedNumber === undefined ? {} : { scene: { lockedNumber } });
    const cases: [ScreenplayContent, (string | undefined)[]][] = [
      [script([heading('INT. A - DAY'), el('action', 'Rain.'), heading('EXT. B - NIGHT'), heading('INT. C - DAY')]), [undefined, undefined, undefined]],
      [script([heading('INT. A - DAY', '1'), heading('INT. B - DAY', '1A'), heading('EXT. C - NIGHT')]), ['1', '1A', '1B']],
    ];
    for (const [source, locked] of cases) {
      const read = readFdx(parseXml(new TextEncoder().encode(writeFdx(source))), optionsFor('en', 'x')).document;
      const headings = read.elements.filter((element) => element.type === 'scene_heading');
      expect(headings.map((element) => element.scene?.lockedNumber)).toEqual(locked);
    }
  });

  it('Fountain: write, read and write again gives the same text and the same elements', () => {
    // Fountain has no shots: the writer gives them as action.
    const full = everyElement();
    const source = { ...full, elements: full.elements.filter((e) => e.type !== 'shot') };
    const first = writeFountain(source);
    const read = readFountain(first, optionsFor('en', 'x')).document;
    expect(read.elements.map(shape)).toEqual(source.elements.map(shape));
    expect(read.meta.titlePage).toEqual(source.meta.titlePage);
    expect(writeFountain(read)).toBe(first);
  });

  it('Fountain: text that reads as something else is forced by the writer and read back', () => {
    const tricky = script([
      el('action', 'INT. NOT A HEADING'),
      el('action', 'SHOUTED LINE'),
      el('character', 'NOAH'),
      el('character', 'MIA (V.O.)'),
      el('dialogue', 'Stars * and _under_ stay.'),
      el('transition', 'FADE OUT.'),
      el('centered', 'Two\nlines'),
      el('scene_heading', 'THE ROOF'),
      el('section', 'Act one', { level: 2 }),
      el('note', 'A note.'),
    ]);
    const read = readFountain(writeFountain(tricky), optionsFor('en', 'x')).document;
    expect(read.elements.map((e) => [e.type, elementText(e)])).toEqual(tricky.elements.map((e) => [e.type, elementText(e)]));
  });
});
