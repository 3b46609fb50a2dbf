import { describe, expect, it } from 'vitest';
import type { ScreenplayMeta } from './contentSchema';
import {
  defaultHeaderFooter,
  delocalizeFields,
  expandSlot,
  expandSlotKeeping,
  fieldValues,
  layoutBand,
  localizeFields,
  pageBands,
  parseHeaderFooter,
  sameHeaderFooter,
  usesField,
  type FieldLabels,
  type HeaderFooter,
} from './headerFooter';

const band = (left = '', center = '', right = '') => ({ left, center, right });

describe('header and footer setting', () => {
  it.each<[string, unknown, unknown]>([
    ['no value', undefined, null],
    ['no key at all', { header: undefined, footer: undefined, firstPage: undefined }, null],
    ['bands of the wrong type and no flag', { header: 'x', footer: [1], firstPage: 'yes' }, null],
    ['only the flag', { firstPage: true }, { header: band(), footer: band(), firstPage: true }],
    [
      'parts of the wrong type read empty',
      { header: { left: 7, center: 'Mitte', right: null }, footer: undefined },
      { header: band('', 'Mitte', ''), footer: band(), firstPage: false },
    ],
    [
      'a part is cut to 200 characters',
      { footer: { right: 'x'.repeat(250) } },
      { header: band(), footer: band('', '', 'x'.repeat(200)), firstPage: false },
    ],
    [
      'the cut keeps a surrogate pair whole',
      { footer: { left: `${'x'.repeat(199)}😀` } },
      { header: band(), footer: band('x'.repeat(199)), firstPage: false },
    ],
  ])('%s', (_name, value, expected) => {
    expect(parseHeaderFooter(value)).toEqual(expected);
  });

});

const germanLabels: FieldLabels = {
  page: 'Seite',
  pages: 'Seitenzahl gesamt',
  title: 'Titel',
  date: 'Datum',
  revision: 'Revision',
};
const values = { page: '12A', pages: '98', title: 'Nachtzug', date: '16.12.2026', revision: '' };

describe('header and footer slots', () => {
  it.each<[string, string, string]>([
    ['fields and trimming', '{revision}   {page}.', '12A.'],
    ['unknown and upper-case names stay', '{seite} {Page} {page}', '{seite} {Page} 12A'],
    ['control runs become one blank', '{title}\t\r\n–\n{pages}', 'Nachtzug – 98'],
    ['a field without a value is empty', '[{revision}]', '[]'],
  ])('expands: %s', (_name, text, expected) => {
    expect(expandSlot(text, values)).toBe(expected);
  });

  it.each<[string, string, (string | { field: string })[]]>([
    ['the page stays a piece', '  Seite {page} von {pages}  ', ['Seite ', { field: 'page' }, ' von 98']],
    ['neighbouring texts join and empty ones drop', '{revision}{title}\n{page}', ['Nachtzug ', { field: 'page' }]],
    ['only a field', ' {page} ', [{ field: 'page' }]],
  ])('keeps fields: %s', (_name, text, expected) => {
    expect(expandSlotKeeping(text, ['page'], values)).toEqual(expected);
  });

  it.each<[string, string]>([
    ['{Seite}', '{page}'],
    ['{ seite }', '{page}'],
    ['{SEITENZAHL GESAMT}', '{pages}'],
    ['{page} / {Titel}', '{page} / {title}'],
    ['{Kapitel} {}', '{Kapitel} {}'],
    [`{${'x'.repeat(41)}}`, `{${'x'.repeat(41)}}`],
  ])('reads %s back as %s', (shown, stored) => {
    expect(delocalizeFields(shown, germanLabels)).toBe(stored);
  });

  it('shows field names in the interface language and reads them back', () => {
    const stored = '{revision}   {page}. {unknown}';
    const shown = localizeFields(stored, germanLabels);
    expect(shown).toBe('{Revision}   {Seite}. {unknown}');
    expect(delocalizeFields(shown, germanLabels)).toBe(stored);
  });

  it('tells which fields a setting uses and when two settings are the same', () => {
    expect(usesField(defaultHeaderFooter, 'revision')).toBe(true);
    expect(usesField(defaultHeaderFooter, 'title')).toBe(false);
    const copy: HeaderFooter = { ...defaultHeaderFooter, header: { ...defaultHeaderFooter.header } };
    expect(sameHeaderFooter(copy, defaultHeaderFooter)).toBe(true);
    expect(sameHeaderFooter({ ...copy, firstPage: true }, defaultHeaderFooter)).toBe(false);
    expect(sameHeaderFooter({ ...copy, footer: band('', 'x', '') }, defaultHeaderFooter)).toBe(false);
  });
});

describe('band layout', () => {
  it.each<[string, { left?: string; center?: string; right?: string }, [number, number, string][]]>([
    ['left and a short centre share a line', { left: 'x'.repeat(10), center: 'c' }, [[0, 0, 'x'.repeat(10)], [0, 29, 'c']]],
    ['a centre too close moves down', { left: 'l'.repeat(40), center: 'c'.repeat(30) }, [[0, 0, 'l'.repeat(40)], [1, 15, 'c'.repeat(30)]]],
    [
      'a long part wraps to three lines',
      { right: 'x'.repeat(150) },
      [[0, 0, 'x'.repeat(60)], [1, 0, 'x'.repeat(60)], [2, 30, 'x'.repeat(30)]],
    ],
    ['a fourth line is dropped', { left: 'y'.repeat(200) }, [[0, 0, 'y'.repeat(60)], [1, 0, 'y'.repeat(60)], [2, 0, 'y'.repeat(60)]]],
    ['right and left on one line', { left: 'A', right: 'B' }, [[0, 0, 'A'], [0, 59, 'B']]],
    ['exactly two columns apart is free', { left: 'x'.repeat(27), center: 'c'.repeat(2) }, [[0, 0, 'x'.repeat(27)], [0, 29, 'cc']]],
    ['one column closer is not', { left: 'x'.repeat(28), center: 'c'.repeat(2) }, [[0, 0, 'x'.repeat(28)], [1, 29, 'cc']]],
  ])('%s', (_name, texts, expected) => {
    const lines = layoutBand({ left: '', center: '', right: '', ...texts }, 60);
    expect(lines.map((piece) => [piece.line, piece.column, piece.text])).toEqual(expected);
  });

  it('lays out the standard on page 2 of a script without revisions', () => {
    expect(pageBands(defaultHeaderFooter, 2, { ...values, page: '2' }, 60)).toEqual({
      header: [{ line: 0, column: 58, text: '2.' }],
      footer: [],
    });
  });

  it('leaves page 1 empty unless the bands print there too', () => {
    const setting: HeaderFooter = { header: band('{title}'), footer: band('', '{page}'), firstPage: false };
    expect(pageBands(setting, 1, values, 60)).toEqual({ header: [], footer: [] });
    expect(pageBands({ ...setting, firstPage: true }, 1, { ...values, page: '1' }, 60)).toEqual({
      header: [{ line: 0, column: 0, text: 'Nachtzug' }],
      footer: [{ line: 0, column: 29, text: '1' }],
    });
  });
});

const meta = (language: 'de' | 'en', revisions?: ScreenplayMeta['revisions']): ScreenplayMeta => ({
  titlePage: { title: '  Nachtzug ', credit: '', authors: [], source: '', draftDate: '', contact: '' },
  language,
  formatProfile: 'screenplay-a4',
  ...(revisions ? { revisions } : {}),
});

describe('field values', () => {
  it.each<[string, ScreenplayMeta, number | null, Record<string, string>]>([
    ['German without a round', meta('de'), null, { date: '16.12.2026', revision: '' }],
    ['English without a round', meta('en'), null, { date: '12/16/2026', revision: '' }],
    [
      'a listed round',
      meta('de', { rounds: [{ round: 2, date: '2026-11-02' }], tracking: true }),
      2,
      { date: '16.12.2026', revision: 'Rev. Rosa – 02.11.2026' },
    ],
    ['a round not listed has no date', meta('en', { rounds: [], tracking: false }), 1, { revision: 'Blue Rev. – ' }],
  ])('%s', (_name, screenplayMeta, round, expected) => {
    const result = fieldValues(screenplayMeta, { label: '12A', pages: 98, round, date: '2026-12-16' });
    expect(result).toMatchObject({ page: '12A', pages: '98', title: 'Nachtzug', ...expected });
  });
});
