import { Fountain } from 'fountain-js';
import { describe, expect, it } from 'vitest';
import { readFountain } from '../import/fountain';
import { optionsFor } from '../import/frame';
import { elementText } from '../screenplay/content';
import type { ScreenplayContent, ScriptElement, TextRun } from '../screenplay/contentSchema';
import { el, image, sampleScreenplay, script } from '../screenplay/testing/scripts';
import { writeFountain } from './fountain';
import { exportFormat } from './registry';

const body = (elements: ScriptElement[], language: 'de' | 'en' = 'en') => writeFountain(script(elements, { language }));

describe('writeFountain: blocks', () => {
  it.each<[string, ScriptElement[], string, ('de' | 'en')?]>([
    ['an English heading unchanged', [el('scene_heading', 'INT. KÜCHE – TAG')], 'INT. KÜCHE – TAG'],
    ['a German heading forced with a full stop', [el('scene_heading', 'INNEN. KÜCHE – TAG')], '.INNEN. KÜCHE – TAG', 'de'],
    ['a heading in lower case upper-cased in the locale', [el('scene_heading', 'int. straße – tag')], 'INT. STRASSE – TAG', 'de'],
    ['a locked number behind the heading', [el('scene_heading', 'INT. KÜCHE – TAG', { scene: { lockedNumber: '4' } })], 'INT. KÜCHE – TAG #4#'],
    [
      'synopsis and notes after the heading, blank note lines as two blanks',
      [el('scene_heading', 'EXT. HOF - NACHT', { scene: { synopsis: 'Erster Satz\nZweiter', notes: 'eins\n\nzwei' } })],
      'EXT. HOF - NACHT\n\n= Erster Satz\n= Zweiter\n\n[[eins\n  \nzwei]]',
    ],
    ['an action line CUT TO: forced', [el('action', 'CUT TO:')], '!CUT TO:'],
    ['a two-line action starting with a cue-like line forced', [el('action', 'STILLE.\nNiemand spricht.')], '!STILLE.\nNiemand spricht.'],
    ['a one-line all-capital action unchanged', [el('action', 'STILLE.')], 'STILLE.'],
    ['an action that looks like a heading forced', [el('action', 'INT. is short for interior')], '!INT. is short for interior'],
    ['an action with a special start forced', [el('action', '# not a section')], '!# not a section'],
    ['a cue followed by action forced with @', [el('character', 'NOAH'), el('action', 'He leaves.')], '@NOAH\n\nHe leaves.'],
    ['a cue in lower case forced, as written', [el('character', 'McQueen'), el('dialogue', 'Hi.')], '@McQueen\nHi.'],
    ['a cue with an extension in lower case, as written', [el('character', 'ANA (cont.)'), el('dialogue', 'Hi.')], 'ANA (cont.)\nHi.'],
    ['a dual cue with a caret', [el('character', 'MIA', { dual: true }), el('dialogue', 'Yes.')], 'MIA ^\nYes.'],
    ['a dual cue already ending in a caret once', [el('character', 'MIA ^', { dual: true }), el('dialogue', 'Yes.')], 'MIA ^\nYes.'],
    [
      'a parenthetical bracketed and dialogue blank lines as two blanks',
      [el('character', 'MIA'), el('parenthetical', 'leise'), el('dialogue', 'Eins.\n\nZwei.')],
      'MIA\n(leise)\nEins.\n  \nZwei.',
    ],
    ['lyrics with a tilde per line', [el('character', 'MIA'), el('lyrics', 'La la\nLa')], 'MIA\n~La la\n~La'],
    ['a transition ending in TO: unforced', [el('transition', 'cut to:')], 'CUT TO:'],
    ['the transition ABBLENDE. forced', [el('transition', 'ABBLENDE.')], '>ABBLENDE.', 'de'],
    ['the transition SCHNITT ZU: forced (it does not end in TO:)', [el('transition', 'SCHNITT ZU:')], '>SCHNITT ZU:', 'de'],
    ['a shot forced as action', [el('shot', 'close on the kettle')], '!CLOSE ON THE KETTLE'],
    ['centred lines trimmed', [el('centered', ' THE END \nfin')], '>THE END<\n>fin<'],
    ['a section with its level', [el('section', 'Akt zwei', { level: 2 })], '## Akt zwei'],
    ['a note trimmed', [el('note', '  Mehr Regen.\n\nUnd Wind.  ')], '[[Mehr Regen.\n  \nUnd Wind.]]'],
    ['sound and music upper-cased and forced', [el('sound', 'Donner\nGrollen'), el('music', 'leise Geige')], '!DONNER\nGROLLEN\n\n!LEISE GEIGE'],
    ['a caption forced', [el('caption', 'Damals.')], '!Damals.'],
    ['comic pages and panels by their label', [el('page', ''), el('panel', 'Totale'), el('panel', '')], '!SEITE 1\n\n!PANEL 1 – TOTALE\n\n!PANEL 2', 'de'],
    ['a page break', [el('action', 'A'), el('page_break'), el('action', 'B')], 'A\n\n===\n\nB'],
    ['a picture as a note with its caption', [image('a'.repeat(64), { caption: 'Karte [[alt]]' })], '[[BILD: Karte [[alt] ]]]', 'de'],
    ['blank elements as nothing', [el('action', '  '), el('dialogue', ''), el('action', 'Rain.')], 'Rain.'],
  ])('writes %s', (_, elements, expected, language) => {
    expect(body(elements, language)).toBe(`${expected}\n`);
  });

  it('writes a choice with the number of its target scene', () => {
    const target = el('scene_heading', 'INT. HALL - DAY', { id: 'target-scene' });
    const text = body([el('scene_heading', 'INT. ROOM - DAY'), el('choice', 'Open the door', { target: 'target-scene' }), el('choice', 'Wait'), target]);
    expect(text).toContain('\n!→ Open the door (go to scene 2)\n');
    expect(text).toContain('\n!→ Wait\n');
  });
});

describe('writeFountain: emphasis', () => {
  it.each<[string, TextRun[], string]>([
    ['bold and underlined, underscore outermost', [{ text: 'Hallo', marks: ['bold', 'underline'] }], '_**Hallo**_'],
    ['bold and italic with three asterisks', [{ text: 'laut', marks: ['italic', 'bold'] }], '***laut***'],
    ['blanks around a marked run outside the marks', [{ text: 'a' }, { text: ' fett ', marks: ['bold'] }, { text: 'b' }], 'a **fett** b'],
    ['marks on each line of a marked run', [{ text: 'eins\nzwei', marks: ['italic'] }], '*eins*\n*zwei*'],
    ['stars and underscores escaped in unmarked text', [{ text: '2*3 = snake_case' }], '2\\*3 = snake\\_case'],
    ['stars escaped inside marks', [{ text: 'a*b', marks: ['bold'] }], '**a\\*b**'],
  ])('writes %s', (_, content, expected) => {
    expect(body([el('action', '', { content })])).toBe(`${expected}\n`);
  });
});

describe('writeFountain: title page and assembly', () => {
  it('writes the keys in order, several lines indented, and a blank line before the script', () => {
    const content = script([el('scene_heading', 'INT. ROOM - DAY')], {
      titlePage: { title: ' Der Kessel ', credit: '', authors: ['Ada Stone', ' ', 'Ben Roe'], source: 'nach\n\n einer Idee', draftDate: '2. Fassung', contact: 'ada@example.org' },
    });
    expect(writeFountain(content)).toBe(
      [
        'Title: Der Kessel',
        'Authors:',
        '   Ada Stone',
        '   Ben Roe',
        'Source:',
        '   nach',
        '   einer Idee',
        'Draft date: 2. Fassung',
        'Contact: ada@example.org',
        '',
        'INT. ROOM - DAY',
        '',
      ].join('\n'),
    );
  });

  it('writes one author under Author and starts an empty title page with the first element', () => {
    expect(writeFountain(script([el('action', 'Rain.')], { titlePage: { authors: ['Ada'] } }))).toBe('Author: Ada\n\nRain.\n');
    expect(writeFountain(script([el('action', 'Rain.')]))).toBe('Rain.\n');
  });
});

type Token = { type: string; text?: string; scene_number?: string; dual?: string };

function parsed(text: string): Token[] {
  return new Fountain().parse(text, true).tokens as Token[];
}

/** The tokens that stand for elements (the dialogue wrappers and blank-line markers left out). */
function elementTokens(tokens: Token[]): Token[] {
  return tokens.filter((token) => !['dialogue_begin', 'dialogue_end', 'dual_dialogue_begin', 'dual_dialogue_end', 'spaces'].includes(token.type) && !('is_title' in token));
}

describe('writeFountain: read back by an independent Fountain parser', () => {
  it('gives the same element types, scene numbers, dual dialogue and emphasis for the sample script', () => {
    const tokens = parsed(writeFountain(sampleScreenplay()));
    const script = elementTokens(tokens).map((token) => [token.type, token.scene_number ?? '']);
    expect(script).toEqual([
      ['scene_heading', '12A'],
      ['synopsis', ''],
      ['action', ''],
      ['character', ''],
      ['parenthetical', ''],
      ['dialogue', ''],
      ['character', ''],
      ['dialogue', ''],
      ['character', ''],
      ['dialogue', ''],
      ['character', ''],
      ['dialogue', ''],
      ['lyrics', ''],
      ['transition', ''],
      ['scene_heading', ''],
      ['centered', ''],
    ]);
    // The second of the two speeches marked dual is the right side of one dual-dialogue block.
    const begins = tokens.filter((token) => token.type === 'dialogue_begin').map((token) => token.dual ?? '');
    expect(begins).toEqual(['', 'left', 'right', '']);
    expect(tokens.filter((token) => token.type === 'dual_dialogue_begin')).toHaveLength(1);

    const html = new Fountain().parse(writeFountain(sampleScreenplay())).html.script;
    expect(html).toContain('The kettle <span class="bold">screams</span>.');
    expect(html).toContain('I am <span class="italic">home</span>.');
    const title = new Fountain().parse(writeFountain(sampleScreenplay()), true).tokens.filter((token) => 'is_title' in token);
    expect(title.map((token) => [token.type, token.text])).toEqual([
      ['title', 'The Kettle'],
      ['author', 'Ada Stone'],
    ]);
  });

  // Forced elements and the types Fountain does not know come back as the parser's action, note or
  // section. Where the writer keeps its own rule the parser differs: a cue without speech is forced
  // with "@", which this parser does not know (it reads the line as action, "@" included); and it
  // cannot read lyrics as the first line of a speech, so the sample script sings after a line.
  it.each<[string, ScriptElement[], [string, string][], ('de' | 'en')?]>([
    ['a German heading', [el('scene_heading', 'INNEN. KÜCHE – TAG', { scene: { lockedNumber: '4' } })], [['scene_heading', 'INNEN. KÜCHE – TAG']], 'de'],
    ['a cue-like action', [el('action', 'STILLE.\nNiemand spricht.')], [['action', 'STILLE.\nNiemand spricht.']]],
    ['a cue without speech', [el('character', 'NOAH'), el('action', 'He leaves.')], [['action', '@NOAH'], ['action', 'He leaves.']]],
    ['a German transition', [el('transition', 'ABBLENDE.')], [['transition', 'ABBLENDE.']], 'de'],
    ['a shot', [el('shot', 'close on')], [['action', 'CLOSE ON']]],
    ['a section and a note', [el('section', 'Akt eins'), el('note', 'Mehr Regen.')], [['section', 'Akt eins'], ['note', 'Mehr Regen.']]],
    ['a page break', [el('action', 'A'), el('page_break'), el('action', 'B')], [['action', 'A'], ['page_break', ''], ['action', 'B']]],
    ['escaped emphasis characters', [el('action', '2*3 = snake_case')], [['action', '2\\*3 = snake\\_case']]],
  ])('reads %s back as the element it stands for', (_, elements, expected, language) => {
    const tokens = elementTokens(parsed(body(elements, language)));
    expect(tokens.map((token) => [token.type, token.text ?? ''])).toEqual(expected);
  });
});

describe('cues as written, through our reader and writer', () => {
  const source = 'INT. HALL - DAY\n\n@ Test\nHello.\n\n@character\nWho?\n\n@McQueen (cont.)\nMe.\n\nANA (cont.)\nStill here.\n\nNOAH (V.O.)\nGone.\n';
  const cues = (content: ScreenplayContent) => content.elements.filter((element) => element.type === 'character').map(elementText);
  const written = ['Test', 'character', 'McQueen (cont.)', 'ANA (cont.)', 'NOAH (V.O.)'];

  it('keeps their case and extensions, for us and an independent parser', () => {
    const first = readFountain(source, optionsFor('en', 'F')).document;
    expect(cues(first)).toEqual(written);
    const again = writeFountain(first);
    expect(cues(readFountain(again, optionsFor('en', 'F')).document)).toEqual(written);
    expect(elementTokens(parsed(again)).filter((token) => token.type === 'character').map((token) => token.text)).toEqual(written);
    // A cue already in capitals is written without "@".
    expect(again).toContain('\n\nNOAH (V.O.)\nGone.');
  });
});

describe('writeFountain in the export menu', () => {
  it('is the Fountain entry, as UTF-8 without a byte-order mark', async () => {
    const content = sampleScreenplay('de');
    const bytes = await exportFormat('fountain')!.render(content, { sceneNumbers: true, creator: 'Quillhaven' });
    expect(bytes[0]).toBe('T'.charCodeAt(0));
    expect(new TextDecoder('utf-8', { fatal: true }).decode(bytes)).toBe(writeFountain(content));
  });
});
