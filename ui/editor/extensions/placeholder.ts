/** The placeholder of the empty element at the cursor. */
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { elementCount, elementDepth } from '../schema/elements';
import { elementTypeOf } from '../schema/queries';
import type { ElementType } from '../../screenplay/contentSchema';

export type PlaceholderText = (type: ElementType, onlyElement: boolean) => string | null;

/** Shows the placeholder on the empty element holding the cursor, while the editor is editable. */
export function placeholderExtension(text: PlaceholderText) {
  return Extension.create({
    name: 'placeholder',
    addProseMirrorPlugins() {
      const editor = this.editor;
      return [
        new Plugin({
          key: new PluginKey('placeholder'),
          props: {
            decorations(state) {
              if (!editor.isEditable) return null;
              const $head = state.selection.$head;
              const depth = elementDepth(state.doc);
              if ($head.depth !== depth) return null;
              const node = $head.parent;
              const type = elementTypeOf(node);
              if (type === undefined || node.content.size !== 0) return null;
              const label = text(type, elementCount(state.doc) === 1);
              if (label === null) return null;
              const pos = $head.before(depth);
              return DecorationSet.create(state.doc, [Decoration.node(pos, pos + node.nodeSize, { class: 'is-empty', 'data-placeholder': label })]);
            },
          },
        }),
      ];
    },
  });
}
