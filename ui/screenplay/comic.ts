/**
 * Comic page and panel numbering, their printed labels, and the text that stands for an image in
 * plain-text output.
 */
import { normalizeSpaces, type ScriptConventions } from './conventions';

/** Pages count through the script; panels count within their page. */
export function comicNumbers(elements: readonly { id: string; type: string }[]): Map<string, number> {
  const numbers = new Map<string, number>();
  let page = 0;
  let panel = 0;
  for (const element of elements) {
    if (element.type === 'page') {
      page += 1;
      panel = 0;
      numbers.set(element.id, page);
    } else if (element.type === 'panel') {
      panel += 1;
      numbers.set(element.id, panel);
    }
  }
  return numbers;
}

export function comicLabel(type: 'page' | 'panel', number: number, text: string, conventions: ScriptConventions): string {
  const label = `${type === 'page' ? conventions.pageLabel : conventions.panelLabel} ${number}`;
  const normalized = normalizeSpaces(text);
  return normalized === '' ? label : `${label} – ${normalized}`;
}

export function imagePlaceholder(image: { caption?: string | undefined }, conventions: ScriptConventions): string {
  const caption = image.caption?.trim() ?? '';
  return caption === '' ? `[${conventions.imageLabel}]` : `[${conventions.imageLabel}: ${caption}]`;
}
