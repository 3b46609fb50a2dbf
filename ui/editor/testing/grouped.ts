/**
 * Documents in either shape for tests: the grouped copy of a flat document, and the places in a
 * document that tests name by element (the start and end of an element's text, the end of the
 * script), found through the element accessor so that one test reads both shapes alike; and the
 * browser support the render window needs, stubbed.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import { elementAt, elementCount, elementList, elementPos, flatten, groupedPosition } from '../schema/elements';
import { vi } from 'vitest';

/** `flat` with its elements in groups of the sizes given, in order. */
export function groupedCopy(flat: PMNode, sizes: readonly number[]): PMNode {
  const schema = flat.type.schema;
  const elements = flat.content.content;
  if (sizes.reduce((sum, size) => sum + size, 0) !== elements.length) throw new RangeError(`Groups of ${sizes.join('+')} for ${elements.length} elements`);
  let at = 0;
  const groups = sizes.map((size) => schema.nodes.group!.create(null, elements.slice((at += size) - size, at)));
  const doc = schema.topNodeType.create(flat.attrs, groups);
  doc.check();
  return doc;
}

/** The position at the start of the text of the element at `index`. */
export const textStart = (doc: PMNode, index: number): number => elementPos(doc, index) + 1;

/** The position at the end of the text of the element at `index`. */
export const textEnd = (doc: PMNode, index: number): number => elementPos(doc, index) + elementAt(doc, index).nodeSize - 1;

/** The position at the end of the last element's text. */
export const scriptEnd = (doc: PMNode): number => textEnd(doc, elementCount(doc) - 1);

/** Each element's text, in order. */
export const elementTexts = (doc: PMNode): string[] => elementList(doc).map((node) => node.textContent);

/**
 * `doc`'s position for `flat`, a position counted as in the flat document (as a test writes it by
 * hand): itself on a flat document. Between two groups, the start of the next one.
 */
export const at = (doc: PMNode, flat: number): number => groupedPosition(doc, flat, 1);

/** `doc` as JSON with its elements as its children: what the shared fragment reads back as. */
export const flatJSON = (doc: PMNode): ReturnType<PMNode['toJSON']> => flatten(doc).toJSON();

/**
 * The drawn elements matching `selector` (`[data-element]` and more) of an editor's `root`, in
 * either shape: the root's own children, or its groups'.
 */
export const drawnElements = (root: Element, selector = '[data-element]'): Element[] => [...root.querySelectorAll(`:scope > ${selector}, :scope > :not([data-element]) > ${selector}`)];

/**
 * A browser that can skip drawing contents (what the render window needs), in jsdom: `CSS.supports`
 * answers yes and `ResizeObserver` observes nothing. Undone by `vi.unstubAllGlobals()`.
 */
export function stubWindowSupport(): void {
  vi.stubGlobal('CSS', { supports: () => true });
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      disconnect() {}
    },
  );
}
