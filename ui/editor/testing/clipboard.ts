/**
 * The clipboard as a browser's events carry it, for jsdom (which has none): what a copy or cut of
 * the editor's selection writes, and a paste of it read back by the view.
 */
import type { Editor } from '@tiptap/core';

// jsdom has no clipboard events: a paste made by the view reads none.
globalThis.ClipboardEvent ??= class extends Event {
  readonly clipboardData = null;
} as unknown as typeof ClipboardEvent;

/** What a copy or cut writes to the clipboard, the event answered as a browser's would be. */
export function clipboardEvent(editor: Editor, type: 'copy' | 'cut'): Record<string, string> {
  const data: Record<string, string> = {};
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', { value: { clearData: () => undefined, setData: (kind: string, value: string) => (data[kind] = value) } });
  editor.view.dom.dispatchEvent(event);
  return data;
}

/** Pastes what `clipboardEvent` wrote at the editor's selection; whether the view took it. */
export const pasteData = (editor: Editor, data: Record<string, string>): boolean => editor.view.pasteHTML(data['text/html'] ?? '');

/**
 * Drags the editor's selection and drops it at `to` (a position), as the browser's drag events
 * carry it: moved, or copied with the copy key held. jsdom lays nothing out, so the view finds the
 * drag inside its selection and the drop at `to` without coordinates.
 */
export function dragAndDrop(editor: Editor, to: number, copy = false): void {
  const view = editor.view;
  const data: Record<string, string> = {};
  const dataTransfer = {
    files: [],
    effectAllowed: '',
    clearData: () => undefined,
    setData: (kind: string, value: string) => (data[kind] = value),
    getData: (kind: string) => data[kind] ?? '',
  };
  const event = (type: string) => {
    const made = new Event(type, { bubbles: true, cancelable: true });
    Object.defineProperties(made, { dataTransfer: { value: dataTransfer }, clientX: { value: 0 }, clientY: { value: 0 }, ctrlKey: { value: copy }, altKey: { value: copy } });
    return made;
  };
  const at = view.posAtCoords.bind(view);
  try {
    view.posAtCoords = () => ({ pos: view.state.selection.from, inside: -1, affinity: 1 });
    view.dom.dispatchEvent(event('dragstart'));
    view.posAtCoords = () => ({ pos: to, inside: -1, affinity: 1 });
    view.dom.dispatchEvent(event('drop'));
  } finally {
    view.posAtCoords = at;
  }
}
