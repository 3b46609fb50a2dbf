import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { watchAccess } from './accessWatch';

beforeEach(() => vi.useFakeTimers({ now: 0 }));
afterEach(() => vi.useRealTimers());

describe('watching for access again', () => {
  it('asks less and less often, never more than 5 s apart, and at once on focus; a failure counts as nothing', async () => {
    const asked: number[] = [];
    let answer: 'nothing' | 'fail' | 'granted' = 'nothing';
    const focus = new EventTarget();
    const onAccess = vi.fn();
    watchAccess({
      ask: async () => {
        asked.push(Date.now());
        if (answer === 'fail') throw new Error('offline');
        return answer === 'granted' ? 'write' : null;
      },
      onAccess,
      focusTarget: focus,
    });
    answer = 'fail';
    await vi.advanceTimersByTimeAsync(20_000);
    expect(asked).toEqual([1000, 2500, 4750, 8125, 13_125, 18_125]);
    answer = 'nothing';
    focus.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(asked.at(-1)).toBe(20_000);
    await vi.advanceTimersByTimeAsync(5000);
    expect(asked.at(-1)).toBe(25_000);

    answer = 'granted';
    await vi.advanceTimersByTimeAsync(5000);
    expect(onAccess.mock.calls).toEqual([['write']]);
    // Granted once: the watch is over, whatever happens next.
    focus.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(60_000);
    expect([asked.length, onAccess.mock.calls.length]).toEqual([9, 1]);
  });

  it('asks nothing more once stopped, and drops an answer on its way', async () => {
    let answer: (value: string | null) => void = () => undefined;
    const ask = vi.fn(() => new Promise<string | null>((resolve) => (answer = resolve)));
    const onAccess = vi.fn();
    const stop = watchAccess({ ask, onAccess, focusTarget: null });
    await vi.advanceTimersByTimeAsync(1000);
    stop();
    answer('write');
    await vi.advanceTimersByTimeAsync(60_000);
    expect([ask.mock.calls.length, onAccess.mock.calls.length]).toEqual([1, 0]);
  });
});
