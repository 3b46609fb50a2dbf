import { describe, expect, it } from 'vitest';

// A zone with summer time, so that the day count across a clock change is exercised.
process.env.TZ = 'Europe/Berlin';
import { relativeDateLabel, relativeDateTimeLabel, timeLabel } from './dates';

const de = { today: 'heute', yesterday: 'gestern' };
const en = { today: 'today', yesterday: 'yesterday' };
const at = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min).getTime();

describe('relative date labels', () => {
  it.each<[string, number, number, string, string, string]>([
    ['today', at(2026, 12, 15, 9, 5), at(2026, 12, 15, 18, 0), 'heute, 09:05', 'today, 09:05 AM', 'heute, 09:05'],
    ['23:59 yesterday seen at 00:01', at(2026, 12, 14, 23, 59), at(2026, 12, 15, 0, 1), 'gestern, 23:59', 'yesterday, 11:59 PM', 'gestern, 23:59'],
    ['three days ago, same year', at(2026, 12, 12, 14, 30), at(2026, 12, 15, 10, 0), '12. Dez.', 'Dec 12', '12. Dez., 14:30'],
    ['31 December seen on 2 January', at(2025, 12, 31, 20, 0), at(2026, 1, 2, 8, 0), '31. Dez. 2025', 'Dec 31, 2025', '31. Dez. 2025, 20:00'],
    ['tomorrow', at(2026, 12, 16, 8, 0), at(2026, 12, 15, 23, 0), '16. Dez.', 'Dec 16', '16. Dez., 08:00'],
    ['across the spring clock change', at(2026, 3, 28, 12, 0), at(2026, 3, 29, 12, 0), 'gestern, 12:00', 'yesterday, 12:00 PM', 'gestern, 12:00'],
    ['midnight today', at(2026, 12, 15, 0, 0), at(2026, 12, 15, 23, 59), 'heute, 00:00', 'today, 12:00 AM', 'heute, 00:00'],
  ])('%s', (_name, instant, now, german, english, germanWithTime) => {
    expect(relativeDateLabel(instant, 'de-DE', de, now)).toBe(german);
    expect(relativeDateLabel(instant, 'en-US', en, now)).toBe(english);
    expect(relativeDateTimeLabel(instant, 'de-DE', de, now)).toBe(germanWithTime);
  });

  it('adds the time to older dates only in the date-time label', () => {
    const instant = at(2026, 6, 1, 7, 3);
    const now = at(2026, 12, 15, 12);
    expect(relativeDateLabel(instant, 'en-US', en, now)).toBe('Jun 1');
    expect(relativeDateTimeLabel(instant, 'en-US', en, now)).toBe('Jun 1, 07:03 AM');
  });

  it('writes two-digit hours and minutes', () => {
    expect(timeLabel(at(2026, 1, 1, 7, 3), 'de-DE')).toBe('07:03');
  });
});
