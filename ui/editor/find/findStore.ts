/** The find bar's state of one document view: open or not, its mode, settings and last result. */
import { createStore, type StoreApi } from 'zustand/vanilla';
import { emptySettings, type SearchSettings } from './commands';

export type FindMode = 'find' | 'replace';

export interface FindState {
  open: boolean;
  mode: FindMode;
  settings: SearchSettings;
  request: number;
  focus: 'search' | 'replace';
  result: { replaced: number; skipped: number } | null;
  openBar(mode: FindMode, text: string | null): void;
  setSettings(change: Partial<SearchSettings>): void;
  setMode(mode: FindMode): void;
  setResult(result: { replaced: number; skipped: number } | null): void;
  close(): void;
}

export type FindStore = StoreApi<FindState>;

export function createFindStore(): FindStore {
  return createStore<FindState>()((set, get) => ({
    open: false,
    mode: 'find',
    settings: emptySettings,
    request: 0,
    focus: 'search',
    result: null,
    openBar(mode, text) {
      const settings = text === null ? get().settings : { ...get().settings, text };
      set({ open: true, mode, settings, request: get().request + 1, focus: mode === 'replace' && settings.text !== '' ? 'replace' : 'search' });
    },
    setSettings: (change) => set({ settings: { ...get().settings, ...change }, result: null }),
    setMode: (mode) => set({ mode }),
    setResult: (result) => set({ result }),
    close: () => set({ open: false, result: null }),
  }));
}
