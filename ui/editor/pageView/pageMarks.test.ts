import { describe, expect, it } from 'vitest';
import { emptyPagination } from '../../screenplay/pagination';
import { resolveProfile } from '../../screenplay/profiles';
import { dualMarks, omittedBodies, pageRounds, revisionLines, starTop, type MarkedElement } from './pageMarks';

const profile = resolveProfile('screenplay-a4');
const words = (count: number, word = 'wort') => Array.from({ length: count }, () => word).join(' ');

describe('revision lines', () => {
  it.each<[string, MarkedElement, boolean, { line: number; round: number }[]]>([
    [
      'a revised word on the second wrapped line of a dialogue',
      { type: 'dialogue', runs: [{ text: `${words(8)} ` }, { text: 'neu', revision: 2 }, { text: ` ${words(3)}` }] },
      false,
      [{ line: 1, round: 2 }],
    ],
    [
      'the highest round of a line wins; a revised blank counts for nothing',
      { type: 'action', runs: [{ text: 'eins', revision: 1 }, { text: ' ', revision: 5 }, { text: 'zwei', revision: 3 }] },
      false,
      [{ line: 0, round: 3 }],
    ],
    ['a pure deletion stars the first line', { type: 'action', runs: [{ text: 'kein Zeichen' }], revised: 3 }, false, [{ line: 0, round: 3 }]],
    ['no mark, no star', { type: 'action', runs: [{ text: 'kein Zeichen' }] }, false, []],
    ['notes print nothing', { type: 'note', runs: [{ text: 'x', revision: 1 }], revised: 2 }, false, []],
    ['page breaks print nothing', { type: 'page_break', runs: [], revised: 2 }, false, []],
    [
      'dual speech wraps at the column width',
      { type: 'dialogue', runs: [{ text: `${words(6)} ` }, { text: 'neu', revision: 1 }] },
      true,
      [{ line: 1, round: 1 }],
    ],
  ])('%s', (_name, element, inDual, expected) => {
    expect(revisionLines(element, profile, 'de-DE', inDual)).toEqual(expected);
  });

  it('gives each page the highest round of its lines, counting inner breaks', () => {
    const pagination = {
      ...emptyPagination(3),
      pageCount: 3,
      elementPages: [1, 1, 3],
      breaks: [
        { page: 2, elementIndex: 1, lineOffset: 3, continuesSpeech: false, usedBefore: 50 },
        { page: 3, elementIndex: 2, lineOffset: 0, continuesSpeech: false, usedBefore: 50 },
      ],
    };
    const lines = new Map([
      [0, [{ line: 0, round: 1 }]],
      [1, [{ line: 2, round: 4 }, { line: 3, round: 2 }]],
      [2, [{ line: 0, round: 1 }]],
    ]);
    expect(Object.fromEntries(pageRounds(lines, pagination))).toEqual({ 1: 4, 2: 2, 3: 1 });
  });

  it('places a star below the gaps of the inner breaks before its line', () => {
    expect(starTop(2, [])).toBe('2em');
    expect(starTop(2, [{ lineOffset: 3, lines: 12 }])).toBe('2em');
    expect(starTop(3, [{ lineOffset: 3, lines: 12 }])).toBe('calc(15em + 1 * var(--sheet-gap))');
  });
});

describe('scene and dual marks', () => {
  it('folds the bodies of omitted scenes', () => {
    const scenes = [
      { elementIndex: 0, elementCount: 3, meta: { omitted: true as const } },
      { elementIndex: 3, elementCount: 2, meta: undefined },
    ];
    expect([...omittedBodies(scenes)]).toEqual([1, 2]);
  });

  it('marks both sides, pulls the right one up and pads a shorter right side', () => {
    const marks = dualMarks([{ leftStart: 4, rightStart: 6, end: 8, leftHeight: 5, rightHeight: 3 }]);
    expect(Object.fromEntries(marks)).toEqual({
      4: { side: 'left' },
      5: { side: 'left' },
      6: { side: 'right', rise: 5 },
      7: { side: 'right', pad: 2 },
    });
    const columns = dualMarks([{ leftStart: 0, rightStart: 1, end: 2, leftHeight: 1, rightHeight: 4, columns: true }]);
    expect(Object.fromEntries(columns)).toEqual({ 0: { side: 'columns' }, 1: { side: 'columns', rise: 1 } });
  });
});
