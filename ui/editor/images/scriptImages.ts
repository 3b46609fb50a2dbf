/**
 * Images in the script: the element view of `image` nodes, the keys and typing while an image
 * is selected, and image files dropped onto the page or pasted, handed to `onFiles`.
 */
import { Extension } from '@tiptap/core';
import { keydownHandler } from '@tiptap/pm/keymap';
import { NodeSelection, Plugin, PluginKey, type Command } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { shortcutBindings, type ShortcutCommandId } from '../../shell/shortcuts/shortcuts';
import type { ResolvedProfile } from '../../screenplay/profiles';
import { resolveProfile } from '../../screenplay/profiles';
import { conventionsFor } from '../../screenplay/conventions';
import { defaultFlowOptions, type FlowOptions } from '../flow/flowTables';
import type { StorageAdapter } from '../../shell/storageAdapter';
import { continueAfterImage, dropTarget, pageBreakAfterImage, selectionTarget, type InsertTarget } from './commands';
import { ImageView, type ImageTexts } from './imageView';

export interface ScriptImagesOptions {
  profile: () => Pick<ResolvedProfile, 'elements' | 'linesPerPage'>;
  projectId: () => string;
  flowOptions: () => FlowOptions;
  canEdit: () => boolean;
  onFiles: (files: File[], target: InsertTarget) => void;
  storage: Pick<StorageAdapter, 'loadAsset'> | null;
  texts: ImageTexts;
}

export const scriptImagesKey = new PluginKey('scriptImages');

const imageFiles = (list: FileList | null | undefined): File[] => [...(list ?? [])].filter((file) => file.type.startsWith('image/'));

const imageSelected = (view: EditorView) => view.state.selection instanceof NodeSelection && view.state.selection.node.type.name === 'image';

export function scriptImagesPlugin(options: ScriptImagesOptions): Plugin {
  const context = () => ({ options: options.flowOptions(), conventions: conventionsFor('en') });
  const writable = (view: EditorView) => view.editable && options.canEdit();
  const onImage =
    (command: Command): Command =>
    (state, dispatch, view) =>
      view !== undefined && imageSelected(view) && (writable(view) ? command(state, dispatch, view) : true);
  const bind = (ids: ShortcutCommandId[], command: Command) => Object.fromEntries(ids.flatMap((id) => shortcutBindings[id].map((key) => [key, command])));
  const keys = keydownHandler({
    ...bind(['editor.enter', 'editor.lineBreak'], onImage(continueAfterImage(context))),
    ...bind(['editor.pageBreak'], onImage(pageBreakAfterImage(context))),
    ...bind(['editor.tab'], (state, _dispatch, view) => {
      if (view === undefined || !imageSelected(view)) return false;
      const nodeView = view.nodeDOM(state.selection.from);
      const controls = nodeView instanceof HTMLElement ? nodeView.querySelector<HTMLElement>('.qh-image-controls select, .qh-image-controls input, .qh-image-controls button') : null;
      controls?.focus();
      return true;
    }),
    ...bind(['editor.shiftTab'], (_state, _dispatch, view) => view !== undefined && imageSelected(view)),
  });
  return new Plugin({
    key: scriptImagesKey,
    props: {
      nodeViews: {
        image: (node, view, getPos) => new ImageView(node, view, getPos, options),
      },
      handleKeyDown: keys,
      handleTextInput(view, _from, _to, text) {
        if (!imageSelected(view)) return false;
        if (writable(view)) continueAfterImage(context, text)(view.state, view.dispatch);
        return true;
      },
      handleDrop(view, event, _slice, moved) {
        if (moved) return false;
        const files = imageFiles(event.dataTransfer?.files);
        if (files.length === 0) return false;
        event.preventDefault();
        if (writable(view)) options.onFiles(files, dropTarget(view, { left: event.clientX, top: event.clientY }));
        return true;
      },
      handlePaste(view, event) {
        const data = event.clipboardData;
        if (data === null || data.getData('text/plain') !== '') return false;
        const files = imageFiles(data.files);
        if (files.length === 0) return false;
        event.preventDefault();
        if (writable(view)) options.onFiles(files, selectionTarget(view.state));
        return true;
      },
    },
  });
}

export const ScriptImages = Extension.create<ScriptImagesOptions>({
  name: 'scriptImages',
  priority: 1050,
  addOptions: () => ({
    profile: () => resolveProfile('screenplay-a4'),
    projectId: () => '',
    flowOptions: () => defaultFlowOptions,
    canEdit: () => true,
    onFiles: () => undefined,
    storage: null,
    texts: (key) => key,
  }),
  addProseMirrorPlugins() {
    return [scriptImagesPlugin(this.options)];
  },
});
