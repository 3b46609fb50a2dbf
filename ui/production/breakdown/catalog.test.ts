import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import { breakdownCategories, type Breakdown } from '../../screenplay/contentSchema';
import {
  castOfScene,
  elementUsage,
  catalogLookup,
  categoryPosition,
  cleanElementName,
  elementNameKey,
  elementsMapName,
  emptyCatalogLookup,
  findOrCreate,
  findOrCreateElement,
  mergeElements,
  readCatalog,
  removeElement,
  sceneBreakdownItems,
  setElementDescription,
  updateElement,
  type CatalogElement,
} from './catalog';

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

  it('refuses a new name when the map holds 5000 entries, saying why, and creates nothing', () => {
    const doc = new Y.Doc();
    const map = doc.getMap<unknown>(elementsMapName);
    doc.transact(() => {
      for (let i = 0; i < 4999; i++) map.set(`id${i}`, 'unreadable');
    });
    const last = findOrCreate(doc, 'props', 'Letzter');
    expect(last).toMatchObject({ created: true });
    expect(map.size).toBe(5000);
    let updates = 0;
    doc.on('update', () => updates++);
    expect(findOrCreate(doc, 'props', 'Einer zu viel')).toEqual({ id: null, refused: 'catalogFull' });
    expect(findOrCreateElement(doc, 'props', 'Einer zu viel')).toBeNull();
    expect(findOrCreate(doc, 'props', '   ')).toEqual({ id: null, refused: 'emptyName' });
    expect(findOrCreate(doc, 'props', ' LETZTER ')).toEqual({ id: last.id, created: false });
    expect(updates).toBe(0);
    expect(map.size).toBe(5000);
    expect(catalogLookup(readCatalog(doc)).byName('props', 'Einer zu viel')).toBeNull();
  });

  it('answers the final element for the name of a redirect', () => {
    const doc = docWith({ a: { category: 'props', name: 'Tasche', mergedInto: 'b' }, b: { category: 'props', name: 'Koffer' } });
    expect(findOrCreate(doc, 'props', 'tasche')).toEqual({ id: 'b', created: false });
  });
});

describe('categories', () => {
  it('keeps the fixed order, anything else after all of them', () => {
    expect(breakdownCategories).toHaveLength(19);
    expect(categoryPosition('cast')).toBe(0);
    expect(categoryPosition('props')).toBe(4);
    expect(categoryPosition('setDressing')).toBe(12);
    expect(categoryPosition('misc')).toBe(18);
    expect(categoryPosition('spaceships')).toBe(19);
    expect(categoryPosition('')).toBe(19);
  });

  it('orders the lookup by category, then name in German collation, then id', () => {
    const doc = docWith({
      z: { category: 'misc', name: 'Anker' },
      b2: { category: 'props', name: 'AHRE' },
      b1: { category: 'props', name: 'Ahre' },
      a0: { category: 'props', name: 'ähre' },
      c: { category: 'props', name: 'Zange' },
      d: { category: 'props', name: 'Öl' },
      e: { category: 'cast', name: 'ZORA' },
    });
    expect(catalogLookup(readCatalog(doc)).elements.map((element) => element.id)).toEqual(['e', 'a0', 'b1', 'b2', 'd', 'c', 'z']);
    // Of two listed elements with one name key the greater id wins the name.
    expect(catalogLookup(readCatalog(doc)).byName('props', 'ahre')?.id).toBe('b2');
    expect(catalogLookup(readCatalog(doc)).byName('props', 'Ähre')?.id).toBe('a0');
  });
});

describe('lookup by name', () => {
  it.each([
    ['own name of a listed element wins over an alias of another', 'props', 'Koffer', 'k1'],
    ['alias', 'props', 'reisekoffer', 'k1'],
    ['alias of a redirect', 'props', 'Handgepäck', 'k1'],
    ['name of a redirect', 'props', 'TASCHE', 'k1'],
    ['same name in another category', 'wardrobe', 'Koffer', 'w1'],
    ['redirect into nothing', 'props', 'Kiste', null],
    ['unknown', 'props', 'Rucksack', null],
    ['full text of a cut name', 'props', 'K'.repeat(150), null],
    ['cut name', 'props', 'K'.repeat(120), 'long'],
  ])('%s', (_, category, name, id) => {
    const doc = docWith({
      k1: { category: 'props', name: 'Koffer', aliases: ['Reisekoffer'] },
      k2: { category: 'props', name: 'Tasche', aliases: ['Handgepäck', 'Koffer'], mergedInto: 'k1' },
      w1: { category: 'wardrobe', name: 'koffer' },
      x: { category: 'props', name: 'Kiste', mergedInto: 'gone' },
      long: { category: 'props', name: 'K'.repeat(150) },
    });
    expect(catalogLookup(readCatalog(doc)).byName(category as 'props', name)?.id ?? null).toBe(id);
  });

  it('knows nothing while closed', () => {
    expect(emptyCatalogLookup.elements).toEqual([]);
    expect(emptyCatalogLookup.byId('a')).toBeNull();
    expect(emptyCatalogLookup.byName('cast', 'ANNA')).toBeNull();
  });
});

describe('lookup by id through redirects', () => {
  const chainOf = (steps: number, cycle = false) => {
    const entries: Record<string, Record<string, unknown>> = {};
    for (let i = 0; i < steps; i++) entries[`n${i}`] = { category: 'props', name: `Glied ${i}`, mergedInto: `n${i + 1}` };
    entries[`n${steps}`] = cycle ? { category: 'props', name: 'Ende', mergedInto: 'n0' } : { category: 'props', name: 'Ende' };
    return catalogLookup(readCatalog(docWith(entries)));
  };
  it.each([
    [0, 'n0'],
    [1, 'n1'],
    [15, 'n15'],
    [16, 'n16'],
    [17, null],
  ])('%i redirects', (steps, id) => {
    expect(chainOf(steps).byId('n0')?.id ?? null).toBe(id);
  });
  it.each([1, 2, 5])('a cycle of %i redirects ends and resolves to nothing', (steps) => {
    const lookup = chainOf(steps, true);
    expect(lookup.byId('n0')).toBeNull();
    expect(lookup.elements).toEqual([]);
    expect(lookup.byName('props', 'Ende')).toBeNull();
  });
});

const element = (doc: Y.Doc, id: string): CatalogElement | undefined => readCatalog(doc).find((entry) => entry.id === id);

describe('updating an element', () => {
  it.each([
    ['new name keeps the old one', ['Mantel'], 'Mantel', ['Jacke']],
    ['case only keeps no alias', ['JACKE'], 'JACKE', []],
    ['back and forth leaves the other name once', ['Mantel', 'Jacke', 'Mantel', 'Jacke'], 'Jacke', ['Mantel']],
    ['an earlier name taken back leaves the aliases', ['Mantel', 'Umhang', 'mantel'], 'mantel', ['Jacke', 'Umhang']],
    ['empty or same name changes nothing', ['   ', ' Jacke '], 'Jacke', []],
    ['spacing is cleaned', ['  Roter   Mantel  '], 'Roter Mantel', ['Jacke']],
  ])('%s', (_, names, name, aliases) => {
    const doc = docWith({ j: { category: 'wardrobe', name: 'Jacke' } });
    for (const next of names) updateElement(doc, 'j', { name: next });
    expect(element(doc, 'j')).toMatchObject({ name, aliases });
    const lookup = catalogLookup(readCatalog(doc));
    for (const known of [name, ...aliases]) expect(lookup.byName('wardrobe', known)?.id).toBe('j');
  });

  it('keeps the newest 50 aliases', () => {
    const doc = docWith({ j: { category: 'wardrobe', name: 'Name 0' } });
    for (let i = 1; i <= 55; i++) updateElement(doc, 'j', { name: `Name ${i}` });
    const aliases = element(doc, 'j')!.aliases;
    expect(aliases).toHaveLength(50);
    expect(aliases[0]).toBe('Name 5');
    expect(aliases[49]).toBe('Name 54');
  });

  it('writes category, texts and photos in one transaction, cut to their limits', () => {
    const doc = docWith({ j: { category: 'wardrobe', name: 'Jacke', notes: 'alt' } });
    let transactions = 0;
    doc.on('update', () => transactions++);
    const photos = Array.from({ length: 30 }, (_, i) => `img${i}`);
    updateElement(doc, 'j', { category: 'props', description: ' x'.repeat(15_000), notes: '  Fundus  ', photos });
    expect(transactions).toBe(1);
    expect(element(doc, 'j')).toMatchObject({ category: 'props', description: ' x'.repeat(10_000), notes: '  Fundus  ', photos: photos.slice(0, 24) });
    updateElement(doc, 'j', { category: 'props', notes: '  Fundus  ' });
    updateElement(doc, 'missing', { name: 'Neu' });
    expect(transactions).toBe(1);
    setElementDescription(doc, 'j', 'kurz');
    expect(element(doc, 'j')!.description).toBe('kurz');
  });
});

describe('merging elements', () => {
  const catalogue = () =>
    docWith({
      a: { category: 'props', name: 'Tasche', aliases: ['Beutel', 'koffer'], description: 'braun', notes: 'von A', photos: ['p1', 'p2'] },
      b: { category: 'props', name: 'Koffer', aliases: ['Reisekoffer'], photos: ['p2', 'p3'] },
      c: { category: 'props', name: 'Kiste', description: 'eigene' },
      d: { category: 'props', name: 'Schachtel', mergedInto: 'a' },
    });

  it('makes the source a redirect that the target takes the names of', () => {
    const doc = catalogue();
    expect(mergeElements(doc, 'a', 'b')).toBe(true);
    expect(element(doc, 'b')).toMatchObject({ aliases: ['Reisekoffer', 'Tasche', 'Beutel'], description: 'braun', notes: '', photos: ['p2', 'p3', 'p1'] });
    expect(element(doc, 'a')).toMatchObject({ name: 'Tasche', notes: 'von A', mergedInto: 'b' });
    const lookup = catalogLookup(readCatalog(doc));
    expect(lookup.elements.map((entry) => entry.id)).toEqual(['c', 'b']);
    for (const name of ['Tasche', 'beutel', 'Schachtel']) expect(lookup.byName('props', name)?.id).toBe('b');
    expect(lookup.byId('d')?.id).toBe('b');
    // A scene that marked or listed the source counts for the target.
    const items = sceneBreakdownItems({ tags: ['a', 'd'], meta: { breakdown: { props: ['Tasche'] } } }, lookup);
    expect(items).toMatchObject([{ key: 'b', name: 'Koffer', tagged: true, listed: true }]);
  });

  it('keeps the description of a target that has one', () => {
    const doc = catalogue();
    mergeElements(doc, 'a', 'c');
    expect(element(doc, 'c')!.description).toBe('eigene');
  });

  it.each([
    ['equal ids', 'a', 'a'],
    ['missing source', 'x', 'b'],
    ['missing target', 'a', 'x'],
    ['target resolving to the source', 'a', 'd'],
  ])('refuses %s and changes nothing', (_, from, into) => {
    const doc = catalogue();
    const before = Y.encodeStateAsUpdate(doc);
    expect(mergeElements(doc, from, into)).toBe(false);
    expect(Y.encodeStateAsUpdate(doc)).toEqual(before);
  });

  it('refuses merging back after a merge', () => {
    const doc = catalogue();
    mergeElements(doc, 'a', 'b');
    expect(mergeElements(doc, 'b', 'a')).toBe(false);
    expect(catalogLookup(readCatalog(doc)).byId('a')?.id).toBe('b');
  });
});

describe('removing an element', () => {
  it('takes its direct redirects along in one transaction; one merged into those resolves to nothing', () => {
    const doc = docWith({
      b: { category: 'props', name: 'Koffer' },
      a: { category: 'props', name: 'Tasche', mergedInto: 'b' },
      c: { category: 'props', name: 'Beutel', mergedInto: 'a' },
      e: { category: 'props', name: 'Kiste' },
    });
    let transactions = 0;
    doc.on('update', () => transactions++);
    removeElement(doc, 'b');
    removeElement(doc, 'missing');
    expect(transactions).toBe(1);
    expect([...doc.getMap(elementsMapName).keys()].sort()).toEqual(['c', 'e']);
    const lookup = catalogLookup(readCatalog(doc));
    expect(lookup.byId('c')).toBeNull();
    expect(lookup.byName('props', 'Beutel')).toBeNull();
    expect(sceneBreakdownItems({ tags: ['b', 'c'], meta: undefined }, lookup)).toEqual([]);
  });
});

const sync = (...docs: Y.Doc[]) => {
  for (const from of docs) for (const to of docs) if (from !== to) Y.applyUpdate(to, Y.encodeStateAsUpdate(from, Y.encodeStateVector(to)));
};

describe('two documents edited at once', () => {
  const pair = () => {
    const first = docWith({
      a: { category: 'props', name: 'Tasche' },
      b: { category: 'props', name: 'Koffer' },
    });
    const second = new Y.Doc();
    sync(first, second);
    return [first, second] as const;
  };

  it('a rename on one and a merge of the same element on the other: every name counts for the target', () => {
    const [first, second] = pair();
    updateElement(first, 'a', { name: 'Umhängetasche' });
    expect(mergeElements(second, 'a', 'b')).toBe(true);
    sync(first, second);
    expect(readCatalog(first)).toEqual(readCatalog(second));
    const lookup = catalogLookup(readCatalog(second));
    expect(lookup.elements.map((entry) => entry.id)).toEqual(['b']);
    for (const name of ['Tasche', 'Umhängetasche', 'Koffer']) expect(lookup.byName('props', name)?.id).toBe('b');
  });

  it('two renames of one element converge on one name, and the old name still finds it', () => {
    const [first, second] = pair();
    updateElement(first, 'a', { name: 'Beutel' });
    updateElement(second, 'a', { name: 'Sack' });
    sync(first, second);
    expect(readCatalog(first)).toEqual(readCatalog(second));
    const merged = element(first, 'a')!;
    expect(['Beutel', 'Sack']).toContain(merged.name);
    expect(merged.aliases).toEqual(['Tasche']);
    expect(catalogLookup(readCatalog(first)).byName('props', 'tasche')?.id).toBe('a');
  });

  it('a merge on one and a removal of the target on the other leave the source resolving to nothing', () => {
    const [first, second] = pair();
    mergeElements(first, 'a', 'b');
    removeElement(second, 'b');
    sync(first, second);
    expect(readCatalog(first)).toEqual(readCatalog(second));
    expect(catalogLookup(readCatalog(first)).byId('a')).toBeNull();
  });
});

describe('items of a scene', () => {
  const lookup = catalogLookup(
    readCatalog(
      docWith({
        anna: { category: 'cast', name: 'Anna Weiß' },
        kurt: { category: 'cast', name: 'KURT' },
        bus: { category: 'vehicles', name: 'Bus' },
        auto: { category: 'vehicles', name: 'Äpfelwagen' },
        ring: { category: 'props', name: 'ring', aliases: ['Ehering'] },
        tasche: { category: 'props', name: 'Tasche', mergedInto: 'ring' },
      }),
    ),
  );
  const scene = (tags: string[], breakdown?: Breakdown, characters: string[] = []) => ({ tags, meta: breakdown && { breakdown }, characters });

  it('joins marks and lists into one item each, sorted by category and German collation', () => {
    const items = sceneBreakdownItems(
      scene(['bus', 'tasche', 'unknown', 'anna'], { props: ['EHERING', '  Zettel ', 'Apfel', 'zettel'], vehicles: ['Äpfelwagen'], cast: ['anna weiß'] }),
      lookup,
    );
    expect(items.map(({ key, name, category, tagged, listed }) => [key, name, category, tagged, listed])).toEqual([
      ['anna', 'Anna Weiß', 'cast', true, true],
      ['auto', 'Äpfelwagen', 'vehicles', false, true],
      ['bus', 'Bus', 'vehicles', true, false],
      ['props:apfel', 'Apfel', 'props', false, true],
      ['ring', 'ring', 'props', true, true],
      ['props:zettel', 'Zettel', 'props', false, true],
    ].sort((a, b) => categoryPosition(a[2] as string) - categoryPosition(b[2] as string)));
    expect(items.find((item) => item.key === 'props:apfel')!.element).toBeNull();
    expect(items.find((item) => item.key === 'ring')!.element?.id).toBe('ring');
  });

  it('has nothing for a scene without marks or lists, or while the catalogue is closed', () => {
    expect(sceneBreakdownItems(scene([]), lookup)).toEqual([]);
    expect(sceneBreakdownItems(scene(['anna']), emptyCatalogLookup)).toEqual([]);
    expect(sceneBreakdownItems(scene([], { cast: ['  '] }), lookup)).toEqual([]);
  });

  it.each([
    ['de', scene(['anna', 'kurt'], undefined, ['KURT', 'MARIA']), ['KURT', 'MARIA', 'ANNA WEISS']],
    ['de', scene(['anna'], undefined, ['ANNA WEISS']), ['ANNA WEISS']],
    ['de', scene([], { cast: ['Lisa', 'Anna Weiß'] }, ['OTTO']), ['OTTO', 'ANNA WEISS', 'LISA']],
    ['tr', scene([], { cast: ['ilse'] }), ['İLSE']],
    ['en', scene([], { cast: ['ilse'] }), ['ILSE']],
    ['de', scene(['bus'], { props: ['Ehering'] }, ['ANNA']), ['ANNA']],
  ])('the cast in %s', (locale, entry, cast) => {
    expect(castOfScene(entry, lookup, locale)).toEqual(cast);
  });

  it('counts a joint cue of names the script has as each of them', () => {
    const spoken = new Set(['EDWARD', 'WILL', 'EDWARD AND WILL', 'ANNA']);
    expect(castOfScene(scene([], undefined, ['EDWARD AND WILL', 'WILL']), lookup, 'en', spoken)).toEqual(['EDWARD', 'WILL']);
    expect(castOfScene(scene([], undefined, ['ANNA AND GUEST']), lookup, 'en', spoken)).toEqual(['ANNA AND GUEST']);
  });
});

describe('usage across screenplays', () => {
  it('lists, per item, the first scene\'s item and every scene with its shown number, screenplays in order', () => {
    const lookup = catalogLookup(readCatalog(docWith({ ring: { category: 'props', name: 'Ring' }, alt: { category: 'props', name: 'Reif', mergedInto: 'ring' } })));
    const at = (id: string, number: string, tags: string[], breakdown?: Breakdown) => ({ id, number, tags, meta: breakdown && { breakdown } });
    const usage = elementUsage(
      [
        { documentId: 'd1', mark: 'A', scenes: [at('s1', '1', [], { props: ['reif'] }), at('s2', '2', []), at('s3', '3', ['ring'], { props: ['Zettel'] })] },
        { documentId: 'd2', mark: '', scenes: [at('t1', '4A', ['alt'], { props: ['ZETTEL'] })] },
      ],
      lookup,
    );
    expect([...usage.keys()].sort()).toEqual(['props:zettel', 'ring']);
    expect(usage.get('ring')).toMatchObject({ item: { name: 'Ring', tagged: false, listed: true } });
    expect(usage.get('ring')!.scenes).toEqual([
      { documentId: 'd1', sceneId: 's1', number: 'A.1' },
      { documentId: 'd1', sceneId: 's3', number: 'A.3' },
      { documentId: 'd2', sceneId: 't1', number: '4A' },
    ]);
    expect(usage.get('props:zettel')).toMatchObject({ item: { name: 'Zettel', element: null }, scenes: [{ sceneId: 's3' }, { sceneId: 't1' }] });
  });
});
