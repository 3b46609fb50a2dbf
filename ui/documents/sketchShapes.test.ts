import { describe, expect, it } from 'vitest';
import {
  arrowHead,
  normalizeShape,
  rotateBy,
  shapeBounds,
  shapePath,
  simplifyPoints,
  snapAngle,
  squareSize,
  tooSmall,
  type Point,
  type Shape,
} from './sketchShapes';

describe('normalizeShape', () => {
  it.each<[string, unknown, unknown]>([
    ['width over the limit', { id: 'a', kind: 'line', color: 'red', width: 100, from: [0, 0], to: [10, 10] }, { width: 40, color: 'red' }],
    ['width under the limit', { id: 'a', kind: 'line', width: 0, from: [0, 0], to: [10, 10] }, { width: 1, color: 'ink' }],
    ['width not a number', { id: 'a', kind: 'arrow', width: '9', color: 'pink', from: [0, 0], to: [1, 1] }, { width: 4, color: 'ink' }],
    ['pen point far right', { id: 'a', kind: 'pen', points: [[5000, 5], [-9000, -9000]] }, { points: [[3200, 5], [-1600, -900]] }],
    ['pen drops invalid points', { id: 'a', kind: 'pen', points: [[1, 2, 3], [1, Number.NaN], 'x', [4, 5]] }, { points: [[4, 5]] }],
    ['text cut and size clamped', { id: 'a', kind: 'text', at: [0, 0], text: 't'.repeat(600), fontSize: 5 }, { fontSize: 12 }],
    ['text size default', { id: 'a', kind: 'text', at: [0, 0], text: 'Hallo' }, { fontSize: 40, text: 'Hallo' }],
    ['symbol clamps', { id: 'a', kind: 'symbol', symbol: 'camera', at: [9, 9], rotation: 720, label: 'l'.repeat(90) }, { rotation: 360, label: 'l'.repeat(80) }],
    ['symbol defaults', { id: 'a', kind: 'symbol', symbol: 'door', at: [9, 9], label: 3 }, { rotation: 0, label: '' }],
  ])('%s', (_name, stored, expected) => {
    expect(normalizeShape(stored)).toMatchObject(expected as object);
  });

  it.each<[string, unknown]>([
    ['not an object', 'line'],
    ['an array', [1, 2]],
    ['no id', { kind: 'line', from: [0, 0], to: [1, 1] }],
    ['an id too long', { id: 'x'.repeat(65), kind: 'line', from: [0, 0], to: [1, 1] }],
    ['an unknown kind', { id: 'a', kind: 'star', at: [0, 0] }],
    ['a missing end', { id: 'a', kind: 'line', from: [0, 0] }],
    ['a point of three numbers', { id: 'a', kind: 'rect', at: [0, 0, 0], size: [1, 1] }],
    ['an infinite size', { id: 'a', kind: 'ellipse', at: [0, 0], size: [Infinity, 1] }],
    ['a pen without valid points', { id: 'a', kind: 'pen', points: [['a', 'b']] }],
    ['an empty text', { id: 'a', kind: 'text', at: [0, 0], text: '' }],
    ['an unknown symbol', { id: 'a', kind: 'symbol', symbol: 'tree', at: [0, 0] }],
  ])('drops %s', (_name, stored) => {
    expect(normalizeShape(stored)).toBeNull();
  });

  it('keeps the text cut to 500 and the first 4000 pen points', () => {
    expect((normalizeShape({ id: 'a', kind: 'text', at: [0, 0], text: 't'.repeat(600) }) as { text: string }).text).toHaveLength(500);
    const points = Array.from({ length: 4100 }, (_, i) => [i % 1600, 1]);
    expect((normalizeShape({ id: 'a', kind: 'pen', points }) as { points: Point[] }).points).toHaveLength(4000);
  });
});

const shape = (fields: object) => normalizeShape({ id: 's', ...fields }) as Shape;

describe('shapePath', () => {
  it.each<[string, object, string]>([
    ['a dot for a one-point pen', { kind: 'pen', points: [[10, 20]] }, 'M 10 20 l 0.1 0'],
    ['pen curves through midpoints, unrounded', { kind: 'pen', points: [[0, 0], [10, 5], [15, 7]] }, 'M 0 0 Q 0 0 5 2.5 Q 10 5 12.5 6 L 15 7'],
    ['a line rounded to one decimal', { kind: 'line', from: [0.04, 1.26], to: [100.55, 9.99] }, 'M 0 1.3 L 100.6 10'],
    ['a rect from a negative size', { kind: 'rect', at: [100, 50], size: [-40, -20] }, 'M 60 30 H 100 V 50 H 60 Z'],
    ['an ellipse as two half arcs', { kind: 'ellipse', at: [0, 0], size: [100, 40] }, 'M 0 20 A 50 20 0 1 0 100 20 A 50 20 0 1 0 0 20 Z'],
    ['a flat ellipse keeps half a unit of radius', { kind: 'ellipse', at: [0, 0], size: [0, 40] }, 'M 0 20 A 0.5 20 0 1 0 0 20 A 0.5 20 0 1 0 0 20 Z'],
  ])('%s', (_name, fields, path) => {
    expect(shapePath(shape(fields))).toBe(path);
  });

  it('draws an arrow head (18 + 3 × width) back from the tip at ±π/7', () => {
    const [a, b] = arrowHead([0, 0], [100, 0], 4);
    const back = 30;
    expect(a[0]).toBeCloseTo(100 - back * Math.cos(Math.PI / 7));
    expect(a[1]).toBeCloseTo(-back * Math.sin(Math.PI / 7));
    expect(b[1]).toBeCloseTo(back * Math.sin(Math.PI / 7));
    expect(Math.hypot(100 - b[0], b[1])).toBeCloseTo(back);
    expect(shapePath(shape({ kind: 'arrow', width: 4, from: [0, 0], to: [100, 0] }))).toBe('M 0 0 L 100 0 M 73 -13 L 100 0 L 73 13');
  });
});

describe('shape geometry', () => {
  it.each<[string, object, { x: number; y: number; w: number; h: number }]>([
    ['text', { kind: 'text', at: [10, 20], text: 'ab\nabcd', fontSize: 50 }, { x: 10, y: 20, w: 120, h: 120 }],
    ['symbol without label', { kind: 'symbol', symbol: 'mic', at: [100, 100] }, { x: 48, y: 48, w: 104, h: 104 }],
    ['symbol with a long label', { kind: 'symbol', symbol: 'mic', at: [100, 100], label: 'x'.repeat(10) }, { x: 10, y: 48, w: 180, h: 138 }],
    ['line', { kind: 'line', from: [50, 10], to: [10, 40] }, { x: 10, y: 10, w: 40, h: 30 }],
  ])('bounds of a %s', (_name, fields, box) => {
    expect(shapeBounds(shape(fields))).toEqual(box);
  });

  it.each<[number, 45 | -45, number]>([
    [0, -45, -45],
    [315, 45, 0],
    [-315, -45, 0],
    [350, 45, 35],
    [-350, -45, -35],
    [90, 45, 135],
  ])('rotating %d by %d gives %d', (from, step, to) => {
    expect(rotateBy(from, step)).toBe(to);
  });

  it('snaps a shifted line to 45° at the same length', () => {
    const end = snapAngle([0, 0], [100, 10]);
    expect(end[1]).toBeCloseTo(0);
    expect(end[0]).toBeCloseTo(100.5, 1);
    const diagonal = snapAngle([0, 0], [50, 60]);
    expect(diagonal[0]).toBeCloseTo(diagonal[1]);
    expect(squareSize([-30, 10])).toEqual([-30, 30]);
  });

  it('simplifies a stroke and discards tiny drawings', () => {
    expect(simplifyPoints([[0, 0], [1, 1], [2, 2], [5, 0], [6, 0]])).toEqual([[0, 0], [5, 0], [6, 0]]);
    expect(tooSmall(shape({ kind: 'line', from: [0, 0], to: [0, 0] }))).toBe(true);
    expect(tooSmall(shape({ kind: 'rect', at: [0, 0], size: [3, 3] }))).toBe(true);
    expect(tooSmall(shape({ kind: 'rect', at: [0, 0], size: [3, 30] }))).toBe(false);
  });
});
