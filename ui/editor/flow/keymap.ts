/**
 * The screenplay keymap: every editor command on each key the shortcut table gives it. Completion
 * goes first on Enter, Tab, Escape and the arrow keys; then the element flow.
 */
import { Extension, type Editor } from '@tiptap/core';
import { toggleMark } from '@tiptap/pm/commands';
import { redo as historyRedo, undo as historyUndo } from '@tiptap/pm/history';
import type { Command } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { redo as sharedRedo, undo as sharedUndo, yUndoPluginKey } from '@tiptap/y-tiptap';
import { conventionsFor, type ScriptConventions } from '../../screenplay/conventions';
import { shortcutBindings, type ShortcutCommandId } from '../../shell/shortcuts/shortcuts';
import { acceptCompletion, dismissCompletion, moveCompletion } from '../extensions/completion';
import {
  enterFlow,
  insertPageBreak,
  lineBreak,
  setElementType,
  shiftTabFlow,
  tabFlow,
  toggleDualDialogue,
  type FlowContext,
} from './commands';
import { defaultFlowOptions, elementCommandIds, elementForCommand, type FlowOptions } from './flowTables';
import { deleteAcrossGroups, joinAcrossGroups } from './groupEdges';

export interface ScreenplayKeymapOptions {
  flowOptions: () => FlowOptions;
  conventions: ScriptConventions;
  onEscape: (view: EditorView) => boolean;
  onElementMenu: (view: EditorView) => boolean;
  collaborative: boolean;
}

const either =
  (...commands: Command[]): Command =>
  (state, dispatch, view) =>
    commands.some((command) => command(state, dispatch, view));

const undoCommand: Command = (state, dispatch) =>
  yUndoPluginKey.getState(state) !== undefined ? sharedUndo(state) === true : historyUndo(state, dispatch);
const redoCommand: Command = (state, dispatch) =>
  yUndoPluginKey.getState(state) !== undefined ? sharedRedo(state) === true : historyRedo(state, dispatch);

export function screenplayCommands(options: ScreenplayKeymapOptions): Partial<Record<ShortcutCommandId, Command>> {
  const context = (): FlowContext => ({ options: options.flowOptions(), conventions: options.conventions });
  const commands: Partial<Record<ShortcutCommandId, Command>> = {
    'editor.enter': either(acceptCompletion(options.conventions, true), enterFlow(context)),
    'editor.tab': either(acceptCompletion(options.conventions, false), tabFlow(context)),
    'editor.shiftTab': shiftTabFlow(context),
    'editor.lineBreak': lineBreak,
    'editor.escape': either(dismissCompletion, (_state, _dispatch, view) => (view ? options.onEscape(view) : false)),
    'editor.suggestionNext': moveCompletion(1),
    'editor.suggestionPrevious': moveCompletion(-1),
    'editor.undo': undoCommand,
    'editor.redo': redoCommand,
    'editor.bold': (state, dispatch) => toggleMark(state.schema.marks.bold!)(state, dispatch),
    'editor.italic': (state, dispatch) => toggleMark(state.schema.marks.italic!)(state, dispatch),
    'editor.underline': (state, dispatch) => toggleMark(state.schema.marks.underline!)(state, dispatch),
    'editor.pageBreak': insertPageBreak(context),
    'editor.dualDialogue': toggleDualDialogue,
    'editor.elementMenu': (_state, _dispatch, view) => (view ? options.onElementMenu(view) : false),
  };
  elementCommandIds.forEach((id, n) => {
    commands[id] = (state, dispatch, view) => {
      const type = elementForCommand(n, options.flowOptions().format);
      return type === undefined ? false : setElementType(type)(state, dispatch, view);
    };
  });
  return commands;
}

export const ScreenplayKeymap = Extension.create<ScreenplayKeymapOptions>({
  name: 'screenplayKeymap',
  priority: 1000,
  addOptions: () => ({
    flowOptions: () => defaultFlowOptions,
    conventions: conventionsFor('de'),
    onEscape: () => false,
    onElementMenu: () => false,
    collaborative: false,
  }),
  addKeyboardShortcuts() {
    const bindings: Record<string, (props: { editor: Editor }) => boolean> = {};
    for (const [id, command] of Object.entries(screenplayCommands(this.options))) {
      for (const key of shortcutBindings[id as ShortcutCommandId]) {
        bindings[key] = ({ editor }) => command(editor.state, editor.view.dispatch, editor.view);
      }
    }
    // Before the core keymap's joins, which at a group's edge would join the groups.
    for (const [key, direction] of [['Backspace', -1], ['Delete', 1]] as const) {
      const join = joinAcrossGroups(direction);
      const bound = bindings[key];
      bindings[key] = (props) => join(props.editor.state, props.editor.view.dispatch) || (bound?.(props) ?? false);
    }
    // A selection across groups deleted as inside one, before the core keymap's deletion.
    for (const key of ['Backspace', 'Delete', 'Mod-Backspace', 'Mod-Delete', 'Shift-Backspace']) {
      const bound = bindings[key];
      bindings[key] = (props) => deleteAcrossGroups(props.editor.state, props.editor.view.dispatch) || (bound?.(props) ?? false);
    }
    return bindings;
  },
});
