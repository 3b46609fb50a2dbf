/**
 * The printed marks of elements on the page, apart from the editor: the revision lines that get
 * stars (and decide each page's revision round), scene numbers with omitted scenes, choice
 * targets, and the left and right sides of dual dialogue.
 */
import type { Pagination } from '../../screenplay/pagination';
import { dualColumns, isDualType, type ResolvedProfile } from '../../screenplay/profiles';
import type { DualRun, SceneEntry } from '../../screenplay/sceneIndex';
import { lineStartOffsets } from '../../screenplay/wrap';

export type RevisionLine = { line: number; round: number };
export type MarkedRun = { text: string; revision?: number | undefined };
export type MarkedElement = { type: string; runs: readonly MarkedRun[]; revised?: number | null | undefined };

/** The wrapped lines of an element that carry a revision, each with its highest round. */
export function revisionLines(element: MarkedElement, profile: ResolvedProfile, locale: string, inDual: boolean): RevisionLine[] {
  const geometry = profile.elements[element.type as keyof ResolvedProfile['elements']];
  if (geometry === undefined || element.type === 'page_break' || element.type === 'image' || !geometry.printable) return [];
  let text = '';
  const rounds: number[] = [];
  for (const run of element.runs) {
    text += run.text;
    for (let i = 0; i < run.text.length; i += 1) rounds.push(run.revision ?? 0);
  }
  if (geometry.uppercase) {
    const upper = text.toLocaleUpperCase(locale);
    if (upper.length === text.length) text = upper;
  }
  const width = inDual && isDualType(element.type) ? dualColumns[element.type].width : geometry.width;
  const starts = lineStartOffsets(text, width);
  const lines: RevisionLine[] = [];
  starts.forEach((start, line) => {
    const end = starts[line + 1] ?? text.length;
    let round = 0;
    for (let i = start; i < end; i += 1) if (!/\s/.test(text[i] as string)) round = Math.max(round, rounds[i] ?? 0);
    if (round > 0) lines.push({ line, round });
  });
  if (lines.length === 0 && typeof element.revised === 'number' && element.revised > 0) return [{ line: 0, round: element.revised }];
  return lines;
}

/** The highest revision round of each page, from the revision lines of the elements. */
export function pageRounds(lines: ReadonlyMap<number, readonly RevisionLine[]>, pagination: Pagination): Map<number, number> {
  const inner = new Map<number, number[]>();
  for (const pageBreak of pagination.breaks) {
    if (pageBreak.lineOffset > 0) (inner.get(pageBreak.elementIndex) ?? inner.set(pageBreak.elementIndex, []).get(pageBreak.elementIndex)!).push(pageBreak.lineOffset);
  }
  const rounds = new Map<number, number>();
  for (const [elementIndex, elementLines] of lines) {
    const first = pagination.elementPages[elementIndex];
    if (first === undefined) continue;
    const offsets = inner.get(elementIndex) ?? [];
    for (const { line, round } of elementLines) {
      const page = first + offsets.filter((offset) => offset <= line).length;
      rounds.set(page, Math.max(rounds.get(page) ?? 0, round));
    }
  }
  return rounds;
}

/** The element indexes in the bodies of omitted scenes (their headings stay). */
export function omittedBodies(scenes: readonly Pick<SceneEntry, 'elementIndex' | 'elementCount' | 'meta'>[]): Set<number> {
  const body = new Set<number>();
  for (const scene of scenes) {
    if (scene.meta?.omitted !== true) continue;
    for (let i = scene.elementIndex + 1; i < scene.elementIndex + scene.elementCount; i += 1) body.add(i);
  }
  return body;
}

export type DualMark = { side: 'left' | 'right' | 'columns'; rise?: number; pad?: number };

/** The dual-dialogue attributes of every element in a run. */
export function dualMarks(runs: readonly DualRun[]): Map<number, DualMark> {
  const marks = new Map<number, DualMark>();
  for (const run of runs) {
    for (let i = run.leftStart; i < run.end; i += 1) {
      const mark: DualMark = { side: run.columns ? 'columns' : i < run.rightStart ? 'left' : 'right' };
      if (i === run.rightStart) mark.rise = run.leftHeight;
      if (i === run.end - 1 && run.leftHeight > run.rightHeight) mark.pad = run.leftHeight - run.rightHeight;
      marks.set(i, mark);
    }
  }
  return marks;
}

/** The top of a star in em, below the page gaps of the element's inner breaks before its line. */
export function starTop(line: number, innerGaps: readonly { lineOffset: number; lines: number }[]): string {
  const before = innerGaps.filter((gap) => gap.lineOffset <= line);
  const lines = line + before.reduce((sum, gap) => sum + gap.lines, 0);
  return before.length === 0 ? `${lines}em` : `calc(${lines}em + ${before.length} * var(--sheet-gap))`;
}
