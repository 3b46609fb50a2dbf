/**
 * Fountain's inline text: emphasis by "*" and "_" delimiter runs, backslash escapes and line
 * breaks, turned into a run list.
 */
import { appendRun, joinMarkedLineBreaks, runsText } from '../screenplay/content';
import type { Mark, TextRun } from '../screenplay/contentSchema';
import { chargeImportWork } from './frame';

const escapedStar = '\uE000';
const escapedUnderscore = '\uE001';

interface Delimiter {
  kind: 'delimiter';
  char: '*' | '_';
  length: number;
  left: number;
  canOpen: boolean;
  canClose: boolean;
  bothWays: boolean;
  closes: Mark[];
  opens: Mark[];
}

type Piece = { kind: 'text'; text: string } | Delimiter;

const punctuation = /[\p{P}\p{S}]/u;
const space = /\s/u;

function isPunct(char: string | undefined): boolean {
  return char !== undefined && punctuation.test(char);
}

function isSpace(char: string | undefined): boolean {
  return char !== undefined && space.test(char);
}

function delimiter(char: '*' | '_', length: number, before: string | undefined, after: string | undefined): Delimiter {
  const leftFlanking =
    after !== undefined && !isSpace(after) && (!isPunct(after) || before === undefined || isSpace(before) || isPunct(before));
  const rightFlanking =
    before !== undefined && !isSpace(before) && (!isPunct(before) || after === undefined || isSpace(after) || isPunct(after));
  const canOpen = char === '*' ? leftFlanking : leftFlanking && (!rightFlanking || isPunct(before));
  const canClose = char === '*' ? rightFlanking : rightFlanking && (!leftFlanking || isPunct(after));
  return { kind: 'delimiter', char, length, left: length, canOpen, canClose, bothWays: canOpen && canClose, closes: [], opens: [] };
}

function split(line: string): Piece[] {
  const pieces: Piece[] = [];
  const chars = Array.from(line);
  let text = '';
  for (let i = 0; i < chars.length; ) {
    const char = chars[i]!;
    if (char !== '*' && char !== '_') {
      text += char;
      i += 1;
      continue;
    }
    let end = i;
    while (chars[end] === char) end += 1;
    if (text !== '') pieces.push({ kind: 'text', text });
    text = '';
    pieces.push(delimiter(char, end - i, chars[i - 1], chars[end]));
    i = end;
  }
  if (text !== '') pieces.push({ kind: 'text', text });
  return pieces;
}

/**
 * Pairs closers with openers over a linked list of the delimiters: a match unlinks everything
 * between its two ends, and a closer that finds no opener raises the floor later closers of its
 * kind search down to, so every delimiter is walked over a bounded number of times.
 */
function matchDelimiters(pieces: Piece[]): void {
  const list = pieces.filter((piece): piece is Delimiter => piece.kind === 'delimiter');
  const prev = list.map((_, i) => i - 1);
  const next = list.map((_, i) => i + 1);
  const unlink = (i: number) => {
    if (prev[i]! >= 0) next[prev[i]!] = next[i]!;
    if (next[i]! < list.length) prev[next[i]!] = prev[i]!;
  };
  // By closer kind: its character, whether it can also open, and its length modulo 3.
  const floor = new Map<string, number>();
  for (let c = 0; c < list.length; c = next[c]!) {
    const closer = list[c]!;
    if (!closer.canClose) continue;
    const kind = `${closer.char}${closer.bothWays ? 1 : 0}${closer.length % 3}`;
    while (closer.left > 0) {
      const bottom = floor.get(kind) ?? -1;
      let o = prev[c]!;
      for (; o > bottom; o = prev[o]!) {
        chargeImportWork(1);
        const opener = list[o]!;
        if (opener.char !== closer.char || !opener.canOpen || opener.left === 0) continue;
        const oddMatch =
          (opener.bothWays || closer.bothWays) &&
          (opener.length + closer.length) % 3 === 0 &&
          !(opener.length % 3 === 0 && closer.length % 3 === 0);
        if (!oddMatch) break;
      }
      if (o <= bottom) {
        floor.set(kind, prev[c]!);
        break;
      }
      const opener = list[o]!;
      const strong = closer.char === '*' && opener.left >= 2 && closer.left >= 2;
      const mark: Mark = strong ? 'bold' : closer.char === '*' ? 'italic' : 'underline';
      const used = strong ? 2 : 1;
      opener.left -= used;
      closer.left -= used;
      opener.opens.push(mark);
      closer.closes.push(mark);
      next[o] = c;
      prev[c] = o;
      if (opener.left === 0) unlink(o);
    }
    if (closer.left === 0 || !closer.canOpen) unlink(c);
  }
}

function emitLine(runs: TextRun[], line: string): void {
  if (!line.includes('*') && !line.includes('_')) {
    appendRun(runs, line);
    return;
  }
  const pieces = split(line);
  matchDelimiters(pieces);
  const open = new Map<Mark, number>();
  const current = () => [...open.entries()].filter(([, count]) => count > 0).map(([mark]) => mark);
  for (const piece of pieces) {
    if (piece.kind === 'text') {
      appendRun(runs, piece.text, current());
      continue;
    }
    for (const mark of piece.closes) open.set(mark, (open.get(mark) ?? 0) - 1);
    appendRun(runs, piece.char.repeat(piece.left), current());
    for (const mark of piece.opens) open.set(mark, (open.get(mark) ?? 0) + 1);
  }
}

function restoreEscapes(text: string): string {
  return text.replaceAll(escapedStar, '*').replaceAll(escapedUnderscore, '_');
}

export function fountainRuns(text: string): TextRun[] {
  const escaped = text.includes('\\') ? text.replace(/\\\*/gu, escapedStar).replace(/\\_/gu, escapedUnderscore) : text;
  const runs: TextRun[] = [];
  escaped.split('\n').forEach((line, i) => {
    if (i > 0) appendRun(runs, '\n');
    emitLine(runs, line);
  });
  const restored = escaped.includes(escapedStar) || escaped.includes(escapedUnderscore) ? runs.map((run) => ({ ...run, text: restoreEscapes(run.text) })) : runs;
  return joinMarkedLineBreaks(restored);
}

export function fountainPlain(text: string): string {
  return runsText(fountainRuns(text));
}
