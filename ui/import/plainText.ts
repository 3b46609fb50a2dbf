/**
 * Reads plain text: text laid out like printed pages (spaces placing cues and dialogue) goes to the
 * page-grid recognition, everything else is read as Fountain.
 */
import { readFountain } from './fountain';
import type { ImportOptions, ImportResult } from './frame';
import { recognizePageGrid, type GridPage, type GridRow } from './pageGrid';

const indented = /^(?: {8,}|\t{2,})\S/u;
const rightPageNumber = /^ {30,}\d{1,4}\.?$/u;
const segmentPattern = /\S+(?: {1,2}\S+)*/gu;

export function isLaidOutText(text: string): boolean {
  const lines = text.split(/\r\n|\r|\n/u).filter((line) => line.trim() !== '');
  const count = lines.filter((line) => indented.test(line)).length;
  return count >= 5 && count >= lines.length / 5;
}

/** Pages of rows; form feeds and page numbers at the right edge start new pages. */
export function textPages(text: string): GridPage[] {
  const pages: GridPage[] = [];
  for (const sheet of text.replace(/\r\n?/gu, '\n').split('\f')) {
    let lines: GridRow[] = [];
    let row = 0;
    for (const raw of sheet.split('\n')) {
      const line = raw.replace(/\t/gu, '    ').trimEnd();
      if (rightPageNumber.test(line)) {
        pages.push({ lines });
        lines = [];
        row = 0;
        continue;
      }
      const segments = [...line.matchAll(segmentPattern)].map((match) => ({ column: match.index, runs: [{ text: match[0] }] }));
      if (segments.length > 0) lines.push({ row, segments });
      row += 1;
    }
    pages.push({ lines });
  }
  return pages.filter((page) => page.lines.length > 0);
}

export function readPlainText(text: string, options: ImportOptions): ImportResult {
  return isLaidOutText(text) ? recognizePageGrid(textPages(text), options) : readFountain(text, options);
}
