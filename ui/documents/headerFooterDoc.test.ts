import * as Y from 'yjs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createStore } from 'zustand/vanilla';
import type { ScreenplayMeta } from '../screenplay/contentSchema';
import type { HeaderFooter } from '../screenplay/headerFooter';
import { headerFooterSheets, loadHeaderFooter, readHeaderFooter, writeHeaderFooter } from './headerFooterDoc';
import { MemoryYStorage } from './memoryYStorage';

const band = (left = '', center = '', right = '') => ({ left, center, right });

const meta = (language: 'de' | 'en'): ScreenplayMeta => ({
  titlePage: { title: 'Nachtzug', credit: '', authors: [], source: '', draftDate: '', contact: '' },
  language,
  formatProfile: 'screenplay-a4',
});

describe('the setting in the shared document', () => {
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

describe('header and footer in the shared document', () => {
  it('writes the three keys, removes them all for no setting, and tells the page view', () => {
    const doc = new Y.Doc();
    const session = createStore<{ meta: ScreenplayMeta }>()(() => ({ meta: meta('de') }));
    const sheets = headerFooterSheets(doc, session);
    const listener = vi.fn();
    const stop = sheets.subscribe(listener);

    session.setState({ meta: meta('en') });
    expect(listener).toHaveBeenCalledTimes(0);

    const setting: HeaderFooter = { header: band('{title}'), footer: band('', '', '{page}'), firstPage: true };
    writeHeaderFooter(doc, setting);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(sheets.headerFooter()).toEqual(setting);
    expect(sheets.meta().language).toBe('en');

    session.setState({ meta: meta('de') });
    expect(listener).toHaveBeenCalledTimes(2);

    writeHeaderFooter(doc, null);
    expect([...doc.getMap('headerFooter').keys()]).toEqual([]);
    expect(sheets.headerFooter()).toBeNull();
    stop();
    writeHeaderFooter(doc, setting);
    expect(listener).toHaveBeenCalledTimes(3);
  });
});
