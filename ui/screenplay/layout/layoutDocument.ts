/**
 * The page layout of a script: every printed line, the title page, scene numbers, revision marks,
 * the more notes and continued cues of split speeches, header, footer, page numbers and picture
 * frames, on the fixed character grid. Page breaks come from the scene index's pagination; this
 * module only places what lies between them. The PDF, text and Word writers all draw from it.
 */
import { fieldValues, pageBands, type HeaderFooter } from '../headerFooter';
import { comicLabel, comicNumbers, imagePlaceholder } from '../comic';
import type { ScreenplayContent, ScriptElement, TextRun } from '../contentSchema';
import { conventionsFor, type ScriptConventions } from '../conventions';
import { cueWithContinued, parseCue, stripDualCaret } from '../cues';
import type { ElementGeometry } from '../formats';
import { imageMetrics } from '../images';
import type { PageBreak } from '../pagination';
import { dualColumns, isDualType, resolveProfile, textWidth, type ResolvedProfile } from '../profiles';
import { revisionLine, todayIso } from '../revisions';
import { indexContent } from '../sceneIndex';
import { wrapRuns, wrapText, type LineRun } from '../wrap';

export type LayoutRole =
  | 'text'
  | 'titlePage'
  | 'more'
  | 'continued'
  | 'revision'
  | 'sceneNumber'
  | 'imageCaption'
  | 'header'
  | 'footer'
  | 'pageNumber'
  | 'revisionHeader';

export interface LayoutLine {
  row: number;
  column: number;
  runs: LineRun[];
  role: LayoutRole;
  sceneId?: string;
  highlight?: boolean;
  revision?: number;
  muted?: boolean;
}

export interface LayoutImage {
  row: number;
  rows: number;
  x: number;
  y: number;
  width: number;
  height: number;
  asset: string;
  label: string;
  placeholder: string;
  sceneId?: string;
  muted?: boolean;
}

export interface LayoutPage {
  number: number;
  lines: LayoutLine[];
  images?: LayoutImage[];
  round?: number;
}

export interface DocumentLayout {
  profile: ResolvedProfile;
  columns: number;
  rows: number;
  titlePage: LayoutPage | null;
  pages: LayoutPage[];
}

export interface LayoutOptions {
  sceneNumbers: boolean;
  titlePage: boolean;
  highlightRole?: string | undefined;
  headerFooter?: HeaderFooter | null | undefined;
  date?: string | undefined;
}

export const TITLE_ROW = 20;
const headerRow = 3;
const footerFromBottom = 4;
const sceneNumberGap = 3;
const revisionMarkGap = 6;
const revisionHeaderGap = 3;
const contactWidth = 30;

export function pageColumns(profile: Pick<ResolvedProfile, 'widthInches'>): number {
  return Math.round(profile.widthInches * 100) / 10;
}

export function pageRows(profile: Pick<ResolvedProfile, 'heightInches'>): number {
  return Math.floor(profile.heightInches * 6);
}

const plain = (text: string): LineRun[] => [{ text }];

function lineLength(runs: readonly LineRun[]): number {
  let length = 0;
  for (const run of runs) length += run.text.length;
  return length;
}

function transformRuns(runs: readonly TextRun[], geometry: ElementGeometry, locale: string): TextRun[] {
  return runs.map((run) => {
    let marks = run.marks;
    if (geometry.italic && !(marks ?? []).includes('italic')) marks = [...(marks ?? []), 'italic'];
    const text = geometry.uppercase ? run.text.toLocaleUpperCase(locale) : run.text;
    const out: TextRun = { text };
    if (marks !== undefined && marks.length > 0) out.marks = marks;
    if (run.revision !== undefined) out.revision = run.revision;
    return out;
  });
}

/** The runs an element prints before casing and wrapping (labels, prefixes, the stripped caret). */
function printedRuns(
  element: ScriptElement,
  conventions: ScriptConventions,
  comic: ReadonlyMap<string, number>,
  numberOf: ReadonlyMap<string, string>,
): TextRun[] {
  if (element.type === 'page_break' || element.type === 'image') return [];
  const runs = element.content;
  const revision = runs.reduce((highest, run) => Math.max(highest, run.revision ?? 0), 0);
  const label = (text: string, marks?: TextRun['marks']): TextRun => ({
    text,
    ...(marks !== undefined ? { marks } : {}),
    ...(revision > 0 ? { revision } : {}),
  });
  switch (element.type) {
    case 'scene_heading':
      return element.scene?.omitted === true ? [label(conventions.omittedLabel)] : runs;
    case 'page':
    case 'panel': {
      const text = runs.map((run) => run.text).join('');
      return [label(comicLabel(element.type, comic.get(element.id) ?? 1, text, conventions), ['bold'])];
    }
    case 'caption':
      return [{ text: `${conventions.captionLabel}: ` }, ...runs];
    case 'choice': {
      const out: TextRun[] = [{ text: '→ ' }, ...runs];
      const target = element.target !== undefined ? numberOf.get(element.target) : undefined;
      if (target !== undefined) out.push({ text: ` (${conventions.choiceTarget.replace('{number}', target)})` });
      return out;
    }
    case 'character': {
      const text = runs.map((run) => run.text).join('');
      const stripped = stripDualCaret(text);
      if (stripped.length === text.length) return runs;
      // Keep the runs up to the stripped length.
      const out: TextRun[] = [];
      let left = stripped.length;
      for (const run of runs) {
        if (left <= 0) break;
        const piece = run.text.slice(0, left);
        left -= piece.length;
        out.push({ ...run, text: piece });
      }
      return out;
    }
    default:
      return runs;
  }
}

function lineRevision(runs: readonly LineRun[], first: boolean, element: ScriptElement): number {
  let round = 0;
  for (const run of runs) round = Math.max(round, run.revision ?? 0);
  if (round > 0 || !first || element.type === 'page_break') return round;
  const revised = element.revised ?? 0;
  if (revised <= 0) return 0;
  const marked = element.type !== 'image' && element.content.some((run) => (run.revision ?? 0) > 0);
  return marked ? 0 : revised;
}

export function layoutDocument(content: ScreenplayContent, options: LayoutOptions): DocumentLayout {
  const meta = content.meta;
  const profile = resolveProfile(meta.formatProfile, meta.scriptFormat);
  const conventions = conventionsFor(meta.language);
  const locale = conventions.locale;
  const index = indexContent(content);
  const M = profile.marginLeft;
  const W = textWidth();
  const top = profile.marginTop;
  const columns = pageColumns(profile);
  const rows = pageRows(profile);

  const breaksAt = new Map<number, PageBreak[]>();
  for (const pageBreak of index.pagination.breaks) {
    const list = breaksAt.get(pageBreak.elementIndex) ?? [];
    list.push(pageBreak);
    breaksAt.set(pageBreak.elementIndex, list);
  }
  for (const list of breaksAt.values()) list.sort((a, b) => a.lineOffset - b.lineOffset);
  const numberOf = new Map<string, string>();
  for (const scene of index.scenes) numberOf.set(scene.id, scene.number);
  const dualAt = new Map(index.dual.map((run) => [run.leftStart, run]));
  const comic = comicNumbers(content.elements);
  const highlightName = options.highlightRole?.trim().toLocaleUpperCase(locale) ?? '';

  const pages: LayoutPage[] = [];
  let page: LayoutPage = { number: 1, lines: [] };
  pages.push(page);
  let B = 0;
  let atTop = true;
  let speaker: string | undefined;
  let speakerName: string | undefined;
  let sceneId: string | undefined;
  let omitted = false;

  const place = (offset: number, line: Omit<LayoutLine, 'row'>) => {
    const placed: LayoutLine = { row: top + offset, ...line };
    if (sceneId !== undefined && placed.sceneId === undefined) placed.sceneId = sceneId;
    page.lines.push(placed);
    return placed;
  };
  const mark = (offset: number, round: number) => {
    if (round <= 0) return;
    const row = top + offset;
    if (!page.lines.some((line) => line.role === 'revision' && line.row === row)) {
      place(offset, { column: M + W + revisionMarkGap, runs: plain('*'), role: 'revision', revision: round });
    }
    page.round = Math.max(page.round ?? 0, round);
  };
  const applyBreak = (pageBreak: PageBreak) => {
    const continues = pageBreak.continuesSpeech && speaker !== undefined;
    const cueColumn = M + profile.elements.character.indent;
    if (continues) place(B, { column: cueColumn, runs: plain(`(${conventions.moreLabel})`), role: 'more' });
    page = { number: pageBreak.page, lines: [] };
    pages.push(page);
    B = 0;
    atTop = true;
    if (continues) {
      place(0, { column: cueColumn, runs: plain(cueWithContinued(speaker!, conventions)), role: 'continued' });
      B = 1;
      atTop = false;
    }
  };

  const isHighlighted = (type: string) =>
    highlightName !== '' &&
    speakerName === highlightName &&
    (type === 'character' || type === 'parenthetical' || type === 'dialogue' || type === 'lyrics');

  const wrapElement = (element: ScriptElement, geometry: ElementGeometry, width: number) =>
    wrapRuns(transformRuns(printedRuns(element, conventions, comic, numberOf), geometry, locale), width, true);

  const takeSpeaker = (element: ScriptElement, lines: LineRun[][]) => {
    if (element.type === 'character') {
      speaker = lines.map((line) => line.map((run) => run.text).join('')).join(' ');
      speakerName = parseCue(speaker, locale).name;
    } else if (element.type !== 'parenthetical' && element.type !== 'dialogue' && element.type !== 'lyrics') {
      speaker = undefined;
      speakerName = undefined;
    }
  };

  const elements = content.elements;
  for (let n = 0; n < elements.length; n++) {
    const element = elements[n]!;
    const breaks = breaksAt.get(n) ?? [];
    for (const pageBreak of breaks) if (pageBreak.lineOffset === 0) applyBreak(pageBreak);

    if (element.type === 'scene_heading') {
      sceneId = element.id;
      omitted = element.scene?.omitted === true;
    } else if (element.type === 'page') {
      sceneId = element.id;
      omitted = false;
    } else if (element.type === 'section') {
      sceneId = undefined;
      omitted = false;
    }
    if (omitted && element.type !== 'scene_heading') continue;
    if (element.type === 'page_break') continue;
    const geometry = profile.elements[element.type];
    if (!geometry.printable) continue;

    if (element.type === 'image') {
      if (!atTop) B += geometry.spaceBefore;
      const metrics = imageMetrics(
        { pixelWidth: element.pixelWidth, pixelHeight: element.pixelHeight, width: element.width, caption: element.caption },
        profile,
      );
      const image: LayoutImage = {
        row: top + B,
        rows: metrics.lines,
        x: M + (W - metrics.width) / 2,
        y: top + B + (metrics.rows - metrics.height) / 2,
        width: metrics.width,
        height: metrics.height,
        asset: element.asset,
        label: conventions.imageLabel,
        placeholder: imagePlaceholder({ caption: element.caption }, conventions),
      };
      if (sceneId !== undefined) image.sceneId = sceneId;
      (page.images ??= []).push(image);
      B += metrics.rows;
      for (const caption of metrics.caption) {
        place(B, { column: M + Math.floor((W - caption.length) / 2), runs: plain(caption), role: 'imageCaption' });
        B += 1;
      }
      atTop = false;
      speaker = undefined;
      speakerName = undefined;
      continue;
    }

    const dual = dualAt.get(n);
    if (dual !== undefined) {
      if (!atTop) B += geometry.spaceBefore;
      const sideHeight = (from: number, to: number, shift: number) => {
        let offset = 0;
        let sideSpeaker: string | undefined;
        for (let i = from; i < to; i++) {
          const side = elements[i]!;
          if (side.type === 'page_break' || side.type === 'image') continue;
          const own = profile.elements[side.type];
          if (!own.printable) continue;
          const cell = dual.columns !== true && isDualType(side.type) ? dualColumns[side.type] : own;
          const lines = wrapElement(side, own, cell.width);
          if (side.type === 'character') sideSpeaker = parseCue(lines.map((l) => l.map((r) => r.text).join('')).join(' '), locale).name;
          if (i > from) offset += own.spaceBefore;
          const lit =
            highlightName !== '' &&
            sideSpeaker === highlightName &&
            (side.type === 'character' || side.type === 'parenthetical' || side.type === 'dialogue' || side.type === 'lyrics');
          lines.forEach((runs, k) => {
            const line = place(B + offset, { column: M + shift + cell.indent, runs, role: 'text' });
            if (lit) line.highlight = true;
            mark(B + offset, lineRevision(runs, k === 0, side));
            offset += 1;
          });
        }
        return offset;
      };
      const shift = dual.columns === true ? 0 : dualColumns.rightColumn;
      const left = sideHeight(dual.leftStart, dual.rightStart, 0);
      const right = sideHeight(dual.rightStart, dual.end, shift);
      B += Math.max(left, right);
      atTop = false;
      speaker = undefined;
      speakerName = undefined;
      n = dual.end - 1;
      continue;
    }

    const lines = wrapElement(element, geometry, geometry.width);
    takeSpeaker(element, lines);
    if (!atTop) B += geometry.spaceBefore;
    const lit = isHighlighted(element.type);
    const number = element.type === 'scene_heading' && options.sceneNumbers ? numberOf.get(element.id) : undefined;
    lines.forEach((runs, i) => {
      if (i > 0) for (const pageBreak of breaks) if (pageBreak.lineOffset === i) applyBreak(pageBreak);
      const length = lineLength(runs);
      const column =
        geometry.align === 'right'
          ? M + W - length
          : geometry.align === 'center'
            ? M + Math.floor((W - length) / 2)
            : M + geometry.indent;
      const line = place(B, { column, runs, role: 'text' });
      if (lit) line.highlight = true;
      mark(B, lineRevision(runs, i === 0, element));
      if (i === 0 && number !== undefined && number !== '') {
        place(B, { column: Math.max(0, M - sceneNumberGap - number.length), runs: plain(number), role: 'sceneNumber' });
        place(B, { column: M + W + sceneNumberGap, runs: plain(number), role: 'sceneNumber' });
      }
      B += 1;
      atTop = false;
    });
  }

  // A script that prints nothing still has its one (empty) page.
  const labels = index.pagination.labels;
  const date = options.date ?? todayIso();
  pages.forEach((laidOut, i) => {
    const label = labels?.[i] ?? String(laidOut.number);
    if (options.headerFooter) {
      const values = fieldValues(meta, { label, pages: pages.length, round: laidOut.round ?? null, date });
      const bands = pageBands(options.headerFooter, laidOut.number, values, W);
      for (const piece of bands.header) {
        laidOut.lines.push({ row: headerRow + piece.line, column: M + piece.column, runs: plain(piece.text), role: 'header' });
      }
      for (const piece of bands.footer) {
        laidOut.lines.push({
          row: rows - footerFromBottom + piece.line,
          column: M + piece.column,
          runs: plain(piece.text),
          role: 'footer',
        });
      }
      return;
    }
    const numberText = labels !== undefined ? (label === '1' ? '' : `${label}.`) : laidOut.number >= 2 ? `${laidOut.number}.` : '';
    let end = M + W;
    if (numberText !== '') {
      laidOut.lines.push({ row: headerRow, column: end - numberText.length, runs: plain(numberText), role: 'pageNumber' });
      end -= numberText.length + revisionHeaderGap;
    }
    if (laidOut.round !== undefined) {
      const listed = meta.revisions?.rounds.find((entry) => entry.round === laidOut.round);
      const text = revisionLine(laidOut.round, listed?.date ?? '', meta.language);
      laidOut.lines.push({ row: headerRow, column: Math.max(M, end - text.length), runs: plain(text), role: 'revisionHeader' });
    }
  });

  return {
    profile,
    columns,
    rows,
    titlePage: options.titlePage ? layoutTitlePage(content, profile, conventions, rows) : null,
    pages,
  };
}

function layoutTitlePage(
  content: ScreenplayContent,
  profile: ResolvedProfile,
  conventions: ScriptConventions,
  rows: number,
): LayoutPage | null {
  const titlePage = content.meta.titlePage;
  const title = titlePage.title.trim();
  if (title === '') return null;
  const M = profile.marginLeft;
  const W = textWidth();
  const lines: LayoutLine[] = [];
  const centred = (text: string, row: number): number => {
    let next = row;
    for (const line of wrapText(text, W)) {
      if (line !== '') lines.push({ row: next, column: M + Math.floor((W - line.length) / 2), runs: plain(line), role: 'titlePage' });
      next += 1;
    }
    return next;
  };

  let row = centred(title.toLocaleUpperCase(conventions.locale), TITLE_ROW);
  const authors = titlePage.authors.map((author) => author.trim()).filter((author) => author !== '');
  let credit = titlePage.credit.trim();
  if (credit === '' && authors.length > 0) credit = conventions.defaultCredit;
  if (credit !== '') row = centred(credit, row + 3);
  if (authors.length > 0) {
    row += 1;
    for (const author of authors) row = centred(author, row);
  }
  for (const source of titlePage.source.split('\n')) {
    const trimmed = source.trim();
    if (trimmed !== '') row = centred(trimmed, row + 1);
  }

  const last = profile.marginTop + profile.linesPerPage - 1;
  const contact = titlePage.contact
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .flatMap((line) => wrapText(line, contactWidth));
  contact.forEach((line, i) => {
    lines.push({ row: last - (contact.length - 1) + i, column: M, runs: plain(line), role: 'titlePage' });
  });
  const draft = titlePage.draftDate.trim();
  if (draft !== '') lines.push({ row: last, column: M + W - draft.length, runs: plain(draft), role: 'titlePage' });

  return { number: 0, lines: lines.filter((line) => line.row < rows) };
}
