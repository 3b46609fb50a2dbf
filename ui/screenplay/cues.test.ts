import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { comicLabel, comicNumbers, imagePlaceholder } from './comic';
import { conventionsFor, countWords, isUpperText, normalizeSpaces } from './conventions';
import {
  cueWithContinued,
  isKnownCue,
  isTransition,
  looksLikeCue,
  looksLikeTransition,
  parseCue,
  stripDualCaret,
} from './cues';

const en = conventionsFor('en');
const de = conventionsFor('de');

describe('conventions', () => {
  it('German scripts know the English transitions after their own', () => {
    expect(de.transitions[0]).toBe('SCHNITT:');
    expect(de.transitions).toContain('CUT TO:');
    expect(en.transitions).not.toContain('SCHNITT:');
  });

  it.each([
    ['', 0],
    ["rock'n'roll", 1],
    ['Jean-Luc', 1],
    ['– — - --', 0],
    ['Sie sagt: „Nein“ – dann geht sie.', 6],
    ['It’s 12 o’clock', 3],
    ["end' -start", 2],
    ['Straße, Übermut & Öl', 3],
  ])('countWords(%j) is %i', (text, count) => {
    expect(countWords(text)).toBe(count);
  });

  it('normalises spaces and tests upper case in the locale', () => {
    expect(normalizeSpaces('  a \t\n b  ')).toBe('a b');
    expect(isUpperText('NOAH (V.O.)', 'en-US')).toBe(true);
    expect(isUpperText('ÄRGER', 'de-DE')).toBe(true);
    expect(isUpperText('Noah', 'en-US')).toBe(false);
    expect(isUpperText('123 --', 'en-US')).toBe(false);
  });

  it('turns every run of white space into one blank, whatever the run holds', () => {
    const piece = fc.constantFrom('a', 'Ö', ' ', '  ', '\t', '\n', '\r\n', '\u00a0', '\u2028', '\u3000', ' \t ');
    fc.assert(
      fc.property(fc.array(piece, { maxLength: 30 }), (pieces) => {
        const text = pieces.join('');
        expect(normalizeSpaces(text)).toBe(text.split(/\s+/u).filter((word) => word !== '').join(' '));
      }),
      { seed: 4711, numRuns: 500 },
    );
  });
});

describe('cues', () => {
  it.each([
    ["@Noah (V.O.) (cont'd) ^", 'en-US', { name: 'NOAH', extensions: ['V.O.', "CONT'D"], dual: true }],
    ['NOAH', 'en-US', { name: 'NOAH', extensions: [], dual: false }],
    ['mia ( o.s. )', 'en-US', { name: 'MIA', extensions: ['O.S.'], dual: false }],
    ['DR. (X (Y))', 'en-US', { name: 'DR. (X (Y))', extensions: [], dual: false }],
    ['jürgen (off)^', 'de-DE', { name: 'JÜRGEN', extensions: ['OFF'], dual: true }],
    ['(V.O.)', 'en-US', { name: '', extensions: ['V.O.'], dual: false }],
  ])('parseCue(%j)', (text, locale, cue) => {
    expect(parseCue(text, locale)).toEqual(cue);
  });

  it.each([
    ["@Noah (V.O.) (cont'd) ^", en, "NOAH (V.O.) (CONT'D)"],
    ['NOAH', en, "NOAH (CONT'D)"],
    ["NOAH (CONT'D) (O.S.)", en, "NOAH (O.S.) (CONT'D)"],
    ['Jürgen (OFF)', de, 'JÜRGEN (OFF) (FORTS.)'],
  ])('cueWithContinued(%j)', (text, conventions, cue) => {
    expect(cueWithContinued(text, conventions)).toBe(cue);
  });

  it('strips the dual caret and the blanks around it', () => {
    expect(stripDualCaret('NOAH ^ ')).toBe('NOAH');
    expect(stripDualCaret('NOAH^')).toBe('NOAH');
    expect(stripDualCaret('NO^AH')).toBe('NO^AH');
  });

  it.each([
    ['NOAH', true],
    ['NOAH (V.O.) ^', true],
    ['Noah', false],
    ['MIA', false],
    ['', false],
    [`NOAH (${'X'.repeat(54)})`, false],
  ])('isKnownCue(%j) is %s', (text, known) => {
    expect(isKnownCue(text, new Set(['NOAH']), en)).toBe(known);
  });

  it('accepts a cue of exactly 60 characters', () => {
    expect(isKnownCue(`NOAH (${'X'.repeat(53)})`, new Set(['NOAH']), en)).toBe(true);
  });

  it.each([
    ['PAN TO:', en, true],
    ['Cut to:', en, false],
    ['FADE OUT.', en, true],
    ['FADE  OUT.', en, true],
    ['SCHWARZBILD.', en, false],
    ['SCHWARZBILD.', de, true],
    ['HE WALKS TO:', en, true],
    [`${'A'.repeat(38)}TO:`, en, false],
    ['', en, false],
  ])('isTransition(%j)', (text, conventions, expected) => {
    expect(isTransition(text, conventions)).toBe(expected);
  });

  it.each([
    ['SLOW PAN TO:', true],
    ['ÜBERBLENDE:', true],
    ['FADE OUT.', true],
    ['Cut to:', false],
    ['THE END', false],
  ])('looksLikeTransition(%j) is %s', (text, expected) => {
    expect(looksLikeTransition(text)).toBe(expected);
  });

  it.each([
    ['NOAH (v.o.)', true],
    ['NOAH ^', true],
    ['(beat)', false],
    ['Noah', false],
    ['123', false],
  ])('looksLikeCue(%j) is %s', (text, expected) => {
    expect(looksLikeCue(text)).toBe(expected);
  });
});

describe('comic numbering and placeholders', () => {
  it('counts pages through the script and panels within their page', () => {
    const types = ['page', 'panel', 'action', 'panel', 'page', 'panel'];
    const numbers = comicNumbers(types.map((type, i) => ({ id: `e${i}`, type })));
    expect([...numbers]).toEqual([['e0', 1], ['e1', 1], ['e3', 2], ['e4', 2], ['e5', 1]]);
  });

  it('labels pages and panels', () => {
    expect(comicLabel('page', 3, '  Night  falls ', en)).toBe('PAGE 3 – Night falls');
    expect(comicLabel('panel', 2, '', de)).toBe('PANEL 2');
    expect(comicLabel('page', 1, '', de)).toBe('SEITE 1');
  });

  it('stands for an image with its caption', () => {
    expect(imagePlaceholder({ caption: ' Map ' }, de)).toBe('[BILD: Map]');
    expect(imagePlaceholder({ caption: '  ' }, en)).toBe('[IMAGE]');
    expect(imagePlaceholder({}, en)).toBe('[IMAGE]');
  });
});
