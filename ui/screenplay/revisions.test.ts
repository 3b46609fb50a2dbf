import { describe, expect, it } from 'vitest';
import {
  currentRound,
  formatRevisionDate,
  revisionColor,
  revisionCycle,
  revisionLine,
  roundLabel,
  startRound,
  todayIso,
} from './revisions';

describe('revision rounds', () => {
  it.each([
    [1, 'blue', 1, 'Blau', 'Blue'],
    [8, 'cherry', 1, 'Kirsch', 'Cherry'],
    [9, 'blue', 2, 'Doppel-Blau', 'Double Blue'],
    [10, 'pink', 2, 'Doppel-Rosa', 'Double Pink'],
    [17, 'blue', 3, '3. Blau', 'Blue 3'],
    [0, 'blue', 1, 'Blau', 'Blue'],
    [-4, 'blue', 1, 'Blau', 'Blue'],
  ])('round %i is %s in cycle %i (%s, %s)', (round, color, cycle, de, en) => {
    expect(revisionColor(round)).toBe(color);
    expect(revisionCycle(round)).toBe(cycle);
    expect(roundLabel(round, 'de')).toBe(de);
    expect(roundLabel(round, 'en')).toBe(en);
  });

  it('names the current round only while tracking', () => {
    const rounds = [{ round: 1, date: '2024-01-01' }, { round: 2, date: '2024-02-01' }];
    expect(currentRound({ rounds, tracking: true })).toBe(2);
    expect(currentRound({ rounds, tracking: false })).toBeUndefined();
    expect(currentRound({ rounds: [], tracking: true })).toBeUndefined();
    expect(currentRound(undefined)).toBeUndefined();
  });

  it('starts the next round and switches tracking on', () => {
    const before = { rounds: [{ round: 4, date: '2024-01-01' }], tracking: false };
    expect(startRound(before, '2024-03-05')).toEqual({
      rounds: [{ round: 4, date: '2024-01-01' }, { round: 5, date: '2024-03-05' }],
      tracking: true,
    });
    expect(before.rounds).toHaveLength(1);
    expect(startRound(undefined, '2024-03-05')).toEqual({ rounds: [{ round: 1, date: '2024-03-05' }], tracking: true });
  });

  it('never writes a round beyond 99', () => {
    const full = { rounds: [{ round: 99, date: '2024-01-01' }], tracking: false };
    expect(startRound(full, '2024-03-05')).toEqual({ rounds: full.rounds, tracking: true });
    const many = { rounds: Array.from({ length: 99 }, (_, i) => ({ round: i + 1, date: '2024-01-01' })), tracking: false };
    expect(startRound(many, '2024-03-05').rounds).toHaveLength(99);
  });

  it.each([
    ['2024-03-05', 'de', '05.03.2024'],
    ['2024-03-05', 'en', '03/05/2024'],
    ['2024-03', 'de', '2024-03'],
    ['2024--05', 'en', '2024--05'],
  ] as const)('formats %s in %s as %s', (date, language, text) => {
    expect(formatRevisionDate(date, language)).toBe(text);
  });

  it('writes revision lines', () => {
    expect(revisionLine(2, '2024-03-05', 'de')).toBe('Rev. Rosa – 05.03.2024');
    expect(revisionLine(2, '2024-03-05', 'en')).toBe('Pink Rev. – 03/05/2024');
  });

  it('writes the local date', () => {
    expect(todayIso(new Date(2024, 0, 9, 23, 59))).toBe('2024-01-09');
  });
});
