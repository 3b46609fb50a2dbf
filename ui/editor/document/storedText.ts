/**
 * The content JSON of a script and its shared document are two stores of one text, and at opening
 * the shared document wins. Where the JSON holds words the shared document lacks (a write that
 * reached the one store and not the other), opening keeps the JSON as a version before it is
 * written anew, so that the text is never dropped without a trace.
 */
import { elementText } from '../../screenplay/content';
import type { ScreenplayContent } from '../../screenplay/contentSchema';
import { nextTask, type TaskRuns } from '../../shell/nextTask';

const wordPattern = /[\p{L}\p{N}]+/gu;

function countWords(counts: Map<string, number>, elements: ScreenplayContent['elements'], by: 1 | -1): void {
  for (const element of elements) {
    const text = element.type === 'image' ? (element.caption ?? '') : elementText(element);
    for (const word of text.match(wordPattern) ?? []) counts.set(word, (counts.get(word) ?? 0) + by);
  }
}

/**
 * Whether `stored` holds a word more often than `shared`. Words only: elements split, joined or
 * moved, and text added to the shared document, count as nothing; a word typed within, or text
 * the shared document took out after the JSON's last save, counts as missing, as it cannot be
 * told from text that never reached the shared document.
 */
export function storedTextMissing(stored: ScreenplayContent, shared: ScreenplayContent): boolean {
  const counts = new Map<string, number>();
  countWords(counts, stored.elements, 1);
  countWords(counts, shared.elements, -1);
  for (const count of counts.values()) if (count > 0) return true;
  return false;
}

/** The texts of runs and captions in a content JSON start after one of these keys. */
const textKey = /"(?:text|caption)"\s*:\s*"/g;
/** Characters of one text whose words are counted in one go; a longer text is taken in pieces. */
const wordPiece = 65_536;

/** Where the string literal opened at `open` closes: its first quote not escaped, or -1. */
function literalEnd(json: string, open: number): number {
  for (let at = json.indexOf('"', open + 1); at >= 0; at = json.indexOf('"', at + 1)) {
    let slashes = 0;
    while (json.charCodeAt(at - 1 - slashes) === 92) slashes += 1;
    if (slashes % 2 === 0) return at;
  }
  return -1;
}

function literalText(literal: string): string {
  try {
    return JSON.parse(literal) as string;
  } catch {
    return literal.slice(1, -1);
  }
}

/**
 * Counts the words of every run text and caption of `json` into `counts`, read off the text
 * itself without parsing it (in a valid JSON those keys cannot stand inside a string), a task
 * of about `taskMs` at a time. Null once cancelled.
 */
async function countJsonWords(counts: Map<string, number>, json: string, by: 1 | -1, runs: TaskRuns): Promise<true | null> {
  const { between = nextTask, taskMs = 20, cancelled = () => false } = runs;
  let started = performance.now();
  const pause = async (): Promise<boolean> => {
    if (performance.now() - started < taskMs) return true;
    await between();
    started = performance.now();
    return !cancelled();
  };
  const key = new RegExp(textKey.source, 'g');
  for (let found = key.exec(json); found !== null; found = key.exec(json)) {
    const open = key.lastIndex - 1;
    const close = literalEnd(json, open);
    if (close < 0) break;
    key.lastIndex = close + 1;
    const text = literalText(json.slice(open, close + 1));
    // A word never spans white space: a long text is cut after a blank, a piece per look at the clock.
    for (let from = 0; from < text.length; ) {
      const blank = from + wordPiece >= text.length ? -1 : text.slice(from + wordPiece).search(/\s/u);
      const to = blank < 0 ? text.length : from + wordPiece + blank + 1;
      for (const word of text.slice(from, to).match(wordPattern) ?? []) counts.set(word, (counts.get(word) ?? 0) + by);
      from = to;
      if (!(await pause())) return null;
    }
  }
  return true;
}

/**
 * `storedTextMissing` for a stored content JSON too long to be parsed at opening, compared with
 * the JSON of the shared document's content: read off both texts in tasks. Words of other
 * strings than run texts and captions (the title page's, say) count as well, on both sides
 * alike. Null once cancelled.
 */
export async function storedJsonTextMissing(stored: string, shared: string, runs: TaskRuns = {}): Promise<boolean | null> {
  const counts = new Map<string, number>();
  if ((await countJsonWords(counts, stored, 1, runs)) === null) return null;
  if ((await countJsonWords(counts, shared, -1, runs)) === null) return null;
  for (const count of counts.values()) if (count > 0) return true;
  return false;
}
