/**
 * The plain-text print of a laid-out script: each page's rows as text lines, columns counted
 * from the left margin, pictures standing as their placeholder text. The text export and the
 * versions dialog's comparison both read it.
 */
import { textWidth } from '../screenplay/profiles';
import type { DocumentLayout, LayoutPage } from '../screenplay/layout/layoutDocument';

type Piece = { column: number; text: string };

function pageText(page: LayoutPage, margin: number): string {
  const rows = new Map<number, Piece[]>();
  const add = (row: number, piece: Piece) => {
    const list = rows.get(row);
    if (list === undefined) rows.set(row, [piece]);
    else list.push(piece);
  };
  const covered = new Set<number>();
  for (const line of page.lines) {
    if (line.role === 'imageCaption') continue;
    if (line.role === 'sceneNumber' && line.column < margin) continue;
    add(line.row, { column: line.column, text: line.runs.map((run) => run.text).join('') });
  }
  for (const image of page.images ?? []) {
    const placeholder = image.placeholder;
    add(image.row, { column: margin + Math.max(0, Math.floor((textWidth() - placeholder.length) / 2)), text: placeholder });
    for (let row = image.row + 1; row < image.row + image.rows; row++) covered.add(row);
  }
  if (rows.size === 0) return '';

  const used = [...rows.keys()];
  const first = Math.min(...used);
  const last = Math.max(...used);
  const out: string[] = [];
  for (let row = first; row <= last; row++) {
    const pieces = rows.get(row);
    if (pieces === undefined) {
      if (!covered.has(row)) out.push('');
      continue;
    }
    pieces.sort((a, b) => a.column - b.column);
    let text = '';
    for (const piece of pieces) {
      const target = piece.column - margin;
      if (text.length < target) text += ' '.repeat(target - text.length);
      text += piece.text;
    }
    out.push(text.replace(/ +$/u, ''));
  }
  return out.join('\n');
}

export function layoutText(layout: DocumentLayout): string {
  const margin = layout.profile.marginLeft;
  const pages = layout.titlePage !== null ? [layout.titlePage, ...layout.pages] : layout.pages;
  return `${pages
    .map((page) => pageText(page, margin))
    .filter((text) => text !== '')
    .join('\n\n\n')}\n`;
}
