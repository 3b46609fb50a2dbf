import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import {
  dayHoldsData,
  editSchedule,
  emptyPersonFacts,
  parseSceneKey,
  readLabor,
  readPersonalCalls,
  readSchedule,
  removeContactCalls,
  removeDayCalls,
  removeContactLabor,
  removeDayLabor,
  sceneKey,
  scheduleEntries,
  setBanner,
  setCastCall,
  setCrewCall,
  setDayField,
  setLaborSettings,
  setPerson,
  setPersonalCall,
  setScheduleSettings,
  setSetTime,
  setWrap,
  type ScheduleEdit,
} from './schedule';

const long = (n: number) => 'x'.repeat(n);

function docWithOrder(order: unknown[]): Y.Doc {
  const doc = new Y.Doc();
  doc.getArray<unknown>(scheduleEntries.stripboard).push(order);
  return doc;
}
const orderOf = (doc: Y.Doc) => doc.getArray<unknown>(scheduleEntries.stripboard).toArray();

describe('strip keys', () => {
  it.each([
    ['s:doc1:scene1', { documentPart: 'doc1', sceneId: 'scene1' }],
    ['s:doc1:scene:with:colons', { documentPart: 'doc1', sceneId: 'scene:with:colons' }],
    ['s::scene1', null],
    ['s:doc1', null],
    ['x:doc1:scene1', null],
    ['day:abc', null],
  ])('%s parses as %j', (key, parsed) => {
    expect(parseSceneKey(key)).toEqual(parsed);
  });

  it('builds the key back', () => {
    expect(parseSceneKey(sceneKey('anchor', 'sc-7'))).toEqual({ documentPart: 'anchor', sceneId: 'sc-7' });
  });
});

describe('reading the schedule', () => {
  it('reads whatever a peer stored into clean records', () => {
    const doc = docWithOrder(['s:a:1', 7, 'day:d1', 's:a:1', 'gone', { not: 'text' }, 'banner:b1']);
    doc.transact(() => {
      const banners = doc.getMap<unknown>(scheduleEntries.banners);
      banners.set('banner:b1', long(250));
      banners.set('banner:b2', 42);
      banners.set('note:x', 'not a banner');
      const days = doc.getMap<unknown>(scheduleEntries.shootingDays);
      const d1 = new Y.Map<unknown>();
      days.set('day:d1', d1);
      d1.set('date', '2026-10-19T08:00');
      d1.set('generalCall', long(60));
      d1.set('weather', long(300));
      d1.set('notes', long(6000));
      d1.set('sunrise', 630);
      d1.set('castCalls', { ANNA: { pickup: '6:00', makeup: long(50), set: 7 }, BEN: 'nope', CARL: ['array'] });
      d1.set('crewCalls', { c1: '7:00', c2: '', c3: 5, c4: long(45) });
      d1.set('unknown', 'ignored');
      const d2 = new Y.Map<unknown>();
      days.set('day:d2', d2);
      d2.set('date', '2024-02-30');
      d2.set('castCalls', 'no object');
      days.set('day:d3', 'not a map');
      days.set('banner:x', new Y.Map());
      const settings = doc.getMap<unknown>(scheduleEntries.settings);
      settings.set('startDate', '2025-02-29');
      settings.set('workDays', [1, 1.5, '2', 7, -1, 6, 3]);
    });
    const data = readSchedule(doc);
    expect(data.order).toEqual(['s:a:1', 'day:d1', 's:a:1', 'gone', 'banner:b1']);
    expect(data.banners).toEqual({ 'banner:b1': long(200), 'banner:b2': '' });
    expect(Object.keys(data.days)).toEqual(['day:d1', 'day:d2']);
    expect(data.days['day:d1']).toEqual({
      date: '2026-10-19',
      generalCall: long(40),
      crewCall: '',
      weather: long(200),
      sunrise: '',
      sunset: '',
      notes: long(5000),
      castCalls: { ANNA: { pickup: '6:00', makeup: long(40), set: '' } },
      crewCalls: { c1: '7:00', c4: long(40) },
    });
    expect(data.days['day:d2']).toMatchObject({ date: '', castCalls: {}, crewCalls: {} });
    expect([data.startDate, data.workDays]).toEqual([null, [1, 6, 3]]);
  });

  it.each([
    ['nothing stored', undefined, [1, 2, 3, 4, 5]],
    ['an empty list', [], []],
    ['a text', 'Mo-Fr', [1, 2, 3, 4, 5]],
    ['a list', [0, 6], [0, 6]],
  ])('reads work days from %s', (_case, stored, read) => {
    const doc = new Y.Doc();
    if (stored !== undefined) doc.getMap<unknown>(scheduleEntries.settings).set('workDays', stored);
    expect(readSchedule(doc).workDays).toEqual(read);
  });

  it('stores a 60-character general call whole and reads it back cut to 40', () => {
    const doc = new Y.Doc();
    setDayField(doc, 'day:d1', 'generalCall', long(60));
    const stored = doc.getMap<Y.Map<unknown>>(scheduleEntries.shootingDays).get('day:d1')!.get('generalCall');
    expect([(stored as string).length, readSchedule(doc).days['day:d1']!.generalCall.length]).toEqual([60, 40]);
  });
});

describe('editing the order', () => {
  const keys = ['s:a:1', 's:a:2', 'day:d1', 's:a:3', 'banner:b1', 's:a:4'];
  const fresh = () => docWithOrder([...keys]);
  const cases: [string, ScheduleEdit, string[]][] = [
    ['moves before a target', { kind: 'move', id: 's:a:4', target: 's:a:2', position: 'before' }, ['s:a:1', 's:a:4', 's:a:2', 'day:d1', 's:a:3', 'banner:b1']],
    ['moves after a target', { kind: 'move', id: 's:a:1', target: 'day:d1', position: 'after' }, ['s:a:2', 'day:d1', 's:a:1', 's:a:3', 'banner:b1', 's:a:4']],
    ['moves after the last item', { kind: 'move', id: 'day:d1', target: 's:a:4', position: 'after' }, ['s:a:1', 's:a:2', 's:a:3', 'banner:b1', 's:a:4', 'day:d1']],
    ['leaves a move onto itself', { kind: 'move', id: 's:a:2', target: 's:a:2', position: 'after' }, keys],
    ['puts an item back towards an absent target', { kind: 'move', id: 's:a:3', target: 's:zz', position: 'before' }, keys],
    ['ignores a move of an absent item', { kind: 'move', id: 's:zz', target: 's:a:1', position: 'before' }, keys],
    ['adds a day at the end', { kind: 'addDay', id: 'day:d2' }, [...keys, 'day:d2']],
    ['adds a day after an item', { kind: 'addDay', id: 'day:d2', after: 's:a:1' }, ['s:a:1', 'day:d2', ...keys.slice(1)]],
    ['adds a day at the end after an absent item', { kind: 'addDay', id: 'day:d2', after: 's:zz' }, [...keys, 'day:d2']],
    ['adds a banner at the start', { kind: 'addBanner', id: 'banner:b2' }, ['banner:b2', ...keys]],
    ['adds a banner after an item', { kind: 'addBanner', id: 'banner:b2', after: 's:a:4' }, [...keys, 'banner:b2']],
    ['refuses a day key already present', { kind: 'addDay', id: 'day:d1', after: 's:a:4' }, keys],
    ['refuses a banner key as a day', { kind: 'addDay', id: 'banner:b2' }, keys],
    ['refuses a day key as a banner', { kind: 'addBanner', id: 'day:d2' }, keys],
    ['removes a day', { kind: 'removeDay', id: 'day:d1' }, ['s:a:1', 's:a:2', 's:a:3', 'banner:b1', 's:a:4']],
    ['ignores removing an absent day', { kind: 'removeDay', id: 'day:zz' }, keys],
    ['refuses removing a banner as a day', { kind: 'removeDay', id: 'banner:b1' }, keys],
    ['removes a banner', { kind: 'removeBanner', id: 'banner:b1' }, ['s:a:1', 's:a:2', 'day:d1', 's:a:3', 's:a:4']],
  ];
  it.each(cases)('%s', (_case, edit, order) => {
    const doc = fresh();
    editSchedule(doc, keys, edit);
    expect(orderOf(doc)).toEqual(order);
  });

  it('mends repeats, stale keys and missing scenes before any edit', () => {
    const doc = docWithOrder(['s:a:2', 'gone', 5, 's:a:1', 's:a:2', 'day:old', 'day:d1', 's:a:1']);
    const current = ['s:a:2', 's:a:1', 'day:d1', 's:a:3', 's:a:4'];
    editSchedule(doc, current, { kind: 'move', id: 's:a:9', target: 's:a:1', position: 'before' });
    expect(orderOf(doc)).toEqual(['s:a:2', 's:a:1', 'day:d1', 's:a:3', 's:a:4']);
  });

  it('keeps a new banner with an empty text and deletes it with its text', () => {
    const doc = fresh();
    editSchedule(doc, keys, { kind: 'addBanner', id: 'banner:b2' });
    expect(readSchedule(doc).banners['banner:b2']).toBe('');
    setBanner(doc, 'banner:b2', `  ${long(210)}`);
    expect(readSchedule(doc).banners['banner:b2']).toHaveLength(200);
    editSchedule(doc, readSchedule(doc).order, { kind: 'removeBanner', id: 'banner:b2' });
    expect(doc.getMap(scheduleEntries.banners).has('banner:b2')).toBe(false);
  });

  it('adds nothing once the order holds 20000 items', () => {
    const full = Array.from({ length: 20_000 }, (_, i) => `s:a:${i}`);
    const doc = docWithOrder(full);
    editSchedule(doc, full, { kind: 'addDay', id: 'day:new' });
    editSchedule(doc, full, { kind: 'addBanner', id: 'banner:new' });
    expect([orderOf(doc).length, orderOf(doc).includes('day:new'), doc.getMap(scheduleEntries.banners).size]).toEqual([20_000, false, 0]);
  });

  it('removes a day with its fields, personal calls, wrap and set times in one transaction another document sees whole', () => {
    const doc = docWithOrder([...keys, 'day:d2']);
    setDayField(doc, 'day:d1', 'notes', 'Regen');
    setDayField(doc, 'day:d2', 'notes', 'bleibt');
    setPersonalCall(doc, 'day:d1', 'c1', 'call', '6:00');
    setPersonalCall(doc, 'day:d2', 'c1', 'call', '7:00');
    setWrap(doc, 'day:d1', '19:00');
    setWrap(doc, 'day:d2', '20:00');
    setSetTime(doc, 'day:d1', 'c1', 'from', '8:00');
    setSetTime(doc, 'day:d2', 'c1', 'to', '16:00');
    setPerson(doc, 'c1', 'school', true);
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
    expect(dayHoldsData(peer, 'day:d1')).toBe(true);
    const updates: Uint8Array[] = [];
    doc.on('update', (update: Uint8Array) => updates.push(update));
    editSchedule(doc, [...keys, 'day:d2'], { kind: 'removeDay', id: 'day:d1' });
    expect(updates).toHaveLength(1);
    Y.applyUpdate(peer, updates[0]!);
    expect(readSchedule(peer).order).not.toContain('day:d1');
    expect(Object.keys(readSchedule(peer).days)).toEqual(['day:d2']);
    expect(readPersonalCalls(peer)).toEqual({ 'day:d2': { c1: { call: '7:00', pickup: '', pickupPlace: '', note: '' } } });
    const labor = readLabor(peer);
    expect([labor.wraps, labor.setTimes, labor.people.c1?.school]).toEqual([{ 'day:d2': '20:00' }, { 'day:d2': { c1: { from: '', to: '16:00' } } }, true]);
    expect([dayHoldsData(peer, 'day:d1'), dayHoldsData(peer, 'day:d2')]).toEqual([false, true]);
  });

  it('merges moves made at the same time in two documents', () => {
    const order = ['s:a:1', 's:a:2', 's:a:3', 'day:d1', 's:a:4', 's:a:5'];
    const one = docWithOrder(order);
    const two = new Y.Doc();
    Y.applyUpdate(two, Y.encodeStateAsUpdate(one));
    editSchedule(one, order, { kind: 'move', id: 's:a:1', target: 's:a:5', position: 'after' });
    editSchedule(two, order, { kind: 'move', id: 's:a:4', target: 's:a:2', position: 'before' });
    Y.applyUpdate(one, Y.encodeStateAsUpdate(two));
    Y.applyUpdate(two, Y.encodeStateAsUpdate(one));
    expect(orderOf(one)).toEqual(orderOf(two));
    expect(orderOf(one)).toEqual(['s:a:4', 's:a:2', 's:a:3', 'day:d1', 's:a:5', 's:a:1']);
  });

  it('ends with one copy when two documents move the same strip', () => {
    const order = ['s:a:1', 's:a:2', 'day:d1', 's:a:3'];
    const one = docWithOrder(order);
    const two = new Y.Doc();
    Y.applyUpdate(two, Y.encodeStateAsUpdate(one));
    editSchedule(one, order, { kind: 'move', id: 's:a:1', target: 's:a:3', position: 'after' });
    editSchedule(two, order, { kind: 'move', id: 's:a:1', target: 'day:d1', position: 'after' });
    Y.applyUpdate(one, Y.encodeStateAsUpdate(two));
    // Both copies arrive; the next edit's normalising keeps the first.
    expect(orderOf(one).filter((key) => key === 's:a:1')).toHaveLength(2);
    editSchedule(one, ['s:a:2', 'day:d1', 's:a:1', 's:a:3'], { kind: 'addDay', id: 'day:d2' });
    expect(orderOf(one).filter((key) => key === 's:a:1')).toHaveLength(1);
  });
});

describe('schedule writes', () => {
  it('writes day fields, cast calls and crew calls by their rules', () => {
    const doc = new Y.Doc();
    setDayField(doc, 'day:d1', 'date', '2025-02-29');
    setDayField(doc, 'banner:b1', 'notes', 'wrong key');
    expect(doc.getMap(scheduleEntries.shootingDays).size).toBe(0);
    setDayField(doc, 'day:d1', 'date', '2026-10-19');
    setDayField(doc, 'day:d1', 'weather', long(250));
    setDayField(doc, 'day:d1', 'notes', long(5100));
    setCastCall(doc, 'day:d1', 'ANNA', 'pickup', '6:00');
    setCastCall(doc, 'day:d1', 'ANNA', 'set', long(50));
    setCastCall(doc, 'day:d1', 'BEN', 'makeup', '6:30');
    setCastCall(doc, 'day:d1', 'BEN', 'makeup', '');
    setCrewCall(doc, 'day:d1', 'c1', '7:00');
    setCrewCall(doc, 'day:d1', 'c2', '7:30');
    setCrewCall(doc, 'day:d1', 'c2', '');
    let day = readSchedule(doc).days['day:d1']!;
    expect(day).toMatchObject({
      date: '2026-10-19',
      weather: long(200),
      castCalls: { ANNA: { pickup: '6:00', makeup: '', set: long(40) }, BEN: { pickup: '', makeup: '', set: '' } },
      crewCalls: { c1: '7:00' },
    });
    expect(day.notes).toHaveLength(5000);
    setDayField(doc, 'day:d1', 'date', '');
    day = readSchedule(doc).days['day:d1']!;
    expect(day.date).toBe('');
  });

  it.each([
    [{ startDate: '2026-10-17' }, '2026-10-17', [1, 2, 3, 4, 5]],
    [{ startDate: '2026-10-17', workDays: [6, 1, 1, 9, -1, 0, 2.5] }, '2026-10-17', [0, 1, 6]],
    [{ workDays: [] }, '2026-01-05', []],
    [{ startDate: null }, null, [1, 2, 3, 4, 5]],
    [{ startDate: '' }, null, [1, 2, 3, 4, 5]],
    [{ startDate: '2026-02-30' }, null, [1, 2, 3, 4, 5]],
    [{}, '2026-01-05', [1, 2, 3, 4, 5]],
  ])('settings %j give start %s and work days %j', (patch, start, workDays) => {
    const doc = new Y.Doc();
    setScheduleSettings(doc, { startDate: '2026-01-05' });
    setScheduleSettings(doc, patch);
    expect([readSchedule(doc).startDate, readSchedule(doc).workDays]).toEqual([start, workDays]);
  });
});

describe('working-time data', () => {
  it.each([
    [300, 240],
    [-5, 0],
    [44.6, 45],
    ['60', 45],
    [Number.NaN, 45],
    [90, 90],
  ])('reads a stored pause of %s as %s', (stored, read) => {
    const doc = new Y.Doc();
    doc.getMap<unknown>(scheduleEntries.labor).set('pause', stored);
    expect(readLabor(doc).pause).toBe(read);
  });

  it('reads only the keys that parse', () => {
    const doc = new Y.Doc();
    const labor = doc.getMap<unknown>(scheduleEntries.labor);
    doc.transact(() => {
      labor.set('ruleset', 'other');
      labor.set('state', 'XX');
      labor.set('wrap/day:d1', `  ${long(50)}`);
      labor.set('wrap/day:d2', '   ');
      labor.set('wrap/banner:b1', '19:00');
      labor.set('person/a/b/birthDate', '2008-02-29');
      labor.set('person/a/b/school', 'true');
      labor.set('person/a/b/permit', true);
      labor.set('person/a/b/permitNote', long(1200));
      labor.set('person//permit', true);
      labor.set('person/c1/shoeSize', '42');
      labor.set('person/c2/birthDate', '2010-02-29');
      labor.set('set/day:d1/c/1/from', '8:00');
      labor.set('set/day:d1/c1/till', '9:00');
      labor.set('set/day:d1//to', '9:00');
      labor.set('set/banner:x/c1/to', '9:00');
      labor.set('unknown', 1);
    });
    expect(readLabor(doc)).toEqual({
      ruleset: 'arbzg',
      state: null,
      pause: 45,
      wraps: { 'day:d1': `  ${long(38)}` },
      people: {
        'a/b': { ...emptyPersonFacts, birthDate: '2008-02-29', permit: true, permitNote: long(1000) },
        c2: { ...emptyPersonFacts },
      },
      setTimes: { 'day:d1': { 'c/1': { from: '8:00', to: '' } } },
    });
  });

  it('writes by the shared rule: empty and false delete, new keys only while there is room', () => {
    const doc = new Y.Doc();
    setLaborSettings(doc, { ruleset: 'tvffs', state: 'SN', pause: 30.4 });
    expect(readLabor(doc)).toMatchObject({ ruleset: 'tvffs', state: 'SN', pause: 30 });
    setLaborSettings(doc, { ruleset: 'other', state: 'XX', pause: Number.POSITIVE_INFINITY });
    expect(readLabor(doc)).toMatchObject({ ruleset: 'tvffs', state: null, pause: 45 });
    setLaborSettings(doc, { pause: 999 });
    expect(readLabor(doc).pause).toBe(240);
    setPerson(doc, 'c1', 'birthDate', '2025-02-29');
    setPerson(doc, 'c1', 'school', 'yes');
    setPerson(doc, '', 'permit', true);
    setPerson(doc, 'c1', 'shoeSize', '42');
    expect(readLabor(doc).people).toEqual({});
    setPerson(doc, 'c1', 'school', true);
    setPerson(doc, 'c1', 'permitTime', long(50));
    expect(readLabor(doc).people.c1).toMatchObject({ school: true, permitTime: long(40) });
    setPerson(doc, 'c1', 'school', false);
    setPerson(doc, 'c1', 'permitTime', '');
    setWrap(doc, 'day:d1', '19:00');
    setWrap(doc, 'day:d1', '');
    expect([...doc.getMap(scheduleEntries.labor).keys()].sort()).toEqual(['pause', 'ruleset']);

    const labor = doc.getMap<unknown>(scheduleEntries.labor);
    doc.transact(() => {
      for (let i = labor.size; i < 20_000; i++) labor.set(`filler/${i}`, 1);
    });
    setWrap(doc, 'day:d1', '19:00');
    setLaborSettings(doc, { pause: 60 });
    expect([labor.has('wrap/day:d1'), labor.get('pause'), labor.size]).toEqual([false, 60, 20_000]);
  });

  it('removes a contact from the working-time data and the personal calls', () => {
    const doc = new Y.Doc();
    setPerson(doc, 'c1', 'permit', true);
    setPerson(doc, 'c2', 'permit', true);
    setSetTime(doc, 'day:d1', 'c1', 'from', '8:00');
    setSetTime(doc, 'day:d1', 'c2', 'from', '9:00');
    setPersonalCall(doc, 'day:d1', 'c1', 'note', 'Fahrer');
    setPersonalCall(doc, 'day:d1', 'c2', 'note', 'Bahn');
    removeContactLabor(doc, 'c1');
    removeContactCalls(doc, 'c1');
    const labor = readLabor(doc);
    expect([Object.keys(labor.people), labor.setTimes, Object.keys(readPersonalCalls(doc)['day:d1']!)]).toEqual([
      ['c2'],
      { 'day:d1': { c2: { from: '9:00', to: '' } } },
      ['c2'],
    ]);
  });
});

describe('personal calls', () => {
  it('reads entries by day and contact, skipping blank and unparsable ones', () => {
    const doc = new Y.Doc();
    const map = doc.getMap<unknown>(scheduleEntries.personalCalls);
    const entry = (fields: Record<string, unknown>) => {
      const nested = new Y.Map<unknown>();
      for (const [field, value] of Object.entries(fields)) nested.set(field, value);
      return nested;
    };
    doc.transact(() => {
      map.set('day:d1/c/1', entry({ call: long(50), pickupPlace: long(250), note: 3 }));
      map.set('day:d1/c2', entry({ call: '  ', pickup: '' }));
      map.set('/c3', entry({ call: '6:00' }));
      map.set('day:d1/', entry({ call: '6:00' }));
      map.set('banner:b/c4', entry({ call: '6:00' }));
      map.set('day:d2/c5', 'not a map');
    });
    expect(readPersonalCalls(doc)).toEqual({ 'day:d1': { 'c/1': { call: long(40), pickup: '', pickupPlace: long(200), note: '' } } });
  });

  it('creates an entry only for a text and while there is room; a cleared entry stays but is skipped', () => {
    const doc = new Y.Doc();
    const map = doc.getMap<unknown>(scheduleEntries.personalCalls);
    setPersonalCall(doc, 'day:d1', 'c1', 'call', '');
    setPersonalCall(doc, 'day:d1', 'c1', 'shoe', '42');
    setPersonalCall(doc, 'banner:b', 'c1', 'call', '6:00');
    expect(map.size).toBe(0);
    setPersonalCall(doc, 'day:d1', 'c1', 'call', '6:00');
    setPersonalCall(doc, 'day:d1', 'c1', 'call', '');
    expect([map.size, readPersonalCalls(doc)]).toEqual([1, {}]);
    doc.transact(() => {
      for (let i = map.size; i < 20_000; i++) map.set(`day:f/${i}`, new Y.Map());
    });
    setPersonalCall(doc, 'day:d2', 'c1', 'call', '6:00');
    setPersonalCall(doc, 'day:d1', 'c1', 'pickup', '5:30');
    expect([map.has('day:d2/c1'), readPersonalCalls(doc)['day:d1']?.c1?.pickup]).toEqual([false, '5:30']);
  });
});

describe('what a schedule write answers', () => {
  /** A day with a wrap, a contact with one fact and another with a personal call on another day. */
  const seeded = () => {
    const doc = new Y.Doc();
    setWrap(doc, 'day:1', '18:00');
    setPerson(doc, 'c1', 'school', true);
    setPersonalCall(doc, 'day:3', 'c2', 'call', '06:00');
    return doc;
  };
  const cases: [string, boolean, (doc: Y.Doc) => boolean][] = [
    ['a banner under a key that is no banner', false, (doc) => setBanner(doc, 'day:1', 'Umzug')],
    ['a banner', true, (doc) => setBanner(doc, 'banner:1', 'Umzug')],
    ['a field of a key that is no day', false, (doc) => setDayField(doc, 'x', 'notes', 'N')],
    ['a date that is no date', false, (doc) => setDayField(doc, 'day:1', 'date', 'morgen')],
    ["a day's notes", true, (doc) => setDayField(doc, 'day:1', 'notes', 'N')],
    ['the same wrap again', false, (doc) => setWrap(doc, 'day:1', '18:00')],
    ['a later wrap', true, (doc) => setWrap(doc, 'day:1', '19:00')],
    ['a fact of an unknown field', false, (doc) => setPerson(doc, 'c1', 'shoe', 'x')],
    ['a birth date that is no date', false, (doc) => setPerson(doc, 'c1', 'birthDate', 'bald')],
    ['a school flag given as text', false, (doc) => setPerson(doc, 'c1', 'school', 'ja')],
    ['a birth date', true, (doc) => setPerson(doc, 'c1', 'birthDate', '2010-05-01')],
    ['the working times of a day without any removed', false, (doc) => removeDayLabor(doc, 'day:2')],
    ['the working times of a day removed', true, (doc) => removeDayLabor(doc, 'day:1')],
    ['the facts of a contact removed', true, (doc) => removeContactLabor(doc, 'c1')],
    ['an empty personal call where there is none', false, (doc) => setPersonalCall(doc, 'day:1', 'c1', 'call', '')],
    ['a personal call of an unknown field', false, (doc) => setPersonalCall(doc, 'day:1', 'c1', 'shoe', '07:00')],
    ['a personal call', true, (doc) => setPersonalCall(doc, 'day:1', 'c1', 'call', '07:00')],
    ['the personal calls of a day without any removed', false, (doc) => removeDayCalls(doc, 'day:1')],
    ['the personal calls of a contact removed', true, (doc) => removeContactCalls(doc, 'c2')],
  ];

  it.each(cases)('%s: answers %s, and the document changed exactly then', (_name, expected, write) => {
    const doc = seeded();
    const before = Y.encodeStateAsUpdate(doc);
    expect(write(doc)).toBe(expected);
    const after = Y.encodeStateAsUpdate(doc);
    expect(after.length !== before.length || after.some((byte, at) => byte !== before[at])).toBe(expected);
  });
});
