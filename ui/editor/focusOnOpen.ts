/**
 * Where the caret goes when a script opens: into its editor, at the start of its first element,
 * unless the writer is already at work elsewhere — in a dialog, or in a field or editable text
 * outside the editor (the navigator's search, a panel's form).
 */
import type { Editor } from '@tiptap/core';
import { Selection } from '@tiptap/pm/state';

const fieldSelector = 'input, textarea, select, [contenteditable=""], [contenteditable="true"]';

/** Whether opening a script may move focus from `active` into the editor at `editorDom`. */
export function mayTakeFocus(active: Element | null, editorDom: Element): boolean {
  if (active === null || !active.isConnected || active === active.ownerDocument.body || active === active.ownerDocument.documentElement) return true;
  if (editorDom.contains(active)) return true;
  if (active.closest('[role="dialog"], [role="alertdialog"], dialog') !== null) return false;
  return active.closest(fieldSelector) === null;
}

/** Puts the caret at the start of the first element and focuses the editor, when it may and the caret is not in it yet. */
export function focusOnOpen(editor: Editor): boolean {
  if (editor.isDestroyed) return false;
  const { view } = editor;
  if (!mayTakeFocus(view.dom.ownerDocument.activeElement, view.dom)) return false;
  // The writer put the caret in already (the first focus waits for the editor's first frame).
  if (view.hasFocus()) return true;
  view.dispatch(view.state.tr.setSelection(Selection.atStart(view.state.doc)));
  view.focus();
  return true;
}
