/**
 * Find and replace over the search plugin: the literal query built from the settings, stepping
 * through matches, replacing one or all (skipping locked lines), and the match count.
 */
import { closeHistory } from '@tiptap/pm/history';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { TextSelection } from '@tiptap/pm/state';
import { yUndoPluginKey } from '@tiptap/y-tiptap';
import { findNext as nextMatch, findPrev as previousMatch, getSearchState, replaceNext, SearchQuery, setSearchState } from 'prosemirror-search';
import { lockedExtents } from '../locks/plugin';
import { isSuggesting } from '../suggestions/plugin';

export interface SearchSettings {
  text: string;
  replace: string;
  caseSensitive: boolean;
  wholeWord: boolean;
}

export const emptySettings: SearchSettings = { text: '', replace: '', caseSensitive: false, wholeWord: false };
export const countLimit = 9999;

type Dispatch = ((tr: Transaction) => void) | undefined;

export function searchQuery(settings: SearchSettings): SearchQuery {
  return new SearchQuery({ search: settings.text, replace: settings.replace, caseSensitive: settings.caseSensitive, wholeWord: settings.wholeWord, literal: true });
}

const currentQuery = (state: EditorState) => getSearchState(state)?.query;

/** Cuts the undo grouping, so the next change is an undo step of its own. */
function cutUndoGroup(state: EditorState, tr: Transaction): Transaction {
  const manager = yUndoPluginKey.getState(state)?.undoManager as { stopCapturing(): void } | undefined;
  manager?.stopCapturing();
  return closeHistory(tr);
}

export function applySearch(state: EditorState, dispatch: Dispatch, settings: SearchSettings, reselect: boolean): boolean {
  const query = searchQuery(settings);
  const tr = setSearchState(state.tr, query);
  if (reselect && query.valid) {
    const match = query.findNext(state, state.selection.from) ?? query.findNext(state, 0);
    if (match !== null) tr.setSelection(TextSelection.create(state.doc, match.from, match.to)).scrollIntoView();
  }
  dispatch?.(tr.setMeta('addToHistory', false));
  return true;
}

export function clearSearch(state: EditorState, dispatch: Dispatch): boolean {
  dispatch?.(setSearchState(state.tr, new SearchQuery({ search: '' })).setMeta('addToHistory', false));
  return true;
}

export function findNext(state: EditorState, dispatch: Dispatch): boolean {
  return currentQuery(state)?.valid === true && nextMatch(state, dispatch);
}

export function findPrevious(state: EditorState, dispatch: Dispatch): boolean {
  return currentQuery(state)?.valid === true && previousMatch(state, dispatch);
}

export function replaceCurrent(state: EditorState, dispatch: Dispatch): boolean {
  if (currentQuery(state)?.valid !== true) return false;
  return replaceNext(state, dispatch === undefined ? undefined : (tr) => dispatch(tr.docChanged ? cutUndoGroup(state, tr) : tr));
}

/** Replaces every match outside locked lines; the counts, and the transaction when one was made. */
export function replaceAllPlan(state: EditorState): { replaced: number; skipped: number; tr: Transaction | null } {
  const query = currentQuery(state);
  if (query === undefined || !query.valid) return { replaced: 0, skipped: 0, tr: null };
  const locked = isSuggesting(state) ? [] : lockedExtents(state);
  const range = getSearchState(state)?.range ?? { from: 0, to: state.doc.content.size };
  const collected: NonNullable<ReturnType<SearchQuery['findNext']>>[] = [];
  let skipped = 0;
  for (let from = range.from, match = query.findNext(state, from, range.to); match !== null; match = query.findNext(state, from, range.to)) {
    if (locked.some((extent) => match!.from < extent.to && match!.to > extent.from)) skipped += 1;
    else collected.push(match);
    from = match.to > match.from ? match.to : match.to + 1;
    if (from > range.to) break;
  }
  if (collected.length === 0) return { replaced: 0, skipped, tr: null };
  const tr = state.tr;
  for (let i = collected.length - 1; i >= 0; i -= 1) {
    const replacements = query.getReplacements(state, collected[i]!);
    for (let j = replacements.length - 1; j >= 0; j -= 1) {
      const { from, to, insert } = replacements[j]!;
      tr.replace(from, to, insert);
    }
  }
  return { replaced: collected.length, skipped, tr: cutUndoGroup(state, tr) };
}

export function replaceAll(state: EditorState, dispatch: Dispatch): { replaced: number; skipped: number } {
  const plan = replaceAllPlan(state);
  if (plan.tr !== null) dispatch?.(plan.tr);
  return { replaced: plan.replaced, skipped: plan.skipped };
}

export function matchCount(state: EditorState): { count: number; current: number } {
  const query = currentQuery(state);
  if (query === undefined || !query.valid) return { count: 0, current: 0 };
  const { from: selFrom, to: selTo } = state.selection;
  let count = 0;
  let current = 0;
  for (let from = 0, match = query.findNext(state, from); match !== null && count < countLimit; match = query.findNext(state, from)) {
    count += 1;
    if (match.from === selFrom && match.to === selTo) current = count;
    from = match.to > match.from ? match.to : match.to + 1;
    if (from > state.doc.content.size) break;
  }
  return { count, current };
}

/** The selection's text when it can seed the search field: one line, at most 200 characters. */
export function selectionSearchText(state: EditorState): string | null {
  const { from, to, empty } = state.selection;
  if (empty) return null;
  const text = state.doc.textBetween(from, to, '\n', '\n');
  return text.includes('\n') || text.length > 200 ? null : text;
}
