/**
 * Which key presses undo or redo a view: the bindings of `editor.undo` and `editor.redo`,
 * outside text entry and dialogs, either on the page body while no dialog is open or inside the
 * view's container. Apart from React so that the rules can be tested on their own.
 */
import { dialogSelector, isComposing, type ShortcutEvent } from '../shortcuts/handler';
import { matchesCommand } from '../shortcuts/shortcuts';

const nonTextInputs = new Set(['button', 'checkbox', 'color', 'file', 'image', 'radio', 'range', 'reset', 'submit']);

export function isTextEntry(element: Element): boolean {
  if (element instanceof HTMLTextAreaElement) return true;
  if (element instanceof HTMLInputElement) return !nonTextInputs.has(element.type.toLowerCase());
  if (element instanceof HTMLElement && element.isContentEditable) return true;
  // Also where the platform does not compute isContentEditable.
  return element.closest('[contenteditable]:not([contenteditable="false"])') !== null;
}

export type UndoAction = 'undo' | 'redo';

export function undoKeyAction(event: ShortcutEvent, container: Element | null, apple: boolean): UndoAction | null {
  if (event.defaultPrevented || isComposing(event)) return null;
  const action: UndoAction | null = matchesCommand(event, 'editor.undo', apple)
    ? 'undo'
    : matchesCommand(event, 'editor.redo', apple)
      ? 'redo'
      : null;
  if (!action) return null;
  const target = event.target;
  if (!(target instanceof Element) || isTextEntry(target) || target.closest(dialogSelector)) return null;
  const document = target.ownerDocument;
  const onQuietBody = target === document.body && document.querySelector(dialogSelector) === null;
  if (!onQuietBody && !(container !== null && container.contains(target))) return null;
  return action;
}
