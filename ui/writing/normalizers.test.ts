import { describe, expect, it } from 'vitest';
import { isCalendarDay, isScriptKey } from './keys';
import { normalizeSprintHistory } from './sprintHistory';
import { normalizeStampTracking } from './stampTracking';
import { normalizeWritingLog } from './writingLog';
import { normalizeWritingRecord } from './writingRecord';

const key = 'p1/d1';
const junk: unknown[] = [undefined, null, 0, 'text', true, [1, 2]];

describe('keys of the writing records', () => {
  it.each<[string, boolean]>([
    ['p1/d1', true],
    [`${'a'.repeat(64)}/${'b'.repeat(64)}`, true],
    [`${'a'.repeat(65)}/d1`, false],
    ['p1', false],
    ['p1/d1/x', false],
    ['p 1/d1', false],
    ['/d1', false],
    ['__proto__', false],
  ])('script key %s is valid: %s', (value, valid) => {
    expect(isScriptKey(value)).toBe(valid);
  });

  it.each<[string, boolean]>([
    ['2024-02-29', true],
    ['2023-02-29', false],
    ['2024-04-31', false],
    ['2024-13-01', false],
    ['0099-01-01', true],
    ['2024-1-01', false],
    ['2024-01-01T00', false],
  ])('day %s is a calendar date: %s', (value, valid) => {
    expect(isCalendarDay(value)).toBe(valid);
  });
});

describe.each([
  ['writing log', normalizeWritingLog, {}],
  ['sprint history', normalizeSprintHistory, []],
  ['writing record', normalizeWritingRecord, {}],
  ['stamp tracking', normalizeStampTracking, {}],
] as const)('%s normaliser', (_name, normalize, empty) => {
  it.each(junk)('answers the empty value for %j', (value) => {
    expect(normalize(value)).toEqual(empty);
  });
});

describe('normalizeWritingLog', () => {
  const hours = (value = 0) => Array.from({ length: 24 }, (_, i) => (i === 9 ? value : 0));

  it('keeps valid days and months and drops the rest', () => {
    const stored = {
      [key]: {
        days: { '2024-05-01': 120, '2024-05-02': 0, '2024-02-30': 5, '2024-05-03': 1.5, '2024-05-04': -10_000_001, '2024-05-05': -40 },
        hours: { '2024-05': hours(80), '2024-13': hours(1), '2024-06': [1, 2], '2024-07': [...hours(), 'x'] },
      },
      'bad key': { days: { '2024-05-01': 1 } },
    };
    expect(normalizeWritingLog(stored)).toEqual({
      [key]: { days: { '2024-05-01': 120, '2024-05-05': -40 }, hours: { '2024-05': hours(80) } },
    });
  });

  it('drops an entry left with neither days nor months', () => {
    expect(normalizeWritingLog({ [key]: { days: { '2024-05-01': 0 }, hours: {} }, 'p2/d2': 'x' })).toEqual({});
  });
});

describe('normalizeSprintHistory', () => {
  const sprint = (startedAt: number, extra: Record<string, unknown> = {}) => ({
    startedAt,
    minutes: 25,
    seconds: 1500,
    words: 300,
    eighths: 8,
    ...extra,
  });

  it('keeps valid items with their five fields, newest first', () => {
    expect(normalizeSprintHistory([sprint(1), sprint(3, { note: 'x' }), sprint(2)])).toEqual([sprint(3), sprint(2), sprint(1)]);
  });

  it.each<[string, Record<string, unknown>]>([
    ['minutes below 5', { minutes: 4, seconds: 0 }],
    ['seconds beyond minutes × 60', { seconds: 1501 }],
    ['fractional words', { words: 1.5 }],
    ['words beyond a million', { words: 1_000_001 }],
    ['eighths beyond 80,000', { eighths: -80_001 }],
    ['a negative start', { startedAt: -1 }],
  ])('drops an item with %s', (_name, extra) => {
    expect(normalizeSprintHistory([sprint(1, extra)])).toEqual([]);
  });

  it('keeps only the 20 newest', () => {
    const history = normalizeSprintHistory(Array.from({ length: 25 }, (_, i) => sprint(i)));
    expect(history.map((item) => item.startedAt)).toEqual(Array.from({ length: 20 }, (_, i) => 24 - i));
  });
});

describe('normalizeWritingRecord', () => {
  it('keeps days of six whole counts within range, not all zero', () => {
    const stored = {
      [key]: {
        '2024-05-01': [10, 2, 1, 2, 0, 3],
        '2024-05-02': [0, 0, 0, 0, 0, 0],
        '2024-05-03': [1, 2, 3, 4, 5],
        '2024-05-04': [1, 2, 3, 4, 5, 100_000_001],
        '2024-05-05': [1, 2, 3, 4, 5, -1],
        '2024-02-30': [1, 0, 0, 0, 0, 0],
      },
      'p2/d2': { '2024-05-02': [0, 0, 0, 0, 0, 0] },
    };
    expect(normalizeWritingRecord(stored)).toEqual({ [key]: { '2024-05-01': [10, 2, 1, 2, 0, 3] } });
  });
});

describe('normalizeStampTracking', () => {
  const stamp = (version: string, at: number, extra: Record<string, unknown> = {}) => ({
    version,
    at,
    hash: 'a'.repeat(64),
    words: 10,
    characters: 50,
    ...extra,
  });
  const entry = (extra: Record<string, unknown> = {}) => ({ since: 1, seen: 2, last: null, waiting: [], ...extra });

  it('keeps a valid entry and drops invalid waiting stamps and extra members', () => {
    const stored = {
      [key]: entry({
        last: 2,
        extra: 'x',
        waiting: [stamp('v1', 5, { extra: 1 }), stamp('v 2', 6), stamp('v3', 7, { hash: 'A'.repeat(64) }), stamp('v4', 8, { words: 1.5 })],
      }),
    };
    expect(normalizeStampTracking(stored)).toEqual({ [key]: { since: 1, seen: 2, last: 2, waiting: [stamp('v1', 5)] } });
  });

  it('keeps the last 100 of 120 valid waiting stamps in stored order', () => {
    const waiting = Array.from({ length: 120 }, (_, i) => stamp(`v${i}`, i));
    const kept = normalizeStampTracking({ [key]: entry({ waiting }) })[key]?.waiting ?? [];
    expect(kept.map((item) => item.version)).toEqual(waiting.slice(20).map((item) => item.version));
  });

  it.each<[string, Record<string, unknown>]>([
    ['last missing', { last: undefined }],
    ['last as text', { last: 'never' }],
    ['a negative since', { since: -1 }],
    ['a fractional seen', { seen: 2.5 }],
  ])('drops an entry with %s', (_name, extra) => {
    const value = entry(extra);
    if (extra.last === undefined && 'last' in extra) delete (value as Record<string, unknown>).last;
    expect(normalizeStampTracking({ [key]: value })).toEqual({});
  });

  it('reads waiting stamps that are not a list as none', () => {
    expect(normalizeStampTracking({ [key]: entry({ waiting: 'x' }) })).toEqual({ [key]: entry() });
  });
});
