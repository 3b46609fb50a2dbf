import { describe, expect, it } from 'vitest';
import { defaultHeaderFooter } from '../headerFooter';
import { indexContent } from '../sceneIndex';
import { element, dualScript, imageScript, lockedScript, revisedScript, script, splitSpeechScript, titledScript } from './fixtures';
import { layoutDocument, type DocumentLayout, type LayoutLine } from './layoutDocument';
import { dumpLayout } from './layoutDump';

const options = { sceneNumbers: true, titlePage: true, date: '2026-12-16' };
const textOf = (line: LayoutLine) => line.runs.map((run) => run.text).join('');
const byRole = (layout: DocumentLayout, page: number, role: string) =>
  layout.pages[page]!.lines.filter((line) => line.role === role).map((line) => ({ row: line.row, column: line.column, text: textOf(line) }));

describe('page layout golden dumps', () => {
  it.each([
    ['title page', titledScript],
    ['dual dialogue', dualScript],
    ['split speech', splitSpeechScript],
    ['locked pages', lockedScript],
    ['images', imageScript],
    ['revision marks', revisedScript],
  ])('%s', async (name, content) => {
    await expect(dumpLayout(layoutDocument(content, options))).toMatchFileSnapshot(`golden/${name.replace(/ /g, '-')}.txt`);
  });
});

describe('page layout', () => {
  it('ends a split speech with the more note and repeats the cue continued', () => {
    const layout = layoutDocument(splitSpeechScript, options);
    const index = indexContent(splitSpeechScript);
    const split = index.pagination.breaks.find((pageBreak) => pageBreak.continuesSpeech);
    expect(split).toBeDefined();
    const first = layout.pages[0]!;
    const more = first.lines.find((line) => line.role === 'more')!;
    expect({ column: more.column, text: textOf(more) }).toEqual({ column: 37, text: '(MORE)' });
    // The note stands right under the last dialogue line of the page.
    const lastDialogue = Math.max(...first.lines.filter((line) => line.role === 'text' && line.column === 25).map((line) => line.row));
    expect(more.row).toBe(lastDialogue + 1);
    expect(byRole(layout, 1, 'continued')).toEqual([{ row: 6, column: 37, text: "MARA (V.O.) (CONT'D)" }]);
    expect(layout.pages[1]!.lines.find((line) => line.row === 7)!.column).toBe(25);
  });

  it('numbers pages from page 2 and keeps the locked labels', () => {
    const plain = layoutDocument(splitSpeechScript, options);
    expect(byRole(plain, 0, 'pageNumber')).toEqual([]);
    expect(byRole(plain, 1, 'pageNumber')).toEqual([{ row: 3, column: 73, text: '2.' }]);

    const locked = layoutDocument(lockedScript, options);
    expect(locked.pages.map((page, i) => byRole(locked, i, 'pageNumber')[0]?.text ?? '')).toEqual(['', '2.', '2A.', '3.']);
    expect(byRole(locked, 2, 'pageNumber')).toEqual([{ row: 3, column: 72, text: '2A.' }]);
  });

  it('prints scene numbers in both margins and the omitted label alone', () => {
    const content = script([
      element('h1', 'scene_heading', 'INT. A - DAY', { scene: { lockedNumber: '7' } }),
      element('h2', 'scene_heading', 'INT. B - DAY', { scene: { lockedNumber: '7A', omitted: true } }),
      element('a2', 'action', 'Gone.'),
    ]);
    const layout = layoutDocument(content, options);
    expect(byRole(layout, 0, 'sceneNumber')).toEqual([
      { row: 6, column: 11, text: '7' },
      { row: 6, column: 78, text: '7' },
      { row: 9, column: 10, text: '7A' },
      { row: 9, column: 78, text: '7A' },
    ]);
    expect(byRole(layout, 0, 'text').map((line) => line.text)).toEqual(['INT. A - DAY', 'OMITTED']);
    expect(byRole(layoutDocument(content, { ...options, sceneNumbers: false }), 0, 'sceneNumber')).toEqual([]);
  });

  it('marks a revised element once and every line of a revised run', () => {
    const layout = layoutDocument(revisedScript, options);
    const marks = byRole(layout, 0, 'revision');
    const rows = layout.pages[0]!.lines.filter((line) => line.role === 'text');
    const runRows = rows.filter((line) => line.runs.some((run) => run.revision === 2)).map((line) => line.row);
    expect(marks.map((mark) => mark.row)).toEqual([6, ...runRows]);
    expect(marks.every((mark) => mark.column === 81 && mark.text === '*')).toBe(true);
    expect(layout.pages[0]!.round).toBe(2);
    expect(layout.pages[1]!.round).toBeUndefined();
    // The revision line ends three columns before the page number; page 1 has none.
    expect(byRole(layout, 0, 'revisionHeader')).toEqual([{ row: 3, column: 53, text: 'Pink Rev. – 12/01/2026' }]);
  });

  it('highlights the speeches of the chosen role only', () => {
    const layout = layoutDocument(titledScript, { ...options, highlightRole: ' mara ' });
    const lit = layout.pages[0]!.lines.filter((line) => line.highlight === true).map(textOf);
    expect(lit).toEqual(['MARA', '(quietly)', 'It was never here.']);
    expect(layoutDocument(dualScript, { ...options, highlightRole: 'jon' }).pages[0]!.lines.filter((l) => l.highlight).map(textOf)).toEqual([
      'JON',
      '(shouting)',
      'I have it, I have it, let',
      'go now.',
    ]);
  });

  it('places the header and footer model instead of the page number', () => {
    const layout = layoutDocument(splitSpeechScript, {
      ...options,
      headerFooter: { header: { left: '{title}', center: '', right: '{page}/{pages}' }, footer: { left: '', center: '{date}', right: '' }, firstPage: false },
    });
    expect(byRole(layout, 0, 'header')).toEqual([]);
    expect(byRole(layout, 1, 'header')).toEqual([{ row: 3, column: 72, text: '2/2' }]);
    expect(byRole(layout, 1, 'footer')).toEqual([{ row: 62, column: 40, text: '12/16/2026' }]);
    expect(byRole(layout, 1, 'pageNumber')).toEqual([]);
    const standard = layoutDocument(splitSpeechScript, { ...options, headerFooter: defaultHeaderFooter });
    expect(byRole(standard, 1, 'header')).toEqual([{ row: 3, column: 73, text: '2.' }]);
  });

  it.each([
    ['blank title', '  ', false, true],
    ['not requested', 'Title', false, false],
    ['requested', 'Title', true, true],
  ])('title page: %s', (_name, title, expected, requested) => {
    const content = script([element('a', 'action', 'x')], { titlePage: { ...titledScript.meta.titlePage, title } });
    expect(layoutDocument(content, { ...options, titlePage: requested }).titlePage !== null).toBe(expected);
  });

  it('sizes the page grid by profile', () => {
    const a4 = layoutDocument(script([element('a', 'action', 'x')], { formatProfile: 'screenplay-a4' }), options);
    const letter = layoutDocument(script([element('a', 'action', 'x')]), options);
    expect([a4.columns, a4.rows, a4.pages[0]!.lines[0]!.column]).toEqual([82.7, 70, 14]);
    expect([letter.columns, letter.rows]).toEqual([85, 66]);
  });
});
