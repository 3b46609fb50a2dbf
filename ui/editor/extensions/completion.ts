/**
 * Completion of character cues, scene-heading locations and times of day from what the script
 * already holds. The list state is derived from the editor state on every change; the commands
 * move the highlight, dismiss the list and take the highlighted entry.
 */
import { Plugin, PluginKey, TextSelection, type Command, type EditorState } from '@tiptap/pm/state';
import { normalizeSpaces, type ScriptConventions } from '../../screenplay/conventions';
import { headingQuery } from '../../screenplay/headings';
import type { ScriptIndex } from '../../screenplay/sceneIndex';
import { createFollowing } from '../flow/commands';
import { elementDepth } from '../schema/elements';
import { elementNodeText } from '../schema/queries';
import { sceneIndexOf } from './sceneIndex';

export type CompletionKind = 'character' | 'location' | 'time';

export interface CompletionState {
  active: boolean;
  kind: CompletionKind;
  elementPos: number;
  from: number;
  to: number;
  items: string[];
  index: number;
  dismissedText: string | undefined;
}

export type CompletionMeta = { type: 'move'; delta: 1 | -1 } | { type: 'dismiss' } | { type: 'select'; index: number };

export const completionKey = new PluginKey<CompletionState>('suggestions');
export const maxCompletionItems = 6;

const closed: CompletionState = { active: false, kind: 'character', elementPos: -1, from: -1, to: -1, items: [], index: 0, dismissedText: undefined };

interface CompletionContext {
  kind: CompletionKind;
  elementPos: number;
  from: number;
  to: number;
  query: string;
  text: string;
}

export function completionContext(state: EditorState, conventions: ScriptConventions): CompletionContext | undefined {
  const { selection } = state;
  if (!selection.empty) return undefined;
  const $head = selection.$head;
  const depth = elementDepth(state.doc);
  if ($head.depth !== depth || !$head.parent.isTextblock) return undefined;
  const node = $head.parent;
  if ($head.parentOffset !== node.content.size) return undefined;
  const elementPos = $head.before(depth);
  const start = elementPos + 1;
  const end = start + node.content.size;
  const text = elementNodeText(node);
  if (node.type.name === 'character') {
    if (text.trim() === '' || text.includes('(')) return undefined;
    return { kind: 'character', elementPos, from: start, to: end, query: normalizeSpaces(text).toLocaleUpperCase(conventions.locale), text };
  }
  if (node.type.name === 'scene_heading') {
    const query = headingQuery(text, conventions);
    if (query === undefined) return undefined;
    if (query.kind === 'location' && query.query.trim() === '') return undefined;
    return { kind: query.kind, elementPos, from: start + query.start, to: end, query: query.query, text };
  }
  return undefined;
}

function byFrequency(values: readonly string[]): string[] {
  const counts = new Map<string, number>();
  for (const value of values) if (value !== '') counts.set(value, (counts.get(value) ?? 0) + 1);
  // Map keeps first appearance order; the sort is stable.
  return [...counts.entries()].sort((a, b) => b[1] - a[1]).map(([value]) => value);
}

type Candidates = Record<CompletionKind, string[]>;
const timeParts = /\s+[-–—]+\s+/u;
const candidateCache = new WeakMap<ScriptIndex, Map<ScriptConventions, Candidates>>();

export function completionCandidates(index: ScriptIndex, conventions: ScriptConventions): Candidates {
  let byConventions = candidateCache.get(index);
  if (byConventions === undefined) {
    byConventions = new Map();
    candidateCache.set(index, byConventions);
  }
  let candidates = byConventions.get(conventions);
  if (candidates === undefined) {
    const character = [...index.characters]
      .sort((a, b) => b.cueCount - a.cueCount || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
      .map((entry) => entry.name);
    const location = byFrequency(index.scenes.map((scene) => scene.heading.location));
    // A query is what follows a heading's last dash, so "NIGHT – CONTINUOUS" offers its parts.
    const time = [...new Set([...byFrequency(index.scenes.flatMap((scene) => scene.heading.time.split(timeParts))), ...conventions.suggestedTimes])];
    candidates = { character, location, time };
    byConventions.set(conventions, candidates);
  }
  return candidates;
}

export function completionItems(candidates: readonly string[], query: string): string[] {
  const exact = query.trimEnd();
  const items: string[] = [];
  for (const candidate of candidates) {
    if (candidate.startsWith(query) && candidate !== exact) items.push(candidate);
    if (items.length === maxCompletionItems) break;
  }
  return items;
}

const sameItems = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((item, i) => item === b[i]);

export function completionPlugin(conventions: ScriptConventions): Plugin<CompletionState> {
  return new Plugin<CompletionState>({
    key: completionKey,
    state: {
      init: () => closed,
      apply(tr, previous, _old, state) {
        const meta = tr.getMeta(completionKey) as CompletionMeta | undefined;
        const context = completionContext(state, conventions);
        // Moving away and back to the end of an unchanged text keeps a dismissed list closed.
        if (context === undefined) return tr.docChanged || previous.dismissedText === undefined ? closed : { ...closed, dismissedText: previous.dismissedText };
        if (meta?.type === 'dismiss' || previous.dismissedText === context.text) return { ...closed, dismissedText: context.text };
        const index = sceneIndexOf(state)?.index;
        if (index === undefined) return closed;
        const items = completionItems(completionCandidates(index, conventions)[context.kind], context.query);
        if (items.length === 0) return closed;
        let highlight = previous.active && previous.kind === context.kind && sameItems(previous.items, items) ? previous.index : 0;
        if (meta?.type === 'move') highlight = (highlight + meta.delta + items.length) % items.length;
        if (meta?.type === 'select' && meta.index >= 0 && meta.index < items.length) highlight = meta.index;
        const next: CompletionState = {
          active: true,
          kind: context.kind,
          elementPos: context.elementPos,
          from: context.from,
          to: context.to,
          items,
          index: highlight,
          dismissedText: undefined,
        };
        return previous.active && previous.index === next.index && previous.from === next.from && previous.to === next.to && previous.kind === next.kind && sameItems(previous.items, items)
          ? previous
          : next;
      },
    },
    props: {
      attributes(state): Record<string, string> {
        const completion = completionKey.getState(state);
        if (!completion?.active) return { 'aria-autocomplete': 'list' };
        return {
          'aria-autocomplete': 'list',
          'aria-controls': 'editor-suggestions',
          'aria-activedescendant': `editor-suggestions-${completion.index}`,
        };
      },
    },
  });
}

export function completionOf(state: EditorState): CompletionState | undefined {
  return completionKey.getState(state);
}

function sendMeta(meta: CompletionMeta): Command {
  return (state, dispatch) => {
    if (!completionOf(state)?.active) return false;
    dispatch?.(state.tr.setMeta(completionKey, meta));
    return true;
  };
}

export const moveCompletion = (delta: 1 | -1): Command => sendMeta({ type: 'move', delta });
export const dismissCompletion: Command = sendMeta({ type: 'dismiss' });
export const selectCompletion = (index: number): Command => sendMeta({ type: 'select', index });

/** Takes the highlighted entry; with follow-up a cue opens a dialogue and a time an action. */
export function acceptCompletion(conventions: ScriptConventions, followUp: boolean): Command {
  return (state, dispatch) => {
    const completion = completionOf(state);
    if (!completion?.active) return false;
    if (!dispatch) return true;
    const entry = completion.items[completion.index]!;
    const text = completion.kind === 'location' ? entry + conventions.headingSeparator : entry;
    const tr = state.tr.insertText(text, completion.from, completion.to);
    tr.setSelection(TextSelection.create(tr.doc, completion.from + text.length));
    if (followUp && completion.kind !== 'location') {
      createFollowing(tr, completion.elementPos, completion.kind === 'character' ? 'dialogue' : 'action');
    }
    dispatch(tr.scrollIntoView());
    return true;
  };
}

/**
 * Whether the completion list opens above its line: when it would reach below what the canvas
 * shows (under the status bar) and there is more room above the line than below it. The room is
 * what the canvas shows from the list's top below the line, and up to its bottom above the line.
 */
export function listOpensAbove(listHeight: number, roomBelow: number, roomAbove: number): boolean {
  return listHeight > roomBelow && roomAbove > roomBelow;
}
