import type { EditorView } from '@tiptap/pm/view';

/** The scrolling canvas an editor is drawn in: the document view's editor region, if any. */
export const editorCanvas = (view: EditorView) => view.dom.closest<HTMLElement>('[data-region="editor"]');
