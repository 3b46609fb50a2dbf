import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import {
  addSite,
  deleteSite,
  gatherPlaces,
  placeAtNewSite,
  placeEntries,
  placeKey,
  placeLimits,
  placeSections,
  placesMapName,
  readPlaces,
  setPlaceField,
  setPlacePhotos,
  setPlaceSite,
  setSiteField,
  sitesMapName,
  type PlaceScript,
} from './places';

const scene = (id: string, number: string, prefix: string | undefined, location: string, time: string, eighths: number) => ({
  id,
  number,
  eighths,
  heading: { prefix, setting: undefined, location, time, timeCategory: 'unknown' as const },
});

describe('gathering places from the headings', () => {
  const scripts: PlaceScript[] = [
    {
      documentId: 'd1',
      mark: '',
      scenes: [
        scene('s1', '1', 'INT.', ' Küche  bei Anna ', 'TAG', 5),
        scene('s2', '2', 'EXT.', 'STRASSE', 'NACHT', 3),
        scene('s3', '3', 'INT.', '   ', 'TAG', 8),
        scene('s4', '4', '', 'küche bei anna', '', 8),
      ],
    },
    { documentId: 'd2', mark: 'B', scenes: [scene('t1', '1', 'INT.', 'Straße', 'TAG', 2), scene('t2', '2', 'INT.', 'KÜCHE BEI ANNA', 'NACHT', 0)] },
  ];

  it('makes one place per key, named by its first spelling, with settings, times, scenes and length', () => {
    const places = gatherPlaces(scripts, 'de');
    expect([...places.keys()]).toEqual(['KÜCHE BEI ANNA', 'STRASSE']);
    expect(places.get('KÜCHE BEI ANNA')).toEqual({
      key: 'KÜCHE BEI ANNA',
      name: 'Küche  bei Anna',
      settings: ['INT.'],
      times: ['TAG', 'NACHT'],
      scenes: [
        { documentId: 'd1', sceneId: 's1', number: '1' },
        { documentId: 'd1', sceneId: 's4', number: '4' },
        { documentId: 'd2', sceneId: 't2', number: 'B.2' },
      ],
      eighths: 13,
    });
    expect(places.get('STRASSE')!.scenes.map((entry) => entry.number)).toEqual(['2', 'B.1']);
  });

  it.each([
    ['de', 'Straße', 'STRASSE'],
    ['de', ' a \t b ', 'A B'],
    ['tr', 'istanbul', 'İSTANBUL'],
  ])('key in %s of %j is %j', (locale, location, key) => {
    expect(placeKey(location, locale)).toBe(key);
  });
});

describe('place records and locations', () => {
  it('reads what a peer stored leniently; a location that is gone reads as none', () => {
    const doc = new Y.Doc();
    const site = addSite(doc, '  Wohnung Kreuzberg  ')!;
    setPlaceSite(doc, 'KÜCHE', site);
    setPlaceSite(doc, 'FLUR', 'missing');
    setPlaceField(doc, 'FLUR', 'notes', 'n'.repeat(25_000));
    setPlacePhotos(doc, 'FLUR', Array.from({ length: 30 }, (_, i) => `img${i}`));
    doc.getMap(placesMapName).set('BAD', 'not a map');
    setSiteField(doc, site, 'phone', '0'.repeat(300));
    setSiteField(doc, 'nobody', 'name', 'Ghost');
    const { places, sites } = readPlaces(doc);
    expect(sites.map((entry) => [entry.name, entry.phone.length])).toEqual([['Wohnung Kreuzberg', 200]]);
    expect([...places.keys()]).toEqual(['KÜCHE', 'FLUR']);
    expect(places.get('KÜCHE')!.siteId).toBe(site);
    expect([places.get('FLUR')!.siteId, places.get('FLUR')!.notes.length, places.get('FLUR')!.photos.length]).toEqual([null, 20_000, 24]);
  });

  it('creates the 1000th location; at the limit nothing is created and the place keeps its location', () => {
    const doc = new Y.Doc();
    doc.transact(() => {
      for (let i = 0; i < placeLimits.sites - 2; i++) addSite(doc, `Ort ${i}`);
    });
    const first = placeAtNewSite(doc, 'KÜCHE', '   ', 'Küche')!;
    expect(readPlaces(doc).sites.find((site) => site.id === first)?.name).toBe('Küche');
    const second = placeAtNewSite(doc, 'KÜCHE', 'Altbau', 'Küche');
    expect(second).not.toBeNull();
    expect(doc.getMap(sitesMapName).size).toBe(placeLimits.sites);
    expect(placeAtNewSite(doc, 'KÜCHE', 'Noch einer', 'Küche')).toBeNull();
    expect(doc.getMap(sitesMapName).size).toBe(placeLimits.sites);
    expect(readPlaces(doc).places.get('KÜCHE')!.siteId).toBe(second);
  });

  it('deleting a location leaves its places with their own data, in the section without location', () => {
    const doc = new Y.Doc();
    const site = addSite(doc, 'Altbau')!;
    const other = addSite(doc, 'Park')!;
    setPlaceSite(doc, 'KÜCHE', site);
    setPlaceSite(doc, 'WIESE', other);
    setPlaceField(doc, 'KÜCHE', 'description', 'Gelbe Kacheln');
    let transactions = 0;
    doc.on('afterTransaction', () => transactions++);
    deleteSite(doc, site);
    expect(transactions).toBe(1);
    const data = readPlaces(doc);
    expect(data.places.get('KÜCHE')).toEqual({ key: 'KÜCHE', siteId: null, description: 'Gelbe Kacheln', notes: '', photos: [] });
    const gathered = gatherPlaces([{ documentId: 'd', mark: '', scenes: [scene('s1', '1', 'INT.', 'Küche', 'TAG', 1), scene('s2', '2', 'EXT.', 'Wiese', 'TAG', 1)] }], 'de');
    const sections = placeSections(placeEntries(gathered, data), data.sites, '');
    expect(sections.map((section) => [section.site?.name ?? null, section.entries.map((entry) => entry.key)])).toEqual([
      ['Park', ['WIESE']],
      [null, ['KÜCHE']],
    ]);
  });
});

describe('the list of places', () => {
  it('keeps a place without scenes only while its record holds something, named by its key; search in German lower case', () => {
    const doc = new Y.Doc();
    setPlaceField(doc, 'ALTE MÜHLE', 'notes', 'Schlüssel beim Bauern');
    setPlaceField(doc, 'LEERES HAUS', 'notes', '');
    const gathered = gatherPlaces([{ documentId: 'd', mark: '', scenes: [scene('s1', '1', 'INT.', 'Bäckerei', 'TAG', 1)] }], 'de');
    const entries = placeEntries(gathered, readPlaces(doc));
    expect(entries.map((entry) => [entry.name, entry.use === null])).toEqual([
      ['ALTE MÜHLE', true],
      ['Bäckerei', false],
    ]);
    expect(placeSections(entries, [], ' MÜH ').flatMap((section) => section.entries.map((entry) => entry.key))).toEqual(['ALTE MÜHLE']);
    expect(placeSections(entries, [], 'xyz')).toEqual([]);
  });
});
