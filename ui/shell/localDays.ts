/** The device's local calendar day of an instant, written YYYY-MM-DD, and the wait for the next one. */

const pad = (value: number, width = 2) => String(value).padStart(width, '0');

/** The device's local date of an instant. */
export function localDay(instant: number): string {
  const date = new Date(instant);
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** Milliseconds from an instant to one second after the next local midnight. */
export function untilAfterMidnight(instant: number): number {
  const date = new Date(instant);
  const next = new Date(date.getFullYear(), date.getMonth(), date.getDate() + 1).getTime();
  return next - instant + 1000;
}
