/**
 * A typed character at a collapsed caret inside a run of text goes in as a transaction from the
 * key press, instead of letting the browser edit the page and reading the change back. It passes
 * through the `handleTextInput` props first, as a read-back insertion does, so input rules,
 * guards, locks, suggesting mode and revision marking see it the same way. Whatever the browser
 * might insert differently stays native: composition and input methods, modifier chords, control
 * characters, an empty element, a caret beside a non-text node or between differently marked text.
 */
import { Extension } from '@tiptap/core';
import { Mark, type ResolvedPos } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';

export const textInputKey = new PluginKey('textInput');

type KeyDown = { key: string; keyCode: number };

interface PendingDom {
  domObserver?: { flush(): void };
}

/** The character a key press types, when it is one plain printable character and no input method is involved. */
export function typedCharacter(event: KeyboardEvent, down: KeyDown | null): string | null {
  if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return null;
  // An input method reports its keys as 229; a press without its own key-down came from elsewhere.
  if (down === null || down.keyCode === 229 || down.key !== event.key) return null;
  const text = event.key;
  if (text.length !== 1 || text.charCodeAt(0) !== event.charCode) return null;
  const code = event.charCode;
  if (code < 0x20 || (code >= 0x7f && code < 0xa0) || (code >= 0xd800 && code < 0xe000)) return null;
  return text;
}

/** Whether inserting at this caret is a plain extension of a text run, as the browser would do it. */
export function plainTextCaret($pos: ResolvedPos): boolean {
  const parent = $pos.parent;
  if (!parent.isTextblock || parent.content.size === 0) return false;
  if ($pos.textOffset > 0) return true;
  const before = $pos.nodeBefore;
  const after = $pos.nodeAfter;
  if ((before !== null && !before.isText) || (after !== null && !after.isText)) return false;
  return before === null || after === null || Mark.sameSet(before.marks, after.marks);
}

function insertTyped(view: EditorView, text: string): boolean {
  (view as unknown as PendingDom).domObserver?.flush();
  const { selection } = view.state;
  if (!(selection instanceof TextSelection) || !selection.empty || !plainTextCaret(selection.$from)) return false;
  const $from = selection.$from;
  if (!$from.parent.canReplaceWith($from.index(), $from.index(), view.state.schema.nodes.text!)) return false;
  const pos = selection.from;
  const deflt = () => view.state.tr.insertText(text, pos, pos).scrollIntoView();
  if (!view.someProp('handleTextInput', (handler) => handler(view, pos, pos, text, deflt))) view.dispatch(deflt());
  return true;
}

export function textInputPlugin(): Plugin {
  let down: KeyDown | null = null;
  return new Plugin({
    key: textInputKey,
    props: {
      handleDOMEvents: {
        keydown(_view, event) {
          down = { key: event.key, keyCode: event.keyCode };
          return false;
        },
      },
      handleKeyPress(view, event) {
        const last = down;
        down = null;
        if (!view.editable || view.composing) return false;
        const text = typedCharacter(event, last);
        return text !== null && insertTyped(view, text);
      },
    },
  });
}

export const TextInput = Extension.create({
  name: 'textInput',
  addProseMirrorPlugins: () => [textInputPlugin()],
});
