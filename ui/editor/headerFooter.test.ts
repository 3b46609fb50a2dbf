import * as Y from 'yjs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryYStorage } from './persistence/memoryYStorage';
import type { ScreenplayMeta } from '../screenplay/contentSchema';
import {
  defaultHeaderFooter,
  expandSlot,
  fieldValues,
  layoutBand,
  loadHeaderFooter,
  pageBands,
  parseHeaderFooter,
  readHeaderFooter,
  type FieldValues,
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

  it('reads the map of the shared document', () => {
    const doc = new Y.Doc();
    expect(readHeaderFooter(doc)).toBeNull();
    doc.getMap('headerFooter').set('header', { left: '{title}', center: '', right: '{page}.' });
    expect(readHeaderFooter(doc)).toEqual({ header: band('{title}', '', '{page}.'), footer: band(), firstPage: false });
  });
});

describe('loading the setting of a screenplay', () => {
  afterEach(() => vi.useRealTimers());

  it('opens the screenplay document, reads its map and lets it close again', async () => {
    vi.useFakeTimers();
    const storage = new MemoryYStorage();
    const source = new Y.Doc();
    const map = source.getMap('headerFooter');
    map.set('footer', { left: '', center: '{page} / {pages}', right: '' });
    map.set('firstPage', true);
    storage.stored('p1', 'document:d1').state = Y.encodeStateAsUpdate(source);

    const setting = await loadHeaderFooter(storage, 'p1', 'd1');
    expect(setting).toEqual({ header: band(), footer: band('', '{page} / {pages}', ''), firstPage: true });
    expect(storage.calls.filter((call) => call.op === 'load').map((call) => call.docName)).toEqual(['document:d1']);
    await vi.advanceTimersByTimeAsync(5000);
    // Released: a second read opens the document again instead of reusing a held one.
    await loadHeaderFooter(storage, 'p1', 'd1');
    expect(storage.calls.filter((call) => call.op === 'load')).toHaveLength(2);
  });
});

const values: FieldValues = { page: '2', pages: '98', title: 'Der Fall', date: '16.12.2026', revision: '' };

describe('header and footer bands', () => {
  it('lays the standard out as one piece at the end of the text area', () => {
    expect(pageBands(defaultHeaderFooter, 2, values, 60)).toEqual({ header: [{ line: 0, column: 58, text: '2.' }], footer: [] });
  });

  it.each([
    ['page 1 without firstPage', false, 0],
    ['page 1 with firstPage', true, 1],
  ])('%s', (_name, firstPage, count) => {
    const bands = pageBands({ ...defaultHeaderFooter, firstPage }, 1, { ...values, page: '1' }, 60);
    expect(bands.header).toHaveLength(count);
  });

  it.each<[string, [string, string, string], { line: number; column: number; length: number }[]]>([
    ['short parts share a line', ['x'.repeat(10), 'y', ''], [{ line: 0, column: 0, length: 10 }, { line: 0, column: 29, length: 1 }]],
    ['a crowded centre moves down', ['x'.repeat(40), 'y'.repeat(30), ''], [{ line: 0, column: 0, length: 40 }, { line: 1, column: 15, length: 30 }]],
    ['a long part takes three lines', ['x'.repeat(150), '', ''], [{ line: 0, column: 0, length: 60 }, { line: 1, column: 0, length: 60 }, { line: 2, column: 0, length: 30 }]],
    ['a fourth line is dropped', ['x'.repeat(200), '', ''], [{ line: 0, column: 0, length: 60 }, { line: 1, column: 0, length: 60 }, { line: 2, column: 0, length: 60 }]],
  ])('%s', (_name, [left, center, right], expected) => {
    const lines = layoutBand({ left, center, right }, 60);
    expect(lines.map(({ line, column, text }) => ({ line, column, length: text.length }))).toEqual(expected);
  });

  it('expands fields, keeps unknown braces and folds line breaks', () => {
    expect(expandSlot(' {title}\t–\n{page} von {pages} {seite} ', values)).toBe('Der Fall – 2 von 98 {seite}');
  });

  it('gives each page its values in the script language', () => {
    const meta: ScreenplayMeta = {
      titlePage: { title: ' Der Fall ', credit: '', authors: [], source: '', draftDate: '', contact: '' },
      language: 'de',
      formatProfile: 'screenplay-a4',
      revisions: { rounds: [{ round: 2, date: '2026-03-04' }], tracking: true },
    };
    expect(fieldValues(meta, { label: '12A', pages: 40, round: 2, date: '2026-12-16' })).toEqual({
      page: '12A',
      pages: '40',
      title: 'Der Fall',
      date: '16.12.2026',
      revision: 'Rev. Rosa – 04.03.2026',
    });
    expect(fieldValues(meta, { label: '3', pages: 40, round: 5, date: '2026-12-16' }).revision).toBe('Rev. Gold – ');
    expect(fieldValues(meta, { label: '3', pages: 40, date: '2026-12-16' }).revision).toBe('');
  });
});
