/** The store of line-lock refusals: the last one and a running count, read by the notice. */
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { LineRefusal } from './plugin';

export const noticeMs = 5000;

export interface RefusalState {
  refusal: LineRefusal | null;
  count: number;
  report(refusal: LineRefusal): void;
}

export type RefusalStore = StoreApi<RefusalState>;

export function createRefusalStore(): RefusalStore {
  return createStore<RefusalState>()((set, get) => ({
    refusal: null,
    count: 0,
    report: (refusal) => set({ refusal, count: get().count + 1 }),
  }));
}
