/**
 * Bounds what an import hands the editor by the work it costs to draw. Runs with equal marks are
 * one run, and blanks that are only bold or italic take the marks around them (they look the same
 * either way); an element of more text or more runs than one element should hold is split at line
 * breaks, else at blanks, else between runs or characters, with nothing lost; a script of more
 * text or more changes of emphasis than the editor can draw smoothly is refused.
 */
import { canonicalMarks } from '../screenplay/content';
import type { ScreenplayContent, ScriptElement, TextRun } from '../screenplay/contentSchema';
import { newElementId } from '../screenplay/ids';
import { maxEmphasisChanges, maxScriptCharacters } from './refusals';

/** Characters of one element (some 30 lines); a longer one is split. */
export const maxElementCharacters = 2_000;
/** Runs of one element; an element of more is split. */
export const maxElementRuns = 400;
export { maxEmphasisChanges, maxScriptCharacters } from './refusals';

const sameList = (a: readonly string[] | undefined, b: readonly string[] | undefined) =>
  (a?.length ?? 0) === (b?.length ?? 0) && (a ?? []).every((item, i) => item === b![i]);

const sameFormat = (a: TextRun, b: TextRun) => sameList(a.marks, b.marks) && (a.revision ?? 0) === (b.revision ?? 0) && sameList(a.tags, b.tags);

const blanksOnly = /^[ \t]+$/u;
// Marks that draw nothing on a blank in the script's fixed-pitch face.
const invisibleOnBlanks = new Set(['bold', 'italic']);

/** Whether a run of blanks with `marks` looks the same with `other` marks. */
function drawsAlike(marks: readonly string[], other: readonly string[]): boolean {
  const visible = (list: readonly string[]) => list.filter((mark) => !invisibleOnBlanks.has(mark));
  return sameList(visible(marks), visible(other));
}

function withMarks(run: TextRun, marks: readonly string[] | undefined): TextRun {
  const next: TextRun = { ...run };
  if (marks === undefined || marks.length === 0) delete next.marks;
  else next.marks = [...marks] as TextRun['marks'];
  return next;
}

/**
 * Runs with their marks in canonical order, blanks that differ from the run before them (or,
 * first, after them) only in bold or italic given its marks, and neighbours of equal marks,
 * revision and tags merged; empty runs are left out.
 */
export function mergeRuns(runs: readonly TextRun[]): TextRun[] {
  const canonical = runs.filter((run) => run.text !== '').map((run) => (run.marks === undefined ? run : withMarks(run, canonicalMarks(run.marks))));
  const out: TextRun[] = [];
  canonical.forEach((run, i) => {
    let current = run;
    const neighbour = out[out.length - 1] ?? canonical[i + 1];
    if (
      neighbour !== undefined &&
      blanksOnly.test(run.text) &&
      !sameList(run.marks, neighbour.marks) &&
      (run.revision ?? 0) === (neighbour.revision ?? 0) &&
      sameList(run.tags, neighbour.tags) &&
      drawsAlike(run.marks ?? [], neighbour.marks ?? [])
    ) {
      current = withMarks(run, neighbour.marks);
    }
    const last = out[out.length - 1];
    if (last !== undefined && sameFormat(last, current)) out[out.length - 1] = { ...last, text: last.text + current.text };
    else out.push(current);
  });
  return out;
}

/** Where the piece from `start` ends: at most `end`, after a line break or a blank in its second half when there is one. */
function cutAt(text: string, start: number, end: number): { cut: number; next: number } {
  if (end >= text.length) return { cut: text.length, next: text.length };
  const half = start + Math.floor((end - start) / 2);
  const lineBreak = text.lastIndexOf('\n', end - 1);
  // The line break between two pieces is the boundary of their elements.
  if (lineBreak >= half && lineBreak > start) return { cut: lineBreak, next: lineBreak + 1 };
  const blank = Math.max(text.lastIndexOf(' ', end - 1), text.lastIndexOf('\t', end - 1));
  if (blank >= half && blank > start) return { cut: blank + 1, next: blank + 1 };
  // A character outside the basic plane stays whole.
  const code = text.charCodeAt(end - 1);
  const cut = code >= 0xd800 && code <= 0xdbff && end - 1 > start ? end - 1 : end;
  return { cut, next: cut };
}

/** The runs of [from, to) of a run list whose runs start at `starts`. */
function runsBetween(runs: readonly TextRun[], starts: readonly number[], from: number, to: number): TextRun[] {
  const out: TextRun[] = [];
  for (let i = 0; i < runs.length; i += 1) {
    const runStart = starts[i]!;
    const run = runs[i]!;
    const runEnd = runStart + run.text.length;
    if (runEnd <= from) continue;
    if (runStart >= to) break;
    const text = run.text.slice(Math.max(0, from - runStart), Math.min(run.text.length, to - runStart));
    if (text !== '') out.push({ ...run, text });
  }
  return out;
}

/**
 * The run list cut into pieces of at most `maxCharacters` characters and `maxRuns` runs, each cut
 * after a blank or at a line break (which the cut itself stands for) in the second half of a
 * piece where there is one. A list within both limits is one piece.
 */
export function splitRuns(runs: readonly TextRun[], maxCharacters = maxElementCharacters, maxRuns = maxElementRuns): TextRun[][] {
  const text = runs.map((run) => run.text).join('');
  if (text.length <= maxCharacters && runs.length <= maxRuns) return [[...runs]];
  const starts: number[] = [];
  let offset = 0;
  for (const run of runs) {
    starts.push(offset);
    offset += run.text.length;
  }
  const pieces: TextRun[][] = [];
  let start = 0;
  let firstRun = 0;
  while (start < text.length) {
    while (firstRun + 1 < runs.length && starts[firstRun + 1]! <= start) firstRun += 1;
    const byRuns = firstRun + maxRuns < runs.length ? starts[firstRun + maxRuns]! : text.length;
    const { cut, next } = cutAt(text, start, Math.min(start + maxCharacters, byRuns, text.length));
    pieces.push(runsBetween(runs, starts, start, cut));
    start = next;
  }
  return pieces.filter((piece) => piece.length > 0);
}

// Types whose continuation is more of the same; other types continue as action.
const repeatable = new Set(['action', 'dialogue', 'parenthetical', 'lyrics', 'centered', 'note', 'sound', 'music', 'caption', 'panel']);

function boundElement(element: ScriptElement, out: ScriptElement[]): void {
  if (!('content' in element)) {
    out.push(element);
    return;
  }
  const runs = mergeRuns(element.content);
  const pieces = splitRuns(runs);
  out.push({ ...element, content: pieces[0] ?? [] } as ScriptElement);
  const type = repeatable.has(element.type) ? element.type : 'action';
  for (const piece of pieces.slice(1)) {
    const continued: Record<string, unknown> = { id: newElementId(), type, content: piece };
    if (element.revised !== undefined) continued.revised = element.revised;
    out.push(continued as ScriptElement);
  }
}

function measure(documents: readonly ScreenplayContent[]): { characters: number; changes: number } {
  let characters = 0;
  let changes = 0;
  for (const document of documents) {
    for (const element of document.elements) {
      if (!('content' in element)) continue;
      const runs = mergeRuns(element.content);
      changes += Math.max(0, runs.length - 1);
      for (const run of runs) characters += run.text.length;
    }
  }
  return { characters, changes };
}

/** The document with its elements' runs merged and its over-long elements split. */
export function boundDocument(document: ScreenplayContent): ScreenplayContent {
  const elements: ScriptElement[] = [];
  for (const element of document.elements) boundElement(element, elements);
  return { ...document, elements };
}

/**
 * Why documents of more text or emphasis changes together than the editor draws smoothly are
 * refused (`too_long`, `too_marked`), before anything else is done with them; null when they fit.
 */
export function undrawableRefusal(documents: readonly ScreenplayContent[]): { reason: 'too_long' | 'too_marked'; message: string } | null {
  const { characters, changes } = measure(documents);
  if (characters > maxScriptCharacters) return { reason: 'too_long', message: `${characters} characters` };
  if (changes > maxEmphasisChanges) return { reason: 'too_marked', message: `${changes} changes of emphasis` };
  return null;
}
