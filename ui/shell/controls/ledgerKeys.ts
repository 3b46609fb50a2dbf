/**
 * The keyboard of a list with one tab stop: which row a navigation key moves to, and the search
 * that typed letters run over the rows' names; and which blocks of a list's rows are in view.
 */

/** The row a key moves to from `at` among `count` rows, `page` rows a page; null when the key is no move. */
export function rowAfterKey(key: string, at: number, count: number, page: number): number | null {
  if (count === 0) return null;
  const last = count - 1;
  switch (key) {
    case 'ArrowDown':
      return Math.min(at + 1, last);
    case 'ArrowUp':
      return Math.max(at - 1, 0);
    case 'Home':
      return 0;
    case 'End':
      return last;
    case 'PageDown':
      return Math.min(at + Math.max(1, page), last);
    case 'PageUp':
      return Math.max(at - Math.max(1, page), 0);
    default:
      return null;
  }
}

/** How long typed letters keep adding to one search. */
export const typeaheadPause = 1000;

/**
 * Letters typed in a row follow each other into one search while they come within `typeaheadPause`
 * of each other; each search names the first row from the current one on whose name starts with it,
 * or else the first such row from the top, compared without case or accents.
 */
export class Typeahead {
  private text = '';
  private at = Number.NEGATIVE_INFINITY;
  private readonly collator: Intl.Collator;

  constructor(locale?: string) {
    this.collator = new Intl.Collator(locale, { usage: 'search', sensitivity: 'base' });
  }

  /** Whether a search is running at `now`: a space then belongs to it. */
  active(now: number): boolean {
    return this.text !== '' && now - this.at < typeaheadPause;
  }

  /** Adds `letter` at `now` and answers the row it names among `names`, from `from` on, or null. */
  type(letter: string, now: number, names: readonly string[], from: number): number | null {
    this.text = this.active(now) ? this.text + letter : letter;
    this.at = now;
    const matches = (name: string) => this.collator.compare(name.slice(0, this.text.length), this.text) === 0;
    for (let at = Math.max(0, from); at < names.length; at += 1) if (matches(names[at]!)) return at;
    for (let at = 0; at < Math.min(from, names.length); at += 1) if (matches(names[at]!)) return at;
    return null;
  }
}

/** Rows are drawn in blocks of this many. */
export const rowBlock = 8;

/**
 * The blocks of `count` rows of `rowHeight` each, the first at `top`, that reach into the span from
 * `viewTop` to `viewBottom`; none when a row has no height (nothing is laid out).
 */
export function blocksInView(count: number, top: number, rowHeight: number, viewTop: number, viewBottom: number): number[] {
  if (rowHeight <= 0 || count === 0) return [];
  const blocks = Math.ceil(count / rowBlock);
  const first = Math.max(0, Math.floor((viewTop - top) / (rowHeight * rowBlock)));
  const last = Math.min(blocks - 1, Math.floor((viewBottom - top) / (rowHeight * rowBlock)));
  const inView: number[] = [];
  for (let block = first; block <= last; block += 1) inView.push(block);
  return inView;
}

/** How many blocks of rows one frame draws after the first paint. */
export const blocksPerFrame = 4;

/** `drawn` with the first `blocksPerFrame` blocks not drawn yet added, or 'all' once none is left of `count` rows. */
export function moreDrawn(drawn: ReadonlySet<number>, count: number): ReadonlySet<number> | 'all' {
  const blocks = Math.ceil(count / rowBlock);
  const next = new Set(drawn);
  for (let block = 0, added = 0; block < blocks && added < blocksPerFrame; block += 1) {
    if (next.has(block)) continue;
    next.add(block);
    added += 1;
  }
  for (let block = 0; block < blocks; block += 1) if (!next.has(block)) return next;
  return 'all';
}
