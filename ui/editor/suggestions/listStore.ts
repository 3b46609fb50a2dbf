/**
 * The suggestion list of one open editor: every suggestion with its author, colour, status, place
 * and a short excerpt around it, the last refusal of the suggesting mode, and the actions.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { RefusalReason } from './arithmetic';
import type { Place } from './anchors';
import type { SuggestionRecord, SuggestionStatus } from './records';
import { suggestionColor } from './records';

declare module '../../documents/openDocument' {
  interface OpenDocument {
    suggestions?: SuggestionListStore;
  }
}

export const excerptLength = 32;

export interface SuggestionItem {
  id: string;
  author: string;
  authorId: string;
  color: string;
  createdAt: number;
  deleted: string;
  inserted: string;
  status: SuggestionStatus;
  decidedAt: number;
  decidedBy: string;
  own: boolean;
  placed: boolean;
  before: string;
  after: string;
}

export interface SuggestionActions {
  accept(ids: readonly string[]): void;
  reject(ids: readonly string[]): void;
  withdraw(id: string): void;
  dismiss(id: string): void;
  goTo(id: string): void;
}

export interface SuggestionListState extends SuggestionActions {
  suggesting: boolean;
  items: SuggestionItem[];
  refusal: { reason: RefusalReason; count: number } | null;
  connect(actions: SuggestionActions): () => void;
  refuse(reason: RefusalReason): void;
  setItems(items: SuggestionItem[]): void;
}

export type SuggestionListStore = StoreApi<SuggestionListState>;

const idle: SuggestionActions = { accept: () => undefined, reject: () => undefined, withdraw: () => undefined, dismiss: () => undefined, goTo: () => undefined };

export function createSuggestionListStore(): SuggestionListStore {
  return createStore<SuggestionListState>()((set, get) => ({
    suggesting: false,
    items: [],
    refusal: null,
    ...idle,
    connect(actions) {
      set({ ...actions });
      return () => set({ ...idle });
    },
    refuse: (reason) => set({ refusal: { reason, count: (get().refusal?.count ?? 0) + 1 } }),
    setItems(items) {
      const current = get().items;
      const same = current.length === items.length && current.every((item, i) => (Object.keys(item) as (keyof SuggestionItem)[]).every((key) => item[key] === items[i]![key]));
      if (!same) set({ items });
    },
  }));
}

/** The shared empty list while no editor is open. */
export const emptySuggestionList: SuggestionListStore = createSuggestionListStore();

/** Up to 32 characters of the block before and after a place, cut at blanks with "…". */
export function excerptAround(doc: PMNode, place: Place): { before: string; after: string } {
  const $from = doc.resolve(place.from);
  const start = $from.start();
  const end = $from.end();
  let before = doc.textBetween(start, place.from, ' ', ' ').replace(/\n/g, ' ');
  let after = doc.textBetween(place.to, end, ' ', ' ').replace(/\n/g, ' ');
  if (before.length > excerptLength) {
    before = before.slice(-excerptLength);
    const blank = before.indexOf(' ');
    if (blank >= 0) before = before.slice(blank + 1);
    before = `…${before}`;
  }
  if (after.length > excerptLength) {
    after = after.slice(0, excerptLength);
    const blank = after.lastIndexOf(' ');
    if (blank > 0) after = after.slice(0, blank);
    after = `${after}…`;
  }
  return { before, after };
}

export function buildItems(records: readonly SuggestionRecord[], doc: PMNode, placed: ReadonlyMap<string, Place>, own: (authorId: string) => boolean): SuggestionItem[] {
  const items = records.map((record) => {
    const place = record.status === 'open' ? placed.get(record.id) : undefined;
    const excerpt = place === undefined ? { before: '', after: '' } : excerptAround(doc, place);
    return {
      item: {
        id: record.id,
        author: record.author,
        authorId: record.authorId,
        color: suggestionColor(record.authorId, record.author),
        createdAt: record.createdAt,
        deleted: record.deleted,
        inserted: record.inserted,
        status: record.status,
        decidedAt: record.decidedAt,
        decidedBy: record.decidedBy,
        own: own(record.authorId),
        placed: place !== undefined,
        ...excerpt,
      },
      start: place?.from ?? Number.POSITIVE_INFINITY,
    };
  });
  return items.sort((a, b) => (a.start === b.start ? 0 : a.start < b.start ? -1 : 1) || a.item.createdAt - b.item.createdAt).map((entry) => entry.item);
}
