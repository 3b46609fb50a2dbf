import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SaveScheduler, type SaveStatus } from './saveScheduler';

type Harness = { scheduler: SaveScheduler; saves: number[]; statuses: SaveStatus[]; outcomes: (string | null)[] };

/** A scheduler whose saves are recorded (by fake time) and fail with the queued codes. */
function harness(options: { retryable?: (failure: unknown) => boolean; idle?: number; max?: number } = {}): Harness {
  const saves: number[] = [];
  const statuses: SaveStatus[] = [];
  const outcomes: (string | null)[] = [];
  const scheduler = new SaveScheduler({
    save: async () => {
      saves.push(Date.now());
      const code = outcomes.shift() ?? null;
      if (code) throw Object.assign(new Error(code), { code });
    },
    onStatus: (status) => statuses.push(status),
    isRetryable: options.retryable,
    idleDelayMs: options.idle ?? 300,
    maxDelayMs: options.max ?? 2000,
    now: () => Date.now(),
  });
  return { scheduler, saves, statuses, outcomes };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});
afterEach(() => vi.useRealTimers());

describe('SaveScheduler timing', () => {
  it('saves one change after the idle delay', async () => {
    const { scheduler, saves, statuses } = harness();
    scheduler.markDirty();
    expect(scheduler.status.state).toBe('dirty');
    await vi.advanceTimersByTimeAsync(299);
    expect(saves).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves).toEqual([300]);
    expect(statuses.map((s) => s.state)).toEqual(['dirty', 'saving', 'saved']);
    expect(scheduler.status).toEqual({ state: 'saved', lastSavedAt: 300, errorCode: null });
    expect(scheduler.hasUnsavedChanges).toBe(false);
  });

  it('saves continuous typing at least every max delay', async () => {
    const { scheduler, saves } = harness();
    for (let t = 0; t < 4500; t += 100) {
      scheduler.markDirty();
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(saves).toEqual([2000, 4000]);
  });

  it.each<[string, number[]]>([
    ['retries storage failures with a doubling delay capped at 30 s', [2000, 4000, 8000, 16000, 30000, 30000]],
  ])('%s', async (_name, delays) => {
    const { scheduler, saves, outcomes } = harness();
    outcomes.push(...delays.map(() => 'storage'), 'storage');
    scheduler.markDirty();
    await vi.advanceTimersByTimeAsync(300);
    let expected = 300;
    const seen = [expected];
    for (const delay of delays) {
      expected += delay;
      seen.push(expected);
      await vi.advanceTimersByTimeAsync(delay);
    }
    expect(saves).toEqual(seen);
    expect(scheduler.status).toMatchObject({ state: 'error', errorCode: 'storage' });
  });

  it('halts on a final failure until a flush succeeds', async () => {
    const { scheduler, saves, outcomes } = harness({ retryable: (f) => (f as { code: string }).code === 'storage' });
    outcomes.push('invalid_input');
    scheduler.markDirty();
    await vi.advanceTimersByTimeAsync(300);
    expect(scheduler.status).toMatchObject({ state: 'error', errorCode: 'invalid_input' });
    scheduler.markDirty();
    await vi.advanceTimersByTimeAsync(60000);
    expect(saves).toEqual([300]);
    expect(scheduler.status.state).toBe('error');
    await scheduler.flush();
    expect(scheduler.status.state).toBe('saved');
    scheduler.markDirty();
    await vi.advanceTimersByTimeAsync(300);
    expect(saves).toEqual([300, 60300, 60600]);
  });

  it('flush rethrows the failure; timer saves do not', async () => {
    const { scheduler, outcomes } = harness();
    outcomes.push('storage', 'internal');
    scheduler.markDirty();
    await vi.advanceTimersByTimeAsync(300);
    await expect(scheduler.flush()).rejects.toMatchObject({ code: 'internal' });
    expect(scheduler.hasUnsavedChanges).toBe(true);
  });

  it('a change during a save stays unsaved and is saved after', async () => {
    let finish: () => void = () => undefined;
    const saves: number[] = [];
    const scheduler = new SaveScheduler({
      save: () => {
        saves.push(Date.now());
        return saves.length === 1 ? new Promise<void>((resolve) => (finish = resolve)) : Promise.resolve();
      },
      idleDelayMs: 300,
      maxDelayMs: 2000,
    });
    scheduler.markDirty();
    await vi.advanceTimersByTimeAsync(300);
    scheduler.markDirty();
    const flushed = scheduler.flush();
    finish();
    await flushed;
    expect(saves).toEqual([300, 300]);
    expect(scheduler.hasUnsavedChanges).toBe(false);
  });

  it('does nothing after dispose', async () => {
    const { scheduler, saves } = harness();
    scheduler.markDirty();
    scheduler.dispose();
    scheduler.markDirty();
    await vi.advanceTimersByTimeAsync(5000);
    await scheduler.flush();
    expect(saves).toEqual([]);
  });
});
