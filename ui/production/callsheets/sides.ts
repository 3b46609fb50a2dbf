/**
 * The sides of a shooting day: the printed pages of every script that hold one of the day's
 * scenes, under their own page numbers, with everything of other scenes muted.
 */
import type { HeaderFooter } from '../../screenplay/headerFooter';
import type { ExportImage, ImageLoader } from '../../export/registry';
import { collectExportImages } from '../../export/registry';
import type { ScreenplayContent } from '../../screenplay/contentSchema';
import { layoutDocument, type DocumentLayout, type LayoutLine, type LayoutPage } from '../../screenplay/layout/layoutDocument';
import type { StripItem } from '../schedule/board';

export type SidesScript = { documentId: string; document: ScreenplayContent; headerFooter: () => Promise<HeaderFooter | null> };

export const noPagesMessage = 'no pages';
const headerFooterFailed = 'Headers and footers of a script could not be read.';

// Page furniture stays in full ink on a kept page.
const furniture: ReadonlySet<LayoutLine['role']> = new Set(['pageNumber', 'header', 'footer']);

function keptPages(layout: DocumentLayout, scenes: ReadonlySet<string>): LayoutPage[] {
  const ours = (sceneId: string | undefined) => sceneId !== undefined && scenes.has(sceneId);
  return layout.pages
    .filter((page) => page.lines.some((line) => ours(line.sceneId)) || (page.images ?? []).some((image) => ours(image.sceneId)))
    .map((page) => ({
      ...page,
      lines: page.lines.map((line) => (ours(line.sceneId) || furniture.has(line.role) ? line : { ...line, muted: true })),
      ...(page.images === undefined ? {} : { images: page.images.map((image) => (ours(image.sceneId) ? image : { ...image, muted: true })) }),
    }));
}

/** The day's sides as one layout, with the pictures they need; fails with "no pages" when none stays. */
export async function sidesLayout(
  scripts: readonly SidesScript[],
  strips: readonly StripItem[],
  loadImage?: ImageLoader,
): Promise<{ layout: DocumentLayout; images: Map<string, ExportImage> }> {
  const wanted = new Map<string, Set<string>>();
  for (const strip of strips) {
    const set = wanted.get(strip.scene.documentId) ?? new Set<string>();
    set.add(strip.scene.sceneId);
    wanted.set(strip.scene.documentId, set);
  }
  const pages: LayoutPage[] = [];
  const images = new Map<string, ExportImage>();
  let first: DocumentLayout | null = null;
  for (const script of scripts) {
    const scenes = wanted.get(script.documentId);
    if (scenes === undefined) continue;
    let headerFooter: HeaderFooter | null = null;
    try {
      headerFooter = await script.headerFooter();
    } catch (failure) {
      console.warn(headerFooterFailed, failure);
    }
    const layout = layoutDocument(script.document, { sceneNumbers: true, titlePage: false, headerFooter });
    first ??= layout;
    pages.push(...keptPages(layout, scenes));
    for (const [asset, image] of await collectExportImages(script.document, loadImage)) images.set(asset, image);
  }
  if (first === null || pages.length === 0) throw new Error(noPagesMessage);
  return { layout: { profile: first.profile, columns: first.columns, rows: first.rows, titlePage: null, pages }, images };
}
