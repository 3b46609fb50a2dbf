/**
 * The alternates markers: a small "2/3" at the start of every dialogue that has alternates. The
 * plugin follows the shared map, and puts the map into the scope of the editor's shared undo so
 * that text and versions are undone together.
 */
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { yUndoPluginKey } from '@tiptap/y-tiptap';
import type * as Y from 'yjs';
import { forEachElement } from '../schema/elements';
import { elementIdOf } from '../schema/queries';
import { alternatesMap, alternatesOrigin, readAlternates } from './records';

export const alternatesKey = new PluginKey<DecorationSet>('dialogueAlternates');

export interface AlternatesOptions {
  doc: Y.Doc | null;
  /** Called with the element id and the marker when a marker is pressed. */
  onOpen: (elementId: string, marker: HTMLElement) => void;
  /** The marker's tooltip for the index (1-based) and count. */
  title: (index: number, count: number) => string;
}

const swapIcon =
  '<svg viewBox="0 0 16 16" width="10" height="10" aria-hidden="true"><path d="M3 5h9l-2-2M13 11H4l2 2" fill="none" stroke="currentColor" stroke-width="1.5"/></svg>';

function markerDecorations(state: EditorState, map: Y.Map<unknown>, options: AlternatesOptions): DecorationSet {
  if (map.size === 0) return DecorationSet.empty;
  const decorations: Decoration[] = [];
  forEachElement(state.doc, (node, offset) => {
    if (node.type.name !== 'dialogue') return;
    const id = elementIdOf(node);
    const record = id === undefined ? null : readAlternates(map.get(id));
    if (id === undefined || record === null) return;
    const text = `${record.active + 1}/${record.alternates.length}`;
    const title = options.title(record.active + 1, record.alternates.length);
    decorations.push(
      Decoration.widget(
        offset + 1,
        () => {
          const marker = document.createElement('span');
          marker.className = 'qh-alternates';
          marker.contentEditable = 'false';
          marker.setAttribute('aria-hidden', 'true');
          marker.dataset.alternatesFor = id;
          marker.title = title;
          marker.innerHTML = swapIcon;
          marker.append(document.createTextNode(text));
          return marker;
        },
        { side: -1, key: `alt:${id}:${text}:${title}`, ignoreSelection: true },
      ),
    );
  });
  return DecorationSet.create(state.doc, decorations);
}

export function alternatesPlugin(doc: Y.Doc, options: AlternatesOptions): Plugin {
  const map = alternatesMap(doc);
  return new Plugin<DecorationSet>({
    key: alternatesKey,
    state: {
      init: (_, state) => markerDecorations(state, map, options),
      apply: (tr, old, _, state) => (tr.docChanged || tr.getMeta(alternatesKey) === 'refresh' ? markerDecorations(state, map, options) : old),
    },
    props: {
      decorations: (state) => alternatesKey.getState(state),
      handleDOMEvents: {
        mousedown(_, event) {
          const marker = event.target instanceof Element ? event.target.closest<HTMLElement>('.qh-alternates') : null;
          if (marker === null) return false;
          event.preventDefault();
          options.onOpen(marker.dataset.alternatesFor ?? '', marker);
          return true;
        },
      },
    },
    view(view) {
      const undoManager = yUndoPluginKey.getState(view.state)?.undoManager as Y.UndoManager | undefined;
      undoManager?.addToScope(map);
      undoManager?.addTrackedOrigin(alternatesOrigin);
      const refresh = () => {
        queueMicrotask(() => {
          if (!view.isDestroyed) view.dispatch(view.state.tr.setMeta(alternatesKey, 'refresh').setMeta('addToHistory', false));
        });
      };
      map.observe(refresh);
      return { destroy: () => map.unobserve(refresh) };
    },
  });
}

export const DialogueAlternates = Extension.create<AlternatesOptions>({
  name: 'dialogueAlternates',
  addOptions: () => ({ doc: null, onOpen: () => undefined, title: (index, count) => `${index}/${count}` }),
  addProseMirrorPlugins() {
    return this.options.doc === null ? [] : [alternatesPlugin(this.options.doc, this.options)];
  },
});
