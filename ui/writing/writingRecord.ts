/**
 * The device's writing record (setting `proof.record`): per script and local day the six counts
 * typed, pasted, pastes, largest, imported and deleted. Normalising accepts any stored value,
 * never fails and drops only the days and scripts that do not fit.
 */
import { isIntegerIn, isPlainObject } from '../shell/json';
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

/** The record with `count` imported characters added to the script's entry for `day`. */
export function addImportedText(record: WritingRecord, scriptKey: string, day: string, count: number): WritingRecord {
  if (count <= 0) return record;
  const script = record[scriptKey] ?? {};
  const counts: DayCounts = [...(script[day] ?? [0, 0, 0, 0, 0, 0])];
  counts[4] = Math.min(maxRecordCount, counts[4] + count);
  return { ...record, [scriptKey]: { ...script, [day]: counts } };
}
