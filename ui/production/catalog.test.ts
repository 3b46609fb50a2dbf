import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import { catalogLookup, cleanElementName, elementNameKey, elementsMapName, findOrCreateElement, readCatalog, setElementDescription } from './catalog';

function docWith(entries: Record<string, Record<string, unknown>>) {
  const doc = new Y.Doc();
  const map = doc.getMap<unknown>(elementsMapName);
  for (const [id, fields] of Object.entries(entries)) {
    const element = new Y.Map<unknown>();
    map.set(id, element);
    for (const [key, value] of Object.entries(fields)) element.set(key, Array.isArray(value) ? Y.Array.from(value) : value);
  }
  return doc;
}

describe('catalogue names', () => {
  it.each([
    ['  Roter   Koffer ', 'Roter Koffer', 'roter koffer'],
    ['A\tB\nC', 'A B C', 'a b c'],
    ['Ä'.repeat(130), 'Ä'.repeat(120), 'ä'.repeat(130)],
    ['   ', '', ''],
  ])('%j', (name, clean, key) => {
    expect(cleanElementName(name)).toBe(clean);
    expect(elementNameKey(name)).toBe(key);
  });
});

describe('reading the catalogue', () => {
  it('skips what cannot be used and cleans the rest, whatever a peer stored', () => {
    const doc = docWith({
      a: { category: 'props', name: '  Koffer ', aliases: ['alt', '', 7], photos: ['x'.repeat(64)], mergedInto: 'a' },
      b: { category: 'spaceships', name: 'Rakete' },
      c: { category: 'cast', name: '   ' },
      d: { category: 'cast', name: 'ANNA', description: 5 },
    });
    doc.getMap(elementsMapName).set('e', 'no map');
    expect(readCatalog(doc)).toEqual([
      { id: 'a', category: 'props', name: 'Koffer', aliases: ['alt'], description: '', notes: '', photos: ['x'.repeat(64)], mergedInto: null },
      { id: 'd', category: 'cast', name: 'ANNA', aliases: [], description: '', notes: '', photos: [], mergedInto: null },
    ]);
  });

  it('resolves redirects and earlier names, stops at cycles and long chains', () => {
    const chain: Record<string, Record<string, unknown>> = {};
    for (let i = 0; i < 17; i++) chain[`l${i}`] = { category: 'props', name: `Glied ${i}`, mergedInto: `l${i + 1}` };
    chain.l17 = { category: 'props', name: 'Ende' };
    const doc = docWith({
      ...chain,
      k1: { category: 'props', name: 'Koffer', aliases: ['Reisekoffer'] },
      k2: { category: 'props', name: 'Alter Koffer', mergedInto: 'k1' },
      x1: { category: 'vehicles', name: 'Auto', mergedInto: 'x2' },
      x2: { category: 'vehicles', name: 'Wagen', mergedInto: 'x1' },
    });
    const lookup = catalogLookup(readCatalog(doc));
    expect(lookup.elements.map((element) => element.id)).toEqual(['l17', 'k1']); // "Ende" before "Koffer"
    expect(lookup.byName('props', '  reisekoffer')?.id).toBe('k1');
    expect(lookup.byName('props', 'ALTER koffer')?.id).toBe('k1');
    expect(lookup.byName('vehicles', 'Koffer')).toBeNull();
    expect(lookup.byId('x1')).toBeNull();
    expect(lookup.byId('l1')?.id).toBe('l17');
    expect(lookup.byId('l0')).toBeNull();
  });
});

describe('find or create', () => {
  it('answers the known element, a new one in one transaction, or none', () => {
    const doc = docWith({ k1: { category: 'props', name: 'Koffer', aliases: ['Reisekoffer'] } });
    let transactions = 0;
    doc.on('afterTransaction', () => transactions++);
    expect(findOrCreateElement(doc, 'props', ' reisekoffer ')).toBe('k1');
    expect(findOrCreateElement(doc, 'props', '  ')).toBeNull();
    expect(transactions).toBe(0);
    const id = findOrCreateElement(doc, 'wardrobe', '  Roter   Mantel ');
    expect(transactions).toBe(1);
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-7/);
    expect(catalogLookup(readCatalog(doc)).byName('wardrobe', 'roter mantel')?.id).toBe(id);
    setElementDescription(doc, id!, 'Aus dem Fundus');
    expect(readCatalog(doc).find((element) => element.id === id)?.description).toBe('Aus dem Fundus');
  });

  it('refuses a new name when the map holds 5000 entries', () => {
    const doc = new Y.Doc();
    const map = doc.getMap<unknown>(elementsMapName);
    doc.transact(() => {
      for (let i = 0; i < 4999; i++) map.set(`id${i}`, 'unreadable');
    });
    expect(findOrCreateElement(doc, 'props', 'Letzter')).not.toBeNull();
    expect(findOrCreateElement(doc, 'props', 'Einer zu viel')).toBeNull();
    expect(findOrCreateElement(doc, 'props', 'letzter')).not.toBeNull();
  });
});
