import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { elementText } from '../screenplay/content';
import type { ScriptElement } from '../screenplay/contentSchema';
import { fountainPlain, fountainRuns, readFountain } from './fountain';
import { ImportBudget, optionsFor, withImportBudget } from './frame';
import { indexContent } from '../screenplay/sceneIndex';

const options = optionsFor('en', 'Fallback');

/** An element as [type, text] plus what else it carries. */
function brief(element: ScriptElement): unknown[] {
  const out: unknown[] = [element.type, elementText(element)];
  if (element.type === 'scene_heading' && element.scene !== undefined) out.push(element.scene);
  if (element.type === 'section') out.push(element.level);
  if ('dual' in element && element.dual) out.push('dual');
  return out;
}

const read = (text: string) => readFountain(text, options);
const body = (text: string) => read(text).document.elements.map(brief);

const bodyCases: [string, string, unknown[][]][] = [
    ['heading with scene number', '\nINT. HOUSE - DAY #12A#\n\nShe waits.', [['scene_heading', 'INT. HOUSE - DAY', { lockedNumber: '12A' }], ['action', 'She waits.']]],
    ['forced heading', '.FLASHBACK\n\nRain.', [['scene_heading', 'FLASHBACK'], ['action', 'Rain.']]],
    ['two dots are action', '..and then', [['action', '..and then']]],
    ['heading inside action stays action', 'She runs.\nINT. HALL - DAY\nStops.', [['action', 'She runs.\nINT. HALL - DAY\nStops.']]],
    ['all caps before a blank is action', 'BANG\n\nQuiet.', [['action', 'BANG'], ['action', 'Quiet.']]],
    ['transition between blanks', 'Go.\n\nCUT TO:\n\nEXT. ROAD - NIGHT', [['action', 'Go.'], ['transition', 'CUT TO:'], ['scene_heading', 'EXT. ROAD - NIGHT']]],
    ['lower-case transition is action', 'Cut to:', [['action', 'Cut to:']]],
    ['a long upper-case line ending in TO: is a transition', `Go.\n\n${'SLOW '.repeat(30)}FADE TO:\n\nRain.`, [['action', 'Go.'], ['transition', `${'SLOW '.repeat(30)}FADE TO:`], ['action', 'Rain.']]],
    ['a named transition with its blanks spread is one', `Go.\n\nHARTER${' '.repeat(100)}SCHNITT:\n\nRain.`, [['action', 'Go.'], ['transition', `HARTER${' '.repeat(100)}SCHNITT:`], ['action', 'Rain.']]],
    ['a long line of lower case is action', `${'rain '.repeat(30)}TO:`, [['action', `${'rain '.repeat(30)}TO:`]]],
    ['forced transition', '> FADE OUT', [['transition', 'FADE OUT']]],
    ['cue and dialogue', 'NOAH\nHello.\nStill me.', [['character', 'NOAH'], ['dialogue', 'Hello.\nStill me.']]],
    ['forced cue keeps its case', '@Noah\nHi.', [['character', 'Noah'], ['dialogue', 'Hi.']]],
    ['dual cue', 'ANA\nYes.\n\nNOAH ^\nNo.', [['character', 'ANA'], ['dialogue', 'Yes.'], ['character', 'NOAH', 'dual'], ['dialogue', 'No.']]],
    ['parenthetical', 'ANA\n(beat)\nWell.', [['character', 'ANA'], ['parenthetical', '(beat)'], ['dialogue', 'Well.']]],
    ['parenthetical over two lines', 'ANA\n(quietly,\nto herself)\nWell.', [['character', 'ANA'], ['parenthetical', '(quietly, to herself)'], ['dialogue', 'Well.']]],
    ['unclosed parenthetical is dialogue', 'ANA\n(beat\nWell.', [['character', 'ANA'], ['dialogue', '(beat\nWell.']]],
    ['two-blank line keeps a speech together', 'ANA\nOne.\n  \nTwo.', [['character', 'ANA'], ['dialogue', 'One.\n\nTwo.']]],
    ['sung lines in a speech', 'ANA\nSpoken.\n~La la\n~Lo lo', [['character', 'ANA'], ['dialogue', 'Spoken.'], ['lyrics', 'La la\nLo lo']]],
    ['lyrics outside a speech', '~ Row, row\n~ your boat', [['lyrics', 'Row, row\nyour boat']]],
    ['centred lines', '> THE END <\n>  two  <', [['centered', 'THE END\ntwo']]],
    ['page break and sections', '# Act\n\n### Deep\n\n#### Deeper\n\n===', [['section', 'Act', 1], ['section', 'Deep', 3], ['section', 'Deeper', 3], ['page_break', '']]],
    ['synopsis after a heading', '\nINT. A - DAY\n\n= First.\n= Second.', [['scene_heading', 'INT. A - DAY', { synopsis: 'First.\nSecond.' }]]],
    ['synopsis elsewhere is a note', '= Loose.', [['note', 'Loose.']]],
    ['note blocks after a heading', '\nINT. A - DAY\n\n[[Scene note]]\n\n[[Other]]', [['scene_heading', 'INT. A - DAY', { notes: 'Scene note' }], ['note', 'Other']]],
    ['note block over lines', '[[one\n  \ntwo]]', [['note', 'one\n\ntwo']]],
    ['inline notes follow their element', 'She [[quick]] runs. [[end]]', [['action', 'She runs.'], ['note', 'quick'], ['note', 'end']]],
    ['element of only a note', 'Run.\n\n[[a]] [[b]]', [['action', 'Run.'], ['note', 'a'], ['note', 'b']]],
    ['forced action', '!INT. NOT A HEADING', [['action', 'INT. NOT A HEADING']]],
    ['an empty text gives one empty heading', '', [['scene_heading', '']]],
];

describe('body elements', () => {
  it.each(bodyCases)('%s', (_name, text, expected) => {
    expect(body(text)).toEqual(expected);
  });

  it('reads a text in parts cut at its empty lines as it reads the whole', () => {
    const fixture = (name: string) => readFileSync(new URL(`./testing/pdf/${name}`, import.meta.url), 'utf8');
    const speech = 'ANA\nOne.\n  \nTwo.\n(softly\n\nnot closed\n\n~La la\n~la\n\n>CENTRED<\n\n[[a\n  \nb]]\n\nCUT TO:\n\n';
    const texts = [...bodyCases.map(([, text]) => text), fixture('night-train.fountain'), fixture('dual.fountain'), `Title: T\n\n${speech.repeat(40)}`];
    const whole = (text: string, partSize?: number) => {
      const { document, warnings } = readFountain(text, options, partSize);
      return { page: document.meta.titlePage, elements: document.elements.map(brief), warnings };
    };
    for (const text of texts) expect(whole(text, 1)).toEqual(whole(text));
  });
});

describe('title page', () => {
  it('reads keys, indented values and the fallback', () => {
    const text = 'Title: My\n   Script\nCredit: written by\nAuthors: Ana\n\tBen\nSource: Novel\nDraft date: 1 May\nDate: 2 May\nContact: a@b.c\n  555\nNotes: x\n\nINT. A - DAY';
    const { document, warnings } = read(text);
    expect(document.meta.titlePage).toEqual({
      title: 'My\nScript', credit: 'written by', authors: ['Ana', 'Ben'], source: 'Novel\nx', draftDate: '1 May', contact: 'a@b.c\n555',
    });
    expect(warnings).toEqual(['unknown_title_fields']);
    expect(document.elements.map(brief)).toEqual([['scene_heading', 'INT. A - DAY']]);
  });

  it.each<[string, string, string[]]>([
    ['Date: 2 May\nAuthor: *Ana*\n\nRun.', 'Fallback', []],
    ['\nTitle: Not a page\n\nRun.', 'Fallback', []],
    ['Tagline: not known\n\nRun.', 'Fallback', []],
    ['Title: T\nMood: grim\n\nRun.', 'T', ['unknown_title_fields']],
    ['Title: **Harbour**\n   _Stories_\n\nRun.', 'Harbour\nStories', []],
    ['Title: T\nDraft date: 1\nDate: 2\n\nRun.', 'T', ['unknown_title_fields']],
  ])('%j', (text, title, warnings) => {
    const result = read(text);
    expect(result.document.meta.titlePage.title).toBe(title);
    expect(result.warnings).toEqual(warnings);
  });

  it.each<[string, string]>([
    ['Title: T\nNotes: Second draft.\n   For the cast only.\n\nRun.', 'Second draft.\nFor the cast only.'],
    ['Title: T\nNotes: *Second* draft.\nSource: Based on a song\n\nRun.', 'Based on a song\nSecond draft.'],
  ])('keeps the notes of %j under the source, and nothing is left out', (text, source) => {
    const result = read(text);
    expect(result.document.meta.titlePage.source).toBe(source);
    expect(result.warnings).toEqual([]);
  });

  it('takes date as the draft date only without a draft date, and authors as plain text', () => {
    const page = read('Date: 2 May\nAuthor: *Ana*\n\nRun.').document.meta.titlePage;
    expect([page.draftDate, page.authors]).toEqual(['2 May', ['Ana']]);
  });

  it('keeps a text starting with a blank line out of the title page', () => {
    expect(body('\nTitle: Not a page\n\nRun.')).toEqual([['action', 'Title: Not a page'], ['action', 'Run.']]);
  });
});

describe('boneyard and scene numbers', () => {
  it.each<[string, string, unknown[][], string[]]>([
    ['across lines', 'Keep.\n/* gone\nstill gone */\nAlso.', [['action', 'Keep.'], ['action', 'Also.']], ['boneyard']],
    ['unterminated keeps the rest', 'Keep. /* open\n\nRest.', [['action', 'Keep. /* open'], ['action', 'Rest.']], []],
    ['number too long to lock', '\nINT. A - DAY #12345678901234567#', [['scene_heading', 'INT. A - DAY']], ['scene_numbers_dropped']],
  ])('%s', (_name, text, expected, warnings) => {
    const result = read(text);
    expect(result.document.elements.map(brief)).toEqual(expected);
    expect(result.warnings).toEqual(warnings);
  });

  it('removes a byte-order mark and carriage returns', () => {
    expect(body('\uFEFFTitle: T\r\n\r\nANA\rHi.')).toEqual([['character', 'ANA'], ['dialogue', 'Hi.']]);
  });
});

describe('emphasis', () => {
  it.each<[string, unknown[]]>([
    ['**bold** text', [{ text: 'bold', marks: ['bold'] }, { text: ' text' }]],
    ['*it*', [{ text: 'it', marks: ['italic'] }]],
    ['_under_', [{ text: 'under', marks: ['underline'] }]],
    ['***both***', [{ text: 'both', marks: ['bold', 'italic'] }]],
    ['_**all three**_', [{ text: 'all three', marks: ['bold', 'underline'] }]],
    ['\\*not\\* \\_this\\_', [{ text: '*not* _this_' }]],
    ['2 * 3 * 4', [{ text: '2 * 3 * 4' }]],
    ['snake_case_name', [{ text: 'snake_case_name' }]],
    ['*open only', [{ text: '*open only' }]],
    ['**a *b* c**', [{ text: 'a ', marks: ['bold'] }, { text: 'b', marks: ['bold', 'italic'] }, { text: ' c', marks: ['bold'] }]],
    ['*a\nb*', [{ text: '*a\nb*' }]],
    ['**a**\n**b**', [{ text: 'a\nb', marks: ['bold'] }]],
    ['***a** b*', [{ text: 'a', marks: ['bold', 'italic'] }, { text: ' b', marks: ['italic'] }]],
  ])('%j', (text, runs) => {
    expect(fountainRuns(text)).toEqual(runs);
  });

  it('gives the plain text', () => {
    expect(fountainPlain('**Ana** \\*and\\* _Ben_')).toBe('Ana *and* Ben');
  });

  /** The steps charged for reading `unit` repeated `times` times on one line. */
  async function work(unit: string, times: number): Promise<number> {
    const budget = new ImportBudget(Number.POSITIVE_INFINITY);
    await withImportBudget(budget, async () => fountainRuns(unit.repeat(times)));
    return budget.used;
  }

  it.each(['*_', '_*', '*a_', '**_', '*_ ', 'a*_b', '***_', '_a*b'])('matches %j repeated in work linear in its length', async (unit) => {
    const small = await work(unit, 2000);
    const large = await work(unit, 8000);
    expect(large).toBeLessThanOrEqual(4 * small + 40);
    expect(large).toBeLessThanOrEqual(16 * 8000);
  });

  it('ends a read that runs out of budget with the reason too_large', async () => {
    const read = withImportBudget(new ImportBudget(1000), async () => fountainRuns('*_'.repeat(5000)));
    await expect(read).rejects.toMatchObject({ name: 'ImportFormatError', reason: 'too_large' });
  });
});

describe('scene numbers of a file that numbers some scenes', () => {
  const script = (forced: Record<number, string>, count: number) =>
    Array.from({ length: count }, (_, i) => `INT. ROOM ${i + 1} - DAY${forced[i + 1] === undefined ? '' : ` #${forced[i + 1]}#`}\n\nRain.\n`).join('\n');
  const numbers = (text: string) => indexContent(readFountain(text, options).document).scenes.map((scene) => scene.number);

  it.each<[string, Record<number, string>, number, string[]]>([
    ['one forced number on the seventeenth heading', { 17: '17B' }, 18, [...Array.from({ length: 16 }, (_, i) => String(i + 1)), '17B', '18']],
    ['a forced number on the first heading', { 1: '100' }, 3, ['100', '2', '3']],
    ['no forced number', {}, 3, ['1', '2', '3']],
  ])('%s', (_case, forced, count, expected) => {
    expect(numbers(script(forced, count))).toEqual(expected);
  });
});
