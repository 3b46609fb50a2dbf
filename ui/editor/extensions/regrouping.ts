/**
 * The regrouping of a grouped editor document (`schema/regroup.ts`), in the history as its change is;
 * and what is copied out of groups as elements, its HTML and its text: what is pasted is read
 * from that HTML as elements (a group is never read from HTML), and lands among the elements of
 * the group it is pasted into; and a selection across groups typed, pasted or cut over as inside
 * one group (`flow/groupEdges.ts`).
 */
import { Extension, getTextBetween, getTextSerializersFromSchema } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { flatPosition, flatten, flattenSlice, isGrouped } from '../schema/elements';
import { regroupPlugin } from '../schema/regroup';
import { groupEdgeEdits } from '../flow/groupEdges';
import { idsJoinHistory } from './elementId';

const elementSlices = new Plugin({
  key: new PluginKey('elementSlices'),
  props: {
    transformCopied: (slice) => flattenSlice(slice),
    // The editor's own text serializer reads the document, where a group is one more block: its
    // text is read from the elements alone. An empty answer leaves the text to it.
    clipboardTextSerializer(_slice, view) {
      const { doc, selection } = view.state;
      if (!isGrouped(doc)) return '';
      const elements = flatten(doc);
      const textSerializers = getTextSerializersFromSchema(doc.type.schema);
      return [...selection.ranges]
        .sort((a, b) => a.$from.pos - b.$from.pos)
        .map(({ $from, $to }) => getTextBetween(elements, { from: flatPosition(doc, $from.pos), to: flatPosition(doc, $to.pos) }, { textSerializers }))
        .join('\n\n');
    },
  },
});

/** After the other handlers of typed text and pastes (line protection, suggestions, images). */
const GroupEdgeEdits = Extension.create({
  name: 'groupEdgeEdits',
  priority: 50,
  addProseMirrorPlugins: () => [groupEdgeEdits],
});

export const Regrouping = Extension.create({
  name: 'regrouping',
  addExtensions: () => [GroupEdgeEdits],
  addProseMirrorPlugins: () => [regroupPlugin(idsJoinHistory)],
});

/** Ahead of the editor's own clipboard text, which it answers for on a grouped document. */
export const ElementSlices = Extension.create({
  name: 'elementSlices',
  priority: 1000,
  addProseMirrorPlugins: () => [elementSlices],
});
