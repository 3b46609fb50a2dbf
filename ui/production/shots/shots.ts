/**
 * The shots of the open screenplay in its shared document: reading whatever a peer stored into
 * clean records, the order within a scene, numbers and captions, and the edits, each one
 * transaction.
 */
import * as Y from 'yjs';
import { compareOrdered, positionAt, type Ordered } from '../../documents/orderKeys';
import type { PrintBlock, PrintDocument } from '../../export/printed';
import type { StoryboardShot } from '../../material/boardPdf';
import { createSketch, sketchesMapName } from '../../material/sketchStore';
import { cut } from '../schedule/schedule';
import { applied } from '../applied';

export const shotsMapName = 'shots';
export const shotLimits = { shots: 5000, id: 64, position: 200, lens: 40, duration: 40, text: 5000 } as const;

export const shotSizes = ['extremeWide', 'wide', 'full', 'cowboy', 'medium', 'mediumClose', 'closeUp', 'extremeCloseUp', 'overShoulder', 'twoShot', 'pov', 'insert'] as const;
export const shotAngles = ['eye', 'high', 'low', 'bird', 'worm', 'dutch'] as const;
export const shotMoves = ['static', 'pan', 'tilt', 'dolly', 'tracking', 'zoom', 'handheld', 'steadicam', 'crane', 'drone'] as const;
export type ShotSize = (typeof shotSizes)[number];
export type ShotAngle = (typeof shotAngles)[number];
export type ShotMove = (typeof shotMoves)[number];

export type Shot = {
  id: string;
  scene: string;
  position: string;
  size: ShotSize | null;
  angle: ShotAngle | null;
  move: ShotMove | null;
  lens: string;
  duration: string;
  description: string;
  notes: string;
  image: string | null;
  sketch: string | null;
};

const defaultPosition = 'i';
const positionPattern = /^[0-9a-z]*[1-9a-z]$/u;

const oneOf =
  <T extends string>(values: readonly T[]) =>
  (value: unknown): T | null =>
    typeof value === 'string' && (values as readonly string[]).includes(value) ? (value as T) : null;
const sizeOf = oneOf(shotSizes);
const angleOf = oneOf(shotAngles);
const moveOf = oneOf(shotMoves);
const textOf = (value: unknown, max: number): string => (typeof value === 'string' ? cut(value, max) : '');
const idOf = (value: unknown): string | null => {
  const id = textOf(value, shotLimits.id);
  return id === '' ? null : id;
};

function readShot(id: string, entry: Y.Map<unknown>): Shot | null {
  const scene = idOf(entry.get('scene'));
  if (scene === null) return null;
  const position = textOf(entry.get('position'), shotLimits.position);
  return {
    id,
    scene,
    position: positionPattern.test(position) ? position : defaultPosition,
    size: sizeOf(entry.get('size')),
    angle: angleOf(entry.get('angle')),
    move: moveOf(entry.get('move')),
    lens: textOf(entry.get('lens'), shotLimits.lens),
    duration: textOf(entry.get('duration'), shotLimits.duration),
    description: textOf(entry.get('description'), shotLimits.text),
    notes: textOf(entry.get('notes'), shotLimits.text),
    image: idOf(entry.get('image')),
    sketch: idOf(entry.get('sketch')),
  };
}

const shotsMap = (doc: Y.Doc) => doc.getMap<unknown>(shotsMapName);
const entryOf = (doc: Y.Doc, id: string): Y.Map<unknown> | null => {
  const value = shotsMap(doc).get(id);
  return value instanceof Y.Map ? (value as Y.Map<unknown>) : null;
};

/** The shots in map order; entries that are no nested map or name no scene are skipped. */
export function readShots(doc: Y.Doc): Shot[] {
  const shots: Shot[] = [];
  shotsMap(doc).forEach((value, id) => {
    const shot = value instanceof Y.Map ? readShot(id, value as Y.Map<unknown>) : null;
    if (shot !== null) shots.push(shot);
  });
  return shots;
}

export function observeShots(doc: Y.Doc, callback: () => void): () => void {
  const map = shotsMap(doc);
  const listener = () => callback();
  map.observeDeep(listener);
  return () => map.unobserveDeep(listener);
}

/** The ordered shots of one scene. */
export const sceneShots = (shots: readonly Shot[], sceneId: string): Shot[] => shots.filter((shot) => shot.scene === sceneId).sort(compareOrdered);

/** Whether one more shot still fits into the screenplay. */
export const shotRoomLeft = (doc: Y.Doc): boolean => shotsMap(doc).size < shotLimits.shots;

/**
 * The position for `movingId` before or after `anchorId` among the other shots of the scene, the
 * end when there is no anchor or it is not found; colliding keys renumber the scene first.
 */
export function shotPosition(doc: Y.Doc, sceneId: string, movingId: string, anchorId: string | null, place: 'before' | 'after'): string {
  const siblings = sceneShots(readShots(doc), sceneId).filter((shot) => shot.id !== movingId);
  const at = anchorId === null ? -1 : siblings.findIndex((shot) => shot.id === anchorId);
  const index = at < 0 ? siblings.length : place === 'before' ? at : at + 1;
  return positionAt(siblings, index, (item: Ordered, position) => entryOf(doc, item.id)?.set('position', position));
}

/** Creates a shot after the anchor (or at the scene's end); false at the limit or for a taken id. */
export function addShot(doc: Y.Doc, id: string, sceneId: string, anchorId: string | null): boolean {
  const map = shotsMap(doc);
  if (map.size >= shotLimits.shots || map.has(id)) return false;
  doc.transact(() => {
    const scene = cut(sceneId, shotLimits.id);
    const position = shotPosition(doc, scene, id, anchorId, 'after');
    const entry = new Y.Map<unknown>();
    entry.set('scene', scene);
    entry.set('position', position);
    map.set(id, entry);
  });
  return true;
}

export type ShotPatch = Partial<Record<'size' | 'angle' | 'move' | 'lens' | 'duration' | 'description' | 'notes' | 'image' | 'sketch', string | null>>;
const patchKeys = ['size', 'angle', 'move', 'lens', 'duration', 'description', 'notes', 'image', 'sketch'] as const;

function writeValue(entry: Y.Map<unknown>, key: string, value: string | null) {
  if (value === null || value === '') {
    if (entry.has(key)) entry.delete(key);
    return;
  }
  const text = cut(value, shotLimits.text);
  if (entry.get(key) !== text) entry.set(key, text);
}

/** Absent fields stay, none or empty text deletes the key, other texts are written when they differ. */
export function updateShot(doc: Y.Doc, id: string, patch: ShotPatch): boolean {
  const entry = entryOf(doc, id);
  if (entry === null) return false;
  return applied(doc, () => {
    for (const key of patchKeys) if (patch[key] !== undefined) writeValue(entry, key, patch[key]);
  });
}

/** Puts the shot before or after the target within its own scene. */
export function moveShot(doc: Y.Doc, id: string, targetId: string, place: 'before' | 'after'): boolean {
  const entry = entryOf(doc, id);
  const scene = entry === null ? null : idOf(entry.get('scene'));
  if (entry === null || scene === null || id === targetId) return false;
  return applied(doc, () => {
    const position = shotPosition(doc, scene, id, targetId, place);
    if (entry.get('position') !== position) entry.set('position', position);
  });
}

/** The neighbour a menu step moves past: one place earlier or later in the scene, none at the ends. */
export function stepTarget(ordered: readonly Shot[], id: string, step: 'earlier' | 'later'): { id: string; place: 'before' | 'after' } | null {
  const at = ordered.findIndex((shot) => shot.id === id);
  if (at < 0) return null;
  const neighbour = ordered[step === 'earlier' ? at - 1 : at + 1];
  return neighbour === undefined ? null : { id: neighbour.id, place: step === 'earlier' ? 'before' : 'after' };
}

const deleteSketchEntry = (doc: Y.Doc, sketchId: unknown) => {
  const sketches = doc.getMap<unknown>(sketchesMapName);
  if (typeof sketchId === 'string' && sketchId !== '' && sketches.has(sketchId)) sketches.delete(sketchId);
};

/** Deletes the shot together with its sketch. */
export function deleteShot(doc: Y.Doc, id: string): boolean {
  const entry = entryOf(doc, id);
  if (entry === null && !shotsMap(doc).has(id)) return false;
  return applied(doc, () => {
    deleteSketchEntry(doc, entry?.get('sketch'));
    shotsMap(doc).delete(id);
  });
}

/**
 * Makes sure the shot's sketch exists and is its frame (the image goes); answers the sketch id,
 * or null for an unknown shot or one that has an image.
 */
export function drawShotSketch(doc: Y.Doc, id: string, newId: string, name: string, created: string): string | null {
  const entry = entryOf(doc, id);
  if (entry === null) return null;
  const current = idOf(entry.get('sketch'));
  if (current === null && idOf(entry.get('image')) !== null) return null;
  const sketchId = current ?? newId;
  doc.transact(() => {
    if (!doc.getMap<unknown>(sketchesMapName).has(sketchId)) createSketch(doc, sketchId, name, created);
    if (current === null) {
      entry.set('sketch', sketchId);
      if (entry.has('image')) entry.delete('image');
    }
  });
  return sketchId;
}

/** Makes the image the shot's frame; a sketch it had is deleted. */
export function setShotImage(doc: Y.Doc, id: string, imageId: string): boolean {
  const entry = entryOf(doc, id);
  if (entry === null || imageId === '') return false;
  return applied(doc, () => {
    deleteSketchEntry(doc, entry.get('sketch'));
    if (entry.has('sketch')) entry.delete('sketch');
    writeValue(entry, 'image', cut(imageId, shotLimits.id));
  });
}

export function removeShotFrame(doc: Y.Doc, id: string): boolean {
  const entry = entryOf(doc, id);
  if (entry === null) return false;
  return applied(doc, () => {
    deleteSketchEntry(doc, entry.get('sketch'));
    if (entry.has('sketch')) entry.delete('sketch');
    if (entry.has('image')) entry.delete('image');
  });
}

/** Deleting from the menu asks first when the shot has a frame or any non-blank text. */
export const shotNeedsConfirm = (shot: Shot): boolean => shot.image !== null || shot.sketch !== null || shot.description.trim() !== '' || shot.notes.trim() !== '';

/** The scene's number, "/", and the shot's place in its scene counting from 1. */
export const shotNumber = (sceneNumber: string, place: number): string => `${sceneNumber}/${place + 1}`;

export type ShotLabels = { size: (value: ShotSize) => string; angle: (value: ShotAngle) => string; move: (value: ShotMove) => string };

/** The value labels of a shot, empty for none. */
export function shotLabelsOf(shot: Shot, labels: ShotLabels): { size: string; angle: string; move: string } {
  return {
    size: shot.size === null ? '' : labels.size(shot.size),
    angle: shot.angle === null ? '' : labels.angle(shot.angle),
    move: shot.move === null ? '' : labels.move(shot.move),
  };
}

/** Number, size, angle, movement, lens and duration, the empty ones left out, joined with " · ". */
export function shotCaption(number: string, shot: Shot, labels: ShotLabels): string {
  const named = shotLabelsOf(shot, labels);
  return [number, named.size, named.angle, named.move, shot.lens.trim(), shot.duration.trim()].filter((part) => part !== '').join(' · ');
}

/** A shot as the storyboard export takes it, its values as labels. */
export function storyboardShotOf(shot: Shot, labels: ShotLabels): StoryboardShot {
  const named = shotLabelsOf(shot, labels);
  return {
    id: shot.id,
    position: shot.position,
    size: named.size,
    angle: named.angle,
    movement: named.move,
    lens: shot.lens,
    duration: shot.duration,
    description: shot.description,
    notes: shot.notes,
    image: shot.image,
    sketch: shot.sketch,
  };
}

export type ShotListColumn = 'number' | 'size' | 'angle' | 'move' | 'lens' | 'duration' | 'description';
export type ShotListLabels = ShotLabels & {
  title: string;
  scene: (number: string, heading: string) => string;
  column: (column: ShotListColumn) => string;
};
export type ShotListScene = { id: string; number: string; headingText: string };

/** The printed shot list: a heading and a table for every scene of the index that has shots, in index order. */
export function shotListDocument(scenes: readonly ShotListScene[], shots: readonly Shot[], labels: ShotListLabels, subtitle: string): PrintDocument {
  const column = (key: ShotListColumn, shape: { width: number } | { flex: number }) => ({ title: labels.column(key), ...shape });
  const columns = [
    column('number', { width: 7 }),
    column('size', { flex: 2 }),
    column('angle', { flex: 2 }),
    column('move', { flex: 2 }),
    column('lens', { width: 8 }),
    column('duration', { width: 8 }),
    column('description', { flex: 5 }),
  ];
  const blocks: PrintBlock[] = [];
  for (const scene of scenes) {
    const list = sceneShots(shots, scene.id);
    if (list.length === 0) continue;
    blocks.push({ kind: 'heading', text: labels.scene(scene.number, scene.headingText) });
    const rows = list.map((shot, place) => {
      const named = shotLabelsOf(shot, labels);
      const text = [shot.description, shot.notes].filter((part) => part.trim() !== '').join('\n');
      return [shotNumber(scene.number, place), named.size, named.angle, named.move, shot.lens, shot.duration, text];
    });
    blocks.push({ kind: 'table', columns, rows });
  }
  return { title: labels.title, subtitle, blocks };
}

export const shotsModeKey = 'shots.mode';
export type ShotsMode = 'list' | 'board';
/** The stored mode; any other value reads as the list. */
export const readShotsMode = (value: unknown): ShotsMode => (value === 'board' ? 'board' : 'list');

/** The presentation's next place after a key, kept within the list; null for a key it does not use. */
export function presentationStep(at: number, key: string, count: number): number | null {
  const last = Math.max(0, count - 1);
  const clamp = (place: number) => Math.min(last, Math.max(0, place));
  if (key === 'ArrowRight' || key === 'ArrowDown' || key === 'PageDown') return clamp(at + 1);
  if (key === 'ArrowLeft' || key === 'ArrowUp' || key === 'PageUp') return clamp(at - 1);
  if (key === 'Home') return 0;
  if (key === 'End') return last;
  return null;
}
