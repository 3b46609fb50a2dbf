/**
 * The device's writing record (setting `proof.record`): per script and local day the six counts
 * typed, pasted, pastes, largest, imported and deleted. Normalising accepts any stored value,
 * never fails and drops only the days and scripts that do not fit. The record functions return
 * the very same value when nothing changes, so the settings store saves only real changes; the
 * record stays within 400 days and 60,000 characters of JSON text, the oldest data going first.
 */
import type { SettingsStore } from '../shell/settingsStore';
import { isIntegerIn, isPlainObject } from '../shell/json';
import { BatchTimers } from './batchTimers';
import { addDays, localDayReader } from './dates';
import { localDay } from '../shell/localDays';
import { isCalendarDay, isScriptKey } from './keys';

export const maxRecordCount = 100_000_000;

/** typed, pasted, pastes, largest, imported, deleted. */
export type DayCounts = [number, number, number, number, number, number];
export type WritingRecord = Record<string, Record<string, DayCounts>>;

function isDayCounts(value: unknown): value is DayCounts {
  return (
    Array.isArray(value) &&
    value.length === 6 &&
    value.every((count) => isIntegerIn(count, 0, maxRecordCount)) &&
    value.some((count) => count !== 0)
  );
}

export function normalizeWritingRecord(value: unknown): WritingRecord {
  const record: WritingRecord = {};
  if (!isPlainObject(value)) return record;
  for (const [key, script] of Object.entries(value)) {
    if (!isScriptKey(key) || !isPlainObject(script)) continue;
    const days: Record<string, DayCounts> = {};
    for (const [day, counts] of Object.entries(script)) {
      if (isCalendarDay(day) && isDayCounts(counts)) days[day] = [...counts];
    }
    if (Object.keys(days).length > 0) record[key] = days;
  }
  return record;
}


export const recordCountNames = ['typed', 'pasted', 'pastes', 'largest', 'imported', 'deleted'] as const;
export type RecordCountName = (typeof recordCountNames)[number];
export type RecordDelta = Partial<Record<RecordCountName, number>>;
export type RecordDay = { day: string; counts: DayCounts };
export type RecordShares = { typed: number; pasted: number; imported: number };

export const recordKeepDays = 400;
export const recordTextLimit = 60_000;
const fitSteps = [300, 200, 100, 30];
const lastResortDays = 7;
const largest = recordCountNames.indexOf('largest');

const clampCount = (value: number) => Math.min(maxRecordCount, Math.max(0, Math.round(value)));

export function addToWritingRecord(record: WritingRecord, scriptKey: string, day: string, delta: RecordDelta): WritingRecord {
  if (!isScriptKey(scriptKey) || !isCalendarDay(day)) return record;
  const script = record[scriptKey] ?? {};
  const stored = script[day] ?? [0, 0, 0, 0, 0, 0];
  const counts = recordCountNames.map((name, i) => {
    const change = delta[name] ?? 0;
    return clampCount(i === largest ? Math.max(stored[i]!, change) : stored[i]! + change);
  }) as DayCounts;
  if (counts.every((count) => count === 0) || counts.every((count, i) => count === stored[i])) return record;
  return { ...record, [scriptKey]: { ...script, [day]: counts } };
}

/** Keeps today and the `keep - 1` days before it. */
export function pruneWritingRecord(record: WritingRecord, today: string, keep = recordKeepDays): WritingRecord {
  const first = addDays(today, -(keep - 1));
  let changed = false;
  const kept: WritingRecord = {};
  for (const [key, days] of Object.entries(record)) {
    const entries = Object.entries(days).filter(([day]) => day >= first);
    if (entries.length !== Object.keys(days).length) changed = true;
    if (entries.length > 0) kept[key] = entries.length === Object.keys(days).length ? days : Object.fromEntries(entries);
  }
  return changed ? kept : record;
}

const fits = (record: WritingRecord, limit: number) => JSON.stringify(record).length <= limit;
const latestDay = (days: Record<string, DayCounts>) => Object.keys(days).reduce((a, b) => (b > a ? b : a), '');

/** Shorter and shorter windows, then whole scripts, the one idle longest first. */
export function fitWritingRecord(record: WritingRecord, today: string, limit = recordTextLimit): WritingRecord {
  if (fits(record, limit)) return record;
  for (const days of fitSteps) {
    const pruned = pruneWritingRecord(record, today, days);
    if (fits(pruned, limit)) return pruned;
  }
  const rest = { ...pruneWritingRecord(record, today, lastResortDays) };
  const byAge = Object.keys(rest).sort((a, b) => (latestDay(rest[a]!) < latestDay(rest[b]!) ? -1 : latestDay(rest[a]!) > latestDay(rest[b]!) ? 1 : 0));
  for (const key of byAge) {
    if (fits(rest, limit)) break;
    delete rest[key];
  }
  return rest;
}

/** The script's days in order, up to `last` when given. */
export function recordDays(record: WritingRecord, scriptKey: string, last: string | null = null): RecordDay[] {
  const days = record[scriptKey] ?? {};
  return Object.keys(days)
    .filter((day) => last === null || day <= last)
    .sort()
    .map((day) => ({ day, counts: [...days[day]!] as DayCounts }));
}

/** Sums, except the largest piece, which is the maximum. */
export function sumRecordDays(days: readonly RecordDay[]): DayCounts {
  const sum: DayCounts = [0, 0, 0, 0, 0, 0];
  for (const { counts } of days) {
    counts.forEach((count, i) => {
      sum[i] = clampCount(i === largest ? Math.max(sum[i]!, count) : sum[i]! + count);
    });
  }
  return sum;
}

export function recordShares(counts: DayCounts): RecordShares | null {
  const [typed, pasted, , , imported] = counts;
  const total = typed + pasted + imported;
  if (total === 0) return null;
  return { typed: typed / total, pasted: pasted / total, imported: imported / total };
}

/** Whole percentages summing to 100: the rest goes to the largest remainders, typed before pasted before imported. */
export function sharePercents(shares: RecordShares): RecordShares {
  const parts = (['typed', 'pasted', 'imported'] as const).map((name, order) => {
    const exact = shares[name] * 100;
    return { name, order, whole: Math.floor(exact), remainder: exact - Math.floor(exact) };
  });
  let left = 100 - parts.reduce((sum, part) => sum + part.whole, 0);
  for (const part of [...parts].sort((a, b) => b.remainder - a.remainder || a.order - b.order)) {
    if (left <= 0) break;
    part.whole += 1;
    left -= 1;
  }
  return { typed: parts[0]!.whole, pasted: parts[1]!.whole, imported: parts[2]!.whole };
}

/** Applies `change` to the stored record, prunes and fits it, and saves a real change. */
export function updateWritingRecord(settings: SettingsStore, today: string, change: (record: WritingRecord) => WritingRecord): void {
  const { settings: values, set } = settings.getState();
  const current = values['proof.record'];
  const next = fitWritingRecord(pruneWritingRecord(change(current), today), today);
  if (next !== current) set('proof.record', next);
}

export type WritingRecordBatcherOptions = { now?: () => number; idleMs?: number; maxWaitMs?: number };

/** The counts the editor hands over: everything but `imported`. */
export type EditorCounts = Omit<RecordDelta, 'imported'>;

/**
 * Collects the editor's counts of one script per local day and writes them into `proof.record`
 * a second after the last change, and at least every five seconds while writing goes on.
 */
export class WritingRecordBatcher {
  private readonly now: () => number;
  private readonly timers: BatchTimers;
  private pending = new Map<string, RecordDelta>();
  private disposed = false;
  private readonly dayOf = localDayReader();

  constructor(
    private readonly settings: SettingsStore,
    private readonly scriptKey: string,
    options: WritingRecordBatcherOptions = {},
  ) {
    this.now = options.now ?? Date.now;
    this.timers = new BatchTimers(() => this.flush(), options.idleMs ?? 1000, options.maxWaitMs ?? 5000);
  }

  get active(): boolean {
    return !this.disposed && this.settings.getState().settings['proof.tracking'];
  }

  add(counts: EditorCounts): void {
    if (!this.active) return;
    const day = this.dayOf(this.now());
    const pending = this.pending.get(day) ?? {};
    for (const name of ['typed', 'pasted', 'pastes', 'deleted'] as const) pending[name] = (pending[name] ?? 0) + (counts[name] ?? 0);
    pending.largest = Math.max(pending.largest ?? 0, counts.largest ?? 0);
    this.pending.set(day, pending);
    this.timers.changed();
  }

  flush(): void {
    this.timers.stop();
    const pending = this.pending;
    this.pending = new Map();
    updateWritingRecord(this.settings, localDay(this.now()), (record) => {
      let next = record;
      for (const [day, delta] of pending) next = addToWritingRecord(next, this.scriptKey, day, delta);
      return next;
    });
  }

  dispose(): void {
    if (this.disposed) return;
    this.flush();
    this.disposed = true;
  }
}

/** The one sink the editor holds; it routes to whichever batcher is attached, and is inactive between them. */
export class WritingRecordSink {
  private batcher: Pick<WritingRecordBatcher, 'active' | 'add'> | null = null;

  get active(): boolean {
    return this.batcher?.active ?? false;
  }

  add(counts: EditorCounts): void {
    this.batcher?.add(counts);
  }

  attach(batcher: Pick<WritingRecordBatcher, 'active' | 'add'>): () => void {
    this.batcher = batcher;
    return () => {
      if (this.batcher === batcher) this.batcher = null;
    };
  }
}

/** Adds imported characters to the instant's local day while measuring is on. */
export function recordImported(settings: SettingsStore, scriptKey: string, characters: number, instant = Date.now()): void {
  if (characters <= 0 || !settings.getState().settings['proof.tracking']) return;
  updateWritingRecord(settings, localDay(instant), (record) => addToWritingRecord(record, scriptKey, localDay(instant), { imported: characters }));
}
