/** Text helpers the XML writers share: character filters, entity escaping and run clean-up. */
import type { TextRun } from '../screenplay/contentSchema';

// Everything XML 1.0 allows: tab, line feed, carriage return, U+0020–U+D7FF, U+E000–U+FFFD, U+10000 and above.
const notXmlChar = /[^\t\n\r\u0020-\uD7FF\uE000-\uFFFD\u{10000}-\u{10FFFF}]/gu;
// Control characters other than tab, line feed and carriage return, and the two non-characters U+FFFE, U+FFFF.
const controlChar = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/gu;

function entities(text: string, quote: boolean): string {
  let out = text.replace(/&/gu, '&amp;').replace(/</gu, '&lt;').replace(/>/gu, '&gt;');
  if (quote) out = out.replace(/"/gu, '&quot;');
  return out;
}

/** Drops what XML 1.0 does not allow (lone surrogates too) and escapes & < > and the double quote. */
export function escapeXmlStrict(text: string): string {
  return entities(text.replace(notXmlChar, ''), true);
}

/** Drops control characters and escapes & < >, in attribute values also the double quote. */
export function escapeXmlText(text: string, attribute = false): string {
  return entities(text.replace(controlChar, ''), attribute);
}

/** The runs without a cue's trailing caret (and the white space before it); runs left empty are dropped. */
export function withoutTrailingCaret(runs: readonly TextRun[]): TextRun[] {
  const full = runs.map((run) => run.text).join('');
  const keep = full.replace(/\s*\^\s*$/u, '').length;
  if (keep === full.length) return runs.filter((run) => run.text !== '');
  const out: TextRun[] = [];
  let at = 0;
  for (const run of runs) {
    const take = Math.max(0, Math.min(run.text.length, keep - at));
    at += run.text.length;
    if (take > 0) out.push(take === run.text.length ? run : { ...run, text: run.text.slice(0, take) });
  }
  return out;
}
