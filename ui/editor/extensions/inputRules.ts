/**
 * Two conversions while typing: a scene-heading prefix and a blank typed at the start of an
 * action or cue make it a scene heading; "(" typed at the start of a dialogue makes it a
 * parenthetical "()". The typed character goes in as a change of its own; the conversion follows
 * only when nothing else was added to that change. Backspace right after a conversion takes the
 * conversion back and keeps the character.
 */
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, TextSelection, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { typedHeadingPrefix } from '../../screenplay/headings';
import { elementDepth } from '../schema/elements';

type RuleState = { conversion: Transaction | null };
export const inputRulesKey = new PluginKey<RuleState>('screenplayInputRules');

type Rule = 'heading' | 'parenthetical';

function ruleFor(type: string, textBefore: string): Rule | undefined {
  if ((type === 'action' || type === 'character') && typedHeadingPrefix(textBefore) !== undefined) return 'heading';
  if (type === 'dialogue' && textBefore === '(') return 'parenthetical';
  return undefined;
}

function handleTextInput(view: EditorView, from: number, to: number, text: string): boolean {
  if (view.composing) return false;
  const state = view.state;
  const $from = state.doc.resolve(from);
  const depth = elementDepth(state.doc);
  if ($from.depth !== depth || !$from.sameParent(state.doc.resolve(to))) return false;
  const parent = $from.parent;
  const before = parent.textBetween(0, $from.parentOffset, '\n', '\ufffc') + text;
  const rule = ruleFor(parent.type.name, before);
  if (rule === undefined) return false;

  const typing = state.tr.insertText(text, from, to);
  view.dispatch(typing);
  // Another plugin changed the typing (revision marks): the character simply stays typed.
  if (!view.state.doc.eq(typing.doc)) return true;

  const pos = $from.before(depth);
  const tr = view.state.tr;
  if (rule === 'heading') {
    tr.setNodeMarkup(pos, state.schema.nodes.scene_heading, { id: parent.attrs.id });
  } else {
    tr.setNodeMarkup(pos, state.schema.nodes.parenthetical, { id: parent.attrs.id });
    const afterBracket = from + text.length;
    tr.insertText(')', afterBracket);
    tr.setSelection(TextSelection.create(tr.doc, afterBracket));
  }
  view.dispatch(tr.setMeta(inputRulesKey, { conversion: tr }));
  return true;
}

function undoConversion(view: EditorView): boolean {
  const conversion = inputRulesKey.getState(view.state)?.conversion;
  if (!conversion) return false;
  const tr = view.state.tr;
  for (let i = conversion.steps.length - 1; i >= 0; i -= 1) tr.step(conversion.steps[i]!.invert(conversion.docs[i]!));
  view.dispatch(tr);
  return true;
}

export function inputRulesPlugin(): Plugin<RuleState> {
  return new Plugin<RuleState>({
    key: inputRulesKey,
    state: {
      init: () => ({ conversion: null }),
      apply(tr, previous) {
        const meta = tr.getMeta(inputRulesKey) as RuleState | undefined;
        if (meta) return meta;
        return tr.docChanged || tr.selectionSet ? { conversion: null } : previous;
      },
    },
    props: {
      handleTextInput,
      handleKeyDown(view, event) {
        if (event.key !== 'Backspace' || event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return false;
        return undoConversion(view);
      },
    },
  });
}

// Above the core keymap, whose Backspace would otherwise delete the character first.
export const ScreenplayInputRules = Extension.create({
  name: 'screenplayInputRules',
  priority: 101,
  addProseMirrorPlugins: () => [inputRulesPlugin()],
});
