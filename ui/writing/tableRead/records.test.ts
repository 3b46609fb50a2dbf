import { describe, expect, it } from 'vitest';
import { newDeviceSession, presentPeople, readAnnouncement, readDevice, readTableReading, readingMaxAgeMs, tableReadingValue } from './records';

const now = 1_800_000_000_000;
const valid = () => ({
  id: 'r1',
  host: { id: 'u-a', name: 'Ada', session: 'sessionA' },
  position: 'e1',
  turn: 4,
  paused: true,
  assignments: { ANNA: { kind: 'member', id: 'u-b', name: 'Bea' } },
  startedAt: now - 1000,
  updatedAt: now - 10,
});
const x = (count: number) => 'x'.repeat(count);
const many = Object.fromEntries(Array.from({ length: 501 }, (_, at) => [`ROLE${at}`, { kind: 'member', id: `u${at}`, name: `N${at}` }]));

describe('reading record check', () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown> | null]>([
    ['an empty id', { id: '' }, null],
    ['an id of one character', { id: 'x' }, { id: 'x' }],
    ['an id of 200 characters', { id: x(200) }, { id: x(200) }],
    ['an id of 201 characters', { id: x(201) }, null],
    ['a blank host name', { host: { id: 'u-a', name: '  \t', session: 's' } }, null],
    ['a host without id', { host: { name: 'Ada', session: 's' } }, null],
    ['a long host name', { host: { id: 'u-a', name: `${x(59)}😀${x(20)}`, session: 's' } }, { host: { id: 'u-a', name: x(59), session: 's' } }],
    ['a session of 201 characters', { host: { id: 'u-a', name: 'Ada', session: x(201) } }, { host: { id: 'u-a', name: 'Ada', session: '' } }],
    ['a position of 201 characters', { position: x(201) }, { position: null }],
    ['a turn of -1', { turn: -1 }, { turn: 0 }],
    ['a turn of 1.5', { turn: 1.5 }, { turn: 0 }],
    ['a turn of 2^53', { turn: 2 ** 53 }, { turn: 0 }],
    ['paused as a text', { paused: 'true' }, { paused: false }],
    ['no startedAt', { startedAt: undefined }, { startedAt: now - 10, updatedAt: now - 10 }],
    ['no updatedAt', { updatedAt: 'soon' }, { startedAt: now - 1000, updatedAt: now - 1000 }],
    ['neither instant', { startedAt: 0, updatedAt: Number.NaN }, null],
    ['updated 12 hours ago', { updatedAt: now - readingMaxAgeMs }, { updatedAt: now - readingMaxAgeMs }],
    ['updated 12 hours and 1 ms ago', { updatedAt: now - readingMaxAgeMs - 1 }, null],
  ])('%s', (_name, patch, expected) => {
    const read = readTableReading({ ...valid(), ...patch }, now);
    if (expected === null) expect(read).toBeNull();
    else expect(read).toMatchObject(expected);
  });

  it('rejects what is not a record', () => {
    for (const value of [null, 'r1', [valid()], 42]) expect(readTableReading(value, now)).toBeNull();
  });

  it('keeps only well-formed member assignments among the first 500', () => {
    const read = readTableReading(
      {
        ...valid(),
        assignments: { ...many, ' ': { kind: 'member', id: 'u1', name: 'N' }, VOICE: { kind: 'voice', id: 'u1', name: 'N' }, NONAME: { kind: 'member', id: 'u1' } },
      },
      now,
    )!;
    expect(read.assignments.size).toBe(500);
    expect(read.assignments.has('ROLE499')).toBe(true);
    expect(read.assignments.has('ROLE500')).toBe(false);
    const few = readTableReading({ ...valid(), assignments: { ' ': { kind: 'member', id: 'u1', name: 'N' }, VOICE: { kind: 'voice', id: 'u1', name: 'N' }, NONAME: { kind: 'member', id: 'u1' }, BEN: { kind: 'member', id: 'u2', name: 'Ben' } } }, now)!;
    expect([...few.assignments.keys()]).toEqual(['BEN']);
  });

  it('treats roles named like object members as plain names', () => {
    const stored = JSON.parse(
      JSON.stringify({ ...valid(), assignments: {} }).replace('"assignments":{}', '"assignments":{"__proto__":{"kind":"member","id":"u-p","name":"Pia"}}'),
    ) as unknown;
    const read = readTableReading(stored, now)!;
    expect(read.assignments.get('__proto__')).toEqual({ kind: 'member', id: 'u-p', name: 'Pia' });
    expect(read.assignments.get('constructor')).toBeUndefined();
    expect(readTableReading(valid(), now)!.assignments.get('constructor')).toBeUndefined();

    const written = tableReadingValue({ ...read, assignments: new Map([...read.assignments, ['constructor', { kind: 'member', id: 'u-c', name: 'Cem' }]]) });
    const assignments = written.assignments as Record<string, unknown>;
    expect(Object.getPrototypeOf(assignments)).toBe(Object.prototype);
    expect(Object.keys(assignments)).toEqual(['__proto__', 'constructor']);
    expect(readTableReading(JSON.parse(JSON.stringify(written)), now)!.assignments.get('constructor')).toEqual({ kind: 'member', id: 'u-c', name: 'Cem' });
  });
});

describe('announcement check', () => {
  const announcement = { documentId: 'd1', reading: 'r1', session: 's1', done: 3 };
  it.each<[string, Record<string, unknown>, unknown]>([
    ['a full announcement', {}, announcement],
    ['an empty script id', { documentId: '' }, null],
    ['a reading id of 201 characters', { reading: x(201) }, null],
    ['no session', { session: undefined }, null],
    ['a fractional done', { done: 1.5 }, { ...announcement, done: null }],
    ['done as a text', { done: '3' }, { ...announcement, done: null }],
    ['done null', { done: null }, { ...announcement, done: null }],
  ])('%s', (_name, patch, expected) => {
    expect(readAnnouncement({ ...announcement, ...patch })).toEqual(expected);
  });
});

describe('present people', () => {
  it('joins the states of one user, takes the first colour and sorts by name', () => {
    const reading = readTableReading(valid(), now);
    const devices = [
      { user: { id: 'u-z', name: 'Zoe', color: 'red', documentId: 'd1' } },
      { user: { id: 'u-a', name: 'Ada', color: '#1971c2', documentId: 'other' } },
      { user: { id: 'u-a', name: 'Ada', color: '#2f9e44', documentId: 'd1' }, tableRead: { documentId: 'd1', reading: 'r1', session: 'sessionA', done: null } },
      { user: { id: 'u-m', name: '   ', color: '#2f9e44', documentId: 'd1' } },
      { user: { id: 'u-k', name: 'Kim', color: '#2f9e44', documentId: null }, tableRead: { documentId: 'd1', reading: 'older', session: 's', done: null } },
      { tableRead: { documentId: 'd1', reading: 'r1', session: 'nobody', done: null } },
    ].map(readDevice);
    expect(presentPeople(devices, 'd1', reading)).toEqual([
      { id: 'u-a', name: 'Ada', color: '#1971c2', here: true, joined: true },
      { id: 'u-k', name: 'Kim', color: '#2f9e44', here: false, joined: false },
      { id: 'u-z', name: 'Zoe', color: '#868e96', here: true, joined: false },
    ]);
  });
});

describe('device session', () => {
  it('draws 12 characters of the 62 digits and letters, one per random byte', () => {
    const bytes = [0, 9, 10, 35, 36, 61, 62, 255, 1, 2, 3, 4];
    expect(newDeviceSession((target) => target.set(bytes))).toBe('09AZaz071234');
    const drawn = newDeviceSession();
    expect(drawn).toMatch(/^[0-9A-Za-z]{12}$/);
    expect(newDeviceSession()).not.toBe(drawn);
  });
});
