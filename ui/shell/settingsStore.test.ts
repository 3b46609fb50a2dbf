import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { normalizeSettings } from '../app/settings';
import { createSettingsStore } from './settingsStore';

function setup(setSetting: (key: string, value: unknown) => Promise<void> = async () => undefined) {
  const storage = { setSetting: vi.fn(setSetting) };
  const log = { warn: vi.fn() };
  const store = createSettingsStore(storage, normalizeSettings({}, 1440), log);
  return { storage, log, store };
}

describe('settings store', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('writes a panel width once, with the value at rest after a 300 ms pause', async () => {
    const { storage, store } = setup();
    store.getState().set('layout.navigator.width', 300);
    await vi.advanceTimersByTimeAsync(100);
    store.getState().set('layout.navigator.width', 310);
    await vi.advanceTimersByTimeAsync(100);
    store.getState().set('layout.navigator.width', 320);
    expect(store.getState().settings['layout.navigator.width']).toBe(320);
    await vi.advanceTimersByTimeAsync(299);
    expect(storage.setSetting).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(storage.setSetting.mock.calls).toEqual([['layout.navigator.width', 320]]);
  });

  it('times each width key on its own', async () => {
    const { storage, store } = setup();
    store.getState().set('layout.navigator.width', 250);
    store.getState().set('layout.inspector.width', 400);
    await vi.advanceTimersByTimeAsync(300);
    expect(storage.setSetting.mock.calls).toEqual([
      ['layout.navigator.width', 250],
      ['layout.inspector.width', 400],
    ]);
  });

  it('writes other keys at once and skips a value identical to the current one', () => {
    const { storage, store } = setup();
    store.getState().set('editor.spellcheck', false);
    store.getState().set('editor.spellcheck', false);
    expect(storage.setSetting.mock.calls).toEqual([['editor.spellcheck', false]]);
  });

  it('tells 0 from -0 and NaN from nothing new', async () => {
    const { storage, store } = setup();
    store.getState().set('autosave.snapshotIntervalMinutes', 0);
    store.getState().set('autosave.snapshotIntervalMinutes', -0);
    store.getState().set('readThrough.rate', Number.NaN);
    store.getState().set('readThrough.rate', Number.NaN);
    await vi.advanceTimersByTimeAsync(0);
    const written = (key: string) => storage.setSetting.mock.calls.filter(([called]) => called === key).map(([, value]) => value);
    expect(written('autosave.snapshotIntervalMinutes')).toEqual([0, -0]);
    expect(written('readThrough.rate')).toEqual([Number.NaN]);
  });

  it('notifies subscribers at once and replaces the map instead of changing it', () => {
    const { store } = setup();
    const before = store.getState().settings;
    const seen: number[] = [];
    store.subscribe((state) => seen.push(state.settings['editor.zoom']));
    store.getState().set('editor.zoom', 1.25);
    expect(seen).toEqual([1.25]);
    expect(before['editor.zoom']).toBe(1);
  });

  it('writes one key one call at a time and stores the newest value last, also after a failed write', async () => {
    const calls: { key: string; value: unknown; done: (failed?: boolean) => void }[] = [];
    const { storage, store, log } = setup(
      (key, value) => new Promise<void>((resolve, reject) => calls.push({ key, value, done: (failed) => (failed ? reject(new Error('busy')) : resolve()) })),
    );
    const { set } = store.getState();
    set('editor.zoom', 1.1);
    set('editor.zoom', 1.25);
    set('cards.mode', 'outline');
    set('editor.zoom', 1.1);
    // Another key does not wait.
    expect(calls.map(({ key, value }) => [key, value])).toEqual([
      ['editor.zoom', 1.1],
      ['cards.mode', 'outline'],
    ]);
    calls[0]!.done(true);
    await vi.advanceTimersByTimeAsync(0);
    // Only the newest waiting value follows, once the running write has ended.
    expect(calls.slice(2).map(({ key, value }) => [key, value])).toEqual([['editor.zoom', 1.1]]);
    expect(log.warn).toHaveBeenCalledWith('Setting editor.zoom could not be saved.', expect.any(Error));
    set('editor.zoom', 1.5);
    calls[2]!.done();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.slice(3).map(({ key, value }) => [key, value])).toEqual([['editor.zoom', 1.5]]);
    calls[3]!.done();
    await vi.advanceTimersByTimeAsync(0);
    set('editor.zoom', 2);
    expect(storage.setSetting).toHaveBeenLastCalledWith('editor.zoom', 2);
  });

  it('keeps the new value and logs the key when the write fails', async () => {
    const { log, store } = setup(async () => Promise.reject(new Error('locked')));
    store.getState().set('cards.mode', 'outline');
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().settings['cards.mode']).toBe('outline');
    expect(log.warn).toHaveBeenCalledWith('Setting cards.mode could not be saved.', expect.any(Error));
  });
});
