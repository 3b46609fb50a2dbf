import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import type { Breakdown } from '../../screenplay/contentSchema';
import { catalogLookup, findOrCreate, mergeElements, readCatalog, sceneBreakdownItems } from './catalog';
import { listedNamesMax, tagsOfItem, withListedName, withoutItem } from './sceneBreakdown';

function catalogue() {
  const doc = new Y.Doc();
  const koffer = findOrCreate(doc, 'props', 'Koffer').id!;
  const tasche = findOrCreate(doc, 'props', 'Tasche').id!;
  mergeElements(doc, tasche, koffer);
  const hut = findOrCreate(doc, 'wardrobe', 'Hut').id!;
  return { lookup: catalogLookup(readCatalog(doc)), koffer, tasche, hut };
}

describe('taking an item out of a scene', () => {
  const { lookup, koffer, tasche, hut } = catalogue();
  const breakdown: Breakdown = { props: ['koffer', 'Tasche', 'Apfel', ' APFEL '], wardrobe: ['Hut'] };
  const scene = { tags: [tasche, hut, 'gone', koffer], meta: { breakdown } };
  const item = (key: string) => sceneBreakdownItems(scene, lookup).find((entry) => entry.key === key)!;

  it.each([
    ['an element: every spelling and earlier name that resolves to it', koffer, { props: ['Apfel', ' APFEL '], wardrobe: ['Hut'] }],
    ['a loose name: every name with its key', 'props:apfel', { props: ['koffer', 'Tasche'], wardrobe: ['Hut'] }],
    ['the last name of a category drops the category', hut, { props: ['koffer', 'Tasche', 'Apfel', ' APFEL '] }],
  ])('%s', (_name, key, expected) => {
    expect(withoutItem(breakdown, item(key), lookup)).toEqual(expected);
  });

  it('leaves no breakdown when the last list goes, and finds the marks that resolve to the element', () => {
    expect(withoutItem({ wardrobe: ['hut'] }, item(hut), lookup)).toBeNull();
    expect(tagsOfItem(scene.tags, item(koffer), lookup)).toEqual([tasche, koffer]);
    expect(tagsOfItem(scene.tags, item('props:apfel'), lookup)).toEqual([]);
  });
});

describe('listing a name for a scene', () => {
  const { lookup } = catalogue();
  it.each([
    ['a new name, cleaned, appended', { props: ['Koffer'] }, 'props', '  Roter   Ball ', { props: ['Koffer', 'Roter Ball'] }],
    ['the earlier name of a listed element', { props: ['Koffer'] }, 'props', 'tasche', null],
    ['a loose name in other case', { props: ['Apfel'] }, 'props', 'APFEL', null],
    ['the same name in another category', { props: ['Koffer'] }, 'vehicles', 'Koffer', { vehicles: ['Koffer'], props: ['Koffer'] }],
    ['an empty name', undefined, 'props', '   ', null],
    ['into a scene without lists, in category order', { wardrobe: ['Hut'] }, 'cast', 'Anna', { cast: ['Anna'], wardrobe: ['Hut'] }],
  ] as [string, Breakdown | undefined, 'props' | 'vehicles' | 'cast', string, Breakdown | null][])('%s', (_name, breakdown, category, name, expected) => {
    const result = withListedName(breakdown, category, name, lookup);
    expect(result).toEqual(expected);
    if (result !== null) expect(Object.keys(result)).toEqual(Object.keys(expected!));
  });

  it('adds nothing to a full list', () => {
    const full = { props: Array.from({ length: listedNamesMax }, (_, i) => `Ding ${i}`) };
    expect(withListedName(full, 'props', 'Neu', lookup)).toBeNull();
    expect(withListedName({ props: full.props.slice(1) }, 'props', 'Neu', lookup)?.props).toHaveLength(listedNamesMax);
  });
});
