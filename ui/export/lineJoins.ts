/**
 * The printed lines after which the wrapper went on without a blank: a word longer than its
 * column cut at the column's edge, or a compound broken after its hyphen. The PDF writer marks
 * them so that reading the file back never has to guess from a line's width whether a blank
 * stood there.
 */
import { elementText } from '../screenplay/content';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import type { DocumentLayout, LayoutLine } from '../screenplay/layout/layoutDocument';
import { conventionsFor } from '../screenplay/conventions';

/** Marked-content tags: a page whose breaks are marked, and a line that goes on without a blank. */
export const marksBreaksTag = 'QhBreaks';
export const joinsNextTag = 'QhJoin';

const lineText = (line: LayoutLine) => line.runs.map((run) => run.text).join('');
const brokenAtDash = /[\p{L}\p{N}][-–—]$/u;

/**
 * Of each body line that is one word or ends in a dash, whether the next line of its column (the
 * row below, or the first of that column on the next page) goes on with the same word. Where the
 * wrapper broke between words, the line ends where a word of the script ends and the next begins
 * where one begins; where that cannot be, it cut a word. Only where both can be (a word as wide
 * as its column, "Ein-" before "und") the script's text says whether it holds the two joined and
 * not with a blank between them.
 */
export function joinedLines(layout: DocumentLayout, content: ScreenplayContent): Set<LayoutLine> {
  const locale = conventionsFor(content.meta.language).locale;
  const upper = (text: string) => text.toLocaleUpperCase(locale);
  let source: string | undefined;
  let edges: WordEdges | undefined;
  const joined = new Set<LayoutLine>();
  layout.pages.forEach((page, index) => {
    const text = page.lines.filter((line) => line.role === 'text');
    for (const line of text) {
      const printed = lineText(line).trimEnd();
      if (printed === '' || (/\s/u.test(printed.trimStart()) && !brokenAtDash.test(printed))) continue;
      const below =
        text.find((other) => other.row === line.row + 1 && other.column === line.column) ??
        (text.some((other) => other.row > line.row && other.column === line.column)
          ? undefined
          : layout.pages[index + 1]?.lines.find((other) => other.role === 'text' && other.column === line.column));
      if (below === undefined) continue;
      const last = upper(/\S+$/u.exec(printed)![0]);
      const next = upper(/^\s*(\S+)/u.exec(lineText(below))?.[1] ?? '');
      if (next === '') continue;
      if (source === undefined) {
        source = upper(content.elements.map(elementText).join('\n'));
        edges = new WordEdges(source);
      }
      const betweenWords = edges!.ends.has(last) && edges!.starts.has(next);
      if (!betweenWords || (edges!.inWord(last + next) && !source.includes(`${last} ${next}`))) joined.add(line);
    }
  });
  return joined;
}

// The narrowest column a word can be cut at (a cue beside another).
const narrowestColumn = 19;

/**
 * The ways a line can end and begin at a word's edge: every word, and of a word that can be cut
 * or broken (one at least as long as the narrowest column, or with a dash) every end and start;
 * and whether a text lies inside such a word.
 */
class WordEdges {
  readonly ends = new Set<string>();
  readonly starts = new Set<string>();
  private readonly breakable: string[] = [];
  private readonly inside = new Map<string, boolean>();

  constructor(source: string) {
    for (const word of new Set(source.split(/\s+/u))) {
      if (word === '') continue;
      if (word.length < narrowestColumn && !/[-–—]/u.test(word)) {
        this.ends.add(word);
        this.starts.add(word);
        continue;
      }
      this.breakable.push(word);
      for (let at = 0; at < word.length; at++) {
        this.ends.add(word.slice(at));
        this.starts.add(word.slice(0, word.length - at));
      }
    }
  }

  inWord(text: string): boolean {
    let found = this.inside.get(text);
    if (found === undefined) this.inside.set(text, (found = this.breakable.some((word) => word.includes(text))));
    return found;
  }
}
