/**
 * The content JSON of a script and its shared document are two stores of one text, and at opening
 * the shared document wins. Where the JSON holds words the shared document lacks (a write that
 * reached the one store and not the other), opening keeps the JSON as a version before it is
 * written anew, so that the text is never dropped without a trace.
 */
import { elementText } from '../../screenplay/content';
import type { ScreenplayContent } from '../../screenplay/contentSchema';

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
