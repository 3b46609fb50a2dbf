import * as Y from 'yjs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryYStorage } from './persistence/memoryYStorage';
import { loadHeaderFooter, parseHeaderFooter, readHeaderFooter } from './headerFooter';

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
