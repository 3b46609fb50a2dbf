// Without a DOM, as in the import's worker.
import { describe, expect, it } from 'vitest';
import { parseXml } from './frame';
import { colorClass, convertSketch, parseTransform, pathPoints } from './sketch';

const svg = (body: string) => parseXml(new TextEncoder().encode(`<svg xmlns="http://www.w3.org/2000/svg">${body}</svg>`));
let counter = 0;
const ids = () => `id${++counter}`;
const convert = (body: string) => convertSketch(svg(body), ids).map(({ id: _id, ...shape }) => shape);

describe('colour classes', () => {
  it.each<[string | undefined, string]>([
    ['#c8322d', 'red'], ['red', 'red'], ['#00f', 'blue'], ['green', 'green'], ['orange', 'orange'], ['rgb(40, 90, 200)', 'blue'],
    ['rgba(220,116,23,0.5)', 'orange'], ['#cccccc', 'ink'], ['gray', 'ink'], ['black', 'ink'], ['yellow', 'orange'], ['papayawhip', 'ink'], [undefined, 'ink'],
  ])('%s', (value, color) => {
    expect(colorClass(value)).toBe(color);
  });
});

describe('geometry', () => {
  it('path steps reduce to their end points; a close returns to the start', () => {
    expect(pathPoints('M0 0 C10 10 20 10 30 0 Z')).toEqual([[[0, 0], [30, 0], [0, 0]]]);
    expect(pathPoints('m10,10 h5 v5 l-5-5 M1 1 2 2 m 0 0')).toEqual([[[10, 10], [15, 10], [15, 15], [10, 10]], [[1, 1], [2, 2]]]);
    expect(pathPoints('M1e1 .5 L-2.5e0-1')).toEqual([[[10, 0.5], [-2.5, -1]]]);
  });

  it('transforms keep translation, scale and matrices; rotation is ignored', () => {
    expect(parseTransform('translate(10, 20) scale(2)')).toEqual([2, 0, 0, 2, 10, 20]);
    expect(parseTransform('rotate(45) translate(5)')).toEqual([1, 0, 0, 1, 5, 0]);
    expect(parseTransform('matrix(1 0 0 1 3 4) matrix(1 2 3)')).toEqual([1, 0, 0, 1, 3, 4]);
  });
});

describe('converting drawings', () => {
  it('a group of two light grey lines gives two ink lines fitted onto the canvas', () => {
    const shapes = convert('<g stroke="#ddd" stroke-width="2"><line x1="0" y1="0" x2="100" y2="0"/><line x1="0" y1="50" x2="100" y2="50"/></g>');
    // 100 × 50 enlarged 3 times (the largest enlargement) and centred.
    expect(shapes).toEqual([
      { kind: 'line', color: 'ink', width: 6, from: [650, 375], to: [950, 375] },
      { kind: 'line', color: 'ink', width: 6, from: [650, 525], to: [950, 525] },
    ]);
  });

  it('a closed cubic path is a pen stroke through its end points, one unit high at most enlarged', () => {
    const [shape] = convert('<path d="M0 0 C10 10 20 10 30 0 Z" stroke="blue"/>');
    expect(shape).toMatchObject({ kind: 'pen', color: 'blue', points: [[755, 449], [845, 449], [755, 449]] });
  });

  it('a drawing wider than the canvas shrinks to its width; boxes, ellipses and texts keep their places', () => {
    const shapes = convert(
      '<rect x="0" y="0" width="2960" height="100" style="stroke: #c8322d; fill: none"/>' +
        '<circle cx="100" cy="50" r="50" fill="green"/>' +
        '<g transform="translate(200, 80) scale(2)"><text x="0" y="0" font-size="20">Hello   world</text></g>',
    );
    expect(shapes).toEqual([
      { kind: 'rect', color: 'red', width: 2, at: [60, 425], size: [1480, 50] },
      { kind: 'ellipse', color: 'green', width: 2, at: [85, 425], size: [50, 50] },
      { kind: 'text', color: 'ink', at: [160, 449], text: 'Hello world', fontSize: 20 },
    ]);
  });

  it('an SVG without drawable elements converts to nothing', () => {
    expect(convert('<defs/><g><desc>nothing</desc></g><text> </text>')).toEqual([]);
  });
});
