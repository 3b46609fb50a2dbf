import { describe, expect, it } from 'vitest';
import { isoInstant } from './CloudShelf';

describe('the date of a cloud project', () => {
  it.each<[string, number | null]>([
    ['2026-06-03T09:30:00Z', Date.UTC(2026, 5, 3, 9, 30)],
    ['2026-06-03T09:30:00.250+02:00', Date.UTC(2026, 5, 3, 7, 30, 0, 250)],
    ['2026-06-03', Date.UTC(2026, 5, 3)],
    ['2026-13-45T00:00:00Z', null],
    ['letzten Dienstag', null],
    ['Wed, 03 Jun 2026 09:30:00 GMT', null],
    ['1780479000000', null],
    ['', null],
  ])('%j reads as %j', (text, instant) => {
    expect(isoInstant(text)).toBe(instant);
  });
});
