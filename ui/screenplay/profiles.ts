/**
 * Page profiles (US Letter, A4) and their resolution with a script format into the one profile
 * that pagination, the scene index, the page view and every writer read. Resolved profiles are
 * frozen and shared: resolving the same pair twice answers the same object.
 */
import { elementTypes, type ElementType, type FormatProfile, type ScriptFormat } from './contentSchema';
import { formatDefinition, type AvColumns, type ElementGeometry } from './formats';

export interface PageProfile {
  readonly id: FormatProfile;
  readonly format: ScriptFormat;
  readonly widthInches: number;
  readonly heightInches: number;
  /** Columns of one tenth of an inch. */
  readonly marginLeft: number;
  readonly marginRight: number;
  /** Lines of one sixth of an inch. */
  readonly marginTop: number;
  readonly marginBottom: number;
  readonly linesPerPage: number;
  readonly elements: Readonly<Record<ElementType, ElementGeometry>>;
}

export interface ResolvedProfile extends PageProfile {
  readonly columns?: AvColumns;
}

export const defaultGeometry: ElementGeometry = Object.freeze({
  indent: 0,
  width: 60,
  spaceBefore: 1,
  uppercase: false,
  align: 'left',
  italic: false,
  printable: true,
});

const screenplayOverrides: Partial<Record<ElementType, Partial<ElementGeometry>>> = {
  scene_heading: { spaceBefore: 2, uppercase: true },
  character: { indent: 22, width: 38, uppercase: true },
  parenthetical: { indent: 16, width: 25, spaceBefore: 0 },
  dialogue: { indent: 10, width: 35, spaceBefore: 0 },
  transition: { uppercase: true, align: 'right' },
  shot: { uppercase: true },
  lyrics: { indent: 10, width: 35, spaceBefore: 0, italic: true },
  centered: { align: 'center' },
  section: { printable: false },
  note: { printable: false },
  page_break: { spaceBefore: 0 },
  sound: { uppercase: true },
  music: { uppercase: true, italic: true },
  page: { uppercase: true, spaceBefore: 2 },
  panel: { uppercase: true },
  caption: { indent: 10, width: 35 },
  choice: { indent: 4, width: 56 },
  image: { align: 'center' },
};

export const screenplayGeometry: Readonly<Record<ElementType, ElementGeometry>> = Object.freeze(
  Object.fromEntries(
    elementTypes.map((type) => [type, Object.freeze({ ...defaultGeometry, ...screenplayOverrides[type] })]),
  ) as Record<ElementType, ElementGeometry>,
);

/** Where the right column of two speeches side by side begins, and the geometry within a column. */
export const dualColumns = Object.freeze({
  rightColumn: 31,
  character: Object.freeze({ indent: 10, width: 19 }),
  parenthetical: Object.freeze({ indent: 6, width: 20 }),
  dialogue: Object.freeze({ indent: 2, width: 26 }),
  lyrics: Object.freeze({ indent: 2, width: 26 }),
});

export type DualType = 'character' | 'parenthetical' | 'dialogue' | 'lyrics';

export const pageProfiles: Readonly<Record<FormatProfile, PageProfile>> = Object.freeze({
  'screenplay-us-letter': Object.freeze({
    id: 'screenplay-us-letter',
    format: 'screenplay',
    widthInches: 8.5,
    heightInches: 11,
    marginLeft: 15,
    marginRight: 10,
    marginTop: 6,
    marginBottom: 5,
    linesPerPage: 55,
    elements: screenplayGeometry,
  }),
  'screenplay-a4': Object.freeze({
    id: 'screenplay-a4',
    format: 'screenplay',
    widthInches: 8.27,
    heightInches: 11.69,
    marginLeft: 14,
    marginRight: 8.7,
    marginTop: 6,
    marginBottom: 5,
    linesPerPage: 59,
    elements: screenplayGeometry,
  }),
});

const resolved = new Map<string, ResolvedProfile>();

export function resolveProfile(profileId: FormatProfile, formatId?: ScriptFormat): ResolvedProfile {
  const profile = pageProfiles[profileId];
  if (formatId === undefined || formatId === 'screenplay') return profile;
  const key = `${profileId} ${formatId}`;
  const cached = resolved.get(key);
  if (cached !== undefined) return cached;

  const definition = formatDefinition(formatId);
  const elements = Object.fromEntries(
    elementTypes.map((type) => [type, Object.freeze({ ...profile.elements[type], ...definition.geometry[type] })]),
  ) as Record<ElementType, ElementGeometry>;
  const result: ResolvedProfile = Object.freeze({
    ...profile,
    format: formatId,
    elements: Object.freeze(elements),
    ...(definition.columns !== undefined ? { columns: definition.columns } : {}),
  });
  resolved.set(key, result);
  return result;
}

export function textWidth(): number {
  return 60;
}

export function isDualType(type: string): type is DualType {
  return type === 'character' || type === 'parenthetical' || type === 'dialogue' || type === 'lyrics';
}

export function isSceneStart(type: string): boolean {
  return type === 'scene_heading' || type === 'page';
}
