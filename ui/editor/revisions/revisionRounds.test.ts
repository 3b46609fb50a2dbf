import { describe, expect, it } from 'vitest';
import type { RevisionRounds } from '../../screenplay/contentSchema';
import { canStartRound, clearRevisions, mediumDate, setRevisionTracking, startRevisionRound, type RevisionTarget } from './revisionRounds';

function target(stored: RevisionRounds | undefined, canEdit = true) {
  const writes: RevisionRounds[] = [];
  const calls: string[] = [];
  let value = stored;
  const t: RevisionTarget = {
    canEdit,
    read: () => value,
    write: (next) => {
      writes.push(next);
      calls.push('write');
      value = next;
    },
    clearMarks: () => void calls.push('marks'),
    today: () => '2026-12-16',
  };
  return { t, writes, calls };
}

const rounds = (...numbers: number[]) => numbers.map((round) => ({ round, date: '2026-01-0' + ((round % 9) + 1) }));

describe('revision rounds', () => {
  it('switching tracking on without rounds starts round 1 in one write', () => {
    const { t, writes } = target(undefined);
    setRevisionTracking(t, true);
    expect(writes).toEqual([{ rounds: [{ round: 1, date: '2026-12-16' }], tracking: true }]);
  });

  it('switching off keeps the rounds and on again continues with the last one', () => {
    const { t, writes } = target({ rounds: rounds(1, 2), tracking: true });
    setRevisionTracking(t, false);
    setRevisionTracking(t, true);
    expect(writes).toEqual([
      { rounds: rounds(1, 2), tracking: false },
      { rounds: rounds(1, 2), tracking: true },
    ]);
  });

  it('a new round always turns tracking on and stops at round 99', () => {
    const { t, writes } = target({ rounds: rounds(1), tracking: false });
    startRevisionRound(t);
    expect(writes).toEqual([{ rounds: [...rounds(1), { round: 2, date: '2026-12-16' }], tracking: true }]);
    const full = { rounds: [{ round: 99, date: '2026-01-01' }], tracking: false };
    expect(canStartRound(full)).toBe(false);
    expect(canStartRound({ rounds: rounds(98), tracking: false })).toBe(true);
    const last = target(full);
    startRevisionRound(last.t);
    expect(last.writes).toEqual([]);
  });

  it('clearing removes the marks first, then the rounds', () => {
    const { t, writes, calls } = target({ rounds: rounds(1, 2), tracking: true });
    clearRevisions(t);
    expect(calls).toEqual(['marks', 'write']);
    expect(writes).toEqual([{ rounds: [], tracking: false }]);
  });

  it('does nothing without edit rights', () => {
    const { t, calls } = target({ rounds: rounds(1), tracking: true }, false);
    setRevisionTracking(t, false);
    startRevisionRound(t);
    clearRevisions(t);
    expect(calls).toEqual([]);
  });

  it.each([
    ['2026-12-16', 'de-DE', '16.12.2026'],
    ['2026-12-16', 'en-US', 'Dec 16, 2026'],
    ['16.12.', 'de-DE', '16.12.'],
  ])('shows %s in %s as %s', (date, locale, expected) => {
    expect(mediumDate(date, locale)).toBe(expected);
  });
});
