import { afterEach, describe, expect, it, vi } from 'vitest';
import { normalizeSettings } from '../app/settings';
import { createContent, serializeContent } from '../screenplay/content';
import type { CreateProjectInput, ProjectStructure } from '../shell/records';
import { createSettingsStore } from '../shell/settingsStore';
import { projectStructure } from '../shell/testing/records';
import { addDays } from './dates';
import { localDay } from '../shell/localDays';
import {
  addToWritingRecord,
  fitWritingRecord,
  pruneWritingRecord,
  recordDays,
  recordImported,
  recordShares,
  sharePercents,
  sumRecordDays,
  WritingRecordBatcher,
  WritingRecordSink,
  type DayCounts,
  type WritingRecord,
} from './writingRecord';
import { recordEpisodeImport, recordProjectImport } from './contentRecords';

const key = 'p1/d1';

function store(record: WritingRecord = {}, tracking = true) {
  return createSettingsStore({ setSetting: async () => undefined }, { ...normalizeSettings({}, 1440), 'proof.record': record, 'proof.tracking': tracking });
}
const recordOf = (settings: ReturnType<typeof store>) => settings.getState().settings['proof.record'];

describe('addToWritingRecord', () => {
  const base: WritingRecord = { [key]: { '2026-05-01': [10, 300, 1, 300, 0, 2] } };

  it('sums the counts and keeps the largest piece as a maximum', () => {
    expect(addToWritingRecord(base, key, '2026-05-01', { typed: 1, pasted: 50, pastes: 1, largest: 50, deleted: 3 })[key]).toEqual({
      '2026-05-01': [11, 350, 2, 300, 0, 5],
    });
  });

  it.each<[string, string, string, Parameters<typeof addToWritingRecord>[3]]>([
    ['an invalid script key', 'p1', '2026-05-01', { typed: 1 }],
    ['an invalid day', key, '2026-02-30', { typed: 1 }],
    ['nothing to add', key, '2026-05-01', { typed: 0, largest: 5 }],
    ['only zeros on a new day', key, '2026-05-02', {}],
  ])('gives the same value back for %s', (_name, script, day, delta) => {
    expect(addToWritingRecord(base, script, day, delta)).toBe(base);
  });

  it('rounds and clamps into 0 … 100,000,000', () => {
    expect(addToWritingRecord(base, key, '2026-05-02', { typed: 2.6, deleted: 200_000_000, pasted: -4 })[key]!['2026-05-02']).toEqual([
      3, 0, 0, 0, 0, 100_000_000,
    ]);
  });
});

describe('pruning and fitting', () => {
  const today = '2026-05-10';
  const day = (n: number) => addDays(today, -n);
  const counts: DayCounts = [1, 0, 0, 0, 0, 0];

  it('drops days older than 400 days and scripts left without days', () => {
    const record: WritingRecord = { [key]: { [day(0)]: counts, [day(399)]: counts, [day(400)]: counts }, 'p1/old': { [day(500)]: counts } };
    expect(pruneWritingRecord(record, today)).toEqual({ [key]: { [day(0)]: counts, [day(399)]: counts } });
    const kept = { [key]: { [day(0)]: counts } };
    expect(pruneWritingRecord(kept, today)).toBe(kept);
  });

  it('fits to 60,000 characters by shorter windows first', () => {
    const days: Record<string, DayCounts> = {};
    for (let n = 0; n < 400; n++) days[day(n)] = [99_999_999, 99_999_999, 99_999, 99_999_999, 99_999_999, 99_999_999];
    const record: WritingRecord = { 'p1/d1': days, 'p1/d2': days, 'p1/d3': days, 'p1/d4': days };
    expect(JSON.stringify(pruneWritingRecord(record, today, 300)).length).toBeGreaterThan(60_000);
    const fitted = fitWritingRecord(record, today);
    expect(fitted).toEqual(pruneWritingRecord(record, today, 200));
    expect(JSON.stringify(fitted).length).toBeLessThanOrEqual(60_000);
  });

  it('drops whole scripts, the one idle longest first, when a week is still too much', () => {
    const record: WritingRecord = {};
    for (let s = 0; s < 1200; s++) record[`p1/d${s}`] = { [day(s % 7)]: counts };
    const fitted = fitWritingRecord(record, today, 2000);
    expect(JSON.stringify(fitted).length).toBeLessThanOrEqual(2000);
    const kept = Object.values(fitted).map((days) => Object.keys(days)[0]!);
    const dropped = Object.keys(record).filter((name) => !(name in fitted)).map((name) => Object.keys(record[name]!)[0]!);
    expect(dropped.length).toBeGreaterThan(0);
    expect(kept.reduce((a, b) => (a < b ? a : b)) >= dropped.reduce((a, b) => (a > b ? a : b))).toBe(true);
  });
});

describe('days, sums and shares', () => {
  const record: WritingRecord = {
    [key]: { '2026-05-03': [1, 0, 0, 0, 0, 0], '2026-05-01': [2, 300, 1, 300, 0, 1], '2026-05-02': [0, 50, 1, 50, 7, 0] },
  };

  it('lists the days in order up to the last day and sums them', () => {
    const days = recordDays(record, key, '2026-05-02');
    expect(days.map((entry) => entry.day)).toEqual(['2026-05-01', '2026-05-02']);
    expect(sumRecordDays(days)).toEqual([2, 350, 2, 300, 7, 1]);
    expect(recordDays(record, 'p1/none')).toEqual([]);
  });

  it.each<[string, DayCounts, { typed: number; pasted: number; imported: number } | null]>([
    ['1/1/1', [1, 1, 0, 1, 1, 0], { typed: 34, pasted: 33, imported: 33 }],
    ['2/1/0', [2, 1, 1, 1, 0, 0], { typed: 67, pasted: 33, imported: 0 }],
    ['only deletions', [0, 0, 0, 0, 0, 9], null],
  ])('share percents of %s', (_name, counts, percents) => {
    const shares = recordShares(counts);
    expect(shares === null ? null : sharePercents(shares)).toEqual(percents);
  });
});

describe('WritingRecordBatcher', () => {
  afterEach(() => vi.useRealTimers());

  it('writes a second after the last change, and at the latest five seconds after the first', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 4, 1, 12, 0));
    const settings = store();
    const batcher = new WritingRecordBatcher(settings, key);
    for (let i = 0; i < 10; i++) {
      batcher.add({ typed: 1 });
      vi.advanceTimersByTime(600);
    }
    // A key every 0.6 s: the write at five seconds took the nine keys before it, the tenth waits.
    expect(recordOf(settings)[key]?.[localDay(Date.now())]).toEqual([9, 0, 0, 0, 0, 0]);
    vi.advanceTimersByTime(399);
    expect(recordOf(settings)[key]?.[localDay(Date.now())]).toEqual([9, 0, 0, 0, 0, 0]);
    vi.advanceTimersByTime(1);
    expect(recordOf(settings)[key]?.[localDay(Date.now())]).toEqual([10, 0, 0, 0, 0, 0]);
  });

  it('keeps the two sides of local midnight apart within one batch', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 4, 1, 23, 59, 59, 500));
    const settings = store();
    const batcher = new WritingRecordBatcher(settings, key);
    batcher.add({ pasted: 300, pastes: 1, largest: 300 });
    vi.advanceTimersByTime(700);
    batcher.add({ typed: 2, deleted: 1 });
    batcher.dispose();
    expect(recordOf(settings)[key]).toEqual({ '2026-05-01': [0, 300, 1, 300, 0, 0], '2026-05-02': [2, 0, 0, 0, 0, 1] });
    batcher.add({ typed: 5 });
    batcher.flush();
    expect(recordOf(settings)[key]!['2026-05-02']).toEqual([2, 0, 0, 0, 0, 1]);
  });

  it('adds nothing while measuring is off, and a flush still prunes', () => {
    const old: WritingRecord = { [key]: { [addDays(localDay(Date.now()), -500)]: [1, 0, 0, 0, 0, 0] } };
    const settings = store(old, false);
    const batcher = new WritingRecordBatcher(settings, key);
    expect(batcher.active).toBe(false);
    batcher.add({ typed: 4 });
    batcher.flush();
    expect(recordOf(settings)).toEqual({});
  });
});

describe('WritingRecordSink', () => {
  it('routes to the attached batcher and is inactive between batchers', () => {
    const sink = new WritingRecordSink();
    const first = { active: true, add: vi.fn() };
    const second = { active: true, add: vi.fn() };
    expect(sink.active).toBe(false);
    const detachFirst = sink.attach(first);
    sink.add({ typed: 1 });
    sink.attach(second);
    detachFirst();
    sink.add({ typed: 2 });
    expect(first.add).toHaveBeenCalledTimes(1);
    expect(second.add).toHaveBeenCalledWith({ typed: 2 });
    expect(sink.active).toBe(true);
  });
});

describe('imports', () => {
  const contentWith = (text: string) =>
    serializeContent({ ...createContent('Folge', 'de', 'screenplay-a4'), elements: [{ id: 'e1', type: 'action', content: [{ text }] } as never] });
  const instant = new Date(2026, 4, 1, 12).getTime();

  it('records each episode of an imported series under its own document', () => {
    const settings = store();
    const input = {
      title: 'Serie',
      kind: 'series',
      structure: {
        type: 'series',
        seasons: [{ number: 1, title: '', episodes: [{ number: 1, title: 'A', documentKey: 'k1' }, { number: 2, title: 'B', documentKey: 'k2' }] }],
      },
      documents: [
        { key: 'k1', title: 'A', contentJson: contentWith('Grüße 😀'), contentVersion: 1, summary: { sceneCount: 0, wordCount: 0, pageEstimate: 0, characterCount: 0 } },
        { key: 'k2', title: 'B', contentJson: '{', contentVersion: 1, summary: { sceneCount: 0, wordCount: 0, pageEstimate: 0, characterCount: 0 } },
      ],
    } as unknown as CreateProjectInput;
    const episode = (number: number, documentId: string) => ({ id: `e${number}`, number, title: '', documentId, trashedAt: null });
    const structure = {
      ...projectStructure('p1'),
      primaryDocumentId: null,
      seasons: [{ id: 's1', number: 1, title: '', episodes: [episode(1, 'd1'), episode(2, 'd2')] }],
    } as unknown as ProjectStructure;
    recordProjectImport(settings, input, structure, instant);
    expect(recordOf(settings)).toEqual({ 'p1/d1': { '2026-05-01': [0, 0, 0, 0, 7, 0] } });
    recordEpisodeImport(settings, structure, 's1', { contentJson: contentWith('abc') }, instant);
    expect(recordOf(settings)['p1/d2']).toEqual({ '2026-05-01': [0, 0, 0, 0, 3, 0] });
  });

  it('records nothing while measuring is off or for no characters', () => {
    const settings = store({}, false);
    recordImported(settings, key, 10, instant);
    const on = store();
    recordImported(on, key, 0, instant);
    expect([recordOf(settings), recordOf(on)]).toEqual([{}, {}]);
  });
});
