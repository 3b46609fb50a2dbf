/**
 * The sketches of a project in the map "sketches" of its shared document: sketch id → map with
 * `name`, `created` and `shapes` (an array of plain shape objects). Each write is one transaction.
 */
import * as Y from 'yjs';
import { maxShapes, normalizeShape, normalizeShapes, type Shape } from '../documents/sketchShapes';

export const sketchesMapName = 'sketches';
export const sketchNameLimit = 200;

export type SketchEntry = { id: string; name: string; created: string; shapes: Shape[] };

const textOf = (value: unknown, max: number) => (typeof value === 'string' ? value.slice(0, max) : '');

function shapesOf(map: Y.Map<unknown>): Shape[] {
  const shapes = map.get('shapes');
  return shapes instanceof Y.Array ? normalizeShapes(shapes.toArray()) : [];
}

/** Every sketch, sorted by creation time and then by id. */
export function readSketches(doc: Y.Doc): SketchEntry[] {
  const list: SketchEntry[] = [];
  doc.getMap<unknown>(sketchesMapName).forEach((value, id) => {
    if (!(value instanceof Y.Map)) return;
    const map = value as Y.Map<unknown>;
    list.push({ id, name: textOf(map.get('name'), sketchNameLimit), created: textOf(map.get('created'), 40), shapes: shapesOf(map) });
  });
  return list.sort((a, b) => (a.created < b.created ? -1 : a.created > b.created ? 1 : a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

function sketchMap(doc: Y.Doc, id: string): Y.Map<unknown> | null {
  const value = doc.getMap<unknown>(sketchesMapName).get(id);
  return value instanceof Y.Map ? (value as Y.Map<unknown>) : null;
}

export function readSketchShapes(doc: Y.Doc, id: string): Shape[] {
  const map = sketchMap(doc, id);
  return map ? shapesOf(map) : [];
}

export function observeSketches(doc: Y.Doc, listener: () => void): () => void {
  const map = doc.getMap<unknown>(sketchesMapName);
  const observer = () => listener();
  map.observeDeep(observer);
  return () => map.unobserveDeep(observer);
}

/** The sketch's shape array, made (with the sketch) when missing or not an array. */
function shapeArray(doc: Y.Doc, id: string): Y.Array<unknown> {
  let map = sketchMap(doc, id);
  if (!map) {
    map = new Y.Map<unknown>();
    doc.getMap<unknown>(sketchesMapName).set(id, map);
  }
  const shapes = map.get('shapes');
  if (shapes instanceof Y.Array) return shapes as Y.Array<unknown>;
  const created = new Y.Array<unknown>();
  map.set('shapes', created);
  return created;
}

export function createSketch(doc: Y.Doc, id: string, name: string, created: string): void {
  doc.transact(() => {
    shapeArray(doc, id);
    const map = sketchMap(doc, id) as Y.Map<unknown>;
    map.set('name', name.slice(0, sketchNameLimit));
    map.set('created', created);
  });
}

export function renameSketch(doc: Y.Doc, id: string, name: string): void {
  const map = sketchMap(doc, id);
  const value = name.slice(0, sketchNameLimit);
  if (map && map.get('name') !== value) doc.transact(() => map.set('name', value));
}

export function deleteSketch(doc: Y.Doc, id: string): void {
  const map = doc.getMap<unknown>(sketchesMapName);
  if (map.has(id)) doc.transact(() => map.delete(id));
}

/** Appends a shape (a stored copy that reads back as itself); nothing at 2000 shapes. */
export function addShape(doc: Y.Doc, sketchId: string, shape: Shape): boolean {
  const clean = normalizeShape(shape);
  if (!clean) return false;
  let added = false;
  doc.transact(() => {
    const shapes = shapeArray(doc, sketchId);
    if (shapes.length >= maxShapes) return;
    shapes.push([clean]);
    added = true;
  });
  return added;
}

function indexOfShape(shapes: Y.Array<unknown>, id: string): number {
  return shapes.toArray().findIndex((value) => typeof value === 'object' && value !== null && (value as { id?: unknown }).id === id);
}

export function replaceShape(doc: Y.Doc, sketchId: string, shape: Shape): void {
  const clean = normalizeShape(shape);
  const shapes = sketchMap(doc, sketchId)?.get('shapes');
  if (!clean || !(shapes instanceof Y.Array)) return;
  const at = indexOfShape(shapes, clean.id);
  if (at < 0) return;
  doc.transact(() => {
    shapes.delete(at, 1);
    shapes.insert(at, [clean]);
  });
}

export function replaceShapes(doc: Y.Doc, sketchId: string, changed: readonly Shape[]): void {
  doc.transact(() => {
    for (const shape of changed) replaceShape(doc, sketchId, shape);
  });
}

export function deleteShapes(doc: Y.Doc, sketchId: string, ids: readonly string[]): void {
  const shapes = sketchMap(doc, sketchId)?.get('shapes');
  if (!(shapes instanceof Y.Array) || ids.length === 0) return;
  const doomed = new Set(ids);
  doc.transact(() => {
    const values = shapes.toArray();
    for (let at = values.length - 1; at >= 0; at--) {
      const id = (values[at] as { id?: unknown } | null)?.id;
      if (typeof id === 'string' && doomed.has(id)) shapes.delete(at, 1);
    }
  });
}

const undoManagers = new WeakMap<Y.Doc, Map<string, Y.UndoManager>>();

/** One undo manager per document and sketch over its shape array, kept for the document's life. */
export function sketchUndoManager(doc: Y.Doc, sketchId: string): Y.UndoManager {
  let perDoc = undoManagers.get(doc);
  if (!perDoc) {
    perDoc = new Map();
    undoManagers.set(doc, perDoc);
  }
  let manager = perDoc.get(sketchId);
  if (!manager) {
    let shapes: Y.Array<unknown> | null = null;
    doc.transact(() => (shapes = shapeArray(doc, sketchId)));
    manager = new Y.UndoManager(shapes as unknown as Y.Array<unknown>, { captureTimeout: 500 });
    perDoc.set(sketchId, manager);
  }
  return manager;
}
