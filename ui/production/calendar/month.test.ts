import { describe, expect, it } from 'vitest';
import { firstWeekdayOf, monthWeeks, shiftMonth } from './month';

describe('the month grid', () => {
  it.each([
    // March 2026 begins on a Sunday and ends on a Tuesday.
    ['2026-03', 'de-DE', '2026-02-23', '2026-04-05', 6],
    ['2026-03', 'en-US', '2026-03-01', '2026-04-04', 5],
    // February 2021 fills exactly four Monday weeks.
    ['2021-02', 'de-DE', '2021-02-01', '2021-02-28', 4],
    ['2024-02', 'en-US', '2024-01-28', '2024-03-02', 5],
  ])('of %s in %s runs from %s to %s in %i weeks', (month, locale, first, last, count) => {
    const weeks = monthWeeks(month, firstWeekdayOf(locale));
    expect([weeks[0]![0], weeks.at(-1)![6], weeks.length]).toEqual([first, last, count]);
    expect(new Set(weeks.flat()).size).toBe(count * 7);
  });

  it.each([
    ['2026-01', -1, '2025-12'],
    ['2026-12', 1, '2027-01'],
    ['2026-05', 0, '2026-05'],
    ['2026-05', -17, '2024-12'],
  ])('%s shifted by %i is %s', (month, n, expected) => expect(shiftMonth(month, n)).toBe(expected));
});
