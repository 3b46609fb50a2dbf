/**
 * The suggesting mode in the editor: while the bridge is active, typing, pasting, dropping and
 * deleting become writes on suggestion records instead of changes of the text, and every other
 * change is stopped (or redone as a text edit when it is one). Placed suggestions are drawn in
 * the page: removed text struck through, inserted text as a widget, both in the author's colour.
 */
import { Extension } from '@tiptap/core';
import type { Node as PMNode, Slice } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import { shortcutBindings } from '../../shell/shortcuts/shortcuts';
import { notARevision } from '../extensions/revisionTracking';
import { elementList, elementPos } from '../schema/elements';
import { deleteBackward, deleteForward, textEdit, textReplacement, type EditResult, type ElementSpan, type OwnPlaced, type RefusalReason } from './arithmetic';
import { anchorsOf, insideTextElement, placeSuggestion, rangeText, withinOneTextElement, type Place } from './anchors';
import type { ShownSuggestion, SuggestionBridge, SuggestionWrite } from './bridge';
import { suggestionTextLimit } from './records';

interface SuggestionState {
  placed: ReadonlyMap<string, Place>;
  decorations: DecorationSet;
}

export const suggestedChangesKey = new PluginKey<SuggestionState>('suggestedChanges');
export const deletedClass = 'qh-suggestion-deleted';
export const insertedClass = 'qh-suggestion-inserted';

type Meta = { refresh?: boolean; accept?: boolean };
const metaOf = (tr: Transaction) => tr.getMeta(suggestedChangesKey) as Meta | undefined;
const isRemote = (tr: Transaction) => (tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined)?.isChangeOrigin === true;

const noPlaces: ReadonlyMap<string, Place> = new Map();

export function placedSuggestions(state: EditorState): ReadonlyMap<string, Place> {
  return suggestedChangesKey.getState(state)?.placed ?? noPlaces;
}

export function isSuggesting(state: EditorState): boolean {
  const plugin = suggestedChangesKey.get(state) as (Plugin & { spec: { bridge?: SuggestionBridge } }) | undefined;
  return plugin?.spec.bridge?.active === true;
}

/** The text element holding both positions, as the arithmetic sees it. */
export function elementSpan(doc: PMNode, from: number, to: number): ElementSpan | null {
  if (!insideTextElement(doc, from)) return null;
  const $from = doc.resolve(from);
  const start = $from.start();
  const end = $from.end();
  if (to < start || to > end) return null;
  return { start, end, text: rangeText(doc, start, end) };
}

function placeAll(state: EditorState, shown: readonly ShownSuggestion[], bindingState: EditorState): Map<string, Place> {
  const placed = new Map<string, Place>();
  for (const suggestion of shown) {
    const place = placeSuggestion(state, suggestion, bindingState);
    if (place !== null) placed.set(suggestion.id, place);
  }
  return placed;
}

function mapPlaces(tr: Transaction, previous: ReadonlyMap<string, Place>, shown: readonly ShownSuggestion[]): Map<string, Place> {
  const placed = new Map<string, Place>();
  for (const suggestion of shown) {
    const place = previous.get(suggestion.id);
    if (place === undefined) continue;
    if (place.from === place.to) {
      const point = tr.mapping.map(place.from, -1);
      if (insideTextElement(tr.doc, point)) placed.set(suggestion.id, { from: point, to: point });
      continue;
    }
    const from = tr.mapping.map(place.from, 1);
    const to = tr.mapping.map(place.to, -1);
    if (from < to && withinOneTextElement(tr.doc, from, to) && rangeText(tr.doc, from, to) === suggestion.deleted) placed.set(suggestion.id, { from, to });
  }
  return placed;
}

function insertedWidget(suggestion: ShownSuggestion): HTMLElement {
  const ins = document.createElement('ins');
  ins.className = insertedClass;
  ins.dataset.suggestion = suggestion.id;
  ins.style.setProperty('--suggestion-color', suggestion.color);
  ins.textContent = suggestion.inserted;
  return ins;
}

function draw(doc: PMNode, placed: ReadonlyMap<string, Place>, shown: readonly ShownSuggestion[]): DecorationSet {
  const decorations: Decoration[] = [];
  for (const suggestion of shown) {
    const place = placed.get(suggestion.id);
    if (place === undefined) continue;
    if (place.from < place.to) {
      decorations.push(
        Decoration.inline(place.from, place.to, { nodeName: 'del', class: deletedClass, 'data-suggestion': suggestion.id, style: `--suggestion-color: ${suggestion.color}` }),
      );
    }
    if (suggestion.inserted !== '') {
      decorations.push(
        Decoration.widget(place.to, () => insertedWidget(suggestion), { side: -1, ignoreSelection: true, key: `suggestion-${suggestion.id}-${suggestion.color}-${suggestion.inserted}` }),
      );
    }
  }
  return DecorationSet.create(doc, decorations);
}

const ownPlaced = (state: EditorState, bridge: SuggestionBridge): OwnPlaced[] => {
  const placed = placedSuggestions(state);
  return bridge.shown.flatMap((s) => {
    const place = s.own ? placed.get(s.id) : undefined;
    return place === undefined ? [] : [{ id: s.id, from: place.from, to: place.to, inserted: s.inserted }];
  });
};

/** Hands an edit result to the bridge and moves the cursor; the text itself never changes. */
export function writeEdit(view: EditorView, bridge: SuggestionBridge, result: EditResult): void {
  if (!result.ok) {
    bridge.refuse(result.reason);
    return;
  }
  const { state } = view;
  const writes: SuggestionWrite[] = [];
  for (const write of result.writes) {
    if (write.kind === 'remove') {
      writes.push(write);
      continue;
    }
    const deleted = rangeText(state.doc, write.from, write.to);
    if (/[\n\uFFFC]/.test(deleted)) return bridge.refuse('structure');
    if (deleted.length > suggestionTextLimit || write.inserted.length > suggestionTextLimit) return bridge.refuse('tooLong');
    const anchors = anchorsOf(state, write.from, write.to);
    if (anchors === null) return;
    writes.push(write.kind === 'create' ? { kind: 'create', ...anchors, deleted, inserted: write.inserted } : { kind: 'update', id: write.id, ...anchors, deleted, inserted: write.inserted });
  }
  if (writes.length > 0) bridge.write(writes);
  const cursor = Math.max(0, Math.min(result.cursor, view.state.doc.content.size));
  const selection = view.state.selection;
  if (selection.empty && selection.from === cursor) return;
  view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(cursor))).scrollIntoView().setMeta('addToHistory', false));
}

/** What a stopped change amounts to: nothing, a refusal, or one text replacement. */
export function stoppedChange(before: PMNode, after: PMNode): { kind: 'none' } | { kind: 'refuse'; reason: RefusalReason } | { kind: 'edit'; from: number; to: number; text: string } {
  const was = elementList(before);
  const now = elementList(after);
  if (was.length !== now.length) return { kind: 'refuse', reason: 'structure' };
  const changed: number[] = [];
  for (let i = 0; i < was.length; i += 1) if (!was[i]!.eq(now[i]!)) changed.push(i);
  if (changed.length === 0) return { kind: 'none' };
  if (changed.length > 1) return { kind: 'refuse', reason: 'structure' };
  const index = changed[0]!;
  const old = was[index]!;
  const next = now[index]!;
  if (!old.isTextblock || old.type !== next.type || !old.hasMarkup(next.type, next.attrs, next.marks)) return { kind: 'refuse', reason: 'structure' };
  const start = old.content.findDiffStart(next.content) ?? 0;
  const end = old.content.findDiffEnd(next.content) ?? { a: old.content.size, b: next.content.size };
  const oldEnd = Math.max(start, end.a);
  const newEnd = Math.max(start, end.b + (oldEnd - end.a));
  const textOnly = (node: PMNode, from: number, to: number) => {
    let only = true;
    node.nodesBetween(from, to, (child) => {
      if (!child.isText) only = false;
    });
    return only;
  };
  if (!textOnly(old, start, oldEnd) || !textOnly(next, start, newEnd)) return { kind: 'refuse', reason: 'structure' };
  const oldText = old.textBetween(start, oldEnd);
  const newText = next.textBetween(start, newEnd);
  const replacement = textReplacement(oldText, newText);
  if (replacement === null) return { kind: 'refuse', reason: 'format' };
  const offset = elementPos(before, index) + 1;
  return { kind: 'edit', from: offset + start + replacement.start, to: offset + start + replacement.end, text: replacement.text };
}

const passesUntouched = (tr: Transaction) =>
  !tr.docChanged ||
  metaOf(tr)?.accept === true ||
  tr.getMeta('appendedTransaction') !== undefined ||
  tr.getMeta(notARevision) === true ||
  isRemote(tr);

export function suggestedChangesPlugin(bridge: SuggestionBridge): Plugin<SuggestionState> {
  let view: EditorView | null = null;
  const edit = (editorView: EditorView, result: EditResult) => {
    writeEdit(editorView, bridge, result);
    return true;
  };
  return new Plugin<SuggestionState>({
    key: suggestedChangesKey,
    bridge,
    state: {
      init: (_config, state) => {
        const placed = placeAll(state, bridge.shown, state);
        return { placed, decorations: draw(state.doc, placed, bridge.shown) };
      },
      apply(tr, value, oldState, state) {
        if (metaOf(tr)?.refresh === true || (tr.docChanged && isRemote(tr))) {
          const placed = placeAll(state, bridge.shown, oldState);
          return { placed, decorations: draw(state.doc, placed, bridge.shown) };
        }
        if (!tr.docChanged) return value;
        const placed = mapPlaces(tr, value.placed, bridge.shown);
        return { placed, decorations: draw(state.doc, placed, bridge.shown) };
      },
    },
    filterTransaction(tr, state) {
      if (!bridge.active || passesUntouched(tr)) return true;
      if (view?.composing === true) return false;
      const outcome = stoppedChange(state.doc, tr.doc);
      if (outcome.kind === 'refuse') bridge.refuse(outcome.reason);
      if (outcome.kind === 'edit') {
        const doc = state.doc;
        queueMicrotask(() => {
          if (view === null || view.isDestroyed || view.state.doc !== doc || !bridge.active) return;
          writeEdit(view, bridge, textEdit(elementSpan(doc, outcome.from, outcome.to), ownPlaced(view.state, bridge), outcome.from, outcome.to, outcome.text));
        });
      }
      return false;
    },
    props: {
      decorations: (state) => suggestedChangesKey.getState(state)?.decorations,
      handleTextInput(editorView, from, to, text) {
        if (!bridge.active || editorView.composing) return false;
        return edit(editorView, textEdit(elementSpan(editorView.state.doc, from, to), ownPlaced(editorView.state, bridge), from, to, text));
      },
      handlePaste(editorView, _event, slice: Slice) {
        if (!bridge.active) return false;
        const text = slice.content.textBetween(0, slice.content.size, '\n', '\uFFFC');
        if (/[\n\uFFFC]/.test(text)) {
          bridge.refuse('structure');
          return true;
        }
        const { from, to } = editorView.state.selection;
        return edit(editorView, textEdit(elementSpan(editorView.state.doc, from, to), ownPlaced(editorView.state, bridge), from, to, text));
      },
      handleDrop() {
        if (!bridge.active) return false;
        bridge.refuse('structure');
        return true;
      },
    },
    view(editorView) {
      view = editorView;
      return {
        update(updated, previous) {
          if (updated.state.doc !== previous.doc || placedSuggestions(updated.state) !== placedSuggestions(previous)) bridge.placedChanged();
        },
        destroy() {
          view = null;
        },
      };
    },
  });
}

type KeyCommand = (view: EditorView) => boolean;

function deletion(bridge: SuggestionBridge, backward: boolean, byWord: boolean): KeyCommand {
  return (view) => {
    const { from, to, head } = view.state.selection;
    const element = elementSpan(view.state.doc, head, head);
    const own = ownPlaced(view.state, bridge);
    writeEdit(view, bridge, backward ? deleteBackward(element, own, from, to, byWord) : deleteForward(element, own, from, to, byWord));
    return true;
  };
}

export function suggestingKeys(bridge: SuggestionBridge): Record<string, KeyCommand> {
  const keys: Record<string, KeyCommand> = {
    Backspace: deletion(bridge, true, false),
    'Shift-Backspace': deletion(bridge, true, false),
    'Mod-Backspace': deletion(bridge, true, true),
    'Alt-Backspace': deletion(bridge, true, true),
    Delete: deletion(bridge, false, false),
    'Mod-Delete': deletion(bridge, false, true),
    'Alt-Delete': deletion(bridge, false, true),
  };
  for (const id of ['editor.enter', 'editor.lineBreak', 'editor.tab', 'editor.shiftTab'] as const) {
    for (const key of shortcutBindings[id]) {
      keys[key] = () => {
        bridge.refuse('structure');
        return true;
      };
    }
  }
  for (const key of shortcutBindings['editor.undo']) keys[key] = () => (bridge.undo(), true);
  for (const key of shortcutBindings['editor.redo']) keys[key] = () => (bridge.redo(), true);
  return keys;
}

export interface SuggestedChangesOptions {
  bridge: SuggestionBridge | null;
}

export const SuggestedChanges = Extension.create<SuggestedChangesOptions>({
  name: 'suggestedChanges',
  priority: 9000,
  addOptions: () => ({ bridge: null }),
  addProseMirrorPlugins() {
    return this.options.bridge === null ? [] : [suggestedChangesPlugin(this.options.bridge)];
  },
  addKeyboardShortcuts() {
    const bridge = this.options.bridge;
    if (bridge === null) return {};
    const shortcuts: Record<string, (props: { editor: { view: EditorView } }) => boolean> = {};
    for (const [key, command] of Object.entries(suggestingKeys(bridge))) shortcuts[key] = ({ editor }) => bridge.active && command(editor.view);
    return shortcuts;
  },
});
