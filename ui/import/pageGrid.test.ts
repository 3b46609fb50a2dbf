import { describe, expect, it } from 'vitest';
import { elementText } from '../screenplay/content';
import type { ScriptElement } from '../screenplay/contentSchema';
import { optionsFor } from './frame';
import { recognizePageGrid, type GridPage } from './pageGrid';
import { textPages } from './plainText';

const options = optionsFor('en', 'Fallback');

/** A line of text with each piece starting at its column: [column, text, column, text, …]. */
function at(...parts: (number | string)[]): string {
  let line = '';
  for (let i = 0; i < parts.length; i += 2) line = line.padEnd(parts[i] as number) + (parts[i + 1] as string);
  return line;
}

// US Letter columns of a printed script: margin 15, dialogue 25, parenthetical 31, cue 37.
const H = 15;
const D = 25;
const P = 31;
const C = 37;

function brief(element: ScriptElement): unknown[] {
  const out: unknown[] = [element.type, elementText(element)];
  if (element.type === 'scene_heading' && element.scene?.lockedNumber !== undefined) out.push(element.scene.lockedNumber);
  return out;
}

const recognize = (pages: GridPage[]) => recognizePageGrid(pages, options);
const elementsOf = (text: string) => recognize(textPages(text)).document.elements.map(brief);

describe('element recognition by column', () => {
  it.each<[string, string[], unknown[][]]>([
    [
      'a scene with every speech element',
      [
        at(H, 'INT. KITCHEN - NIGHT'),
        '',
        at(H, 'Rain beats on the window. Noah'),
        at(H, 'waits.'),
        '',
        at(C, 'NOAH'),
        at(P, '(quietly)'),
        at(D, 'She is late again.'),
        at(D, 'Later than ever.'),
        '',
        at(68, 'CUT TO:'),
      ],
      [
        ['scene_heading', 'INT. KITCHEN - NIGHT'],
        ['action', 'Rain beats on the window. Noah waits.'],
        ['character', 'NOAH'],
        ['parenthetical', '(quietly)'],
        ['dialogue', 'She is late again. Later than ever.'],
        ['transition', 'CUT TO:'],
      ],
    ],
    [
      'a parenthetical over two lines and dialogue after it',
      [at(H, 'EXT. ROAD - DAY'), '', at(C, 'ANA'), at(P, '(to Noah, who'), at(P, 'is not listening)'), at(D, 'Stop.')],
      [['scene_heading', 'EXT. ROAD - DAY'], ['character', 'ANA'], ['parenthetical', '(to Noah, who is not listening)'], ['dialogue', 'Stop.']],
    ],
    [
      'a speech broken by a page break with MORE and CONT’D',
      [at(H, 'INT. HALL - DAY'), '', at(C, 'NOAH'), at(D, 'I have to tell you'), at(C, '(MORE)'), '\f' + at(C, "NOAH (CONT'D)"), at(D, 'something.')],
      [['scene_heading', 'INT. HALL - DAY'], ['character', 'NOAH'], ['dialogue', 'I have to tell you something.']],
    ],
    [
      'action running over a page break without a sentence end',
      [at(H, 'INT. HALL - DAY'), '', at(H, 'She opens the door and'), '\f' + at(H, 'steps outside.')],
      [['scene_heading', 'INT. HALL - DAY'], ['action', 'She opens the door and steps outside.']],
    ],
    [
      'action ending with a period before a page break',
      [at(H, 'INT. HALL - DAY'), '', at(H, 'She opens the door.'), '\f' + at(H, 'Outside, rain.')],
      [['scene_heading', 'INT. HALL - DAY'], ['action', 'She opens the door.'], ['action', 'Outside, rain.']],
    ],
    [
      'a heading wrapping onto a second upper-case line',
      [at(H, 'INT. VERY LONG NAMED HOUSE OF THE FAMILY -'), at(H, 'BACK BEDROOM - NIGHT'), '', at(H, 'Dark.')],
      [['scene_heading', 'INT. VERY LONG NAMED HOUSE OF THE FAMILY - BACK BEDROOM - NIGHT'], ['action', 'Dark.']],
    ],
    [
      'a one-line upper-case flush line is a shot, with a period it is action',
      [at(H, 'INT. STUDY - DAY'), '', at(H, 'CLOSE ON THE LETTER'), '', at(H, 'THE LETTER BURNS.')],
      [['scene_heading', 'INT. STUDY - DAY'], ['shot', 'CLOSE ON THE LETTER'], ['action', 'THE LETTER BURNS.']],
    ],
    [
      'scene numbers on both sides lock one number each',
      [at(8, '4A', H, 'INT. STUDY - DAY', 78, '4A'), '', at(H, 'Dust.'), '', at(8, '5', H, 'EXT. YARD - DAY', 78, '5.')],
      [['scene_heading', 'INT. STUDY - DAY', '4A'], ['action', 'Dust.'], ['scene_heading', 'EXT. YARD - DAY', '5']],
    ],
    [
      'numbers 1 to n keep automatic numbering',
      [at(8, '1', H, 'INT. STUDY - DAY', 78, '1'), '', at(8, '2', H, 'EXT. YARD - DAY', 78, '2')],
      [['scene_heading', 'INT. STUDY - DAY'], ['scene_heading', 'EXT. YARD - DAY']],
    ],
    [
      'centred text and a page number line',
      [at(H, 'INT. STAGE - NIGHT'), '', at(40, 'THE END'), '', at(70, '12.')],
      [['scene_heading', 'INT. STAGE - NIGHT'], ['centered', 'THE END']],
    ],
    [
      'an upper-case line in the cue column is a cue even without speech below',
      [at(H, 'INT. STAGE - NIGHT'), '', at(C, 'SILENCE'), '', at(H, 'Nothing.')],
      [['scene_heading', 'INT. STAGE - NIGHT'], ['character', 'SILENCE'], ['action', 'Nothing.']],
    ],
    [
      'lines broken after a hyphen join without a blank, a dash or a left-out word keeps it',
      [
        at(H, 'INT. HALL - DAY'),
        '',
        at(H, 'A grown-'),
        at(H, 'up decision, Ost-'),
        at(H, 'und Westberlin - then'),
        at(H, 'silence.'),
        '',
        at(C, 'ANA'),
        at(D, 'You are under-'),
        at(D, 'valued, pre-'),
        at(D, '1990 rules.'),
      ],
      [
        ['scene_heading', 'INT. HALL - DAY'],
        ['action', 'A grown-up decision, Ost- und Westberlin - then silence.'],
        ['character', 'ANA'],
        ['dialogue', 'You are under-valued, pre-1990 rules.'],
      ],
    ],
    [
      'dialogue separated by a blank row becomes two elements',
      [at(H, 'INT. STAGE - NIGHT'), '', at(C, 'ANA'), at(D, 'One.'), '', at(D, 'Two.')],
      [['scene_heading', 'INT. STAGE - NIGHT'], ['character', 'ANA'], ['dialogue', 'One.'], ['dialogue', 'Two.']],
    ],
  ])('%s', (_name, lines, expected) => {
    expect(elementsOf(lines.join('\n'))).toEqual(expected);
  });
});

describe('pages with running heads', () => {
  // A US Letter page: 66 rows of 12 points; rows 0 to 4 and the last 4 are heads and feet.
  const page = (lines: [number, number, string][]): GridPage => ({
    rows: 66,
    lines: lines.map(([row, column, text]) => ({ row, segments: [{ column, runs: [{ text }] }] })),
  });

  it('cuts the page number in row 3 and the foot, and finds the margin at 15', () => {
    const result = recognize([
      page([
        [3, 72, '2.'],
        [6, H, 'INT. KITCHEN - NIGHT'],
        [8, C, 'NOAH'],
        [9, P, '(low)'],
        [10, D, 'Hello.'],
        [63, 40, 'Draft'],
      ]),
    ]);
    expect(result.document.elements.map(brief)).toEqual([
      ['scene_heading', 'INT. KITCHEN - NIGHT'],
      ['character', 'NOAH'],
      ['parenthetical', '(low)'],
      ['dialogue', 'Hello.'],
    ]);
    expect(result.warnings).toEqual(['layout_guess']);
  });

  it('an empty grid gives one empty heading and the fallback title', () => {
    const result = recognize([page([[2, 72, '1.']])]);
    expect(result.document.elements.map(brief)).toEqual([['scene_heading', '']]);
    expect(result.document.meta.titlePage.title).toBe('Fallback');
  });
});

describe('marks', () => {
  it('an italic speech becomes lyrics without the mark; joined pieces share marks on the blank', () => {
    const result = recognize([
      {
        lines: [
          { row: 0, segments: [{ column: H, runs: [{ text: 'INT. BAR - NIGHT' }] }] },
          { row: 2, segments: [{ column: C, runs: [{ text: 'ANA' }] }] },
          { row: 3, segments: [{ column: D, runs: [{ text: 'Fly me', marks: ['italic'] }] }] },
          { row: 4, segments: [{ column: D, runs: [{ text: 'to the moon', marks: ['italic'] }] }] },
          { row: 6, segments: [{ column: C, runs: [{ text: 'NOAH' }] }] },
          { row: 7, segments: [{ column: D, runs: [{ text: 'No', marks: ['bold'] }, { text: ' way.' }] }] },
        ],
      },
    ]);
    const [, , lyrics, , dialogue] = result.document.elements as { type: string; content: unknown }[];
    expect(lyrics).toMatchObject({ type: 'lyrics', content: [{ text: 'Fly me to the moon' }] });
    expect((lyrics!.content as { marks?: unknown }[])[0]!.marks).toBeUndefined();
    expect(dialogue).toMatchObject({ type: 'dialogue', content: [{ text: 'No', marks: ['bold'] }, { text: ' way.' }] });
  });
});

describe('title page', () => {
  it('a centred first page before a heading on the second gives title, credit, authors, date and contact', () => {
    const text = [
      at(38, 'THE LONG ROAD'),
      '',
      at(40, 'Written by'),
      '',
      at(41, 'Ana Berg'),
      at(41, 'Ben Cole'),
      '',
      '',
      at(H, 'ana@example.com', 62, 'First draft'),
      at(H, '555 0101', 62, '1 May 2026'),
      '\f' + at(H, 'INT. KITCHEN - NIGHT'),
      '',
      at(H, 'Rain.'),
    ].join('\n');
    const result = recognize(textPages(text));
    expect(result.document.meta.titlePage).toEqual({
      title: 'THE LONG ROAD',
      credit: 'Written by',
      authors: ['Ana Berg', 'Ben Cole'],
      source: '',
      draftDate: 'First draft 1 May 2026',
      contact: 'ana@example.com\n555 0101',
    });
    expect(result.document.elements.map(brief)).toEqual([['scene_heading', 'INT. KITCHEN - NIGHT'], ['action', 'Rain.']]);
  });

  it('a first page that starts with a heading has no title page', () => {
    const result = recognize(textPages([at(H, 'INT. A - DAY'), '', at(40, 'THE END')].join('\n')));
    expect(result.document.meta.titlePage.title).toBe('Fallback');
    expect(result.document.elements.map(brief)).toEqual([['scene_heading', 'INT. A - DAY'], ['centered', 'THE END']]);
  });

  it('centred rows before the first heading on a single page are the title page', () => {
    const result = recognize(textPages([at(43, 'ODE'), '', at(H, 'INT. A - DAY'), '', at(H, 'Dust.')].join('\n')));
    expect(result.document.meta.titlePage.title).toBe('ODE');
    expect(result.document.elements.map(brief)).toEqual([['scene_heading', 'INT. A - DAY'], ['action', 'Dust.']]);
  });
});
