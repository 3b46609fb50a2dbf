import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { yMapOf } from '../../shell/testing/yMaps';
import {
  applyGreenEdits,
  GREEN_ORIGIN,
  greenUndoManager,
  observeGreen,
  readGreenData,
  requirementIds,
  splitKey,
  type GreenEdit,
} from './greenData';

function stored(fill: (doc: Y.Doc) => void): Y.Doc {
  const doc = new Y.Doc();
  fill(doc);
  return doc;
}

const edited = (...edits: GreenEdit[]) => {
  const doc = new Y.Doc();
  for (const edit of edits) applyGreenEdits(doc, edit);
  return doc;
};

describe('readGreenData', () => {
  it('reads an empty document as the defaults', () => {
    const data = readGreenData(new Y.Doc());
    expect(data.settings).toEqual({ funded: true, edition: '2025-09' });
    expect(Object.keys(data.standards)).toEqual(requirementIds);
    expect(requirementIds).toHaveLength(38);
    expect(requirementIds).not.toContain('II.7');
    expect(new Set(Object.values(data.standards).map((state) => JSON.stringify(state)))).toEqual(
      new Set([JSON.stringify({ status: 'open', reason: '', contact: null, note: '' })]),
    );
    expect(data.estimate).toEqual({
      fields: { days: null, people: null, gridKwh: 0, greenPower: false, roomNights: 0, certifiedShare: 0, mealsPerDay: 1, vegetarianShare: 0, veganShare: 0 },
      trips: [],
      generators: [],
      locations: new Map(),
    });
  });

  type FieldCase = [field: string, value: unknown, read: unknown];
  it.each<FieldCase>([
    ['days', 12, 12],
    ['days', 12.5, null],
    ['days', 1001, null],
    ['people', '40', null],
    ['gridKwh', 1500.5, 1500.5],
    ['gridKwh', -1, 0],
    ['gridKwh', Number.POSITIVE_INFINITY, 0],
    ['mealsPerDay', 0, 0],
    ['mealsPerDay', 11, 1],
    ['mealsPerDay', 2.5, 2.5],
    ['certifiedShare', 100, 100],
    ['certifiedShare', 100.1, 0],
    ['roomNights', 3.5, 0],
    ['greenPower', 'true', false],
    ['greenPower', true, true],
  ])('reads estimate field %s stored as %s as %s', (field, value, read) => {
    const data = readGreenData(stored((doc) => doc.getMap('greenEstimate').set(field, value)));
    expect(data.estimate.fields[field as keyof typeof data.estimate.fields]).toBe(read);
  });

  it('reads settings, requirement states and their composite keys leniently', () => {
    const data = readGreenData(
      stored((doc) => {
        doc.getMap('greenShooting').set('funded', 'no');
        doc.getMap('greenShooting').set('edition', '2030-01');
        const standards = doc.getMap('greenStandards');
        standards.set('I.1/status', 'done');
        standards.set('I.2/status', 'exception');
        standards.set('I.2/reason', 'r'.repeat(6000));
        standards.set('I.2/contact', 'c'.repeat(201));
        standards.set('I.3/contact', 'k1');
        standards.set('I.3/note', 42);
        standards.set('II.7/status', 'met');
        standards.set('/I.4/status', 'met');
        standards.set('I.5', 'met');
      }),
    );
    expect(data.settings).toEqual({ funded: true, edition: '2025-09' });
    expect(data.standards['I.1']!.status).toBe('open');
    expect(data.standards['I.2']).toEqual({ status: 'exception', reason: 'r'.repeat(5000), contact: null, note: '' });
    expect(data.standards['I.3']).toEqual({ status: 'open', reason: '', contact: 'k1', note: '' });
    expect(data.standards).not.toHaveProperty('II.7');
    expect(data.standards['I.4']!.status).toBe('open');
    expect(data.standards['I.5']!.status).toBe('open');
  });

  it('reads trips and generators by kind and default, drops rows outside their domain, sorts by creation', () => {
    const data = readGreenData(
      stored((doc) => {
        const trips = doc.getMap('greenTrips');
        trips.set('t2', yMapOf({ mode: 'railLong', km: '300', count: 2.5, trips: 4, label: 'x'.repeat(400), createdAt: 5 }));
        trips.set('t1', yMapOf({ mode: 'coach', createdAt: 5 }));
        trips.set('t0', yMapOf({ mode: 'carDiesel', createdAt: -3 }));
        trips.set('a9', yMapOf({ mode: 'van', createdAt: 1 }));
        trips.set('t9', yMapOf({ mode: 'rocket', createdAt: 1 }));
        trips.set('t8', 'kein Eintrag');
        const generators = doc.getMap('greenGenerators');
        generators.set('g1', yMapOf({ fuel: 'hvo', input: 'hours', hours: 10, perHour: 5, litres: -2, createdAt: 2 }));
        generators.set('g2', yMapOf({ fuel: 'petrol', createdAt: 1 }));
        generators.set('g3', yMapOf({ fuel: 'diesel', input: 'buckets', createdAt: 3 }));
      }),
    );
    expect(data.estimate.trips).toEqual([
      { id: 't0', mode: 'carDiesel', km: 0, count: 1, trips: 2, label: '', createdAt: 0 },
      { id: 'a9', mode: 'van', km: 0, count: 1, trips: 2, label: '', createdAt: 1 },
      { id: 't1', mode: 'coach', km: 0, count: 1, trips: 2, label: '', createdAt: 5 },
      { id: 't2', mode: 'railLong', km: 0, count: 1, trips: 4, label: 'x'.repeat(300), createdAt: 5 },
    ]);
    expect(data.estimate.generators).toEqual([
      { id: 'g1', fuel: 'hvo', input: 'hours', litres: 0, hours: 10, perHour: 5, label: '', createdAt: 2 },
      { id: 'g3', fuel: 'diesel', input: 'litres', litres: 0, hours: 0, perHour: 0, label: '', createdAt: 3 },
    ]);
  });

  it('groups location entries by the part before the last slash', () => {
    const data = readGreenData(
      stored((doc) => {
        const locations = doc.getMap('greenLocations');
        locations.set('place:HOF A/B/km', 12);
        locations.set('place:HOF A/B/vehicles', 1.5);
        locations.set('site:s1/vehicles', 3);
        locations.set('site:s1/vehicle', 'railLong');
        locations.set(`${'p'.repeat(301)}/km`, 5);
        locations.set('__proto__/km', 7);
      }),
    );
    expect([...data.estimate.locations]).toEqual([
      ['place:HOF A/B', { km: 12, vehicles: 0, vehicle: 'carDiesel' }],
      ['site:s1', { km: 0, vehicles: 3, vehicle: 'carDiesel' }],
      ['__proto__', { km: 7, vehicles: 0, vehicle: 'carDiesel' }],
    ]);
  });

  it.each([
    ['a/km', { prefix: 'a', field: 'km' }],
    ['a/b/km', { prefix: 'a/b', field: 'km' }],
    ['km', null],
    ['/km', null],
    ['/a/km', null],
    [`${'a'.repeat(300)}/km`, { prefix: 'a'.repeat(300), field: 'km' }],
    [`${'a'.repeat(301)}/km`, null],
  ])('splits %s', (key, split) => {
    expect(splitKey(key)).toEqual(split);
  });
});

describe('applyGreenEdits', () => {
  it('writes settings and requirement fields; blanks delete, limits cut, unknown ids and statuses are dropped', () => {
    const doc = edited(
      { kind: 'settings', funded: false, edition: '2025-09' },
      { kind: 'requirement', id: 'I.1', status: 'exception', reason: '  kein Ökostrom verfügbar  ', contact: 'c'.repeat(201) },
      { kind: 'requirement', id: 'I.1', note: 'n' },
      { kind: 'requirement', id: 'I.2', status: 'done', reason: 'x' },
      { kind: 'requirement', id: 'I.2', reason: '   ' },
      { kind: 'requirement', id: 'II.7', status: 'met' },
    );
    expect(doc.getMap('greenShooting').toJSON()).toEqual({ funded: false, edition: '2025-09' });
    expect(doc.getMap('greenStandards').toJSON()).toEqual({
      'I.1/status': 'exception',
      'I.1/reason': 'kein Ökostrom verfügbar',
      'I.1/contact': 'c'.repeat(200),
      'I.1/note': 'n',
    });
    applyGreenEdits(doc, { kind: 'requirement', id: 'I.1', reason: 'r'.repeat(6000), contact: null, note: '' });
    expect(doc.getMap('greenStandards').toJSON()).toEqual({ 'I.1/status': 'exception', 'I.1/reason': 'r'.repeat(5000) });
  });

  it.each<[string, GreenEdit, Record<string, unknown>]>([
    ['a valid value', { kind: 'estimate', days: 20, gridKwh: 1000.5, mealsPerDay: 2 }, { days: 20, gridKwh: 1000.5, mealsPerDay: 2, people: 8 }],
    ['values out of range or fractional where whole', { kind: 'estimate', days: 1001, people: 1.5, vegetarianShare: -1 }, { days: 5, people: 8 }],
    ['none, which returns days to the project value', { kind: 'estimate', days: null }, { people: 8 }],
    ['green power off', { kind: 'estimate', greenPower: false }, { days: 5, people: 8, greenPower: false }],
  ])('writes estimate fields: %s', (_name, edit, expected) => {
    const doc = edited({ kind: 'estimate', days: 5, people: 8 });
    applyGreenEdits(doc, edit);
    expect(doc.getMap('greenEstimate').toJSON()).toEqual(expected);
  });

  it('adds trips with their defaults and changes them only by valid values', () => {
    const doc = edited({ kind: 'addTrip', id: 't1', createdAt: 10 }, { kind: 'addTrip', id: 't2', createdAt: 11, fields: { mode: 'carDiesel', km: 40 } });
    expect(doc.getMap('greenTrips').toJSON()).toEqual({
      t1: { createdAt: 10, mode: 'railLong', km: 0, count: 1, trips: 2 },
      t2: { createdAt: 11, mode: 'carDiesel', km: 40, count: 1, trips: 2 },
    });
    applyGreenEdits(doc, [
      { kind: 'addTrip', id: 't1', createdAt: 99, fields: { km: 5 } },
      { kind: 'trip', id: 't1', mode: 'rocket', km: 40_001, count: 1.5, label: '  Hinfahrt  ' },
      { kind: 'trip', id: 'absent', km: 5 },
    ]);
    expect(doc.getMap('greenTrips').toJSON()).toMatchObject({ t1: { createdAt: 10, mode: 'railLong', km: 0, count: 1, label: 'Hinfahrt' } });
    expect(doc.getMap('greenTrips').has('absent')).toBe(false);
    applyGreenEdits(doc, [{ kind: 'trip', id: 't1', label: '' }, { kind: 'removeTrip', id: 't2' }]);
    expect(Object.keys(doc.getMap('greenTrips').toJSON())).toEqual(['t1']);
    expect(doc.getMap('greenTrips').get('t1')).toBeInstanceOf(Y.Map);
    expect((doc.getMap('greenTrips').get('t1') as Y.Map<unknown>).has('label')).toBe(false);
  });

  it.each([
    ['trips', 500, (i: number): GreenEdit => ({ kind: 'addTrip', id: `t${i}` })],
    ['generators', 100, (i: number): GreenEdit => ({ kind: 'addGenerator', id: `g${i}` })],
  ] as const)('adds no more than the limit of %s (%s), counting rows outside the domain', (map, limit, add) => {
    const doc = new Y.Doc();
    doc.getMap(map === 'trips' ? 'greenTrips' : 'greenGenerators').set('kaputt', yMapOf({ mode: 'rocket', fuel: 'coal' }));
    applyGreenEdits(doc, Array.from({ length: limit + 1 }, (_, i) => add(i)));
    const data = readGreenData(doc).estimate;
    expect(data[map]).toHaveLength(limit - 1);
  });

  it('writes generators: fuel and input only from their domains', () => {
    const doc = edited({ kind: 'addGenerator', id: 'g1', createdAt: 1, fields: { fuel: 'hvo', input: 'hours', hours: 10, perHour: 5 } });
    applyGreenEdits(doc, { kind: 'generator', id: 'g1', fuel: 'coal', input: 'buckets', litres: -1 });
    expect(doc.getMap('greenGenerators').toJSON()).toEqual({ g1: { createdAt: 1, fuel: 'hvo', input: 'hours', litres: 0, hours: 10, perHour: 5 } });
  });

  it('writes location groups: road vehicles only, no new group beyond 2,000, keys of 1 to 300', () => {
    const doc = edited(
      { kind: 'location', key: 'site:s1', km: 10, vehicles: 2, vehicle: 'van' },
      { kind: 'location', key: 'site:s1', vehicles: 1.5, vehicle: 'railLong' },
      { kind: 'location', key: '', km: 1 },
      { kind: 'location', key: 'p'.repeat(301), km: 1 },
    );
    expect(doc.getMap('greenLocations').toJSON()).toEqual({ 'site:s1/km': 10, 'site:s1/vehicles': 2, 'site:s1/vehicle': 'van' });
    applyGreenEdits(
      doc,
      Array.from({ length: 2000 }, (_, i): GreenEdit => ({ kind: 'location', key: `place:${i}`, km: 1 })),
    );
    applyGreenEdits(doc, { kind: 'location', key: 'site:s1', km: 3 });
    expect(readGreenData(doc).estimate.locations.size).toBe(2000);
    expect(readGreenData(doc).estimate.locations.get('site:s1')!.km).toBe(3);
    expect(readGreenData(doc).estimate.locations.has('place:1999')).toBe(false);
  });

  it('stamps one transaction per call with GREEN_ORIGIN, none when nothing changes or no document is loaded', () => {
    const doc = edited({ kind: 'estimate', gridKwh: 5 });
    const origins: unknown[] = [];
    doc.on('update', (_update: Uint8Array, origin: unknown) => origins.push(origin));
    applyGreenEdits(doc, [{ kind: 'estimate', gridKwh: 6 }, { kind: 'settings', funded: false }]);
    applyGreenEdits(doc, [{ kind: 'estimate', gridKwh: 6 }, { kind: 'settings', funded: false }]);
    expect(origins).toEqual([GREEN_ORIGIN]);
    expect(() => applyGreenEdits(null, { kind: 'estimate', gridKwh: 1 })).not.toThrow();
  });
});

describe('observeGreen and greenUndoManager', () => {
  it('calls back on changes deep inside the six maps until ended', () => {
    const doc = edited({ kind: 'addTrip', id: 't1' });
    let calls = 0;
    const end = observeGreen(doc, () => (calls += 1));
    applyGreenEdits(doc, { kind: 'trip', id: 't1', km: 5 });
    doc.getMap('elsewhere').set('x', 1);
    expect(calls).toBe(1);
    end();
    applyGreenEdits(doc, { kind: 'trip', id: 't1', km: 6 });
    expect(calls).toBe(1);
  });

  it('undoes and redoes only the local user edits, one step per call, none for an unchanged write', () => {
    const mine = new Y.Doc();
    const theirs = new Y.Doc();
    mine.on('update', (update: Uint8Array, origin: unknown) => origin !== 'remote' && Y.applyUpdate(theirs, update, 'remote'));
    theirs.on('update', (update: Uint8Array, origin: unknown) => origin !== 'remote' && Y.applyUpdate(mine, update, 'remote'));
    const manager = greenUndoManager(mine);
    expect(greenUndoManager(mine)).toBe(manager);

    applyGreenEdits(mine, { kind: 'estimate', gridKwh: 100 });
    applyGreenEdits(mine, { kind: 'estimate', gridKwh: 200 });
    applyGreenEdits(mine, { kind: 'estimate', gridKwh: 200 });
    // The other member's edit arrives with another origin and is not the local user's to undo.
    theirs.transact(() => theirs.getMap('greenEstimate').set('roomNights', 30), 'their view');
    expect(manager.undoStack).toHaveLength(2);

    manager.undo();
    expect(readGreenData(theirs).estimate.fields).toMatchObject({ gridKwh: 100, roomNights: 30 });
    manager.undo();
    expect(readGreenData(mine).estimate.fields).toMatchObject({ gridKwh: 0, roomNights: 30 });
    manager.redo();
    expect(readGreenData(theirs).estimate.fields).toMatchObject({ gridKwh: 100, roomNights: 30 });
  });
});
