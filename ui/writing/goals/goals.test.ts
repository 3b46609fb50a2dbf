import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { addDays, daysBetween } from '../dates';
import { localDay, untilAfterMidnight } from '../../shell/localDays';
import {
  goalProgress,
  isValidGoalNumber,
  meterShare,
  pagesPerDay,
  pagesText,
  parseGoalNumber,
  readScriptGoals,
  writeScriptGoals,
  type ScriptGoals,
} from './goals';
import { addLoggedWords, fitWritingLog, hourTotals, lastDays, pruneWritingLog, streakDays, wordsOnDay } from './writingLogOps';
import { WordsLogBatcher } from './wordsLogBatcher';
import type { WritingLog } from '../writingLog';
import { createSettingsStore } from '../../shell/settingsStore';
import { normalizeSettings } from '../../app/settings';

// Summer time in Berlin began on 2024-03-31 at 02:00 and ended on 2024-10-27 at 03:00.
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'Europe/Berlin';
});
afterAll(() => {
  process.env.TZ = zone;
});
afterEach(() => {
  vi.useRealTimers();
});

const key = 'p1/d1';
const at = (text: string) => new Date(text).getTime();

describe('dates', () => {
  it('adds days on the calendar across summer time changes', () => {
    expect(addDays('2024-03-30', 1)).toBe('2024-03-31');
    expect(addDays('2024-03-31', 1)).toBe('2024-04-01');
    expect(addDays('2024-10-27', -1)).toBe('2024-10-26');
    expect(addDays('2024-03-01', -1)).toBe('2024-02-29');
    expect(addDays('not a day', 3)).toBe('not a day');
    expect(daysBetween('2024-03-30', '2024-04-02')).toBe(3);
    expect(daysBetween('2024-10-26', '2024-10-28')).toBe(2);
  });

  it('takes the local date and the time to after midnight on short and long days', () => {
    expect(localDay(at('2024-03-30T23:30:00Z'))).toBe('2024-03-31');
    // 23:00 on the 30th: one hour to midnight.
    expect(untilAfterMidnight(at('2024-03-30T22:00:00Z'))).toBe(3_600_000 + 1000);
    // The night to the 27th of October is 25 hours long: from 00:00 local to the next midnight.
    expect(untilAfterMidnight(at('2024-10-26T22:00:00Z'))).toBe(25 * 3_600_000 + 1000);
  });
});

describe('goalProgress', () => {
  const goals = (extra: Partial<ScriptGoals>): ScriptGoals => ({ unit: 'pages', target: 120, deadline: null, daily: null, ...extra });
  it.each<[string, Partial<ScriptGoals>, { pages: number; words: number }, Partial<ReturnType<typeof goalProgress>>]>([
    ['nine days ahead', { deadline: '2024-05-10' }, { pages: 87.125, words: 0 }, { remaining: 32.875, daysLeft: 10, perDay: 3.2875 }],
    ['deadline today', { deadline: '2024-05-01' }, { pages: 100, words: 0 }, { daysLeft: 1, perDay: 20 }],
    ['deadline passed', { deadline: '2024-04-30' }, { pages: 100, words: 0 }, { daysLeft: 0, perDay: null }],
    ['reached', { deadline: '2024-05-10' }, { pages: 130, words: 0 }, { remaining: 0, perDay: null }],
    ['words', { unit: 'words', target: 1000 }, { pages: 3, words: 400 }, { current: 400, remaining: 600, daysLeft: null, perDay: null }],
  ])('%s', (_name, extra, totals, expected) => {
    expect(goalProgress(goals(extra), totals, '2024-05-01')).toMatchObject(expected!);
  });

  it('shows the example in eighths', () => {
    const progress = goalProgress(goals({ deadline: '2024-05-10' }), { pages: 87.125, words: 0 }, '2024-05-01')!;
    expect(pagesText(progress.remaining)).toBe('32 7/8');
    expect(pagesText(pagesPerDay(progress.perDay!))).toBe('3 3/8');
    expect(goalProgress(goals({ target: null }), { pages: 1, words: 1 }, '2024-05-01')).toBeNull();
  });

  it('spans a summer time change with the calendar days', () => {
    expect(goalProgress(goals({ deadline: '2024-04-01' }), { pages: 0, words: 0 }, '2024-03-30')?.daysLeft).toBe(3);
  });

  it.each<[number, number, number]>([
    [5, 10, 0.5],
    [12, 10, 1],
    [-3, 10, 0],
    [4, 0, 0],
  ])('meter %s of %s fills %s', (value, maximum, share) => {
    expect(meterShare(value, maximum)).toBe(share);
  });
});

describe('the goal number input', () => {
  it.each<[string, number | null | 'invalid']>([
    ['', null],
    ['  ', null],
    ['1000', 1000],
    ['1.000', 1000],
    ['10 000', 10000],
    ["1'000,000", 1_000_000],
    ['1’000', 1000],
    ['1.000.000', 1_000_000],
    ['1.000.0000', 'invalid'],
    ['1000.000', 'invalid'],
    ['1,00', 'invalid'],
    ['.100', 'invalid'],
    ['12a', 'invalid'],
    ['-5', 'invalid'],
    ['1e3', 'invalid'],
  ])('%j reads as %s', (text, expected) => {
    const value = parseGoalNumber(text);
    if (expected === 'invalid') expect(value).toBeNaN();
    else expect(value).toBe(expected);
  });

  it.each<[number | null, number, boolean]>([
    [null, 999, true],
    [0, 999, false],
    [999, 999, true],
    [1000, 999, false],
    [1_000_000, 1_000_000, true],
    [Number.NaN, 100_000, false],
  ])('%s within %s is valid: %s', (value, limit, valid) => {
    expect(isValidGoalNumber(value, limit)).toBe(valid);
  });
});

describe('script goals in the shared document', () => {
  it('writes only changes, drops the unit without target and reads invalid values as absent', () => {
    const doc = new Y.Doc();
    const updates = vi.fn();
    doc.on('update', updates);
    writeScriptGoals(doc, { unit: 'words', target: 5000, deadline: '2024-06-01', daily: 500 });
    expect(updates).toHaveBeenCalledTimes(1);
    writeScriptGoals(doc, { unit: 'words', target: 5000, deadline: '2024-06-01', daily: 500 });
    expect(updates).toHaveBeenCalledTimes(1);
    writeScriptGoals(doc, { unit: 'words', target: null, deadline: null, daily: 500 });
    expect([...doc.getMap('goals').keys()].sort()).toEqual(['daily']);
    const map = doc.getMap('goals');
    map.set('unit', 'pages');
    map.set('target', 1000);
    map.set('deadline', '2024-02-30');
    map.set('daily', 100_001);
    expect(readScriptGoals(doc)).toEqual({ unit: 'pages', target: null, deadline: null, daily: null });
    expect(readScriptGoals(null)).toEqual({ unit: 'pages', target: null, deadline: null, daily: null });
  });
});

describe('the writing log', () => {
  it('adds words by local day and hour, removing a day that returns to zero', () => {
    let log: WritingLog = {};
    log = addLoggedWords(log, key, at('2024-03-31T00:30:00Z'), 40); // 01:30 local, before the change
    log = addLoggedWords(log, key, at('2024-03-31T01:30:00Z'), 5); // 03:30 local, after it
    expect(log[key]!.days).toEqual({ '2024-03-31': 45 });
    expect(log[key]!.hours['2024-03']![1]).toBe(40);
    expect(log[key]!.hours['2024-03']![3]).toBe(5);
    const unchanged = addLoggedWords(log, key, Date.now(), 0);
    expect(unchanged).toBe(log);
    expect(addLoggedWords(log, 'bad key', Date.now(), 3)).toBe(log);
    expect(addLoggedWords(log, key, Date.now(), 1.5)).toBe(log);
    log = addLoggedWords(log, key, at('2024-03-31T10:00:00Z'), -45);
    expect(log[key]!.days).toEqual({});
    expect(log[key]!.hours['2024-03']).toBeDefined();
  });

  it('prunes old days and zero months and keeps the very same log when nothing goes', () => {
    const zeros = new Array<number>(24).fill(0);
    const log: WritingLog = {
      [key]: { days: { '2023-01-01': 5, '2024-05-01': 7 }, hours: { '2023-01': [5, ...zeros.slice(1)], '2024-05': [7, ...zeros.slice(1)], '2024-04': zeros } },
      'p2/d2': { days: { '2022-01-01': 1 }, hours: {} },
    };
    const pruned = pruneWritingLog(log, '2024-05-02');
    expect(pruned).toEqual({ [key]: { days: { '2024-05-01': 7 }, hours: { '2024-05': [7, ...zeros.slice(1)] } } });
    expect(pruneWritingLog(pruned, '2024-05-02')).toBe(pruned);
  });

  it('fits a large log by shorter history first, then by dropping scripts whose latest day is oldest', () => {
    const today = '2024-12-31';
    const big: WritingLog = {};
    for (let s = 0; s < 10; s += 1) {
      const days: Record<string, number> = {};
      for (let d = 0; d < 400; d += 1) days[addDays(today, -d - s * 2)] = 1000 + d;
      big[`p${s}/d`] = { days, hours: {} };
    }
    expect(JSON.stringify(big).length).toBeGreaterThan(70_000);
    const fitted = fitWritingLog(big, today, 60_000);
    expect(JSON.stringify(fitted).length).toBeLessThanOrEqual(60_000);
    expect(Object.keys(fitted[`p0/d`]!.days)).toHaveLength(300);
    const tiny = fitWritingLog(big, today, 200);
    expect(Object.keys(tiny)).toEqual(['p0/d']);
    expect(Object.keys(tiny['p0/d']!.days).sort()[0]).toBe(addDays(today, -6));
  });

  it('sums days and hours over one script or all, oldest day first', () => {
    let log: WritingLog = {};
    log = addLoggedWords(log, key, at('2024-05-01T08:00:00Z'), 10);
    log = addLoggedWords(log, 'p2/d2', at('2024-05-01T08:10:00Z'), 5);
    expect(wordsOnDay(log, key, '2024-05-01')).toBe(10);
    expect(wordsOnDay(log, null, '2024-05-01')).toBe(15);
    const days = lastDays(log, null, '2024-05-02');
    expect(days).toHaveLength(30);
    expect(days[0]!.day).toBe('2024-04-03');
    expect(days.at(-2)).toEqual({ day: '2024-05-01', words: 15 });
    expect(hourTotals(log, null)[10]).toBe(15);
  });
});

describe('streakDays', () => {
  const logOf = (days: Record<string, number>): WritingLog => ({ [key]: { days, hours: {} } });
  it.each<[string, Record<string, number>, number | null, number]>([
    ['no words today, goal met yesterday and the day before', { '2024-03-30': 600, '2024-03-31': 500 }, 500, 2],
    ['today counts, across the change to summer time', { '2024-03-30': 1, '2024-03-31': 1, '2024-04-01': 1 }, null, 3],
    ['a negative day breaks it', { '2024-03-31': -20, '2024-03-30': 100 }, null, 0],
    ['below the daily goal', { '2024-04-01': 499, '2024-03-31': 900 }, 500, 1],
    ['nothing', {}, 10, 0],
  ])('%s', (_name, days, daily, streak) => {
    expect(streakDays(logOf(days), key, '2024-04-01', daily)).toBe(streak);
  });

  it('stops at 400 days', () => {
    const days: Record<string, number> = {};
    for (let d = 0; d < 450; d += 1) days[addDays('2024-04-01', -d)] = 1;
    expect(streakDays(logOf(days), key, '2024-04-01', null)).toBe(400);
  });
});

describe('WordsLogBatcher', () => {
  const settingsStore = () => createSettingsStore({ setSetting: () => Promise.resolve() }, normalizeSettings({}, 1440), { warn: () => undefined });

  it('writes after a second of quiet, merging an hour, and at most five seconds after the first change', () => {
    vi.useFakeTimers({ now: at('2024-05-01T08:59:58Z') });
    const settings = settingsStore();
    const batcher = new WordsLogBatcher(settings, key);
    batcher.add(3);
    vi.advanceTimersByTime(500);
    batcher.add(4); // still 10:59 local
    vi.advanceTimersByTime(999);
    expect(settings.getState().settings['goals.log']).toEqual({});
    vi.advanceTimersByTime(1);
    expect(settings.getState().settings['goals.log'][key]!.hours['2024-05']![10]).toBe(7);
    for (let i = 0; i < 6; i += 1) {
      batcher.add(1); // crosses 11:00 local: two records
      vi.advanceTimersByTime(900);
    }
    const perHour = settings.getState().settings['goals.log'][key]!.hours['2024-05']!;
    expect(perHour[10]! + perHour[11]!).toBeGreaterThanOrEqual(7 + 5);
    expect(perHour[11]).toBeGreaterThan(0);
    batcher.dispose();
    batcher.add(100);
    vi.advanceTimersByTime(10_000);
    expect(wordsOnDay(settings.getState().settings['goals.log'], key, '2024-05-01')).toBe(13);
  });

  it('writes nothing while keys keep coming between word changes, then once at five seconds and once after the pause', async () => {
    vi.useFakeTimers({ now: at('2024-05-01T08:00:00Z') });
    const writes: string[] = [];
    const settings = createSettingsStore({ setSetting: (name) => (writes.push(name), Promise.resolve()) }, normalizeSettings({}, 1440), { warn: () => undefined });
    const batcher = new WordsLogBatcher(settings, key);
    // A key every 100 ms; long words change the count only every 1.2 s.
    const type = (keys: number) => {
      for (let i = 0; i < keys; i += 1) {
        if (i % 12 === 0) batcher.add(1);
        batcher.typed();
        vi.advanceTimersByTime(100);
      }
    };
    type(49);
    expect(writes).toEqual([]);
    type(2);
    expect(writes).toEqual(['goals.log']);
    type(30);
    expect(writes).toEqual(['goals.log']);
    // The settings store writes a key's next value once its write before has ended.
    await vi.advanceTimersByTimeAsync(1000);
    expect(writes).toEqual(['goals.log', 'goals.log']);
    expect(wordsOnDay(settings.getState().settings['goals.log'], key, '2024-05-01')).toBe(9);
    batcher.typed();
    vi.advanceTimersByTime(10_000);
    expect(writes).toHaveLength(2);
  });

  it('stops adding when tracking is off but still writes what was pending', () => {
    vi.useFakeTimers({ now: at('2024-05-01T08:00:00Z') });
    const settings = settingsStore();
    const batcher = new WordsLogBatcher(settings, key);
    batcher.add(5);
    settings.getState().set('goals.tracking', false);
    batcher.add(7);
    batcher.flush();
    expect(wordsOnDay(settings.getState().settings['goals.log'], key, '2024-05-01')).toBe(5);
  });

  it('splits typing across local midnight into two days', () => {
    vi.useFakeTimers({ now: at('2024-10-26T21:59:59Z') });
    const settings = settingsStore();
    const batcher = new WordsLogBatcher(settings, key, { idleMs: 5000 });
    batcher.add(2);
    vi.advanceTimersByTime(1500);
    expect(settings.getState().settings['goals.log']).toEqual({});
    batcher.add(3);
    batcher.flush();
    const log = settings.getState().settings['goals.log'];
    expect(log[key]!.days).toEqual({ '2024-10-26': 2, '2024-10-27': 3 });
  });
});
