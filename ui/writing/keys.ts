/** Keys shared by the device's writing records: script keys and local calendar days. */

const scriptKeyPattern = /^[A-Za-z0-9_-]{1,64}\/[A-Za-z0-9_-]{1,64}$/;
const dayPattern = /^(\d{4})-(\d{2})-(\d{2})$/;
const monthPattern = /^\d{4}-(0[1-9]|1[0-2])$/;

/** A project id, "/" and a document id, each 1 to 64 of A–Z, a–z, 0–9, "_" and "-". */
export function isScriptKey(key: string): boolean {
  return scriptKeyPattern.test(key);
}

/** YYYY-MM-DD naming a real calendar date. */
export function isCalendarDay(key: string): boolean {
  const match = dayPattern.exec(key);
  if (!match) return false;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

/** YYYY-MM with a month from 01 to 12. */
export function isCalendarMonth(key: string): boolean {
  return monthPattern.test(key);
}
