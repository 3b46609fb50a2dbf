/**
 * Grouped documents for tests of code that reads elements: the editor's schema with a `group`
 * node (a document holds elements or groups of them, never both), and the grouped copy of a flat
 * document.
 */
import { Schema, type Node as PMNode } from '@tiptap/pm/model';
import { editorSchema } from '../schema/index';

const base = editorSchema().spec;

export const groupedSchema = new Schema({
  nodes: base.nodes.update('doc', { ...base.nodes.get('doc')!, content: 'element+ | group+' }).addToEnd('group', { content: 'element+' }),
  marks: base.marks,
});

/** `flat` (of any schema with the same nodes) in `groupedSchema`, its elements in groups of the sizes given, in order. */
export function groupedCopy(flat: PMNode, sizes: readonly number[]): PMNode {
  const elements = groupedSchema.nodeFromJSON(flat.toJSON()).content.content;
  if (sizes.reduce((sum, size) => sum + size, 0) !== elements.length) throw new RangeError(`Groups of ${sizes.join('+')} for ${elements.length} elements`);
  let at = 0;
  const groups = sizes.map((size) => groupedSchema.node('group', null, elements.slice((at += size) - size, at)));
  const doc = groupedSchema.node('doc', null, groups);
  doc.check();
  return doc;
}
