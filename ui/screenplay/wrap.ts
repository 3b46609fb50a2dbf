/**
 * The one word wrapper of the fixed-pitch page grid. Every line count, page break, page view and
 * writer wraps with it so that their measures agree. Lengths and widths count UTF-16 code units.
 */
import { canonicalMarks } from './content';
import type { Mark, TextRun } from './contentSchema';

/** A wrapped line: the source ranges it shows, joined by one blank where `blank` is set. */
interface LinePart {
  from: number;
  to: number;
  blank: boolean;
}
interface WrappedLine {
  start: number;
  parts: LinePart[];
}

/** Hyphen, en dash, em dash. */
const isDash = (code: number) => code === 0x2d || code === 0x2013 || code === 0x2014;
const letterOrDigit = /[\p{L}\p{N}]/u;

/** Cuts after each dash that stands between a letter or digit and a following letter or digit. */
function pieceEnds(text: string, from: number, to: number): number[] {
  const ends: number[] = [];
  // By code, not by character: every word of a script passes here whenever its lines are counted.
  for (let i = from + 1; i < to - 1; i++) {
    if (isDash(text.charCodeAt(i)) && letterOrDigit.test(text[i - 1]!) && letterOrDigit.test(text[i + 1]!)) ends.push(i + 1);
  }
  ends.push(to);
  return ends;
}

/** Wraps the text into lines of source ranges. */
function layout(text: string, width: number): { lines: WrappedLine[]; count: number } {
  const w = Math.max(1, Math.floor(width));
  const lines: WrappedLine[] = [];
  let count = 0;
  let paragraphStart = 0;
  for (;;) {
    const newline = text.indexOf('\n', paragraphStart);
    const paragraphEnd = newline === -1 ? text.length : newline;

    let parts: LinePart[] = [];
    let length = 0;
    let lineStart = paragraphStart;
    const close = () => {
      count += 1;
      lines.push({ start: lineStart, parts });
      parts = [];
      length = 0;
    };
    const add = (from: number, to: number, blank: boolean) => {
      parts.push({ from, to, blank });
    };

    let i = paragraphStart;
    while (i < paragraphEnd) {
      if (text[i] === ' ') {
        i++;
        continue;
      }
      let wordEnd = i;
      while (wordEnd < paragraphEnd && text[wordEnd] !== ' ') wordEnd++;

      let from = i;
      let firstPiece = true;
      for (const end of pieceEnds(text, i, wordEnd)) {
        while (end - from > w) {
          if (length > 0) close();
          lineStart = from;
          add(from, from + w, false);
          length = w;
          close();
          from += w;
          firstPiece = false;
        }
        const blank = firstPiece && length > 0;
        const size = end - from;
        if (length + (blank ? 1 : 0) + size <= w) {
          if (length === 0) lineStart = from;
          add(from, end, blank);
          length += (blank ? 1 : 0) + size;
        } else {
          if (length > 0) close();
          lineStart = from;
          add(from, end, false);
          length = size;
        }
        from = end;
        firstPiece = false;
      }
      i = wordEnd;
    }
    if (length === 0) lineStart = paragraphStart;
    close();

    if (newline === -1) break;
    paragraphStart = newline + 1;
  }
  return { lines, count };
}

function lineText(text: string, line: WrappedLine): string {
  let out = '';
  for (const part of line.parts) out += (part.blank ? ' ' : '') + text.slice(part.from, part.to);
  return out;
}

export function wrapText(text: string, width: number): string[] {
  return layout(text, width).lines.map((line) => lineText(text, line));
}

export function lineStartOffsets(text: string, width: number): number[] {
  return layout(text, width).lines.map((line) => line.start);
}

/**
 * The number of lines `layout` makes of the text, counted without building anything: every key
 * measures the element it writes, and the lists of the full layout were most of what that made.
 */
export function countWrappedLines(text: string, width: number): number {
  const w = Math.max(1, Math.floor(width));
  let count = 0;
  let paragraphStart = 0;
  for (;;) {
    const newline = text.indexOf('\n', paragraphStart);
    const paragraphEnd = newline === -1 ? text.length : newline;
    let length = 0;
    let i = paragraphStart;
    while (i < paragraphEnd) {
      if (text.charCodeAt(i) === 0x20) {
        i++;
        continue;
      }
      let wordEnd = i;
      while (wordEnd < paragraphEnd && text.charCodeAt(wordEnd) !== 0x20) wordEnd++;
      let from = i;
      let firstPiece = true;
      // The pieces end where `pieceEnds` cuts, found one after another.
      let scan = i + 1;
      for (;;) {
        let end = wordEnd;
        for (; scan < wordEnd - 1; scan++) {
          if (isDash(text.charCodeAt(scan)) && letterOrDigit.test(text[scan - 1]!) && letterOrDigit.test(text[scan + 1]!)) {
            end = scan + 1;
            scan += 1;
            break;
          }
        }
        while (end - from > w) {
          if (length > 0) count += 1;
          count += 1;
          length = 0;
          from += w;
          firstPiece = false;
        }
        const blank = firstPiece && length > 0 ? 1 : 0;
        const size = end - from;
        if (length + blank + size <= w) length += blank + size;
        else {
          if (length > 0) count += 1;
          length = size;
        }
        from = end;
        firstPiece = false;
        if (end === wordEnd) break;
      }
      i = wordEnd;
    }
    count += 1;
    if (newline === -1) break;
    paragraphStart = newline + 1;
  }
  return count;
}

export function runsWidth(runs: readonly TextRun[]): number {
  let width = 0;
  for (const run of runs) width += run.text.length;
  return width;
}

/** A run of a printed line: marks in canonical order, a revision only when above 0, no tags. */
export interface LineRun {
  text: string;
  marks?: Mark[];
  revision?: number;
}

/**
 * Wraps a run list into lines of runs. Each character keeps its run's marks; neighbours with the
 * same marks (and, with `keepRevisions`, the same revision) form one run. The blank between two
 * words stands for the first blank that followed the earlier word.
 */
export function wrapRuns(runs: readonly TextRun[], width: number, keepRevisions = false): LineRun[][] {
  let text = '';
  const owner: number[] = [];
  runs.forEach((run, index) => {
    text += run.text;
    for (let i = 0; i < run.text.length; i++) owner.push(index);
  });
  const styles = runs.map((run) => ({
    marks: canonicalMarks(run.marks),
    revision: keepRevisions ? (run.revision ?? 0) : 0,
  }));
  const styleKey = (index: number) => `${styles[index]!.marks.join(',')}|${styles[index]!.revision}`;

  return layout(text, width).lines.map((line) => {
    const out: LineRun[] = [];
    let currentKey = '';
    const push = (char: string, source: number) => {
      const run = owner[source]!;
      const key = styleKey(run);
      const last = out[out.length - 1];
      if (last !== undefined && key === currentKey) {
        last.text += char;
        return;
      }
      const next: LineRun = { text: char };
      const style = styles[run]!;
      if (style.marks.length > 0) next.marks = [...style.marks];
      if (style.revision > 0) next.revision = style.revision;
      out.push(next);
      currentKey = key;
    };
    let previousEnd = -1;
    for (const part of line.parts) {
      if (part.blank) push(' ', previousEnd);
      for (let i = part.from; i < part.to; i++) push(text[i]!, i);
      previousEnd = part.to;
    }
    return out;
  });
}
