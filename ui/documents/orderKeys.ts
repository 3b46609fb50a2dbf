/**
 * Order keys: texts over digits and lower-case letters that sort as plain text, so an item moves
 * by rewriting its one `position` field. A shorter key counts as padded with "0" on the right
 * while a new key is formed, which is why no key ever ends in "0".
 */

export const orderAlphabet = '0123456789abcdefghijklmnopqrstuvwxyz';
const base = orderAlphabet.length;

export type Ordered = { id: string; position: string };

const digit = (key: string, at: number): number => (at < key.length ? orderAlphabet.indexOf(key[at] as string) : 0);

function between(lower: string, upper: string | null): string {
  if (upper !== null) {
    let shared = 0;
    while (shared < upper.length && digit(lower, shared) === digit(upper, shared)) shared += 1;
    if (shared > 0) return upper.slice(0, shared) + between(lower.slice(shared), upper.slice(shared));
  }
  const low = lower === '' ? 0 : digit(lower, 0);
  const high = upper === null ? base : digit(upper, 0);
  if (high - low > 1) return orderAlphabet[Math.round((low + high) / 2)] as string;
  if (upper !== null && upper.length > 1) return upper[0] as string;
  return (orderAlphabet[low] as string) + between(lower.slice(1), null);
}

/** A key strictly after `lower` and strictly before `upper`; null is no bound. */
export function keyBetween(lower: string | null, upper: string | null): string {
  if (lower !== null && upper !== null && lower >= upper) throw new Error(`no key between ${lower} and ${upper}`);
  return between(lower ?? '', upper);
}

/** `count` ascending keys after `key`, each the next key after the one before. */
export function keysAfter(key: string | null, count: number): string[] {
  const keys: string[] = [];
  let previous = key;
  for (let i = 0; i < count; i += 1) {
    previous = keyBetween(previous, null);
    keys.push(previous);
  }
  return keys;
}

const compareText = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

export function compareOrdered(a: Ordered, b: Ordered): number {
  return compareText(a.position, b.position) || compareText(a.id, b.id);
}

/**
 * The position for a new item at `index` of the sorted siblings. When the neighbours share a
 * position or stand out of order, every sibling is renumbered first through `write`.
 */
export function positionAt(sorted: readonly Ordered[], index: number, write: (item: Ordered, position: string) => void): string {
  const before = sorted[index - 1]?.position ?? null;
  const after = sorted[index]?.position ?? null;
  if (before === null || after === null || before < after) return keyBetween(before, after);
  const renumbered = keysAfter(null, sorted.length);
  sorted.forEach((item, at) => write(item, renumbered[at] as string));
  return keyBetween(renumbered[index - 1] ?? null, renumbered[index] ?? null);
}
