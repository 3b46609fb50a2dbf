/**
 * Scene numbers. Locked numbers stand as they are; the scenes between them get numbers with
 * letters (A5 before the first locked 5, 5A and 5B after it). No generated number repeats a locked
 * or an earlier one, and none is longer than a number may be locked to, so locking the numbers
 * as shown always gives valid content.
 */
import { lockedNumberMaxLength } from './contentSchema';
import { normalizeSpaces } from './conventions';
import { letterSuffix } from './pagination';

/** Index of capital letters written in bijective base 26 ("A" → 0, "AA" → 26). */
function letterIndex(letters: string): number {
  let value = 0;
  for (const char of letters) value = value * 26 + (char.charCodeAt(0) - 64);
  return value - 1;
}

function fitted(stem: string, letters: string, lettersFirst: boolean): string {
  const room = Math.max(0, lockedNumberMaxLength - letters.length);
  const kept = stem.length > room ? stem.slice(0, room) : stem;
  return lettersFirst ? letters + kept : kept + letters;
}

export function numberScenes(lockedNumbers: readonly (string | undefined)[]): string[] {
  const firstLocked = lockedNumbers.findIndex((number) => number !== undefined);
  if (firstLocked === -1) return lockedNumbers.map((_, i) => String(i + 1));

  // Seeded with every locked number: a generated number must not take one that stands later.
  const taken = new Set<string>();
  for (const number of lockedNumbers) if (number !== undefined) taken.add(number);

  const numbers: string[] = [];
  const first = lockedNumbers[firstLocked]!;
  let counter = 0;
  let make: (n: number) => string = (n) => fitted(first, letterSuffix(n), true);
  for (const locked of lockedNumbers) {
    if (locked !== undefined) {
      numbers.push(locked);
      counter = 0;
      const lettered = /^(.*\d)([A-Z]+)$/u.exec(locked);
      if (lettered !== null) {
        const stem = lettered[1]!;
        const after = letterIndex(lettered[2]!) + 1;
        make = (n) => fitted(stem, letterSuffix(after + n), false);
      } else {
        make = (n) => fitted(locked, letterSuffix(n), false);
      }
      continue;
    }
    let candidate = make(counter++);
    while (taken.has(candidate)) candidate = make(counter++);
    taken.add(candidate);
    numbers.push(candidate);
  }
  return numbers;
}

/**
 * A scene number from an imported file as a locked number: spaces normalised, or none when it is
 * empty or longer than a locked number may be (the scene is then numbered like an unlocked one).
 */
export function importedSceneNumber(source: string): string | undefined {
  const number = normalizeSpaces(source);
  return number === '' || number.length > lockedNumberMaxLength ? undefined : number;
}
