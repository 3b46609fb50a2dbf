/**
 * Suggested changes as records in the `suggestions` map of a screenplay's comments document:
 * who suggested what, anchored by two encoded relative positions in the screenplay's text, and
 * how it was decided. Every read re-validates what a peer stored.
 */
import * as Y from 'yjs';
import { newElementId } from '../../screenplay/ids';

export const suggestionsMapName = 'suggestions';
export const suggestingOrigin = 'suggesting';
export const suggestionTextLimit = 5000;
export const suggestionNameLimit = 60;
export const suggestionUndoDelayMs = 600;

export const suggestionStatuses = ['open', 'accepted', 'rejected'] as const;
export type SuggestionStatus = (typeof suggestionStatuses)[number];

export interface SuggestionRecord {
  id: string;
  author: string;
  authorId: string;
  createdAt: number;
  status: SuggestionStatus;
  /** Both anchors, or null when either is missing. */
  anchors: { start: Uint8Array; end: Uint8Array } | null;
  deleted: string;
  inserted: string;
  decidedAt: number;
  decidedBy: string;
}

export interface SuggestionChange {
  start: Uint8Array;
  end: Uint8Array;
  deleted: string;
  inserted: string;
}

export interface NewSuggestion extends SuggestionChange {
  id: string;
  author: string;
  authorId: string;
  createdAt: number;
}

export const suggestionsOf = (doc: Y.Doc): Y.Map<unknown> => doc.getMap<unknown>(suggestionsMapName);

const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');
const numberOf = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const bytesOf = (value: unknown): Uint8Array | null => (value instanceof Uint8Array && value.length > 0 ? value : null);

export function readSuggestion(id: string, value: unknown): SuggestionRecord | null {
  if (id === '' || !(value instanceof Y.Map)) return null;
  const entry = value as Y.Map<unknown>;
  const rawStatus = entry.get('status');
  const status = rawStatus === undefined ? 'open' : rawStatus;
  if (!suggestionStatuses.includes(status as SuggestionStatus)) return null;
  const deleted = textOf(entry.get('deleted'));
  const inserted = textOf(entry.get('inserted'));
  if (deleted === '' && inserted === '') return null;
  const start = bytesOf(entry.get('start'));
  const end = bytesOf(entry.get('end'));
  return {
    id,
    author: textOf(entry.get('author')),
    authorId: textOf(entry.get('authorId')),
    createdAt: numberOf(entry.get('createdAt')),
    status: status as SuggestionStatus,
    anchors: start !== null && end !== null ? { start, end } : null,
    deleted,
    inserted,
    decidedAt: numberOf(entry.get('decidedAt')),
    decidedBy: textOf(entry.get('decidedBy')),
  };
}

export function listSuggestions(doc: Y.Doc): SuggestionRecord[] {
  const records: SuggestionRecord[] = [];
  suggestionsOf(doc).forEach((value, id) => {
    const record = readSuggestion(id, value);
    if (record !== null) records.push(record);
  });
  return records.sort((a, b) => a.createdAt - b.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

const setChange = (entry: Y.Map<unknown>, change: SuggestionChange) => {
  entry.set('start', change.start);
  entry.set('end', change.end);
  entry.set('deleted', change.deleted.slice(0, suggestionTextLimit));
  entry.set('inserted', change.inserted.slice(0, suggestionTextLimit));
};

const openEntry = (doc: Y.Doc, id: string): Y.Map<unknown> | null => {
  const entry = suggestionsOf(doc).get(id);
  return readSuggestion(id, entry)?.status === 'open' ? (entry as Y.Map<unknown>) : null;
};

export function createSuggestion(doc: Y.Doc, record: NewSuggestion, origin: unknown = null): void {
  doc.transact(() => {
    const entry = new Y.Map<unknown>();
    suggestionsOf(doc).set(record.id, entry);
    entry.set('author', record.author.slice(0, suggestionNameLimit));
    entry.set('authorId', record.authorId);
    entry.set('createdAt', record.createdAt);
    entry.set('status', 'open');
    setChange(entry, record);
  }, origin);
}

export function updateSuggestion(doc: Y.Doc, id: string, change: SuggestionChange, origin: unknown = null): boolean {
  let wrote = false;
  doc.transact(() => {
    const entry = openEntry(doc, id);
    if (entry === null) return;
    setChange(entry, change);
    wrote = true;
  }, origin);
  return wrote;
}

export function decideSuggestions(doc: Y.Doc, ids: readonly string[], status: 'accepted' | 'rejected', decidedBy: string, decidedAt: number, origin: unknown = null): string[] {
  const decided: string[] = [];
  doc.transact(() => {
    for (const id of ids) {
      const entry = openEntry(doc, id);
      if (entry === null) continue;
      entry.set('status', status);
      entry.set('decidedAt', decidedAt);
      entry.set('decidedBy', decidedBy.slice(0, suggestionNameLimit));
      decided.push(id);
    }
  }, origin);
  return decided;
}

export function deleteSuggestions(doc: Y.Doc, ids: readonly string[], origin: unknown = null): void {
  doc.transact(() => {
    for (const id of ids) suggestionsOf(doc).delete(id);
  }, origin);
}

export function observeSuggestions(doc: Y.Doc, callback: () => void): () => void {
  const map = suggestionsOf(doc);
  const handler = () => callback();
  map.observeDeep(handler);
  return () => map.unobserveDeep(handler);
}

/** Tracks only the writes of the suggesting mode, grouping those less than 600 ms apart. */
export function suggestionUndoManager(doc: Y.Doc): Y.UndoManager {
  return new Y.UndoManager(suggestionsOf(doc), { trackedOrigins: new Set([suggestingOrigin]), captureTimeout: suggestionUndoDelayMs });
}

export function newSuggestionId(): string {
  return newElementId();
}

const palette = ['#d9480f', '#1971c2', '#2f9e44', '#ae3ec9', '#e8590c', '#0c8599', '#c2255c', '#5f3dc4', '#66a80f', '#f08c00'] as const;

export function suggestionColor(authorId: string, author: string): string {
  const key = authorId !== '' ? authorId : author;
  let hash = 0;
  for (let i = 0; i < key.length; i += 1) hash = (Math.imul(hash, 31) + key.charCodeAt(i)) >>> 0;
  return palette[hash % palette.length]!;
}
