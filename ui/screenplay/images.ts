/** The size of a script image on the page grid, and the cleaning of image fields. */
import { captionMaxLength, imageWidths, type ImageWidth, type ScriptElement } from './contentSchema';
import type { ResolvedProfile } from './profiles';
import { wrapText } from './wrap';

export interface ImageData {
  pixelWidth: number;
  pixelHeight: number;
  width: number;
  caption?: string | undefined;
}

export interface ImageMetrics {
  /** Columns. */
  width: number;
  /** Lines, fractional. */
  height: number;
  rows: number;
  caption: string[];
  lines: number;
}

// A character cell is 0.6 as wide as a line is high.
const cellAspect = 0.6;

export function imageMetrics(image: ImageData, profile: Pick<ResolvedProfile, 'elements' | 'linesPerPage'>): ImageMetrics {
  const W = profile.elements.image.width;
  const L = profile.linesPerPage;
  const trimmed = image.caption?.trim() ?? '';
  const caption = trimmed === '' ? [] : wrapText(trimmed, W);
  let width = (W * image.width) / 100;
  let height = (width * cellAspect * image.pixelHeight) / Math.max(1, image.pixelWidth);
  const limit = Math.max(1, L - caption.length);
  if (height > limit) {
    width = (width * limit) / height;
    height = limit;
  }
  const rows = Math.max(1, Math.ceil(height - 0.000000001));
  return { width, height, rows, caption, lines: rows + caption.length };
}

export function nearestImageWidth(value: unknown): ImageWidth {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 50;
  let best: ImageWidth = imageWidths[0];
  for (const width of imageWidths) {
    if (Math.abs(width - value) < Math.abs(best - value)) best = width;
  }
  return best;
}

export function normalizeCaption(value: unknown): string {
  if (typeof value !== 'string') return '';
  return value.replace(/\s+/g, ' ').trim().slice(0, captionMaxLength);
}

export function imageAssets(elements: readonly ScriptElement[]): string[] {
  const assets = new Set<string>();
  for (const element of elements) if (element.type === 'image') assets.add(element.asset);
  return [...assets];
}
