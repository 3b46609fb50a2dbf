import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import { maxShapes, normalizeShape, type Shape } from '../documents/sketchShapes';
import { addShape, createSketch, deleteShapes, readSketches, readSketchShapes, replaceShape, sketchUndoManager } from './sketchStore';

const shape = (fields: object) => normalizeShape({ id: 's', ...fields }) as Shape;

describe('sketch store', () => {
  it('adds at most 2000 shapes and replaces and deletes by id', () => {
    const doc = new Y.Doc();
    createSketch(doc, 'k1', 'Grundriss', '2026-01-01T00:00:00.000Z');
    for (let i = 0; i < maxShapes; i++) addShape(doc, 'k1', shape({ id: `s${i}`, kind: 'line', from: [0, 0], to: [i, 10] }));
    expect(addShape(doc, 'k1', shape({ id: 'extra', kind: 'line', from: [0, 0], to: [1, 1] }))).toBe(false);
    expect(readSketchShapes(doc, 'k1')).toHaveLength(maxShapes);
    replaceShape(doc, 'k1', shape({ id: 's1', kind: 'line', color: 'red', from: [0, 0], to: [5, 5] }));
    deleteShapes(doc, 'k1', ['s0', 's2']);
    const shapes = readSketchShapes(doc, 'k1');
    expect(shapes[0]).toMatchObject({ id: 's1', color: 'red' });
    expect(shapes).toHaveLength(maxShapes - 2);
  });

  it('adds to a missing sketch and repairs a shapes value that is no array', () => {
    const doc = new Y.Doc();
    const broken = new Y.Map<unknown>();
    doc.getMap('sketches').set('k2', broken);
    broken.set('shapes', 'oops');
    addShape(doc, 'k2', shape({ kind: 'rect', at: [0, 0], size: [10, 10] }));
    addShape(doc, 'new', shape({ kind: 'rect', at: [0, 0], size: [10, 10] }));
    expect(readSketches(doc).map((sketch) => [sketch.id, sketch.shapes.length])).toEqual([['k2', 1], ['new', 1]]);
  });

  it('undoes one action as one step', () => {
    const doc = new Y.Doc();
    createSketch(doc, 'k', 'A', '1');
    const undo = sketchUndoManager(doc, 'k');
    expect(sketchUndoManager(doc, 'k')).toBe(undo);
    for (const id of ['a', 'b', 'c']) {
      undo.stopCapturing();
      addShape(doc, 'k', shape({ id, kind: 'line', from: [0, 0], to: [9, 9] }));
      undo.stopCapturing();
    }
    undo.stopCapturing();
    deleteShapes(doc, 'k', ['a', 'b', 'c']);
    undo.stopCapturing();
    undo.undo();
    expect(readSketchShapes(doc, 'k').map((s) => s.id)).toEqual(['a', 'b', 'c']);
    undo.undo();
    expect(readSketchShapes(doc, 'k').map((s) => s.id)).toEqual(['a', 'b']);
  });
});
