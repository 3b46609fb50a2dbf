/** The grouped copy of a flat document, for tests of code that reads elements on both shapes. */
import type { Node as PMNode } from '@tiptap/pm/model';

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
