/**
 * The page gaps of the page view, computed from the pagination alone: where each sheet ends and
 * the next begins, how many blank lines its foot and head take, the more label and the continued
 * cue of a split speech, and the header and footer bands of the two sheets.
 */
import { stripDualCaret, cueWithContinued } from '../../screenplay/cues';
import type { ScriptConventions } from '../../screenplay/conventions';
import type { Pagination } from '../../screenplay/pagination';
import type { ResolvedProfile } from '../../screenplay/profiles';
import { lineStartOffsets } from '../../screenplay/wrap';
import type { BandLine, PageBands } from '../../screenplay/headerFooter';

/** A top-level node as the page view sees it; null for a node that is no screenplay element. Its text never changes. */
export type GapElement = { type: string; text: string } | null;

export type PageGap = {
  page: number;
  label?: string;
  foot: number;
  head: number;
  more?: string;
  continued?: string;
  inline: boolean;
  /** Header bands of the starting sheet; absent without header and footer settings. */
  header?: BandLine[];
  footer: BandLine[];
};

export type PlacedGap = { gap: PageGap; elementIndex: number; lineOffset: number; offset: number | null };

export type PageGaps = {
  /** Header bands of page 1, or null when it has none. */
  sheetTop: BandLine[] | null;
  gaps: PlacedGap[];
  closing: PageGap;
};

/** The elements by index: a list, or a reader that makes only the ones asked for. */
export type GapElements = readonly GapElement[] | ((index: number) => GapElement | undefined);

/** Bands of a page, or null when the document has no header and footer settings. */
export type BandsOfPage = (page: number) => PageBands | null;

const speechBody: ReadonlySet<string> = new Set(['parenthetical', 'dialogue', 'lyrics']);

/** The cue that a continued speech goes back to, or null when the speech has none. */
function continuedCue(elementAt: (index: number) => GapElement | undefined, before: number): NonNullable<GapElement> | null {
  for (let i = before; i >= 0; i -= 1) {
    const element = elementAt(i);
    if (element === undefined || element === null) return null;
    if (element.type === 'character') return element;
    if (!speechBody.has(element.type)) return null;
  }
  return null;
}

type ContinuedCue = { conventions: ScriptConventions; cue: string };
const continuedCues = new WeakMap<NonNullable<GapElement>, ContinuedCue>();

/** The continued cue of a cue element, such as "ANNA (CONT'D)". */
function continuedOf(cue: NonNullable<GapElement>, conventions: ScriptConventions): string {
  const known = continuedCues.get(cue);
  if (known !== undefined && known.conventions === conventions) return known.cue;
  const speaker = stripDualCaret(cue.text).toLocaleUpperCase(conventions.locale);
  const made = { conventions, cue: cueWithContinued(speaker, conventions) };
  continuedCues.set(cue, made);
  return made.cue;
}

// The line starts of an element's text by width; an element's text never changes.
const lineStarts = new WeakMap<NonNullable<GapElement>, Map<number, readonly number[]>>();

function startsOf(element: NonNullable<GapElement>, width: number): readonly number[] {
  let byWidth = lineStarts.get(element);
  if (byWidth === undefined) {
    byWidth = new Map();
    lineStarts.set(element, byWidth);
  }
  let starts = byWidth.get(width);
  if (starts === undefined) {
    starts = lineStartOffsets(element.text, width);
    byWidth.set(width, starts);
  }
  return starts;
}

export function pageGaps(
  elements: GapElements,
  pagination: Pagination,
  profile: ResolvedProfile,
  conventions: ScriptConventions,
  bandsOf: BandsOfPage = () => null,
): PageGaps {
  const cache = new Map<number, PageBands | null>();
  const bands = (page: number) => {
    if (!cache.has(page)) cache.set(page, bandsOf(page));
    return cache.get(page) ?? null;
  };
  const elementAt = typeof elements === 'function' ? elements : (index: number) => elements[index];
  const firstHeader = bands(1)?.header ?? [];
  const gaps: PlacedGap[] = [];
  for (const pageBreak of pagination.breaks) {
    const element = elementAt(pageBreak.elementIndex);
    if (element === undefined || element === null) continue;
    const geometry = profile.elements[element.type as keyof ResolvedProfile['elements']];
    if (geometry === undefined) continue;
    const speaker = pageBreak.continuesSpeech ? continuedCue(elementAt, pageBreak.elementIndex - 1) : null;
    let offset: number | null = null;
    if (pageBreak.lineOffset > 0) {
      const starts = startsOf(element, geometry.width);
      const start = starts[pageBreak.lineOffset];
      if (start === undefined) continue;
      offset = start;
    }
    const starting = bands(pageBreak.page);
    const ending = bands(pageBreak.page - 1);
    const gap: PageGap = {
      page: pageBreak.page,
      foot: profile.linesPerPage - pageBreak.usedBefore + profile.marginBottom,
      head: profile.marginTop - (pageBreak.lineOffset === 0 ? geometry.spaceBefore : 0) + (speaker !== null ? 1 : 0),
      inline: offset !== null,
      footer: ending?.footer ?? [],
    };
    if (pageBreak.label !== undefined) gap.label = pageBreak.label;
    if (speaker !== null) {
      gap.more = `(${conventions.moreLabel})`;
      gap.continued = continuedOf(speaker, conventions);
    }
    if (starting !== null) gap.header = starting.header;
    gaps.push({ gap, elementIndex: pageBreak.elementIndex, lineOffset: pageBreak.lineOffset, offset });
  }
  const lastUsed = pagination.pageCount === 0 ? 0 : pagination.lastPageUsed;
  const closing: PageGap = {
    page: 0,
    foot: profile.linesPerPage - lastUsed + profile.marginBottom,
    head: 0,
    inline: false,
    footer: bands(Math.max(1, pagination.pageCount))?.footer ?? [],
  };
  return { sheetTop: firstHeader.length > 0 ? firstHeader : null, gaps, closing };
}

const bandsText = (lines: readonly BandLine[] | undefined) =>
  lines === undefined ? '~' : lines.map((line) => `${line.line},${line.column},${line.text}`).join('|');

/** A key of every field, so that a gap that did not change keeps its drawn element. */
export function gapKey(gap: PageGap): string {
  return [
    'gap',
    gap.page,
    gap.label ?? '',
    gap.foot,
    gap.head,
    gap.more ?? '',
    gap.continued ?? '',
    gap.inline ? 'i' : 'b',
    bandsText(gap.header),
    bandsText(gap.footer),
  ].join(':');
}
