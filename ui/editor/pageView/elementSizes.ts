/**
 * The size an element of the page view takes before the browser has laid it out: its wrapped
 * lines at its type's width, and the page gaps drawn inside it (their foot and head lines, the
 * space between the sheets). The render window skips elements at this size until they are seen.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import type { DecorationSource } from '@tiptap/pm/view';
import type { ElementType } from '../../screenplay/contentSchema';
import type { ResolvedProfile } from '../../screenplay/profiles';
import { countWrappedLines } from '../../screenplay/wrap';
import { nodeText } from './docElements';

/** What the page gaps inside one element add: lines of the script font, and spaces between sheets. */
export type GapExtent = { rows: number; sheets: number };

/** What a page gap's widget tells of its drawn height. */
export type GapSpec = { rows?: number; sheets?: number };

const fallbackWidth = 60;

/** The lines an element's text wraps to at its type's width; an empty element takes one. */
export function elementLines(node: PMNode, profile: ResolvedProfile | undefined): number {
  const width = profile?.elements[node.type.name as ElementType]?.width ?? fallbackWidth;
  return Math.max(1, countWrappedLines(nodeText(node), width));
}

/** What the page gaps drawn inside an element add, read from the decorations of its content. */
export function gapExtent(inner: DecorationSource): GapExtent {
  const extent = { rows: 0, sheets: 0 };
  inner.forEachSet((set) => {
    for (const widget of set.find()) {
      const spec = widget.spec as GapSpec;
      if (spec.rows === undefined) continue;
      extent.rows += spec.rows;
      extent.sheets += spec.sheets ?? 0;
    }
  });
  return extent;
}

/** The CSS length of an element of `lines` lines holding `extent`, in its own font size and the sheet gap. */
export function sizeOf(lines: number, extent: GapExtent): string {
  const rows = lines + extent.rows;
  const sheets = extent.sheets;
  return sheets === 0 ? `${rows}em` : `calc(${rows}em + ${sheets} * var(--sheet-gap))`;
}
