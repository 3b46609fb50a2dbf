/**
 * The `settings` store: the normalised settings map, the single source of the current values.
 * `set` changes one key and writes it back through the storage adapter: the two panel widths,
 * which change continuously while an edge is dragged, only after a 300 ms pause per key; every
 * other key at once. The writes of one key go one after the other, the newest value last (the
 * back end runs calls side by side, so three quick zoom steps could otherwise store the middle one);
 * a value set while its key's write runs replaces any value still waiting. A failed write is logged
 * and the store keeps the new value. `set` does not validate; callers pass values that fit the schema.
 */
import { createStore, type StateCreator, type StoreApi } from 'zustand/vanilla';
import type { SettingKey, Settings } from './settings';

export const widthWriteDelayMs = 300;
const debouncedKeys: ReadonlySet<SettingKey> = new Set(['layout.navigator.width', 'layout.inspector.width']);

export type SettingsState = {
  settings: Settings;
  set<K extends SettingKey>(key: K, value: Settings[K]): void;
};

export type SettingsWriter = { setSetting(key: string, value: unknown): Promise<void> };

export type SettingsStore = StoreApi<SettingsState>;

export function settingsStoreCreator(
  storage: SettingsWriter,
  initial: Settings,
  log: Pick<Console, 'warn'> = console,
): StateCreator<SettingsState> {
  const pending = new Map<SettingKey, ReturnType<typeof setTimeout>>();

  // The keys whose write runs, each with the value to write next, if any.
  const writing = new Map<SettingKey, { next: { value: unknown } | null }>();

  const write = (key: SettingKey, value: unknown) => {
    const running = writing.get(key);
    if (running !== undefined) {
      running.next = { value };
      return;
    }
    const queue: { next: { value: unknown } | null } = { next: null };
    writing.set(key, queue);
    const run = (current: unknown) => {
      storage
        .setSetting(key, current)
        .catch((failure: unknown) => {
          log.warn(`Setting ${key} could not be saved.`, failure);
        })
        .finally(() => {
          const next = queue.next;
          queue.next = null;
          if (next === null) writing.delete(key);
          else run(next.value);
        });
    };
    run(value);
  };

  return (setState, getState) => ({
    settings: initial,
    set(key, value) {
      const current = getState().settings;
      if (Object.is(current[key], value)) return;
      setState({ settings: { ...current, [key]: value } });
      if (!debouncedKeys.has(key)) {
        write(key, value);
        return;
      }
      clearTimeout(pending.get(key));
      pending.set(
        key,
        setTimeout(() => {
          pending.delete(key);
          write(key, value);
        }, widthWriteDelayMs),
      );
    },
  });
}

export function createSettingsStore(storage: SettingsWriter, initial: Settings, log?: Pick<Console, 'warn'>): SettingsStore {
  return createStore<SettingsState>()(settingsStoreCreator(storage, initial, log));
}
