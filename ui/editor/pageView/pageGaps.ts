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
import type { BandLine, PageBands } from '../headerFooter';

/** A top-level node as the page view sees it; null for a node that is no screenplay element. */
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

function continuedSpeaker(elementAt: (index: number) => GapElement | undefined, before: number, conventions: ScriptConventions): string | null {
  for (let i = before; i >= 0; i -= 1) {
    const element = elementAt(i);
    if (element === undefined || element === null) return null;
    if (element.type === 'character') return stripDualCaret(element.text).toLocaleUpperCase(conventions.locale);
    if (!speechBody.has(element.type)) return null;
  }
  return null;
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
    const speaker = pageBreak.continuesSpeech ? continuedSpeaker(elementAt, pageBreak.elementIndex - 1, conventions) : null;
    let offset: number | null = null;
    if (pageBreak.lineOffset > 0) {
      const starts = lineStartOffsets(element.text, geometry.width);
      const start = starts[pageBreak.lineOffset];
      if (start === undefined) continue;
      offset = start;
    }
    const starting = bands(pageBreak.page);
    const ending = bands(pageBreak.page - 1);
    const gap: PageGap = {
      page: pageBreak.page,
      ...(pageBreak.label !== undefined ? { label: pageBreak.label } : {}),
      foot: profile.linesPerPage - pageBreak.usedBefore + profile.marginBottom,
      head: profile.marginTop - (pageBreak.lineOffset === 0 ? geometry.spaceBefore : 0) + (speaker !== null ? 1 : 0),
      ...(speaker !== null
        ? { more: `(${conventions.moreLabel})`, continued: cueWithContinued(speaker, conventions) }
        : {}),
      inline: offset !== null,
      ...(starting !== null ? { header: starting.header } : {}),
      footer: ending?.footer ?? [],
    };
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
