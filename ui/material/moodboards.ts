/**
 * Moodboards of a project: boards in the map "moodBoards" and their items in "moodBoardItems" of
 * the project's shared document, on a fixed board of 1600 × 1000 units with a 20-unit grid.
 * Every stored value is re-checked on reading (addresses must be web addresses, pictures image
 * ids, rectangles inside the board). Edits go in one transaction under the moodboards' own
 * origin, which their undo history tracks.
 */
import * as Y from 'yjs';
import { compareOrdered, keyBetween } from '../documents/orderKeys';
import { normalizeWebLink } from '../shell/webLink';
import { isImageId } from './roles';

export const boardWidth = 1600;
export const boardHeight = 1000;
export const grid = 20;
export const minItem = 40;
export const moodBoardsMapName = 'moodBoards';
export const moodBoardItemsMapName = 'moodBoardItems';
export const moodboardLimits = { boards: 100, items: 300, boardName: 120, text: 2000, title: 300, boardRef: 200 } as const;
export const moodboardOrigin = Symbol('moodboards');

export const itemKinds = ['image', 'note', 'color', 'link'] as const;
export type ItemKind = (typeof itemKinds)[number];
export type Rect = { x: number; y: number; w: number; h: number };

export type MoodBoard = { id: string; name: string; position: string; createdAt: number };
export type MoodItemContent = { asset?: string | null; text?: string | null; color?: string | null; url?: string | null; title?: string | null };
export type MoodItem = Rect & {
  id: string;
  board: string;
  kind: ItemKind;
  layer: string;
  asset: string | null;
  text: string;
  color: string | null;
  url: string | null;
  title: string;
};

const orderKeyPattern = /^[0-9a-z]*[1-9a-z]$/u;
const readOrderKey = (value: unknown): string => (typeof value === 'string' && value.length <= 200 && orderKeyPattern.test(value) ? value : 'i');
const textOf = (value: unknown, max: number) => (typeof value === 'string' ? value.slice(0, max) : '');
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** "#" and six hexadecimal digits in lower case, or null. */
export function normalizeColor(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const color = value.trim().toLowerCase();
  return /^#[0-9a-f]{6}$/u.test(color) ? color : null;
}

/**
 * A web address (http or https, with a host, without credentials), or null. A file path is no
 * address, though "https://" in front of "/home/…" would parse.
 */
export function normalizeUrl(value: unknown): string | null {
  if (typeof value !== 'string' || /^\s*(?:[/\\~]|\.\.?[/\\])/u.test(value)) return null;
  return normalizeWebLink(value);
}

/** The host of an address, or the raw text when it cannot be parsed. */
export function linkHost(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}

export const snap = (value: number) => Math.round(value / grid) * grid;

export function clampRect(rect: Rect): Rect {
  const w = clamp(Number.isFinite(rect.w) ? rect.w : minItem, minItem, boardWidth);
  const h = clamp(Number.isFinite(rect.h) ? rect.h : minItem, minItem, boardHeight);
  return {
    w,
    h,
    x: clamp(Number.isFinite(rect.x) ? rect.x : 0, 0, boardWidth - w),
    y: clamp(Number.isFinite(rect.y) ? rect.y : 0, 0, boardHeight - h),
  };
}

const roundRect = (rect: Rect): Rect => clampRect({ x: Math.round(rect.x), y: Math.round(rect.y), w: Math.round(rect.w), h: Math.round(rect.h) });

/** The default size of a new item; for pictures from their pixel size (height / width). */
export function defaultSize(kind: ItemKind, picture?: { width: number; height: number } | null): { w: number; h: number } {
  switch (kind) {
    case 'note':
      return { w: 320, h: 200 };
    case 'color':
      return { w: 200, h: 220 };
    case 'link':
      return { w: 320, h: 120 };
    case 'image': {
      const ratio = picture && picture.width > 0 && picture.height > 0 ? picture.height / picture.width : 0.75;
      return ratio > 1 ? { w: Math.max(minItem, snap(320 / ratio)), h: 320 } : { w: 320, h: Math.max(minItem, snap(320 * ratio)) };
    }
  }
}

export function moveRect(rect: Rect, dx: number, dy: number): Rect {
  return clampRect({ ...rect, x: snap(rect.x + dx), y: snap(rect.y + dy) });
}

export function resizeRect(rect: Rect, dw: number, dh: number): Rect {
  return {
    ...rect,
    w: clamp(snap(rect.w + dw), minItem, boardWidth - rect.x),
    h: clamp(snap(rect.h + dh), minItem, boardHeight - rect.y),
  };
}

const overlaps = (a: Rect, b: Rect) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

/** The first free place on the board, row by row on a 40-unit step; else beside the last item. */
export function freePlace(items: readonly Rect[], size: { w: number; h: number }): Rect {
  const { w, h } = clampRect({ x: 0, y: 0, ...size });
  for (let y = 40; y + h <= boardHeight; y += 40) {
    for (let x = 40; x + w <= boardWidth; x += 40) {
      const candidate = { x, y, w, h };
      if (!items.some((item) => overlaps(candidate, item))) return candidate;
    }
  }
  const last = items.at(-1);
  return clampRect({ x: last ? snap(last.x + 40) : 40, y: last ? snap(last.y + 40) : 40, w, h });
}

// Reading

function boardOf(id: string, value: unknown): MoodBoard | null {
  if (!(value instanceof Y.Map)) return null;
  const map = value as Y.Map<unknown>;
  const createdAt = map.get('createdAt');
  return {
    id,
    name: textOf(map.get('name'), moodboardLimits.boardName),
    position: readOrderKey(map.get('position')),
    createdAt: typeof createdAt === 'number' && Number.isFinite(createdAt) ? createdAt : 0,
  };
}

export function readBoards(doc: Y.Doc): MoodBoard[] {
  const boards: MoodBoard[] = [];
  doc.getMap<unknown>(moodBoardsMapName).forEach((value, id) => {
    const board = boardOf(id, value);
    if (board) boards.push(board);
  });
  return boards.sort(compareOrdered);
}

const numberOr = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

export function readItem(id: string, value: unknown): MoodItem | null {
  if (!(value instanceof Y.Map)) return null;
  const map = value as Y.Map<unknown>;
  const board = textOf(map.get('board'), moodboardLimits.boardRef);
  const kind = map.get('kind');
  if (board === '' || typeof kind !== 'string' || !(itemKinds as readonly string[]).includes(kind)) return null;
  const size = defaultSize(kind as ItemKind);
  const rect = clampRect({ x: numberOr(map.get('x'), 0), y: numberOr(map.get('y'), 0), w: numberOr(map.get('w'), size.w), h: numberOr(map.get('h'), size.h) });
  const asset = map.get('asset');
  return {
    id,
    board,
    kind: kind as ItemKind,
    layer: readOrderKey(map.get('layer')),
    ...rect,
    asset: isImageId(asset) ? asset : null,
    text: textOf(map.get('text'), moodboardLimits.text),
    color: normalizeColor(map.get('color')),
    url: normalizeUrl(map.get('url')),
    title: textOf(map.get('title'), moodboardLimits.title),
  };
}

/** Every item by board, each board's items back to front. */
export function readItems(doc: Y.Doc): Map<string, MoodItem[]> {
  const byBoard = new Map<string, MoodItem[]>();
  doc.getMap<unknown>(moodBoardItemsMapName).forEach((value, id) => {
    const item = readItem(id, value);
    if (!item) return;
    const list = byBoard.get(item.board) ?? [];
    list.push(item);
    byBoard.set(item.board, list);
  });
  for (const list of byBoard.values()) list.sort((a, b) => compareOrdered({ id: a.id, position: a.layer }, { id: b.id, position: b.layer }));
  return byBoard;
}

export type MoodboardData = { boards: MoodBoard[]; items: Map<string, MoodItem[]> };
export const readMoodboards = (doc: Y.Doc): MoodboardData => ({ boards: readBoards(doc), items: readItems(doc) });

export function observeMoodboards(doc: Y.Doc, listener: () => void): () => void {
  const boards = doc.getMap<unknown>(moodBoardsMapName);
  const items = doc.getMap<unknown>(moodBoardItemsMapName);
  const observer = () => listener();
  boards.observeDeep(observer);
  items.observeDeep(observer);
  return () => {
    boards.unobserveDeep(observer);
    items.unobserveDeep(observer);
  };
}

// Edits

export type MoodboardEdit =
  | { kind: 'addBoard'; id: string; name: string; createdAt: number }
  | { kind: 'renameBoard'; id: string; name: string }
  | { kind: 'deleteBoard'; id: string }
  | { kind: 'addItem'; id: string; board: string; item: ItemKind; rect: Rect; content: MoodItemContent }
  | { kind: 'updateItem'; id: string; content: MoodItemContent }
  | { kind: 'placeItem'; id: string; rect: Rect }
  | { kind: 'layerItem'; id: string; to: 'front' | 'back' }
  | { kind: 'deleteItem'; id: string };

function setOrDelete(map: Y.Map<unknown>, field: string, value: string | null): void {
  if (value === null || value === '') {
    if (map.has(field)) map.delete(field);
  } else if (map.get(field) !== value) {
    map.set(field, value);
  }
}

function writeContent(map: Y.Map<unknown>, kind: ItemKind, content: MoodItemContent): void {
  const title = (value: string | null | undefined) => (value == null ? null : value.trim().slice(0, moodboardLimits.title));
  if ('title' in content && kind !== 'note') setOrDelete(map, 'title', title(content.title));
  if (kind === 'image' && 'asset' in content) setOrDelete(map, 'asset', isImageId(content.asset) ? content.asset : null);
  if (kind === 'note' && 'text' in content) setOrDelete(map, 'text', content.text == null ? null : content.text.slice(0, moodboardLimits.text));
  if (kind === 'color' && 'color' in content) setOrDelete(map, 'color', normalizeColor(content.color));
  if (kind === 'link' && 'url' in content) setOrDelete(map, 'url', normalizeUrl(content.url));
}

function itemMaps(items: Y.Map<unknown>, board: string): Y.Map<unknown>[] {
  const found: Y.Map<unknown>[] = [];
  items.forEach((value) => {
    if (value instanceof Y.Map && value.get('board') === board) found.push(value as Y.Map<unknown>);
  });
  return found;
}

function applyEdit(doc: Y.Doc, edit: MoodboardEdit): void {
  const boards = doc.getMap<unknown>(moodBoardsMapName);
  const items = doc.getMap<unknown>(moodBoardItemsMapName);
  switch (edit.kind) {
    case 'addBoard': {
      if (boards.has(edit.id) || readBoards(doc).length >= moodboardLimits.boards) return;
      const last = readBoards(doc).at(-1);
      const map = new Y.Map<unknown>();
      const name = edit.name.trim().slice(0, moodboardLimits.boardName);
      if (name !== '') map.set('name', name);
      map.set('position', keyBetween(last?.position ?? null, null));
      map.set('createdAt', edit.createdAt);
      boards.set(edit.id, map);
      return;
    }
    case 'renameBoard': {
      const map = boards.get(edit.id);
      if (map instanceof Y.Map) setOrDelete(map as Y.Map<unknown>, 'name', edit.name.trim().slice(0, moodboardLimits.boardName));
      return;
    }
    case 'deleteBoard': {
      items.forEach((value, id) => {
        if (value instanceof Y.Map && value.get('board') === edit.id) items.delete(id);
      });
      boards.delete(edit.id);
      return;
    }
    case 'addItem': {
      if (!(boards.get(edit.board) instanceof Y.Map) || items.has(edit.id)) return;
      const siblings = itemMaps(items, edit.board);
      if (siblings.length >= moodboardLimits.items) return;
      const highest = siblings.map((map) => readOrderKey(map.get('layer'))).sort().at(-1) ?? null;
      const map = new Y.Map<unknown>();
      const rect = roundRect(edit.rect);
      map.set('board', edit.board);
      map.set('kind', edit.item);
      map.set('layer', keyBetween(highest, null));
      for (const field of ['x', 'y', 'w', 'h'] as const) map.set(field, rect[field]);
      items.set(edit.id, map);
      writeContent(map, edit.item, edit.content);
      return;
    }
    case 'updateItem': {
      const map = items.get(edit.id);
      if (!(map instanceof Y.Map)) return;
      const item = readItem(edit.id, map);
      if (item) writeContent(map as Y.Map<unknown>, item.kind, edit.content);
      return;
    }
    case 'placeItem': {
      const map = items.get(edit.id);
      if (!(map instanceof Y.Map)) return;
      const rect = roundRect(edit.rect);
      for (const field of ['x', 'y', 'w', 'h'] as const) if (map.get(field) !== rect[field]) map.set(field, rect[field]);
      return;
    }
    case 'layerItem': {
      const map = items.get(edit.id);
      if (!(map instanceof Y.Map)) return;
      const board = map.get('board');
      const others = itemMaps(items, typeof board === 'string' ? board : '')
        .filter((other) => other !== map)
        .map((other) => readOrderKey(other.get('layer')))
        .sort();
      if (others.length === 0) return;
      map.set('layer', edit.to === 'front' ? keyBetween(others.at(-1) as string, null) : keyBetween(null, others[0] as string));
      return;
    }
    case 'deleteItem':
      if (items.has(edit.id)) items.delete(edit.id);
      return;
  }
}

const lastBoard = new WeakMap<Y.Doc, string | null>();

/** The board an edit concerns, read before it is applied. */
function boardOfEdit(doc: Y.Doc, edit: MoodboardEdit): string | null {
  if (edit.kind === 'addBoard' || edit.kind === 'renameBoard' || edit.kind === 'deleteBoard') return edit.id;
  if (edit.kind === 'addItem') return edit.board;
  const map = doc.getMap<unknown>(moodBoardItemsMapName).get(edit.id);
  const board = map instanceof Y.Map ? map.get('board') : null;
  return typeof board === 'string' ? board : null;
}

/** Applies the edits in one transaction under the moodboards' origin; an edit that does not fit is skipped. */
export function editMoodboards(doc: Y.Doc, edits: readonly MoodboardEdit[]): void {
  const first = edits[0];
  lastBoard.set(doc, first ? boardOfEdit(doc, first) : null);
  doc.transact(() => {
    for (const edit of edits) applyEdit(doc, edit);
  }, moodboardOrigin);
}

const undoManagers = new WeakMap<Y.Doc, Y.UndoManager>();

/** The moodboards' undo history of a document: both maps, only their own origin, no merging. */
export function moodboardUndoManager(doc: Y.Doc): Y.UndoManager {
  let manager = undoManagers.get(doc);
  if (!manager) {
    manager = new Y.UndoManager([doc.getMap(moodBoardsMapName), doc.getMap(moodBoardItemsMapName)], {
      captureTimeout: 0,
      trackedOrigins: new Set([moodboardOrigin]),
    });
    const history = manager;
    // Each step remembers its board, so that undo and redo can show the board they changed.
    history.on('stack-item-added', (event: { stackItem: { meta: Map<string, unknown> } }) => {
      if (!history.undoing && !history.redoing) event.stackItem.meta.set('board', lastBoard.get(doc) ?? null);
    });
    history.on('stack-item-popped', (event: { stackItem: { meta: Map<string, unknown> }; type: 'undo' | 'redo' }) => {
      const other = event.type === 'undo' ? history.redoStack : history.undoStack;
      other.at(-1)?.meta.set('board', event.stackItem.meta.get('board') ?? null);
    });
    undoManagers.set(doc, history);
  }
  return manager;
}

/** The board that an undo or redo step changed, or null. */
export const boardOfStep = (step: { meta: Map<string, unknown> }): string | null => {
  const board = step.meta.get('board');
  return typeof board === 'string' ? board : null;
};

/** The next free default name: number = count + 1, raised until no board has it. */
export function newBoardName(boards: readonly MoodBoard[], name: (number: number) => string): string {
  const taken = new Set(boards.map((board) => board.name));
  let number = boards.length + 1;
  while (taken.has(name(number))) number += 1;
  return name(number);
}
