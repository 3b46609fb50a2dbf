/**
 * A compact text form of a layout, one line per placed piece, for reading layouts in tests and
 * while debugging: "row:column role flags |text|", marked runs written as {b,i,u:text}.
 */
import type { DocumentLayout, LayoutLine, LayoutPage } from './layoutDocument';

const markLetter = { bold: 'b', italic: 'i', underline: 'u' } as const;

function lineText(line: LayoutLine): string {
  return line.runs
    .map((run) => {
      const marks = (run.marks ?? []).map((mark) => markLetter[mark]).join(',');
      const revision = run.revision !== undefined ? `r${run.revision}` : '';
      const tag = [marks, revision].filter((part) => part !== '').join(',');
      return tag === '' ? run.text : `{${tag}:${run.text}}`;
    })
    .join('');
}

function dumpPage(page: LayoutPage): string[] {
  const out = [`page ${page.number}${page.round !== undefined ? ` round ${page.round}` : ''}`];
  const lines = [...page.lines].sort((a, b) => a.row - b.row || a.column - b.column);
  for (const line of lines) {
    const flags = [
      line.sceneId !== undefined ? `@${line.sceneId}` : '',
      line.highlight === true ? 'hl' : '',
      line.revision !== undefined ? `rev${line.revision}` : '',
      line.muted === true ? 'muted' : '',
    ].filter((flag) => flag !== '');
    out.push(`  ${line.row}:${line.column} ${line.role}${flags.length > 0 ? ` ${flags.join(' ')}` : ''} |${lineText(line)}|`);
  }
  for (const image of page.images ?? []) {
    const round = (value: number) => Math.round(value * 1000) / 1000;
    out.push(
      `  image ${image.asset.slice(0, 8)} row ${image.row} rows ${image.rows} at ${round(image.x)},${round(image.y)} size ${round(image.width)}x${round(image.height)} ${image.placeholder}`,
    );
  }
  return out;
}

export function dumpLayout(layout: DocumentLayout): string {
  const out = [`${layout.profile.id} ${layout.columns}x${layout.rows}`];
  if (layout.titlePage !== null) out.push(...dumpPage(layout.titlePage));
  for (const page of layout.pages) out.push(...dumpPage(page));
  return `${out.join('\n')}\n`;
}
