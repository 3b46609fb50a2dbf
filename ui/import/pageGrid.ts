/**
 * Recognises screenplay elements from where text stands on a grid of character columns and rows
 * (a PDF, a laid-out text file, an indented Word document): the left margin, running heads, page
 * and scene numbers, a title page, each line's element by its column, and speeches that continue
 * over a page break with their MORE and CONT'D markers.
 */
import { appendRun, canonicalMarks, emptyTitlePage, runsText } from '../screenplay/content';
import type { ElementType, FormatProfile, SceneHeadingElement, ScriptElement, TextRun } from '../screenplay/contentSchema';
import { conventionsFor, isUpperText } from '../screenplay/conventions';
import { looksLikeCue, looksLikeTransition, parseCue } from '../screenplay/cues';
import { looksLikeHeading } from '../screenplay/headings';
import type { ElementGeometry } from '../screenplay/formats';
import { newElementId } from '../screenplay/ids';
import { dualColumns, resolveProfile } from '../screenplay/profiles';
import {
  buildImportedContent,
  isCreditLine,
  lockImportedSceneNumbers,
  profileForPaper,
  titlePageFromBlocks,
  WarningList,
  withPaper,
  type ImportedNumber,
  type ImportOptions,
  type ImportResult,
} from './frame';

export interface GridSegment {
  column: number;
  runs: TextRun[];
  /** The file says that the text goes on after this segment, on the next line, without a blank. */
  joinsNext?: true;
}

export interface GridRow {
  row: number;
  segments: GridSegment[];
}

export interface GridPage {
  lines: GridRow[];
  /** The page's height in rows; when given, running heads and feet are cut off. */
  rows?: number;
  /** The paper in inches, where the file says. */
  paper?: { width: number; height: number };
  /**
   * Who wrote the file, where it says: this program cuts a word longer than its column at the
   * column's edge; other programs may cut it a character short of it.
   */
  writer?: 'own' | 'other';
  /** The page marks every line after which its text goes on without a blank (`joinsNext`). */
  breaks?: 'marked';
}

const headRows = 4;
const footRows = 4;
const textWidth = 60;

export const sceneNumberPattern = /^\d{1,4}[A-Z]{0,2}\.?$/u;
const pageNumberPatterns = [/^\d{1,4}\.?$/u, /^-\s*\d{1,4}\s*-$/u, /^(?:page|seite)\s+\d{1,4}$/iu];
const moreMarker = /^\((?:MORE|WEITER|MEHR)\)$/iu;
const continuedMarkers = [/^\(CONTINUED\)$/iu, /^CONTINUED:?(?:\s+\(\d+\))?$/iu, /^\(FORTSETZUNG\)$/iu, /^FORTSETZUNG:?$/iu];
const continuedExtensions = new Set(["CONT'D", 'CONT’D', 'CONT.', 'CONTD', 'FORTS.', 'FORTS']);
const sentenceEnd = /[.!?…:;"“”'’)]$/u;
const shotEnd = /[.!?…]$/u;

interface Piece {
  column: number;
  end: number;
  runs: TextRun[];
  text: string;
  joinsNext?: true;
}

interface Row {
  page: number;
  row: number;
  pieces: Piece[];
  /** Whether the page marks its breaks: then a piece without `joinsNext` goes on after a blank. */
  marked?: true;
}

interface Line {
  page: number;
  row: number;
  column: number;
  end: number;
  runs: TextRun[];
  text: string;
  number?: string;
  /** A line of one side of dual dialogue; `cue` marks the side's character cue. */
  side?: 'left' | 'right';
  cue?: true;
  /** Set where the page marks its breaks: whether the text goes on without a blank. */
  joinsNext?: boolean;
}

type Kind = 'scene_heading' | 'transition' | 'character' | 'parenthetical' | 'dialogue' | 'centered' | 'flush';

interface Block {
  kind: Kind;
  /** The first line's runs until `joinBlockLines` joins the lines after it. */
  runs: TextRun[];
  /** The lines after the first, joined once the widths of the page's columns are known. */
  more: { runs: TextRun[]; text: string; joinsNext?: boolean | undefined }[];
  /** Where the page marks its breaks: whether the first line goes on without a blank. */
  joinsNext?: boolean | undefined;
  /** The column that lines of its kind start at. */
  column: number;
  page: number;
  row: number;
  lines: number;
  lastText: string;
  number?: string;
  dual?: true;
  /** The side of two speeches side by side the block stands on. */
  side?: 'left' | 'right';
}

/** Runs with equal neighbours merged, leading and trailing white space cut, and how much was cut in front. */
export function trimRuns(runs: readonly TextRun[]): { runs: TextRun[]; lead: number } {
  const merged: TextRun[] = [];
  for (const run of runs) appendRun(merged, run.text, run.marks ?? []);
  const text = runsText(merged);
  const start = text.length - text.trimStart().length;
  const end = text.trimEnd().length;
  return { runs: sliceRuns(merged, start, Math.max(start, end)), lead: start };
}

/** The characters from `start` to `end` of a run list, with their marks. */
export function sliceRuns(runs: readonly TextRun[], start: number, end: number): TextRun[] {
  const out: TextRun[] = [];
  let at = 0;
  for (const run of runs) {
    const from = Math.max(start, at);
    const to = Math.min(end, at + run.text.length);
    if (from < to) appendRun(out, run.text.slice(from - at, to - at), run.marks ?? []);
    at += run.text.length;
  }
  return out;
}

// A line that ends in a hyphen or dash right after a letter or digit, before a line that begins
// with one: the page broke a compound there (the word wrapper breaks after such a hyphen). Before
// a conjunction the hyphen stands for a word left out ("Ein- und Ausgang") and keeps its blank.
const brokenAtHyphen = /[\p{L}\p{N}][-–—]$/u;
const wordStart = /^[\p{L}\p{N}]/u;
const suspendedBefore = /^(?:und|oder|bzw\.|sowie|bis|and|or|to)(?:\s|$)/u;
// A word the wrapper cut is at least this long: no line of a shorter one is taken for a cut.
const cutWordMinimum = 20;
// An address (e-mail, web) that a line ends in after its @, / or . and the next line goes on with:
// some programs break such an address there rather than at the column's edge.
const addressGoesOn = /^[\p{Ll}\p{N}]/u;
function endsInBrokenAddress(line: string): boolean {
  const last = /\S+$/u.exec(line)?.[0] ?? '';
  if (last.length < 2) return false;
  if (last.endsWith('@') || last.endsWith('/')) return true;
  return last.endsWith('.') && (last.includes('@') || last.includes('://') || /^www\./iu.test(last));
}

/**
 * Appends the runs of the next line of an element after the line `above`, the lines of its
 * column being at most `width` long: with no blank where the file marks that the text went on
 * without one (`marked`); of a file that marks nothing, where the line above cut a word
 * (`cutWord`, decided for the whole file), an address broken after its @, / or . because the rest
 * did not fit, or a compound at its hyphen; else after one blank that carries the marks both
 * sides share.
 */
function joinLine(head: TextRun[], above: string, tail: readonly TextRun[], width: number, marked: boolean | undefined, cutWord: boolean): void {
  if (marked !== undefined) {
    // The file says where its lines went on without a blank: nothing to guess.
    if (marked) for (const run of tail) appendRun(head, run.text, run.marks ?? []);
    else joinWithBlank(head, tail);
    return;
  }
  const next = runsText(tail);
  const nextWord = next.split(/\s/u, 1)[0]!;
  const cutAddress = endsInBrokenAddress(above) && addressGoesOn.test(next) && above.length + 1 + nextWord.length > width;
  const cutCompound = brokenAtHyphen.test(above) && wordStart.test(next) && !suspendedBefore.test(next);
  if (cutWord || cutAddress || cutCompound) {
    for (const run of tail) appendRun(head, run.text, run.marks ?? []);
  } else {
    joinWithBlank(head, tail);
  }
}

/** A line that fills its column with one word, before a line that starts with a word. */
const fillsColumn = (line: string, next: string, width: number) => line.length >= Math.max(width, cutWordMinimum) && !/\s/u.test(line) && /^\S/u.test(next);
const wordKey = (word: string) => word.replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, '');

interface WidthCut {
  /** The word the cut lines and the next line's first word make. */
  word: string;
  /** The cut lines' index in the block's lines, and how long the first one is. */
  lines: number[];
  length: number;
}

/** The runs of lines that fill their column with one word, each with the word they would make. */
function widthCuts(texts: readonly string[], width: number): WidthCut[] {
  const cuts: WidthCut[] = [];
  for (let i = 0; i < texts.length - 1; i++) {
    if (!fillsColumn(texts[i]!, texts[i + 1]!, width)) continue;
    const lines = [i];
    while (i + 1 < texts.length - 1 && fillsColumn(texts[i + 1]!, texts[i + 2]!, width)) lines.push(++i);
    const word = lines.map((line) => texts[line]).join('') + texts[i + 1]!.split(/\s/u, 1)[0]!;
    cuts.push({ word: wordKey(word), lines, length: texts[lines[0]!]!.length });
  }
  return cuts;
}
/** Appends `tail` after one blank that carries the marks both sides share. */
export function joinWithBlank(head: TextRun[], tail: readonly TextRun[]): void {
  const before = canonicalMarks(head[head.length - 1]?.marks);
  const after = canonicalMarks(tail[0]?.marks);
  appendRun(head, ' ', before.filter((mark) => after.includes(mark)));
  for (const run of tail) appendRun(head, run.text, run.marks ?? []);
}

function collectRows(pages: readonly GridPage[]): Row[] {
  const rows: Row[] = [];
  pages.forEach((page, index) => {
    const sorted = [...page.lines].sort((a, b) => a.row - b.row);
    for (const line of sorted) {
      if (page.rows !== undefined && (line.row <= headRows || line.row >= page.rows - footRows)) continue;
      const pieces: Piece[] = [];
      for (const segment of line.segments) {
        const { runs, lead } = trimRuns(segment.runs);
        const text = runsText(runs);
        if (text === '') continue;
        const column = segment.column + lead;
        pieces.push({ column, end: column + text.length, runs, text, ...(segment.joinsNext === true ? { joinsNext: true as const } : {}) });
      }
      pieces.sort((a, b) => a.column - b.column);
      if (pieces.length > 0) rows.push({ page: index, row: line.row, pieces, ...(page.breaks === 'marked' ? { marked: true as const } : {}) });
    }
  });
  return rows;
}

function smallestMostFrequent(columns: readonly number[]): number | undefined {
  const counts = new Map<number, number>();
  for (const column of columns) counts.set(column, (counts.get(column) ?? 0) + 1);
  let best: number | undefined;
  for (const [column, count] of counts) {
    const bestCount = best === undefined ? -1 : counts.get(best)!;
    if (count > bestCount || (count === bestCount && column < best!)) best = column;
  }
  return best;
}

function marginColumn(rows: readonly Row[]): number {
  const headingColumns = rows.flatMap((row) => {
    const heading = row.pieces.find((piece) => looksLikeHeading(piece.text));
    return heading === undefined ? [] : [heading.column];
  });
  const frequent = smallestMostFrequent(headingColumns);
  if (frequent !== undefined) return frequent;
  const firstColumns = rows.map((row) => row.pieces[0]!.column);
  const counts = new Map<number, number>();
  for (const column of firstColumns) counts.set(column, (counts.get(column) ?? 0) + 1);
  const needed = Math.max(2, rows.length / 10);
  const shared = [...counts].filter(([, count]) => count >= needed).map(([column]) => column);
  return Math.min(...(shared.length > 0 ? shared : firstColumns));
}

class Grid {
  readonly centre: number;

  constructor(
    readonly margin: number,
    centre?: number,
  ) {
    this.centre = centre ?? margin + textWidth / 2;
  }

  isCentred(column: number, end: number): boolean {
    return Math.abs(column + (end - column) / 2 - this.centre) <= 2.5;
  }

  centredPiece(piece: Piece): boolean {
    return piece.column > this.margin + 3 && this.isCentred(piece.column, piece.end);
  }
}

/**
 * The grid of the first page with the centre its lines share, when that lies near the body's:
 * a title page is centred on its paper, and A4 paper is narrower than the body's text width
 * plus margins suggests.
 */
function titleGrid(rows: readonly Row[], grid: Grid): Grid {
  const first = rows[0];
  if (first === undefined) return grid;
  const centres = rows
    .filter((row) => row.page === first.page)
    .flatMap((row) => row.pieces.map((piece) => Math.round(piece.column + (piece.end - piece.column) / 2)))
    .filter((centre) => Math.abs(centre - grid.centre) <= 6);
  const shared = smallestMostFrequent(centres);
  return shared === undefined ? grid : new Grid(grid.margin, shared);
}

function titlePageRows(rows: readonly Row[], grid: Grid): number {
  const first = rows[0];
  if (first === undefined) return 0;
  const pageRows = rows.filter((row) => row.page === first.page);
  const multiPage = rows.some((row) => row.page !== first.page);
  const h = pageRows.findIndex((row) =>
    row.pieces.some((piece) => piece.column <= grid.margin + 3 && looksLikeHeading(piece.text)),
  );
  if (h < 0 && multiPage && pageRows.some((row) => row.pieces.some((piece) => grid.centredPiece(piece)))) return pageRows.length;
  if (first.pieces.every((piece) => grid.centredPiece(piece))) return h < 0 ? pageRows.length : h;
  return 0;
}

// What the lines of a title page say, so that each field is read from its own block wherever a
// program put it: a date (or a draft's name), and the ways to reach someone.
const monthNames =
  'jan(?:uary|uar)?|feb(?:ruary|ruar)?|mar(?:ch)?|märz|apr(?:il)?|may|mai|june?|juni|july?|juli|aug(?:ust)?|sep(?:t(?:ember)?)?|oct(?:ober)?|okt(?:ober)?|nov(?:ember)?|dec(?:ember)?|dez(?:ember)?';
const datePatterns = [
  /\b\d{1,2}[./-]\s?\d{1,2}[./-]\s?(?:\d{4}|\d{2})\b/u,
  /\b\d{4}-\d{1,2}-\d{1,2}\b/u,
  new RegExp(`(?:^|[^\\p{L}])(?:${monthNames})\\.?\\s+(?:\\d{1,2}(?:st|nd|rd|th)?,?\\s+)?\\d{4}\\b`, 'iu'),
  new RegExp(`\\b\\d{1,2}\\.?\\s+(?:${monthNames})\\.?\\s+\\d{4}\\b`, 'iu'),
];
const draftWords = /\b(?:draft|revised|revision|rev\.|shooting script|production draft|fassung|entwurf|drehfassung|stand)\b/iu;
const onlineWords = /@|\bwww\.|https?:/u;

const isDateLine = (text: string) => text.length <= 40 && !onlineWords.test(text) && datePatterns.some((pattern) => pattern.test(text));
/** An address, or a telephone number: seven digits or more that are no date. */
const reaches = (text: string) => onlineWords.test(text) || (!isDateLine(text) && (text.match(/\d/gu)?.length ?? 0) >= 7);
// A line that starts with a label says what it is: a date or a draft only under a label of theirs.
const labelled = /^([\p{L}][\p{L} .]{0,24}):\s/u;
const draftLabels = /^(?:draft|draft date|date|revised|revision|version|fassung|datum|stand|entwurf)$/iu;
const isDraftLine = (text: string) => {
  if (text.length > 40 || reaches(text)) return false;
  const label = labelled.exec(text)?.[1];
  if (label !== undefined) return draftLabels.test(label.trim());
  return isDateLine(text) || draftWords.test(text);
};

const noteLabels = /^(?:notes?|anmerkung(?:en)?|bemerkung(?:en)?|hinweis(?:e)?|notiz(?:en)?)$/iu;
/**
 * A title page line that is no way to reach someone: "note" under a note's label, "draft" when it
 * names a draft and no date (a note once the draft date is known).
 */
export function titleNoteKind(text: string): 'note' | 'draft' | undefined {
  const label = labelled.exec(text)?.[1];
  if (label !== undefined && noteLabels.test(label.trim())) return 'note';
  return !reaches(text) && isDraftLine(text) && !isDateLine(text) ? 'draft' : undefined;
}
const isNoteLine = (text: string) => titleNoteKind(text) !== undefined;

interface TitleBlock {
  centred: boolean;
  lines: string[];
  page: number;
  row: number;
  column: number;
  end: number;
  /** Whether its lines share their right edge rather than their left one. */
  right?: boolean;
}

/**
 * The title page from its blocks. Centred blocks give title, credit, authors and notes; every
 * other block is a field of its own: the one whose lines name a date or a draft (a labelled line
 * only under a date's or a draft's label, so "Notes: Second draft." stays a note) and among them
 * a date is the draft date (else the lines of a block's first or last rows that do, else a
 * centred block after the authors that names a date, else such lines that name only a draft,
 * else the block set flush right), the rest is the contact, with no date left in it and no note
 * (a line under a note's label, or one that names only a draft once the date is known, at a
 * block's edge): notes join the lines under the authors.
 */
function readTitlePage(rows: readonly Row[], grid: Grid, fallbackTitle: string) {
  const blocks: TitleBlock[] = [];
  for (const row of rows) {
    for (const piece of row.pieces) {
      // A long centred line starts near the margin; no contact line is that long.
      const centred = grid.isCentred(piece.column, piece.end) && (piece.column > grid.margin + 3 || piece.text.length >= 40);
      const adjoining = blocks.filter(
        (block) => block.centred === centred && block.page === row.page && block.row === row.row - 1 && (centred || block.column === piece.column || block.end === piece.end),
      );
      const block = adjoining[adjoining.length - 1];
      if (block !== undefined) {
        if (!centred && block.lines.length === 1) block.right = block.column !== piece.column;
        block.lines.push(piece.text);
        block.row = row.row;
        continue;
      }
      const right = !centred && piece.end >= grid.margin + 55 && piece.column > grid.centre;
      blocks.push({ centred, lines: [piece.text], page: row.page, row: row.row, column: piece.column, end: piece.end, right });
    }
  }
  const centred = blocks.filter((block) => block.centred).map((block) => block.lines);
  const others = blocks.filter((block) => !block.centred);

  // A block of date or draft lines, else a block's first or last such rows; one that names a date
  // before one that only names a draft (a note such as "Second draft." above the dated line).
  const takeDraft = (dated: boolean) => {
    const whole = others.find((block) => block.lines.every(isDraftLine) && (!dated || block.lines.some(isDateLine)));
    if (whole !== undefined) {
      others.splice(others.indexOf(whole), 1);
      return whole.lines;
    }
    for (const block of others) {
      let head = 0;
      while (head < block.lines.length && isDraftLine(block.lines[head]!)) head += 1;
      let tail = block.lines.length;
      while (tail > head && isDraftLine(block.lines[tail - 1]!)) tail -= 1;
      const [first, last] = [block.lines.slice(0, head), block.lines.slice(tail)];
      if (dated) {
        // Only the edge that names the date: a draft named at the other edge is a note.
        if (first.some(isDateLine)) return block.lines.splice(0, head);
        if (last.some(isDateLine)) return block.lines.splice(tail);
      } else if (first.length + last.length > 0) {
        block.lines = block.lines.slice(head, tail);
        return [...first, ...last];
      }
    }
    return [];
  };
  let draft = takeDraft(true);
  if (draft.length === 0) {
    // Title, credit (when it is one) and authors come first; a later centred block may be the date.
    const firstNote = centred[1]?.[0] !== undefined && isCreditLine(centred[1][0]) ? 3 : 2;
    const at = centred.findIndex((lines, i) => i >= firstNote && lines.every(isDraftLine) && lines.some(isDateLine));
    if (at >= 0) draft = centred.splice(at, 1)[0]!;
  }
  if (draft.length === 0) draft = takeDraft(false);
  if (draft.length === 0) {
    const flushRight = others.find((block) => block.right === true && !block.lines.some(reaches));
    if (flushRight !== undefined) {
      draft = flushRight.lines;
      others.splice(others.indexOf(flushRight), 1);
    }
  }
  // No date goes into the contact: one left there belongs to the draft date.
  for (const block of others) {
    draft.push(...block.lines.filter((line) => isDateLine(line) && isDraftLine(line)));
    block.lines = block.lines.filter((line) => !(isDateLine(line) && isDraftLine(line)));
  }
  // Nor a note: lines at a block's edge that only name a draft, once the draft date is known, or
  // that say they are a note. They join the lines under the authors.
  const notes: string[] = [];
  for (const block of others) {
    let head = 0;
    while (head < block.lines.length && isNoteLine(block.lines[head]!)) head += 1;
    let tail = block.lines.length;
    while (tail > head && isNoteLine(block.lines[tail - 1]!)) tail -= 1;
    notes.push(...block.lines.slice(0, head), ...block.lines.slice(tail));
    block.lines = block.lines.slice(head, tail);
  }
  const page = titlePageFromBlocks(centred, others.flatMap((block) => block.lines), draft, fallbackTitle);
  page.source = [page.source, ...notes].filter((text) => text !== '').join('\n');
  return page;
}

const isPageNumber = (text: string) => pageNumberPatterns.some((pattern) => pattern.test(text));

/** A line of the pieces of one row, joined with blanks. */
function lineOf(row: Row, pieces: readonly Piece[], extra: Partial<Line> = {}): Line {
  const runs: TextRun[] = [];
  for (const piece of pieces) {
    if (runs.length === 0) for (const run of piece.runs) appendRun(runs, run.text, run.marks ?? []);
    else joinWithBlank(runs, piece.runs);
  }
  const last = pieces[pieces.length - 1]!;
  const joins = row.marked === true ? { joinsNext: last.joinsNext === true } : {};
  return { page: row.page, row: row.row, column: pieces[0]!.column, end: last.end, runs, text: runsText(runs), ...joins, ...extra };
}

/**
 * Dual dialogue: a row of two cues side by side in the dialogue area, and the rows right below it
 * whose text stands in the two halves. Answers the lines of the left speech, then those of the
 * right one, each side in its own order, and the number of rows used; none when the row starts
 * no such block.
 */
function dualBlock(rows: readonly Row[], start: number, grid: Grid): { lines: Line[]; used: number } | undefined {
  const head = rows[start]!;
  if (head.pieces.length !== 2) return undefined;
  const [leftCue, rightCue] = head.pieces as [Piece, Piece];
  // Dual columns are narrow: the left speech may start just right of the margin.
  const inDialogueArea = (piece: Piece) => piece.column > grid.margin;
  if (!inDialogueArea(leftCue) || rightCue.column - grid.margin < textWidth / 2 || rightCue.column < leftCue.end + 3) return undefined;
  if (!looksLikeCue(leftCue.text) || !looksLikeCue(rightCue.text)) return undefined;
  const boundary = (leftCue.column + rightCue.column) / 2;
  const left = [lineOf(head, [leftCue], { side: 'left', cue: true })];
  const right = [lineOf(head, [rightCue], { side: 'right', cue: true })];
  let used = 1;
  for (let i = start + 1; i < rows.length; i++) {
    const row = rows[i]!;
    const previous = rows[i - 1]!;
    if (row.page !== head.page || row.row !== previous.row + 1 || !row.pieces.every(inDialogueArea)) break;
    const leftPieces = row.pieces.filter((piece) => piece.column < boundary);
    const rightPieces = row.pieces.filter((piece) => piece.column >= boundary);
    if (leftPieces.length > 0) left.push(lineOf(row, leftPieces, { side: 'left' }));
    if (rightPieces.length > 0) right.push(lineOf(row, rightPieces, { side: 'right' }));
    used += 1;
  }
  return left.length > 1 || right.length > 1 ? { lines: [...left, ...right], used } : undefined;
}

function bodyLines(rows: readonly Row[], grid: Grid): Line[] {
  const lines: Line[] = [];
  for (let r = 0; r < rows.length; r++) {
    const dual = dualBlock(rows, r, grid);
    if (dual !== undefined) {
      lines.push(...dual.lines);
      r += dual.used - 1;
      continue;
    }
    const row = rows[r]!;
    const pieces = [...row.pieces];
    let number: string | undefined;
    const first = pieces[0]!;
    if (pieces.length > 1 && first.column < grid.margin - 1 && sceneNumberPattern.test(first.text)) {
      number = first.text.replace(/\.$/u, '');
      pieces.shift();
    }
    const last = pieces[pieces.length - 1]!;
    // On A4 the right-hand number may stand inside the Letter text width: a heading's own number
    // is known by its place after a heading, or by repeating the left-hand one.
    const rightOfText =
      last.column > grid.margin + textWidth ||
      (last.column >= grid.margin + textWidth / 2 && (number === last.text.replace(/\.$/u, '') || looksLikeHeading(pieces[0]!.text)));
    if (pieces.length > 1 && rightOfText && sceneNumberPattern.test(last.text)) {
      number ??= last.text.replace(/\.$/u, '');
      pieces.pop();
    }
    if (pieces.length === 1 && pieces[0]!.column >= grid.margin + 40 && isPageNumber(pieces[0]!.text)) continue;
    lines.push(lineOf(row, pieces, number !== undefined ? { number } : {}));
  }
  return lines;
}

const isMore = (text: string) => moreMarker.test(text);
const isContinued = (text: string) => continuedMarkers.some((pattern) => pattern.test(text));

class BlockBuilder {
  readonly blocks: Block[] = [];
  private insideSpeech = false;
  private moreSeen = false;
  private continuing = false;
  private speaker: string | undefined;

  constructor(
    private readonly grid: Grid,
    private readonly locale: string,
  ) {}

  private get last(): Block | undefined {
    return this.blocks[this.blocks.length - 1];
  }

  private justAbove(block: Block | undefined, line: Line): boolean {
    return block !== undefined && block.page === line.page && block.row === line.row - 1;
  }

  private openParenthetical(line: Line): boolean {
    const last = this.last;
    return last?.kind === 'parenthetical' && this.justAbove(last, line) && !last.lastText.endsWith(')');
  }

  classify(line: Line, next: Line | undefined): Kind {
    const r = line.column - this.grid.margin;
    const nextR = next === undefined ? undefined : next.column - this.grid.margin;
    if (r <= 3) {
      if (looksLikeHeading(line.text)) return 'scene_heading';
      if (looksLikeTransition(line.text)) return 'transition';
      return 'flush';
    }
    const upper = isUpperText(line.text, this.locale);
    if (line.end >= this.grid.margin + 55 && r >= 25 && upper) return 'transition';
    if (r >= 18 && r <= 32 && looksLikeCue(line.text) && next !== undefined) {
      const speechBelow = next.page === line.page && next.row === line.row + 1 && nextR! >= 6 && nextR! < 19;
      if (speechBelow || isMore(next.text)) return 'character';
    }
    if (r >= 12 && r < 19 && (line.text.startsWith('(') || this.openParenthetical(line))) return 'parenthetical';
    if (this.insideSpeech && r >= 6 && r < 19) return 'dialogue';
    if (this.grid.isCentred(line.column, line.end)) return 'centered';
    if (r >= 6 && r < 19) return 'dialogue';
    if (r >= 18 && looksLikeCue(line.text)) return 'character';
    return 'flush';
  }

  /** A line of dual dialogue: the side's cue, then its parentheticals and dialogue. */
  private addDual(line: Line): void {
    if (line.cue === true) {
      this.start('character', line);
      if (line.side === 'right') this.last!.dual = true;
      this.speaker = parseCue(line.text, this.locale).name;
      this.insideSpeech = true;
      return;
    }
    const last = this.last!;
    const sameSide = last.page === line.page && last.row < line.row;
    if (last.kind === 'parenthetical' && sameSide && !last.lastText.endsWith(')')) this.join(last, line);
    else if (line.text.startsWith('(')) this.start('parenthetical', line);
    else if (last.kind === 'dialogue' && sameSide) this.join(last, line);
    else this.start('dialogue', line);
  }

  add(line: Line, next: Line | undefined): void {
    if (line.side !== undefined) {
      this.addDual(line);
      return;
    }
    if (isMore(line.text)) {
      this.moreSeen = true;
      return;
    }
    if (isContinued(line.text)) return;
    const kind = this.classify(line, next);
    if (kind === 'character') {
      const cue = parseCue(line.text, this.locale);
      const repeated = cue.extensions.some((extension) => continuedExtensions.has(extension));
      if (this.moreSeen && repeated && cue.name === this.speaker) {
        this.continuing = true;
        return;
      }
      this.start('character', line);
      this.speaker = cue.name;
      this.insideSpeech = true;
      return;
    }
    this.moreSeen = false;
    const last = this.last;
    switch (kind) {
      case 'dialogue':
        if (last?.kind === 'dialogue' && (this.justAbove(last, line) || this.continuing)) this.join(last, line);
        else this.start(kind, line);
        this.continuing = false;
        return;
      case 'parenthetical':
        if (this.openParenthetical(line)) this.join(last!, line);
        else this.start(kind, line);
        this.continuing = false;
        return;
      case 'flush': {
        const overPage = last !== undefined && last.page === line.page - 1 && !sentenceEnd.test(last.lastText);
        const headingGoesOn = last?.kind === 'scene_heading' && this.justAbove(last, line) && isUpperText(line.text, this.locale);
        if ((last?.kind === 'flush' && (this.justAbove(last, line) || overPage)) || headingGoesOn) this.join(last!, line);
        else this.start(kind, line);
        break;
      }
      case 'centered':
        if (last?.kind === 'centered' && this.justAbove(last, line)) this.join(last, line);
        else this.start(kind, line);
        break;
      default:
        this.start(kind, line);
    }
    this.endSpeech();
  }

  private endSpeech(): void {
    this.insideSpeech = false;
    this.continuing = false;
    this.speaker = undefined;
  }

  private start(kind: Kind, line: Line): void {
    this.blocks.push({
      kind,
      runs: [...line.runs],
      more: [],
      column: line.column,
      page: line.page,
      row: line.row,
      lines: 1,
      lastText: line.text,
      joinsNext: line.joinsNext,
      ...(kind === 'scene_heading' && line.number !== undefined ? { number: line.number } : {}),
      ...(line.side === undefined ? {} : { side: line.side }),
    });
  }

  private join(block: Block, line: Line): void {
    block.more.push({ runs: line.runs, text: line.text, joinsNext: line.joinsNext });
    block.page = line.page;
    block.row = line.row;
    block.lines += 1;
    block.lastText = line.text;
  }
}

/** The columns' widths of the page profile, by kind of block and side. */
function columnWidth(block: Block, geometry: Readonly<Record<ElementType, ElementGeometry>>): number {
  const dual = block.side !== undefined;
  switch (block.kind) {
    case 'dialogue':
      return dual ? dualColumns.dialogue.width : geometry.dialogue.width;
    case 'parenthetical':
      return dual ? dualColumns.parenthetical.width : geometry.parenthetical.width;
    case 'character':
      return dual ? dualColumns.character.width : geometry.character.width;
    default:
      return textWidth;
  }
}

// Lines of a column that wrapped between words, enough of them for their widest to tell how wide
// the program that wrote the file set that column.
const widthEvidence = 10;

/**
 * Joins each block's lines. A line is as long as its column at most: the column's width on the
 * page profile. Of a file another program wrote, the column is as wide as its lines that wrapped
 * between words show (where they are few, at most the profile's), and a word may be cut a
 * character short of it: such a program's A4 column may be narrower than the profile's, and
 * with the profile's width the cuts of a short script were not even looked at.
 */
function joinBlockLines(blocks: readonly Block[], geometry: Readonly<Record<ElementType, ElementGeometry>>, other: boolean): void {
  const wrapped = new Map<string, { widest: number; count: number }>();
  const key = (block: Block) => `${block.kind}@${block.column}@${block.side ?? ''}`;
  for (const block of blocks) {
    const texts = [runsText(block.runs), ...block.more.map((line) => line.text)];
    // The last line of a block ended its paragraph, not its column.
    for (const text of texts.slice(0, -1)) {
      if (!/\s/u.test(text)) continue;
      const seen = wrapped.get(key(block)) ?? { widest: 0, count: 0 };
      wrapped.set(key(block), { widest: Math.max(seen.widest, text.length), count: seen.count + 1 });
    }
  }
  const planned = blocks.map((block) => {
    const evidence = wrapped.get(key(block));
    const profileColumn = columnWidth(block, geometry);
    const measured = evidence === undefined ? profileColumn : evidence.count >= widthEvidence ? evidence.widest : Math.min(profileColumn, evidence.widest);
    const column = other ? measured : profileColumn;
    const width = other ? column - 1 : column;
    const texts = [runsText(block.runs), ...block.more.map((line) => line.text)];
    return { block, width, texts, cuts: block.joinsNext === undefined ? widthCuts(texts, width) : [] };
  });
  // A word as long as its column and a word cut at the column's edge fill their line alike: the
  // width alone does not tell a cut. The script's words do: the word the cut makes stands whole
  // on a line elsewhere, or two cuts at different places make the same word.
  const whole = new Set(planned.flatMap(({ texts }) => texts.flatMap((text) => text.split(/\s+/u).map(wordKey))));
  const cutLengths = new Map<string, Set<number>>();
  for (const { cuts } of planned) {
    for (const cut of cuts) cutLengths.set(cut.word, (cutLengths.get(cut.word) ?? new Set()).add(cut.length));
  }
  for (const { block, width, texts, cuts } of planned) {
    const cutAfter = new Set<number>();
    for (const cut of cuts) if (whole.has(cut.word) || cutLengths.get(cut.word)!.size >= 2) for (const line of cut.lines) cutAfter.add(line);
    let marked = block.joinsNext;
    block.more.forEach((line, i) => {
      joinLine(block.runs, texts[i]!, line.runs, width, marked, cutAfter.has(i));
      marked = line.joinsNext;
    });
    block.more = [];
  }
}

function toElement(block: Block, locale: string, numbers: ImportedNumber[]): ScriptElement {
  const id = newElementId();
  const text = runsText(block.runs);
  switch (block.kind) {
    case 'scene_heading': {
      const heading: SceneHeadingElement = { id, type: 'scene_heading', content: block.runs };
      if (block.number !== undefined) numbers.push({ heading, number: block.number });
      return heading;
    }
    case 'flush': {
      const shot = block.lines === 1 && isUpperText(text, locale) && !shotEnd.test(text);
      return { id, type: shot ? 'shot' : 'action', content: block.runs };
    }
    case 'dialogue': {
      const sung = block.runs.every((run) => run.text.trim() === '' || (run.marks ?? []).includes('italic'));
      if (!sung) return { id, type: 'dialogue', content: block.runs };
      const runs: TextRun[] = [];
      for (const run of block.runs) appendRun(runs, run.text, (run.marks ?? []).filter((mark) => mark !== 'italic'));
      return { id, type: 'lyrics', content: runs };
    }
    case 'character':
      return { id, type: 'character', content: block.runs, ...(block.dual === true ? { dual: true } : {}) };
    default:
      return { id, type: block.kind, content: block.runs };
  }
}

/** The paper most of the pages are printed on, where the pages say and it is a profile's. */
function paperOf(pages: readonly GridPage[]): FormatProfile | undefined {
  const counts = new Map<FormatProfile, number>();
  for (const page of pages) {
    const profile = page.paper === undefined ? undefined : profileForPaper(page.paper.width, page.paper.height);
    if (profile !== undefined) counts.set(profile, (counts.get(profile) ?? 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1])[0]?.[0];
}

export function recognizePageGrid(pages: readonly GridPage[], given: ImportOptions): ImportResult {
  const options = withPaper(given, paperOf(pages));
  const warnings = new WarningList();
  warnings.add('layout_guess');
  const rows = collectRows(pages);
  if (rows.length === 0) {
    return { document: buildImportedContent([], emptyTitlePage(options.fallbackTitle), options), warnings: warnings.list() };
  }
  const margin = marginColumn(rows);
  const letter = new Grid(margin);
  const titleLayout = titleGrid(rows, letter);
  const titleRows = titlePageRows(rows, titleLayout);
  // A title page centred clearly off the Letter centre tells narrower paper: the body's centred
  // lines share its centre.
  const grid = titleRows > 0 && Math.abs(titleLayout.centre - letter.centre) > 2.5 ? titleLayout : letter;
  const titlePage = titleRows > 0 ? readTitlePage(rows.slice(0, titleRows), titleLayout, options.fallbackTitle) : emptyTitlePage(options.fallbackTitle);

  const locale = conventionsFor(options.language).locale;
  const lines = bodyLines(rows.slice(titleRows), grid);
  const builder = new BlockBuilder(grid, locale);
  lines.forEach((line, i) => builder.add(line, lines[i + 1]));

  const other = pages.length > 0 && pages.every((page) => page.writer === 'other');
  joinBlockLines(builder.blocks, resolveProfile(options.formatProfile).elements, other);
  const numbers: ImportedNumber[] = [];
  const elements = builder.blocks.map((block) => toElement(block, locale, numbers));
  const headingCount = elements.filter((element) => element.type === 'scene_heading').length;
  if (lockImportedSceneNumbers(numbers, headingCount)) warnings.add('scene_numbers_dropped');
  return { document: buildImportedContent(elements, titlePage, options), warnings: warnings.list() };
}
