/**
 * Colours of a screenplay's acts, sequences and parts (sections of levels 1 to 3), kept in the
 * map "structureColors" of its shared document, and the colour bands that every row inside a
 * coloured section shows: one slot per level and the levels whose section starts at the row.
 */
import type * as Y from 'yjs';
import { sceneColors, type SceneColor } from '../screenplay/contentSchema';

export const structureColorsMapName = 'structureColors';
export const bandLevels = 3;

export type StructureColors = ReadonlyMap<string, SceneColor>;
export type BandSlots = readonly [SceneColor | null, SceneColor | null, SceneColor | null];
export type Bands = { bands: BandSlots; starts: readonly number[] };
export type StructureRow = { kind: 'section'; id: string; level: number } | { kind: 'scene'; id: string };

export const isSceneColor = (value: unknown): value is SceneColor =>
  typeof value === 'string' && (sceneColors as readonly string[]).includes(value);

export function readStructureColors(doc: Y.Doc): Map<string, SceneColor> {
  const colors = new Map<string, SceneColor>();
  doc.getMap<unknown>(structureColorsMapName).forEach((value, key) => {
    if (key !== '' && isSceneColor(value)) colors.set(key, value);
  });
  return colors;
}

export function observeStructureColors(doc: Y.Doc, listener: () => void): () => void {
  const map = doc.getMap<unknown>(structureColorsMapName);
  const observer = () => listener();
  map.observe(observer);
  return () => map.unobserve(observer);
}

/** Writes or removes one section's colour; an unknown colour removes it, an equal one writes nothing. */
export function setStructureColor(doc: Y.Doc, sectionId: string, color: string | null): void {
  if (sectionId === '') return;
  const map = doc.getMap<unknown>(structureColorsMapName);
  doc.transact(() => {
    if (!isSceneColor(color)) {
      if (map.has(sectionId)) map.delete(sectionId);
    } else if (map.get(sectionId) !== color) {
      map.set(sectionId, color);
    }
  });
}

/** The bands of every row, or null where no enclosing section is coloured. */
export function structureBands(rows: readonly StructureRow[], colors: StructureColors): (Bands | null)[] {
  const open: { level: number; color: SceneColor | null }[] = [];
  return rows.map((row) => {
    const starts: number[] = [];
    if (row.kind === 'section') {
      const level = Math.min(bandLevels, Math.max(1, row.level));
      while (open.length > 0 && (open.at(-1) as { level: number }).level >= level) open.pop();
      const color = colors.get(row.id) ?? null;
      open.push({ level, color });
      if (color !== null) starts.push(level);
    }
    const slots: (SceneColor | null)[] = [null, null, null];
    for (const entry of open) if (entry.color !== null) slots[entry.level - 1] = entry.color;
    if (slots.every((slot) => slot === null)) return null;
    return { bands: slots as unknown as BandSlots, starts };
  });
}

/** Bands of each scene by id; empty when nothing is coloured. */
export function sceneBands(
  scenes: readonly { id: string; elementIndex: number }[],
  sections: readonly { id: string; level: number; elementIndex: number }[],
  colors: StructureColors,
): Map<string, Bands> {
  const result = new Map<string, Bands>();
  if (colors.size === 0) return result;
  const rows: (StructureRow & { at: number })[] = [
    ...sections.map((section) => ({ kind: 'section' as const, id: section.id, level: section.level, at: section.elementIndex })),
    ...scenes.map((scene) => ({ kind: 'scene' as const, id: scene.id, at: scene.elementIndex })),
  ].sort((a, b) => a.at - b.at || (a.kind === 'section' ? -1 : 1));
  structureBands(rows, colors).forEach((bands, at) => {
    const row = rows[at] as StructureRow;
    if (bands !== null && row.kind === 'scene') result.set(row.id, bands);
  });
  return result;
}

/** "red/-/-:1" for a red act that starts at the row. */
export function bandsKey(bands: Bands): string {
  return `${bands.bands.map((slot) => slot ?? '-').join('/')}:${bands.starts.join('')}`;
}
