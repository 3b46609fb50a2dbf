/**
 * Shapes of a sketch on the 1600 × 900 canvas (x to the right, y downwards), how a stored value
 * is read back (`normalizeShape`: anything a peer or an import wrote is checked and clamped), and
 * the geometry the editor, the thumbnails and the PDF output share.
 */

export const canvasWidth = 1600;
export const canvasHeight = 900;
export const maxShapes = 2000;
export const maxPenPoints = 4000;

export const sketchColors = { ink: '#1f1c18', red: '#c8322d', blue: '#2856c9', green: '#2e8346', orange: '#dc7417' } as const;
export type SketchColor = keyof typeof sketchColors;
export const sketchColorNames = Object.keys(sketchColors) as SketchColor[];

export const symbolKinds = ['camera', 'light', 'person', 'mic', 'door', 'window'] as const;
export type SymbolKind = (typeof symbolKinds)[number];

export type Point = [number, number];

type Base = { id: string; color: SketchColor };
export type PenShape = Base & { kind: 'pen'; width: number; points: Point[] };
export type LineShape = Base & { kind: 'line' | 'arrow'; width: number; from: Point; to: Point };
export type BoxShape = Base & { kind: 'rect' | 'ellipse'; width: number; at: Point; size: [number, number] };
export type TextShape = Base & { kind: 'text'; at: Point; text: string; fontSize: number };
export type SymbolShape = Base & { kind: 'symbol'; symbol: SymbolKind; at: Point; rotation: number; label: string };
export type Shape = PenShape | LineShape | BoxShape | TextShape | SymbolShape;
export type ShapeKind = Shape['kind'];

export const shapeLimits = { text: 500, label: 80, id: 64 } as const;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** A list of exactly two finite numbers, clamped to the drawable band around the paper; else null. */
export function readPoint(value: unknown): Point | null {
  if (!Array.isArray(value) || value.length !== 2 || !finite(value[0]) || !finite(value[1])) return null;
  return [clamp(value[0], -canvasWidth, canvasWidth * 2), clamp(value[1], -canvasHeight, canvasHeight * 2)];
}

function readSize(value: unknown): [number, number] | null {
  if (!Array.isArray(value) || value.length !== 2 || !finite(value[0]) || !finite(value[1])) return null;
  return [clamp(value[0], -canvasWidth * 3, canvasWidth * 3), clamp(value[1], -canvasHeight * 3, canvasHeight * 3)];
}

const readColor = (value: unknown): SketchColor =>
  typeof value === 'string' && Object.hasOwn(sketchColors, value) ? (value as SketchColor) : 'ink';
const readWidth = (value: unknown): number => (finite(value) ? clamp(value, 1, 40) : 4);

/** The shape a stored value stands for, or null when it cannot be drawn. */
export function normalizeShape(value: unknown): Shape | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const raw = value as Record<string, unknown>;
  const id = raw.id;
  if (typeof id !== 'string' || id.length < 1 || id.length > shapeLimits.id) return null;
  const color = readColor(raw.color);
  switch (raw.kind) {
    case 'pen': {
      if (!Array.isArray(raw.points)) return null;
      const points = raw.points.slice(0, maxPenPoints).map(readPoint).filter((point): point is Point => point !== null);
      if (points.length === 0) return null;
      return { id, kind: 'pen', color, width: readWidth(raw.width), points };
    }
    case 'line':
    case 'arrow': {
      const from = readPoint(raw.from);
      const to = readPoint(raw.to);
      if (!from || !to) return null;
      return { id, kind: raw.kind, color, width: readWidth(raw.width), from, to };
    }
    case 'rect':
    case 'ellipse': {
      const at = readPoint(raw.at);
      const size = readSize(raw.size);
      if (!at || !size) return null;
      return { id, kind: raw.kind, color, width: readWidth(raw.width), at, size };
    }
    case 'text': {
      const at = readPoint(raw.at);
      if (!at || typeof raw.text !== 'string') return null;
      const text = raw.text.slice(0, shapeLimits.text);
      if (text === '') return null;
      return { id, kind: 'text', color, at, text, fontSize: finite(raw.fontSize) ? clamp(raw.fontSize, 12, 200) : 40 };
    }
    case 'symbol': {
      const at = readPoint(raw.at);
      if (!at || typeof raw.symbol !== 'string' || !(symbolKinds as readonly string[]).includes(raw.symbol)) return null;
      return {
        id,
        kind: 'symbol',
        color,
        symbol: raw.symbol as SymbolKind,
        at,
        rotation: finite(raw.rotation) ? clamp(raw.rotation, -360, 360) : 0,
        label: typeof raw.label === 'string' ? raw.label.slice(0, shapeLimits.label) : '',
      };
    }
    default:
      return null;
  }
}

export function normalizeShapes(values: readonly unknown[]): Shape[] {
  return values.map(normalizeShape).filter((shape): shape is Shape => shape !== null);
}

/** Drawings of the symbols around their centre: a stroke path and, for some, a fill path. */
export const symbolPaths: Record<SymbolKind, { stroke: string; fill: string | null }> = {
  camera: { stroke: 'M -42 -26 H 14 V 26 H -42 Z M 14 -12 L 44 -28 V 28 L 14 12', fill: 'M -30 -26 A 9 9 0 1 1 -12 -26 A 9 9 0 1 1 -30 -26 Z' },
  light: { stroke: 'M 14 -16 L 46 -34 M 18 0 L 50 0 M 14 16 L 46 34', fill: 'M -30 0 A 22 22 0 1 1 14 0 A 22 22 0 1 1 -30 0 Z' },
  person: { stroke: 'M -26 0 A 26 26 0 1 1 26 0 A 26 26 0 1 1 -26 0 Z', fill: 'M 24 -11 L 42 0 L 24 11 Z' },
  mic: { stroke: 'M -46 0 H 22 M 22 -12 A 13 13 0 1 1 22 12', fill: 'M 22 -12 A 13 13 0 1 1 22 12 Z' },
  door: { stroke: 'M -34 34 V -34 M 34 34 A 68 68 0 0 0 -34 -34 M -46 34 H 46', fill: null },
  window: { stroke: 'M -46 -8 H 46 M -46 0 H 46 M -46 8 H 46 M -46 -14 V 14 M 46 -14 V 14', fill: null },
};
export const symbolStrokeWidth = 4;
export const symbolLabelOffset = 78;
export const symbolLabelSize = 30;

/** One decimal, without a trailing ".0" and without "-0". */
const r = (value: number): string => {
  const rounded = Math.round(value * 10) / 10;
  return String(rounded === 0 ? 0 : rounded);
};

export type Box = { x: number; y: number; w: number; h: number };

export function normalizedBox(at: Point, size: readonly [number, number]): Box {
  return { x: Math.min(at[0], at[0] + size[0]), y: Math.min(at[1], at[1] + size[1]), w: Math.abs(size[0]), h: Math.abs(size[1]) };
}

/** The two head points of an arrow, (18 + 3 × width) back from the tip at ±π/7. */
export function arrowHead(from: Point, to: Point, width: number): [Point, Point] {
  const angle = Math.atan2(to[1] - from[1], to[0] - from[0]);
  const back = 18 + 3 * width;
  const head = (turn: number): Point => [to[0] - back * Math.cos(angle + turn), to[1] - back * Math.sin(angle + turn)];
  return [head(Math.PI / 7), head(-Math.PI / 7)];
}

/** The SVG path of a drawn shape (texts and symbols are drawn otherwise: empty). */
export function shapePath(shape: Shape): string {
  switch (shape.kind) {
    case 'pen': {
      const [first, ...rest] = shape.points as [Point, ...Point[]];
      if (rest.length === 0) return `M ${first[0]} ${first[1]} l 0.1 0`;
      let path = `M ${first[0]} ${first[1]}`;
      let previous = first;
      for (const point of rest) {
        path += ` Q ${previous[0]} ${previous[1]} ${(previous[0] + point[0]) / 2} ${(previous[1] + point[1]) / 2}`;
        previous = point;
      }
      return `${path} L ${previous[0]} ${previous[1]}`;
    }
    case 'line':
    case 'arrow': {
      const { from, to } = shape;
      const line = `M ${r(from[0])} ${r(from[1])} L ${r(to[0])} ${r(to[1])}`;
      if (shape.kind === 'line') return line;
      const [a, b] = arrowHead(from, to, shape.width);
      return `${line} M ${r(a[0])} ${r(a[1])} L ${r(to[0])} ${r(to[1])} L ${r(b[0])} ${r(b[1])}`;
    }
    case 'rect': {
      const { x, y, w, h } = normalizedBox(shape.at, shape.size);
      return `M ${r(x)} ${r(y)} H ${r(x + w)} V ${r(y + h)} H ${r(x)} Z`;
    }
    case 'ellipse': {
      const { x, y, w, h } = normalizedBox(shape.at, shape.size);
      const rx = Math.max(w / 2, 0.5);
      const ry = Math.max(h / 2, 0.5);
      const cy = y + h / 2;
      return `M ${r(x)} ${r(cy)} A ${r(rx)} ${r(ry)} 0 1 0 ${r(x + w)} ${r(cy)} A ${r(rx)} ${r(ry)} 0 1 0 ${r(x)} ${r(cy)} Z`;
    }
    default:
      return '';
  }
}

export type TextLayout = { lines: string[]; lineHeight: number; width: number; height: number; firstBaseline: number };

export function textLayout(shape: Pick<TextShape, 'text' | 'fontSize' | 'at'>): TextLayout {
  const lines = shape.text.split(/\r?\n/u);
  const lineHeight = shape.fontSize * 1.2;
  const longest = Math.max(...lines.map((line) => Array.from(line).length));
  return {
    lines,
    lineHeight,
    width: longest * shape.fontSize * 0.6,
    height: lines.length * lineHeight,
    firstBaseline: shape.at[1] + shape.fontSize * 0.8,
  };
}

export function shapeBounds(shape: Shape): Box {
  switch (shape.kind) {
    case 'pen': {
      const xs = shape.points.map((point) => point[0]);
      const ys = shape.points.map((point) => point[1]);
      const x = Math.min(...xs);
      const y = Math.min(...ys);
      return { x, y, w: Math.max(...xs) - x, h: Math.max(...ys) - y };
    }
    case 'line':
    case 'arrow': {
      const x = Math.min(shape.from[0], shape.to[0]);
      const y = Math.min(shape.from[1], shape.to[1]);
      return { x, y, w: Math.abs(shape.to[0] - shape.from[0]), h: Math.abs(shape.to[1] - shape.from[1]) };
    }
    case 'rect':
    case 'ellipse':
      return normalizedBox(shape.at, shape.size);
    case 'text': {
      const layout = textLayout(shape);
      return { x: shape.at[0], y: shape.at[1], w: layout.width, h: layout.height };
    }
    case 'symbol': {
      const half = Math.max(52, (Array.from(shape.label).length * symbolLabelSize * 0.6) / 2);
      return { x: shape.at[0] - half, y: shape.at[1] - 52, w: 2 * half, h: 52 + (shape.label ? 86 : 52) };
    }
  }
}

export function moveShape(shape: Shape, dx: number, dy: number): Shape {
  const shift = (point: Point): Point => [point[0] + dx, point[1] + dy];
  switch (shape.kind) {
    case 'pen':
      return { ...shape, points: shape.points.map(shift) };
    case 'line':
    case 'arrow':
      return { ...shape, from: shift(shape.from), to: shift(shape.to) };
    default:
      return { ...shape, at: shift(shape.at) };
  }
}

/** Keeps a point only at least 3 units from the last kept one; the last point always stays. */
export function simplifyPoints(points: readonly Point[]): Point[] {
  if (points.length <= 2) return [...points];
  const kept: Point[] = [points[0] as Point];
  for (let i = 1; i < points.length - 1; i++) {
    const point = points[i] as Point;
    const last = kept.at(-1) as Point;
    if (Math.hypot(point[0] - last[0], point[1] - last[1]) >= 3) kept.push(point);
  }
  kept.push(points.at(-1) as Point);
  return kept;
}

/** A rotation turned by ±45°, taken modulo 360 keeping the sign (0 − 45 → −45, 315 + 45 → 0). */
export function rotateBy(rotation: number, step: 45 | -45): number {
  const turned = (rotation + step) % 360;
  return turned === 0 ? 0 : turned;
}

/** The end of a line from `from` towards `to` snapped to the nearest multiple of 45°, same length. */
export function snapAngle(from: Point, to: Point): Point {
  const dx = to[0] - from[0];
  const dy = to[1] - from[1];
  const length = Math.hypot(dx, dy);
  const step = Math.PI / 4;
  const angle = Math.round(Math.atan2(dy, dx) / step) * step;
  return [from[0] + length * Math.cos(angle), from[1] + length * Math.sin(angle)];
}

/** A square of the larger side, keeping the signs of both sides. */
export function squareSize(size: readonly [number, number]): [number, number] {
  const side = Math.max(Math.abs(size[0]), Math.abs(size[1]));
  return [size[0] < 0 ? -side : side, size[1] < 0 ? -side : side];
}

/** Whether a finished drawing is too small to keep: lines under 4 units, boxes with both sides under 4. */
export function tooSmall(shape: Shape): boolean {
  if (shape.kind === 'line' || shape.kind === 'arrow') return Math.hypot(shape.to[0] - shape.from[0], shape.to[1] - shape.from[1]) < 4;
  if (shape.kind === 'rect' || shape.kind === 'ellipse') return Math.abs(shape.size[0]) < 4 && Math.abs(shape.size[1]) < 4;
  return false;
}
