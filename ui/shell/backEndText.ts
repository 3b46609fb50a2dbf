/**
 * The back end's texts in the interface's language. The back end words its failures in German
 * (the text on the wire and in the log); a failure's code alone does not say which text it is
 * (a file over the size limit and a bad dialog title are both `invalid_input`), so the page
 * recognises the back end's texts by their German wording (`ui/i18n/backEndTexts.ts`) and shows
 * its own table's text, with the names and figures carried over. A `message` inside a frame
 * ("Speicherfehler: …") is recognised in turn; a text the table does not hold is shown as it came.
 */
import { backEndGerman } from '../i18n/backEndTexts';

export type Translate = (key: string, values?: Record<string, unknown>) => string;

type Rule = { key: string; pattern: RegExp; names: string[] };

const escapeForPattern = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const rules: Rule[] = Object.entries(backEndGerman)
  .map(([key, text]) => {
    const names: string[] = [];
    const source = text
      .split(/\{\{(\w+)\}\}/)
      .map((part, index) => {
        if (index % 2 === 0) return escapeForPattern(part);
        names.push(part);
        return '([\\s\\S]*)';
      })
      .join('');
    return { key, pattern: new RegExp(`^${source}$`), names };
  })
  // A fixed text before any frame that could also hold it.
  .sort((a, b) => a.names.length - b.names.length);

/** Frames within frames ("Speicherfehler: Dateisystem: …") are read to this depth. */
const frameDepth = 4;

/** `message` of the back end in the interface's language. */
export function backEndText(t: Translate, message: string, depth = 0): string {
  for (const rule of rules) {
    const match = rule.pattern.exec(message);
    if (!match) continue;
    const values: Record<string, string> = {};
    rule.names.forEach((name, index) => {
      const value = match[index + 1] ?? '';
      values[name] = name === 'message' && depth < frameDepth ? backEndText(t, value, depth + 1) : value;
    });
    return t(`backEnd.${rule.key}`, values);
  }
  return message;
}

/** The message of any failure value (an Error, a back-end error object, a text), worded as `backEndText`. */
export function backEndFailureText(t: Translate, failure: unknown): string {
  if (failure instanceof Error) return backEndText(t, failure.message);
  if (typeof failure === 'object' && failure !== null && typeof (failure as { message?: unknown }).message === 'string') {
    return backEndText(t, (failure as { message: string }).message);
  }
  return backEndText(t, String(failure));
}
