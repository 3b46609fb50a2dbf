/**
 * CSV text for spreadsheet programs (byte-order mark, ";" between cells, CR LF after every row),
 * the table model printed tables share, and the cleaning of a title into a suggested file name.
 */

export interface ReportColumn {
  title: string;
  width?: number;
  flex?: number;
  /** The fewest characters a flexible column gets in print. */
  minWidth?: number;
  /** In print a cell stays on one line while the flexible columns keep their least widths. */
  whole?: boolean;
  align?: 'left' | 'right';
}

export interface ReportTable {
  /** Which report this is, such as "schedule"; the reports dialog tells its reports apart by it. */
  kind: string;
  title: string;
  subtitle: string;
  columns: ReportColumn[];
  rows: string[][];
  strongRows?: number[];
  footnote?: string;
}

function cell(text: string, separator: string): string {
  if (!text.includes(separator) && !/["\r\n]/u.test(text)) return text;
  return `"${text.replace(/"/g, '""')}"`;
}

export function toCsv(rows: readonly (readonly string[])[], separator = ';'): string {
  return `\uFEFF${rows.map((row) => row.map((text) => cell(text, separator)).join(separator)).join('\r\n')}\r\n`;
}

export function tableToCsv(table: ReportTable, separator = ';'): string {
  const rows: string[][] = [table.columns.map((column) => column.title), ...table.rows];
  if (table.footnote !== undefined) rows.push([], [table.footnote]);
  return toCsv(rows, separator);
}

const stemLimit = 120;

/** A safe file name stem: no reserved or control characters, one blank per white-space run, no outer dots. */
export function exportNameStem(name: string, fallback: string): string {
  const cleaned = name
    .replace(/[<>:"/\\|?*\u0000-\u001F\u007F-\u009F]/gu, '')
    .replace(/\s+/gu, ' ')
    .trim()
    .replace(/^\.+|\.+$/gu, '');
  if (cleaned === '') return fallback;
  if (cleaned.length <= stemLimit) return cleaned;
  // Never cut a surrogate pair in two.
  const end = /[\uD800-\uDBFF]/u.test(cleaned[stemLimit - 1]!) ? stemLimit - 1 : stemLimit;
  return cleaned.slice(0, end);
}
