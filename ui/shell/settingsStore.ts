/**
 * The `settings` store: the normalised settings map, the single source of the current values.
 * `set` changes one key and writes it back through the storage adapter: the two panel widths,
 * which change continuously while an edge is dragged, only after a 300 ms pause per key; every
 * other key at once. A failed write is logged and the store keeps the new value. `set` does not
 * validate; callers pass values that fit the schema.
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

  const write = (key: SettingKey, value: unknown) => {
    storage.setSetting(key, value).catch((failure: unknown) => {
      log.warn(`Setting ${key} could not be saved.`, failure);
    });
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
