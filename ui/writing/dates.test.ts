// A zone with summer time: days of 23 and 25 hours.
process.env.TZ = 'Europe/Berlin';
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { localDay } from '../shell/localDays';
import { localDayReader } from './dates';

describe('the local day of instants read one after another', () => {
  it('is the day localDay gives, across midnights and clock changes, with the clock set back now and then', () => {
    // Around the change to summer time in 2026 (29 March) and back (25 October).
    const starts = [new Date(2026, 2, 28, 22).getTime(), new Date(2026, 9, 24, 23, 30).getTime(), new Date(2026, 11, 31, 23, 59).getTime()];
    const step = fc.oneof(fc.integer({ min: 0, max: 1000 }), fc.integer({ min: 0, max: 3 * 3_600_000 }), fc.integer({ min: -3_600_000, max: 0 }), fc.integer({ min: 0, max: 3 * 86_400_000 }));
    fc.assert(
      fc.property(fc.constantFrom(...starts), fc.array(step, { minLength: 1, maxLength: 60 }), (start, steps) => {
        const dayOf = localDayReader();
        let instant = start;
        for (const by of steps) {
          instant += by;
          expect(dayOf(instant)).toBe(localDay(instant));
        }
      }),
      { seed: 2612, numRuns: 300 },
    );
  });

  it('follows a change of the time zone within a minute', () => {
    const dayOf = localDayReader();
    const instant = new Date(2026, 5, 10, 23, 50).getTime();
    expect(dayOf(instant)).toBe('2026-06-10');
    process.env.TZ = 'Asia/Tokyo';
    try {
      expect(dayOf(instant + 61_000)).toBe(localDay(instant + 61_000));
      expect(localDay(instant + 61_000)).toBe('2026-06-11');
    } finally {
      process.env.TZ = 'Europe/Berlin';
    }
  });
});
