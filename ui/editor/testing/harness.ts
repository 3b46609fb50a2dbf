/**
 * Test editors of the real assembly in a DOM, described as lists of [type, text]: "|" marks the
 * cursor, "[" and "]" a selection, "\n" a hard break. Typing goes through the editor's own text
 * input handlers and keys through its key handlers, as a browser's events would. The lines are the
 * script's elements, built in the product's shape (`groupedEditor`) unless `grouped` says otherwise.
 */
import { Editor, type EditorOptions, type JSONContent } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import type { ElementType, FormatProfile, ScriptFormat, ScriptLanguage } from '../../screenplay/contentSchema';
import { conventionsFor } from '../../screenplay/conventions';
import { resolveProfile } from '../../screenplay/profiles';
import type { ScriptContext } from '../../screenplay/sceneIndex';
import { screenplayEditorExtensions, type AssemblyOptions } from '../assembly';
import type { FlowOptions } from '../flow/flowTables';
import { forEachElement, groupName } from '../schema/elements';
import { groupedEditor, groupedJSON } from '../schema/groups';
import { at } from './grouped';
import { afterEach } from 'vitest';

// A view left open keeps its DOM observer's timer, which would fire after the test's DOM is gone.
const openEditors = new Set<Editor>();
afterEach(() => {
  for (const editor of openEditors) if (!editor.isDestroyed) editor.destroy();
  openEditors.clear();
});

export type Line = [ElementType, string] | [ElementType, string, Record<string, unknown>];

export function testContext(language: ScriptLanguage = 'en', format?: ScriptFormat, profile: FormatProfile = 'screenplay-us-letter'): ScriptContext {
  return { profile: resolveProfile(profile, format), conventions: conventionsFor(language) };
}

function inline(text: string): JSONContent[] {
  const out: JSONContent[] = [];
  text.split('\n').forEach((piece, i) => {
    if (i > 0) out.push({ type: 'hardBreak' });
    if (piece !== '') out.push({ type: 'text', text: piece });
  });
  return out;
}

export interface TestEditorOptions extends Omit<Partial<AssemblyOptions>, 'grouped'> {
  language?: ScriptLanguage;
  format?: ScriptFormat;
  dialogueEnter?: FlowOptions['dialogueEnter'];
  /** Where the editor's element goes (a detached element by default). */
  element?: EditorOptions['element'];
  /**
   * The elements in groups as built (`groupSizes`), in the sizes given, in order, or flat (`false`);
   * the product's shape (`groupedEditor`) when not given. Also the binding's shape when a shared
   * document is given.
   */
  grouped?: boolean | readonly number[];
}

function grouped(content: JSONContent[], sizes: boolean | readonly number[]): JSONContent[] {
  if (sizes === false) return content;
  if (sizes === true) return groupedJSON(content);
  if (sizes.reduce((sum, size) => sum + size, 0) !== content.length) throw new RangeError(`Groups of ${sizes.join('+')} for ${content.length} lines`);
  let start = 0;
  return sizes.map((size) => ({ type: groupName, content: content.slice(start, (start += size)) }));
}

export function testEditor(lines: Line[], options: TestEditorOptions = {}): Editor {
  const marks: number[] = [];
  let pos = 0;
  const content = lines.map(([type, raw, attrs], i) => {
    if (type === 'page_break' || type === 'image') {
      pos += 1;
      return { type, attrs: { id: attrs?.id ?? `e${i}`, ...attrs } } as JSONContent;
    }
    pos += 1;
    let text = '';
    for (const char of raw) {
      if (char === '|' || char === '[' || char === ']') marks.push(pos + text.length);
      else text += char;
    }
    const nodes = inline(text);
    let size = 0;
    for (const node of nodes) size += node.type === 'hardBreak' ? 1 : node.text!.length;
    pos += size + 1;
    return { type, attrs: { id: attrs?.id ?? `e${i}`, ...attrs }, ...(nodes.length > 0 ? { content: nodes } : {}) } as JSONContent;
  });
  const context = options.context ?? testContext(options.language, options.format);
  const flow: FlowOptions = { dialogueEnter: options.dialogueEnter ?? 'action', format: options.format };
  const { grouped: sizes = groupedEditor, ...assembly } = options;
  const editor = new Editor({
    element: options.element ?? document.createElement('div'),
    extensions: screenplayEditorExtensions({ context, flowOptions: () => flow, ...assembly, grouped: sizes !== false }),
    content: { type: 'doc', content: grouped(content, sizes) },
  });
  openEditors.add(editor);
  if (marks.length > 0) {
    // The marks are counted in the lines as a flat document holds them.
    const doc = editor.state.doc;
    const [from, to = from] = marks.map((mark) => at(doc, mark));
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(doc, from!, to)));
  }
  return editor;
}

/** Positions in `testEditor` count hard breaks as one character, as the document does. */
export function typeText(editor: Editor, text: string): void {
  const view = editor.view;
  for (const char of text) {
    const selection = view.state.selection;
    const { from, to } = selection;
    // Over a selection beyond one line the view replaces the selection itself, as a key press does.
    const whole = !(selection instanceof TextSelection) || !selection.$from.sameParent(selection.$to);
    const insert = () => (whole ? view.state.tr.insertText(char) : view.state.tr.insertText(char, from, to));
    const handled = view.someProp('handleTextInput', (handler) => handler(view, from, to, char, insert));
    if (!handled) view.dispatch(insert());
  }
}

/** A key press, e.g. "Enter", "Shift-Tab", "Mod-4" (Mod is Ctrl here). */
export function press(editor: Editor, combo: string): boolean {
  const parts = combo.split('-');
  const key = parts.pop()!;
  const event = new KeyboardEvent('keydown', {
    key,
    ctrlKey: parts.includes('Mod') || parts.includes('Ctrl'),
    shiftKey: parts.includes('Shift'),
    altKey: parts.includes('Alt'),
    bubbles: true,
    cancelable: true,
  });
  const view = editor.view;
  return view.someProp('handleKeyDown', (handler) => handler(view, event)) ?? false;
}

/** The document as [type, text] lines with the cursor ("|") or selection ("[", "]") marked. */
export function lines(editor: Editor): [string, string][] {
  const { doc, selection } = editor.state;
  const out: [string, string][] = [];
  forEachElement(doc, (node, offset) => {
    let text = '';
    const at = (pos: number) => {
      if (selection.empty && pos === selection.from) text += '|';
      else if (!selection.empty && pos === selection.from) text += '[';
      else if (!selection.empty && pos === selection.to) text += ']';
    };
    if (node.isTextblock) {
      let pos = offset + 1;
      at(pos);
      node.forEach((child) => {
        if (child.isText) {
          for (const char of child.text!) {
            text += char;
            pos += char.length;
            at(pos);
          }
        } else {
          text += '\n';
          pos += 1;
          at(pos);
        }
      });
    }
    out.push([node.type.name, text]);
  });
  return out;
}

export function ids(editor: Editor): (string | null)[] {
  const out: (string | null)[] = [];
  forEachElement(editor.state.doc, (node) => out.push(node.attrs.id as string | null));
  return out;
}
