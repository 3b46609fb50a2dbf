/**
 * Turns an SVG drawing into sketch shapes on the 1600 × 900 canvas: strokes, lines, boxes,
 * ellipses and texts in the five sketch colours. Curves are reduced to their end points and the
 * whole drawing is scaled to fit; the result is meant to be recognisable, not exact.
 */
import {
  canvasHeight,
  canvasWidth,
  maxShapes,
  shapeLimits,
  sketchColorNames,
  sketchColors,
  type Point,
  type Shape,
  type SketchColor,
} from '../documents/sketchShapes';
import { childElements } from './frame';

const usableWidth = canvasWidth - 120;
const usableHeight = 780;
const maxEnlargement = 3;

const hexChannels = (hex: string): [number, number, number] => [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16)) as [number, number, number];
const palette = sketchColorNames.map((name) => [name, hexChannels(sketchColors[name])] as const);

const namedColors: Record<string, [number, number, number]> = {
  black: [0, 0, 0],
  red: [255, 0, 0],
  blue: [0, 0, 255],
  green: [0, 128, 0],
  orange: [255, 165, 0],
  yellow: [255, 255, 0],
  gray: [128, 128, 128],
  grey: [128, 128, 128],
};

function parseColor(value: string): [number, number, number] | undefined {
  const text = value.trim().toLowerCase();
  if (namedColors[text] !== undefined) return namedColors[text];
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/u.exec(text);
  if (hex !== null) {
    const digits = hex[1]!.length === 3 ? [...hex[1]!].map((digit) => digit + digit) : hex[1]!.match(/../gu)!;
    return digits.map((pair) => parseInt(pair, 16)) as [number, number, number];
  }
  const functional = /^rgba?\(([^)]*)\)$/u.exec(text);
  if (functional !== null) {
    const numbers = functional[1]!.split(/[\s,/]+/u).filter((part) => part !== '').slice(0, 3).map(Number);
    if (numbers.length === 3 && numbers.every(Number.isFinite)) return numbers as [number, number, number];
  }
  return undefined;
}

/** The palette colour nearest to a CSS colour; greys and anything not understood are ink. */
export function colorClass(value: string | undefined): SketchColor {
  const rgb = value === undefined ? undefined : parseColor(value);
  if (rgb === undefined || Math.max(...rgb) - Math.min(...rgb) < 40) return 'ink';
  let best: SketchColor = 'ink';
  let bestDistance = Infinity;
  for (const [name, reference] of palette) {
    const distance = reference.reduce((sum, channel, i) => sum + (channel - rgb[i]!) ** 2, 0);
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

/** [a, b, c, d, e, f] of x' = a x + c y + e, y' = b x + d y + f. */
type Matrix = [number, number, number, number, number, number];
const identity: Matrix = [1, 0, 0, 1, 0, 0];

function multiply(m: Matrix, n: Matrix): Matrix {
  return [
    m[0] * n[0] + m[2] * n[1],
    m[1] * n[0] + m[3] * n[1],
    m[0] * n[2] + m[2] * n[3],
    m[1] * n[2] + m[3] * n[3],
    m[0] * n[4] + m[2] * n[5] + m[4],
    m[1] * n[4] + m[3] * n[5] + m[5],
  ];
}

const numberPattern = /[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?/gu;
const numbers = (text: string) => (text.match(numberPattern) ?? []).map(Number);

/** translate, scale and six-number matrix, applied in order; other functions are ignored. */
export function parseTransform(text: string | null): Matrix {
  let matrix = identity;
  for (const match of (text ?? '').matchAll(/(\w+)\s*\(([^)]*)\)/gu)) {
    const args = numbers(match[2]!);
    if (match[1] === 'translate' && args.length >= 1) matrix = multiply(matrix, [1, 0, 0, 1, args[0]!, args[1] ?? 0]);
    else if (match[1] === 'scale' && args.length >= 1) matrix = multiply(matrix, [args[0]!, 0, 0, args[1] ?? args[0]!, 0, 0]);
    else if (match[1] === 'matrix' && args.length === 6) matrix = multiply(matrix, args as Matrix);
  }
  return matrix;
}

const apply = (m: Matrix, [x, y]: Point): Point => [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]];

const stepSizes: Record<string, number> = { m: 2, l: 2, h: 1, v: 1, c: 6, s: 4, q: 4, t: 2, a: 7, z: 0 };

/** The subpaths of path data, each through the end points of its steps. */
export function pathPoints(data: string): Point[][] {
  const subpaths: Point[][] = [];
  let current: Point[] = [];
  let at: Point = [0, 0];
  let start: Point = [0, 0];
  const keep = () => {
    if (current.length > 1) subpaths.push(current);
    current = [];
  };
  for (const match of data.matchAll(/([a-df-zA-DF-Z])([^a-df-zA-DF-Z]*)/gu)) {
    const command = match[1]!;
    const lower = command.toLowerCase();
    const relative = command === lower;
    const args = numbers(match[2]!);
    if (lower === 'z') {
      current.push(start);
      at = start;
      continue;
    }
    const size = stepSizes[lower] ?? 2;
    for (let i = 0, step = 0; i + size <= args.length; i += size, step++) {
      const values = args.slice(i, i + size);
      let next: Point;
      if (lower === 'h') next = [relative ? at[0] + values[0]! : values[0]!, at[1]];
      else if (lower === 'v') next = [at[0], relative ? at[1] + values[0]! : values[0]!];
      else {
        const [x, y] = values.slice(-2) as [number, number];
        next = relative ? [at[0] + x, at[1] + y] : [x, y];
      }
      if (lower === 'm' && step === 0) {
        keep();
        start = next;
      }
      current.push(next);
      at = next;
    }
  }
  keep();
  return subpaths;
}

interface Stroke {
  kind: 'stroke';
  color: SketchColor;
  width: number;
  points: Point[];
}
interface Box {
  kind: 'rect' | 'ellipse';
  color: SketchColor;
  width: number;
  from: Point;
  to: Point;
}
interface Label {
  kind: 'text';
  color: SketchColor;
  at: Point;
  text: string;
  size: number;
}
type Raw = Stroke | Box | Label;

function presentation(element: Element, name: string): string | undefined {
  const attribute = element.getAttribute(name);
  if (attribute !== null) return attribute;
  const style = element.getAttribute('style') ?? '';
  const match = new RegExp(`(?:^|;)\\s*${name}\\s*:\\s*([^;]+)`, 'iu').exec(style);
  return match?.[1]?.trim();
}

const attributeNumber = (element: Element, name: string) => {
  const value = Number.parseFloat(element.getAttribute(name) ?? '');
  return Number.isFinite(value) ? value : 0;
};

function collect(element: Element, matrix: Matrix, inheritedStroke: string | undefined, inheritedWidth: number, out: Raw[]): void {
  const transform = multiply(matrix, parseTransform(element.getAttribute('transform')));
  const stroke = presentation(element, 'stroke');
  const fill = presentation(element, 'fill');
  const strokeColor = stroke !== undefined && stroke !== 'none' ? stroke : inheritedStroke;
  const widthValue = Number.parseFloat(presentation(element, 'stroke-width') ?? '');
  const strokeWidth = Number.isFinite(widthValue) ? widthValue : inheritedWidth;
  const scale = Math.hypot(transform[0], transform[1]);
  const color = colorClass(strokeColor ?? (fill !== undefined && fill !== 'none' ? fill : undefined));
  const width = strokeWidth * scale;
  const map = (points: Point[]) => points.map((point) => apply(transform, point));
  const n = (name: string) => attributeNumber(element, name);

  switch (element.localName) {
    case 'line':
      out.push({ kind: 'stroke', color, width, points: map([[n('x1'), n('y1')], [n('x2'), n('y2')]]) });
      return;
    case 'polyline':
    case 'polygon': {
      const values = numbers(element.getAttribute('points') ?? '');
      const points: Point[] = [];
      for (let i = 0; i + 1 < values.length; i += 2) points.push([values[i]!, values[i + 1]!]);
      if (element.localName === 'polygon' && points.length > 0) points.push(points[0]!);
      if (points.length >= 2) out.push({ kind: 'stroke', color, width, points: map(points) });
      return;
    }
    case 'path':
      for (const points of pathPoints(element.getAttribute('d') ?? '')) out.push({ kind: 'stroke', color, width, points: map(points) });
      return;
    case 'rect': {
      const [x, y] = [n('x'), n('y')];
      const [from, to] = map([[x, y], [x + n('width'), y + n('height')]]);
      out.push({ kind: 'rect', color, width, from: from!, to: to! });
      return;
    }
    case 'circle':
    case 'ellipse': {
      const rx = element.localName === 'circle' ? n('r') : n('rx');
      const ry = element.localName === 'circle' ? n('r') : n('ry');
      const [from, to] = map([[n('cx') - rx, n('cy') - ry], [n('cx') + rx, n('cy') + ry]]);
      out.push({ kind: 'ellipse', color, width, from: from!, to: to! });
      return;
    }
    case 'text': {
      const text = (element.textContent ?? '').replace(/\s+/gu, ' ').trim();
      if (text === '') return;
      const fontSize = Number.parseFloat(presentation(element, 'font-size') ?? '');
      out.push({
        kind: 'text',
        color: colorClass(fill !== undefined && fill !== 'none' ? fill : strokeColor),
        at: apply(transform, [n('x'), n('y')]),
        text: text.slice(0, shapeLimits.text),
        size: (Number.isFinite(fontSize) ? fontSize : 16) * scale,
      });
      return;
    }
    default:
      for (const child of childElements(element)) {
        collect(child, transform, strokeColor, strokeWidth, out);
      }
  }
}

function corners(shape: Raw): Point[] {
  if (shape.kind === 'stroke') return shape.points;
  if (shape.kind === 'text') return [shape.at, [shape.at[0] + shape.text.length * shape.size * 0.6, shape.at[1] - shape.size]];
  return [shape.from, shape.to];
}

/** The drawing's shapes, fitted onto the canvas and centred; empty when it has none. */
export function convertSketch(svg: Document, newId: () => string): Shape[] {
  const raw: Raw[] = [];
  if (svg.documentElement !== null) collect(svg.documentElement, identity, undefined, 1, raw);
  if (raw.length === 0) return [];
  const points = raw.flatMap(corners);
  const left = Math.min(...points.map((point) => point[0]));
  const top = Math.min(...points.map((point) => point[1]));
  const w = Math.max(1, Math.max(...points.map((point) => point[0])) - left);
  const h = Math.max(1, Math.max(...points.map((point) => point[1])) - top);
  const s = Math.min(usableWidth / w, usableHeight / h, maxEnlargement);
  const offsetX = (canvasWidth - w * s) / 2;
  const offsetY = (canvasHeight - h * s) / 2;
  const place = ([x, y]: Point): Point => [Math.round((x - left) * s + offsetX), Math.round((y - top) * s + offsetY)];
  const widthOf = (width: number) => Math.min(40, Math.max(2, Math.round(width * s)));

  return raw.slice(0, maxShapes).map((shape): Shape => {
    const id = newId();
    if (shape.kind === 'stroke') {
      const mapped = shape.points.map(place);
      return mapped.length === 2
        ? { id, kind: 'line', color: shape.color, width: widthOf(shape.width), from: mapped[0]!, to: mapped[1]! }
        : { id, kind: 'pen', color: shape.color, width: widthOf(shape.width), points: mapped };
    }
    if (shape.kind === 'text') {
      const fontSize = Math.min(200, Math.max(12, Math.round(shape.size * s)));
      const [x, y] = place(shape.at);
      return { id, kind: 'text', color: shape.color, at: [x, Math.round(y - fontSize * 0.8)], text: shape.text, fontSize };
    }
    const from = place(shape.from);
    const to = place(shape.to);
    return { id, kind: shape.kind, color: shape.color, width: widthOf(shape.width), at: from, size: [to[0] - from[0], to[1] - from[1]] };
  });
}
