/**
 * The project dictionary: the map `dictionary` of the project's shared document, each key a
 * word the spell checker is not to mark, each value `true`.
 */
import type * as Y from 'yjs';

export const dictionaryMapName = 'dictionary';
export const maxDictionaryKeys = 5000;
export const maxDictionaryWordLength = 64;

const wordPattern = /^[\p{L}\p{N}](?:[\p{L}\p{N}'’-]*[\p{L}\p{N}])?$/u;
const collator = new Intl.Collator('de', { sensitivity: 'base' });

/** The trimmed text when it is one word, else null. */
export function normalizeDictionaryWord(text: string): string | null {
  const word = text.trim();
  return word.length <= maxDictionaryWordLength && wordPattern.test(word) ? word : null;
}

const mapOf = (doc: Y.Doc) => doc.getMap<unknown>(dictionaryMapName);

export function dictionaryWords(doc: Y.Doc): string[] {
  const words: string[] = [];
  mapOf(doc).forEach((value, key) => {
    if (value === true && normalizeDictionaryWord(key) === key) words.push(key);
  });
  return words.sort(collator.compare);
}

export function hasDictionaryWord(words: readonly string[], word: string): boolean {
  const lower = word.toLowerCase();
  return words.some((known) => known.toLowerCase() === lower);
}

export function addDictionaryWord(doc: Y.Doc, text: string): boolean {
  const word = normalizeDictionaryWord(text);
  if (word === null) return false;
  const map = mapOf(doc);
  if (map.size >= maxDictionaryKeys) return false;
  const lower = word.toLowerCase();
  for (const key of map.keys()) if (key.toLowerCase() === lower) return false;
  map.set(word, true);
  return true;
}

export function removeDictionaryWord(doc: Y.Doc, word: string): void {
  const map = mapOf(doc);
  const lower = word.toLowerCase();
  const doomed = [...map.keys()].filter((key) => key.toLowerCase() === lower);
  if (doomed.length === 0) return;
  doc.transact(() => doomed.forEach((key) => map.delete(key)));
}

export function observeDictionary(doc: Y.Doc, listener: () => void): () => void {
  const map = mapOf(doc);
  map.observe(listener);
  return () => map.unobserve(listener);
}
