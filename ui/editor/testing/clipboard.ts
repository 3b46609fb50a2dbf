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
