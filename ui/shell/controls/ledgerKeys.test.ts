import { describe, expect, it } from 'vitest';
import { blocksInView, moreDrawn, rowAfterKey, Typeahead, typeaheadPause } from './ledgerKeys';

describe('the row a key moves to', () => {
  it.each([
    { key: 'ArrowDown', at: 3, count: 10, page: 4, row: 4 },
    { key: 'ArrowDown', at: 9, count: 10, page: 4, row: 9 },
    { key: 'ArrowUp', at: 0, count: 10, page: 4, row: 0 },
    { key: 'Home', at: 7, count: 10, page: 4, row: 0 },
    { key: 'End', at: 2, count: 10, page: 4, row: 9 },
    { key: 'PageDown', at: 2, count: 10, page: 4, row: 6 },
    { key: 'PageDown', at: 7, count: 10, page: 4, row: 9 },
    { key: 'PageUp', at: 7, count: 10, page: 4, row: 3 },
    { key: 'PageUp', at: 2, count: 10, page: 4, row: 0 },
    // A page never shorter than one row, even where no row fits.
    { key: 'PageDown', at: 2, count: 10, page: 0, row: 3 },
    { key: 'Enter', at: 2, count: 10, page: 4, row: null },
    { key: 'ArrowRight', at: 2, count: 10, page: 4, row: null },
    { key: 'ArrowDown', at: 0, count: 0, page: 4, row: null },
  ])('$key from $at of $count rows ($page a page) goes to $row', ({ key, at, count, page, row }) => {
    expect(rowAfterKey(key, at, count, page)).toBe(row);
  });
});

describe('the search of typed letters', () => {
  const names = ['Pilot', 'Ebbe', 'Flut', 'Finale', 'Épilog'];

  it('joins letters typed within the pause into one search and starts anew after it', () => {
    const search = new Typeahead('de');
    expect(search.type('f', 0, names, 0)).toBe(2);
    expect(search.active(typeaheadPause - 1)).toBe(true);
    expect(search.type('i', typeaheadPause - 1, names, 2)).toBe(3);
    // After the pause, "i" is a search of its own and names no row.
    expect(search.active(2 * typeaheadPause)).toBe(false);
    expect(search.type('i', 2 * typeaheadPause, names, 3)).toBeNull();
  });

  it.each([
    { letters: 'e', from: 0, row: 1 },
    { letters: 'e', from: 2, row: 4 },
    { letters: 'p', from: 4, row: 0 },
    { letters: 'EPI', from: 0, row: 4 },
    { letters: 'fx', from: 0, row: null },
    { letters: 'e', from: 9, row: 1 },
  ])('"$letters" from row $from names row $row', ({ letters, from, row }) => {
    const search = new Typeahead('de');
    let found: number | null = null;
    for (const [at, letter] of [...letters].entries()) found = search.type(letter, at, names, from);
    expect(found).toBe(row);
  });
});

describe('the blocks of rows in view', () => {
  // Rows of 10 px in blocks of eight: a block is 80 px high.
  it.each([
    { count: 40, top: 0, view: [0, 100], blocks: [0, 1] },
    { count: 40, top: 0, view: [80, 159], blocks: [1] },
    { count: 40, top: -200, view: [0, 100], blocks: [2, 3] },
    { count: 40, top: -1000, view: [0, 100], blocks: [] },
    { count: 40, top: 500, view: [0, 100], blocks: [] },
    { count: 40, top: 50, view: [-50, 60], blocks: [0] },
    // The last block holds what is left over.
    { count: 20, top: 0, view: [0, 1000], blocks: [0, 1, 2] },
    { count: 0, top: 0, view: [0, 100], blocks: [] },
  ])('$count rows from $top in $view: $blocks', ({ count, top, view, blocks }) => {
    expect(blocksInView(count, top, 10, view[0]!, view[1]!)).toEqual(blocks);
  });

  it('finds none without a layout', () => {
    expect(blocksInView(40, 0, 0, 0, 100)).toEqual([]);
  });
});

describe('the blocks drawn in a frame after the first paint', () => {
  // Blocks of eight rows, four of them a frame.
  it.each([
    { count: 100, drawn: [3], next: [0, 1, 2, 3, 4] },
    { count: 100, drawn: [0, 1, 2, 3, 4], next: [0, 1, 2, 3, 4, 5, 6, 7, 8] },
    { count: 100, drawn: [0, 1, 2, 3, 4, 5, 6, 7, 8], next: 'all' },
    { count: 20, drawn: [], next: 'all' },
    { count: 40, drawn: [], next: [0, 1, 2, 3] },
    { count: 40, drawn: [0, 1, 2, 3], next: 'all' },
  ])('$count rows with $drawn drawn: then $next', ({ count, drawn, next }) => {
    const answer = moreDrawn(new Set(drawn), count);
    expect(answer === 'all' ? answer : [...answer].sort((a, b) => a - b)).toEqual(next);
  });
});
