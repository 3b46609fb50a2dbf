/**
 * The beat board of a screenplay: columns and beats in the maps "beatColumns" and "beats" of its
 * shared document, each entry a map keyed by the item's id. Every read re-checks what a peer
 * stored (ids, lengths, colours, order keys); every change is an edit of `applyBeatEdits`, and an
 * edit that breaks a limit or names a missing item is skipped without a word.
 */
import * as Y from 'yjs';
import type { SceneColor } from '../screenplay/contentSchema';
import { compareOrdered, positionAt, type Ordered } from './orderKeys';
import { isSceneColor } from './structureColors';

declare module './openDocument' {
  interface OpenDocumentFields {
    beats?: BeatBoardData;
  }
  interface OpenDocument {
    editBeats?(edits: BeatEdit | readonly BeatEdit[]): void;
  }
}

export const beatColumnsMapName = 'beatColumns';
export const beatsMapName = 'beats';
export const beatLimits = { columns: 40, beats: 2000, columnTitle: 80, beatTitle: 200, beatText: 5000, reference: 100, position: 200 } as const;

export type BeatColumn = { id: string; title: string; position: string };
export type Beat = { id: string; column: string; position: string; title: string; text: string; color: SceneColor | null; sceneId: string | null };
/** What the maps hold, read: columns and beats in stored order, each checked. */
export type BeatBoardData = { columns: BeatColumn[]; beats: Beat[] };
export type ArrangedColumn = BeatColumn & { beats: Beat[] };

export type BeatFields = { title?: string | null; text?: string | null; color?: string | null; sceneId?: string | null };
export type BeatEdit =
  | { kind: 'addColumn'; id: string; title: string }
  | { kind: 'renameColumn'; id: string; title: string }
  | { kind: 'moveColumn'; id: string; direction: -1 | 1 }
  | { kind: 'deleteColumn'; id: string }
  | { kind: 'addBeat'; id: string; column: string; fields: { title?: string; text?: string; color?: string | null } }
  | { kind: 'updateBeat'; id: string; fields: BeatFields }
  | { kind: 'moveBeat'; id: string; column: string; target: string | null; position: 'before' | 'after' }
  | { kind: 'deleteBeat'; id: string };

export type SceneAnchor = { place: 'after' | 'before'; sceneId: string } | { place: 'end' };

const idPattern = /^[0-9A-Za-z_-]+$/;
const keyPattern = /^[0-9a-z]*[1-9a-z]$/;

/** At most `max` UTF-16 units, never ending in half a surrogate pair. */
export function cutText(value: string, max: number): string {
  if (value.length <= max) return value;
  const cut = value.slice(0, max);
  const last = cut.charCodeAt(cut.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? cut.slice(0, -1) : cut;
}

export const isBoardId = (value: unknown): value is string =>
  typeof value === 'string' && value.length > 0 && value.length <= beatLimits.reference && idPattern.test(value);

const readText = (value: unknown, max: number): string => (typeof value === 'string' ? cutText(value, max) : '');
const readPosition = (value: unknown): string =>
  typeof value === 'string' && value.length <= beatLimits.position && keyPattern.test(value) ? value : 'i';

export function readColumn(id: string, entry: Y.Map<unknown>): BeatColumn {
  return { id, title: readText(entry.get('title'), beatLimits.columnTitle), position: readPosition(entry.get('position')) };
}

export function readBeat(id: string, entry: Y.Map<unknown>): Beat {
  const color = entry.get('color');
  const sceneId = readText(entry.get('sceneId'), beatLimits.reference);
  return {
    id,
    column: readText(entry.get('column'), beatLimits.reference),
    position: readPosition(entry.get('position')),
    title: readText(entry.get('title'), beatLimits.beatTitle),
    text: readText(entry.get('text'), beatLimits.beatText),
    color: isSceneColor(color) ? color : null,
    sceneId: sceneId === '' ? null : sceneId,
  };
}

function entries(map: Y.Map<unknown>): [string, Y.Map<unknown>][] {
  const found: [string, Y.Map<unknown>][] = [];
  map.forEach((value, key) => {
    if (value instanceof Y.Map && isBoardId(key)) found.push([key, value as Y.Map<unknown>]);
  });
  return found;
}

/** The board as stored, checked; beyond the limits only the first items in order are kept. */
export function readBeatBoard(doc: Y.Doc): BeatBoardData {
  const columns = entries(doc.getMap(beatColumnsMapName)).map(([id, entry]) => readColumn(id, entry)).sort(compareOrdered);
  const beats = entries(doc.getMap(beatsMapName)).map(([id, entry]) => readBeat(id, entry)).sort(compareOrdered);
  return { columns: columns.slice(0, beatLimits.columns), beats: beats.slice(0, beatLimits.beats) };
}

/** Columns in order, each with its beats in order; a beat of an unknown column goes to the first. */
export function arrangeBoard(board: BeatBoardData): ArrangedColumn[] {
  const columns = [...board.columns].sort(compareOrdered).map((column) => ({ ...column, beats: [] as Beat[] }));
  const first = columns[0];
  if (first === undefined) return [];
  const byId = new Map(columns.map((column) => [column.id, column]));
  for (const beat of board.beats) (byId.get(beat.column) ?? first).beats.push(beat);
  for (const column of columns) column.beats.sort(compareOrdered);
  return columns;
}

/** Where a scene made from the beat goes: after the nearest linked scene before it, else before the next. */
export function sceneAnchor(columns: readonly ArrangedColumn[], beatId: string, sceneExists: (sceneId: string) => boolean): SceneAnchor {
  const flat = columns.flatMap((column) => column.beats);
  const at = flat.findIndex((beat) => beat.id === beatId);
  if (at < 0) return { place: 'end' };
  const linked = (beat: Beat | undefined) => beat?.sceneId != null && sceneExists(beat.sceneId);
  for (let i = at - 1; i >= 0; i -= 1) if (linked(flat[i])) return { place: 'after', sceneId: flat[i]!.sceneId! };
  for (let i = at + 1; i < flat.length; i += 1) if (linked(flat[i])) return { place: 'before', sceneId: flat[i]!.sceneId! };
  return { place: 'end' };
}

/** Calls `listener` after every change of either map, nested ones included. */
export function observeBeatBoard(doc: Y.Doc, listener: () => void): () => void {
  const maps = [doc.getMap(beatColumnsMapName), doc.getMap(beatsMapName)];
  const observer = () => listener();
  for (const map of maps) map.observeDeep(observer);
  return () => {
    for (const map of maps) map.unobserveDeep(observer);
  };
}

const trimmed = (value: string, max: number) => cutText(value.trim(), max);

function setOrDelete(entry: Y.Map<unknown>, field: string, value: string | null) {
  if (value === null || value === '') {
    if (entry.has(field)) entry.delete(field);
  } else if (entry.get(field) !== value) {
    entry.set(field, value);
  }
}

/** Applies the edits in order, in one transaction of the document. */
export function applyBeatEdits(doc: Y.Doc, edits: BeatEdit | readonly BeatEdit[], origin?: unknown): void {
  const list = Array.isArray(edits) ? (edits as readonly BeatEdit[]) : [edits as BeatEdit];
  const columnsMap = doc.getMap<unknown>(beatColumnsMapName);
  const beatsMap = doc.getMap<unknown>(beatsMapName);
  doc.transact(() => {
    for (const edit of list) applyOne(edit, columnsMap, beatsMap);
  }, origin);
}

function applyOne(edit: BeatEdit, columnsMap: Y.Map<unknown>, beatsMap: Y.Map<unknown>) {
  const board = () => {
    const data = {
      columns: entries(columnsMap).map(([id, entry]) => readColumn(id, entry)),
      beats: entries(beatsMap).map(([id, entry]) => readBeat(id, entry)),
    };
    return { data, arranged: arrangeBoard(data) };
  };
  const column = (id: string) => {
    const entry = isBoardId(id) ? columnsMap.get(id) : undefined;
    return entry instanceof Y.Map ? (entry as Y.Map<unknown>) : undefined;
  };
  const beat = (id: string) => {
    const entry = isBoardId(id) ? beatsMap.get(id) : undefined;
    return entry instanceof Y.Map ? (entry as Y.Map<unknown>) : undefined;
  };
  const writeColumnPosition = (item: Ordered, position: string) => column(item.id)?.set('position', position);
  const writeBeatPosition = (item: Ordered, position: string) => beat(item.id)?.set('position', position);

  switch (edit.kind) {
    case 'addColumn': {
      if (!isBoardId(edit.id) || columnsMap.has(edit.id)) return;
      const { arranged } = board();
      if (arranged.length >= beatLimits.columns) return;
      const position = positionAt(arranged, arranged.length, writeColumnPosition);
      columnsMap.set(edit.id, new Y.Map<unknown>([['title', trimmed(edit.title, beatLimits.columnTitle)], ['position', position]]));
      return;
    }
    case 'renameColumn': {
      const entry = column(edit.id);
      const title = trimmed(edit.title, beatLimits.columnTitle);
      if (entry !== undefined && entry.get('title') !== title) entry.set('title', title);
      return;
    }
    case 'moveColumn': {
      const { arranged } = board();
      const at = arranged.findIndex((item) => item.id === edit.id);
      const to = at + edit.direction;
      if (at < 0 || (edit.direction !== -1 && edit.direction !== 1) || to < 0 || to >= arranged.length) return;
      const others = arranged.filter((item) => item.id !== edit.id);
      column(edit.id)?.set('position', positionAt(others, to, writeColumnPosition));
      return;
    }
    case 'deleteColumn': {
      if (column(edit.id) === undefined) return;
      for (const [id, entry] of entries(beatsMap)) if (readBeat(id, entry).column === edit.id) beatsMap.delete(id);
      columnsMap.delete(edit.id);
      return;
    }
    case 'addBeat': {
      if (!isBoardId(edit.id) || beatsMap.has(edit.id) || column(edit.column) === undefined) return;
      const { data, arranged } = board();
      if (data.beats.length >= beatLimits.beats) return;
      const lane = arranged.find((item) => item.id === edit.column)?.beats ?? [];
      const fields: [string, unknown][] = [
        ['column', edit.column],
        ['position', positionAt(lane, lane.length, writeBeatPosition)],
        ['title', trimmed(edit.fields.title ?? '', beatLimits.beatTitle)],
        ['text', trimmed(edit.fields.text ?? '', beatLimits.beatText)],
        ['color', isSceneColor(edit.fields.color) ? edit.fields.color : ''],
      ];
      beatsMap.set(edit.id, new Y.Map<unknown>(fields.filter(([, value]) => value !== '')));
      return;
    }
    case 'updateBeat': {
      const entry = beat(edit.id);
      if (entry === undefined) return;
      const { title, text, color, sceneId } = edit.fields;
      if (title !== undefined) setOrDelete(entry, 'title', title === null ? null : trimmed(title, beatLimits.beatTitle));
      if (text !== undefined) setOrDelete(entry, 'text', text === null ? null : trimmed(text, beatLimits.beatText));
      if (color !== undefined) setOrDelete(entry, 'color', isSceneColor(color) ? color : null);
      if (sceneId !== undefined) setOrDelete(entry, 'sceneId', sceneId === null ? null : cutText(sceneId, beatLimits.reference));
      return;
    }
    case 'moveBeat': {
      const entry = beat(edit.id);
      if (entry === undefined || column(edit.column) === undefined) return;
      const { arranged } = board();
      const lane = (arranged.find((item) => item.id === edit.column)?.beats ?? []).filter((item) => item.id !== edit.id);
      const target = edit.target === null ? -1 : lane.findIndex((item) => item.id === edit.target);
      const index = target < 0 ? lane.length : target + (edit.position === 'after' ? 1 : 0);
      entry.set('position', positionAt(lane, index, writeBeatPosition));
      if (entry.get('column') !== edit.column) entry.set('column', edit.column);
      return;
    }
    case 'deleteBeat':
      if (beat(edit.id) !== undefined) beatsMap.delete(edit.id);
      return;
  }
}
