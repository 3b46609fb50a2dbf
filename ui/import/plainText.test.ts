import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { elementText, runsText } from '../screenplay/content';
import { readFountain } from './fountain';
import { optionsFor } from './frame';
import { isLaidOutText, readPlainText, textPages } from './plainText';

const options = optionsFor('en', 'Fallback');
const indentedLines = (indented: number, flush: number) =>
  [...Array.from({ length: indented }, (_, i) => `          Line ${i}`), ...Array.from({ length: flush }, (_, i) => `Flush ${i}`)].join('\n\n');

describe('laid-out or Fountain', () => {
  it.each<[string, string, boolean]>([
    ['four deeply indented lines of five', indentedLines(4, 1), false],
    ['five indented lines of twenty', indentedLines(5, 15), true],
    ['five indented lines of thirty', indentedLines(5, 25), false],
    ['two tabs count as deep', Array.from({ length: 5 }, () => '\t\tNOAH').join('\r\n'), true],
    ['seven blanks are not deep', Array.from({ length: 6 }, () => '       NOAH').join('\n'), false],
    ['flush-left Fountain', 'INT. HOUSE - DAY\n\nNOAH\nHello.', false],
  ])('%s', (_name, text, laidOut) => {
    expect(isLaidOutText(text)).toBe(laidOut);
  });

  it('a Fountain file saved as text is read as Fountain', () => {
    const text = 'INT. HOUSE - DAY\n\nNOAH\nHello.\n';
    const result = readPlainText(text, options);
    expect(result.document.elements.map(elementText)).toEqual(readFountain(text, options).document.elements.map(elementText));
    expect(result.warnings).not.toContain('layout_guess');
  });
});

describe('pages and rows', () => {
  const rows = (text: string) =>
    textPages(text).map((page) => page.lines.map((line) => [line.row, ...line.segments.map((segment) => `${segment.column}:${runsText(segment.runs)}`)]));

  it.each<[string, string, unknown[][][]]>([
    ['segments split at three blanks, two stay together', '  A  B   C', [[[0, '2:A  B', '9:C']]]],
    ['empty lines count as rows', 'A\n\n  B', [[[0, '0:A'], [2, '2:B']]]],
    ['a right-edge page number starts a new page', `A\n${' '.repeat(50)}23.\nB`, [[[0, '0:A']], [[0, '0:B']]]],
    ['form feeds start pages; empty pages are dropped', 'A\f\fB\r\nC', [[[0, '0:A']], [[0, '0:B'], [1, '0:C']]]],
    ['tabs count as four columns', '\t\t\t\t\tNOAH', [[[0, '20:NOAH']]]],
    ['a number not far enough right stays text', `${' '.repeat(20)}23.`, [[[0, '20:23.']]]],
  ])('%s', (_name, text, expected) => {
    expect(rows(text)).toEqual(expected);
    expect(textPages(text).every((page) => page.rows === undefined)).toBe(true);
  });
});

describe('a PDF exported as laid-out text', () => {
  it('reads as the Fountain reader reads the script, apart from the shot', () => {
    const fountain = readFountain(readFileSync(new URL('./testing/pdf/night-train.fountain', import.meta.url), 'utf8'), options).document;
    const text = readFileSync(new URL('./testing/text/night-train.txt', import.meta.url), 'utf8');
    const result = readPlainText(text, options);
    const brief = (elements: typeof fountain.elements) => elements.map((element) => [element.type, elementText(element)]);
    // Fountain has no shot element; see the PDF test.
    const expected = brief(fountain.elements).map(([type, value]) => (value === 'CLOSE ON THE SUITCASE' ? ['shot', value] : [type, value]));
    expect(brief(result.document.elements)).toEqual(expected);
    expect(result.document.meta.titlePage.title).toBe('NIGHT TRAIN');
    expect(result.warnings).toEqual(['layout_guess']);
  });
});
