/**
 * The suggestion connector of an open screenplay: writes the suggesting mode's edits as records
 * in the comments document, publishes the shown suggestions to the editor, keeps the list store
 * current and carries out the decisions on suggestions.
 */
import { TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import type * as Y from 'yjs';
import { isOwn, mayDecideSuggestion, mayDismissSuggestion, mayWithdrawSuggestion, type Author, type ProjectAccess } from '../access';
import { refuseRange, type LineRefusal } from '../locks/plugin';
import type { SuggestionBridge, ShownSuggestion } from './bridge';
import { buildItems, type SuggestionActions, type SuggestionListStore } from './listStore';
import { placedSuggestions, suggestedChangesKey } from './plugin';
import {
  createSuggestion,
  decideSuggestions,
  deleteSuggestions,
  listSuggestions,
  newSuggestionId,
  observeSuggestions,
  suggestingOrigin,
  suggestionColor,
  suggestionsOf,
  suggestionUndoManager,
  updateSuggestion,
  type SuggestionRecord,
} from './records';

export interface ConnectorOptions {
  comments: Y.Doc;
  bridge: SuggestionBridge;
  view: () => EditorView | null;
  access: () => ProjectAccess;
  author: () => Author;
  list: SuggestionListStore;
  refuseLock?: (refusal: LineRefusal) => void;
  now?: () => number;
}

export interface SuggestionConnector extends SuggestionActions {
  /** Applies open suggestions to the text; the ids applied. */
  acceptIds(ids: readonly string[]): string[];
  stop(): void;
}

export function startSuggestionConnector(options: ConnectorOptions): SuggestionConnector {
  const { comments, bridge, list } = options;
  const now = options.now ?? Date.now;
  const undoManager = suggestionUndoManager(comments);
  let records: SuggestionRecord[] = [];
  const liveView = () => {
    const view = options.view();
    return view === null || view.isDestroyed ? null : view;
  };
  const own = (authorId: string) => isOwn(options.access(), options.author().id, authorId);

  const rebuild = () => {
    const view = liveView();
    if (view === null) return;
    list.getState().setItems(buildItems(records, view.state.doc, placedSuggestions(view.state), own));
  };

  const publish = () => {
    records = listSuggestions(comments);
    const shown: ShownSuggestion[] = records.flatMap((record) =>
      record.status === 'open' && record.anchors !== null
        ? [{ id: record.id, ...record.anchors, deleted: record.deleted, inserted: record.inserted, color: suggestionColor(record.authorId, record.author), own: own(record.authorId) }]
        : [],
    );
    bridge.setShown(shown);
    const view = liveView();
    view?.dispatch(view.state.tr.setMeta(suggestedChangesKey, { refresh: true }).setMeta('addToHistory', false));
    rebuild();
  };

  const disconnect = bridge.connect({
    write(writes) {
      const author = options.author();
      comments.transact(() => {
        for (const write of writes) {
          if (write.kind === 'remove') suggestionsOf(comments).delete(write.id);
          else if (write.kind === 'update') updateSuggestion(comments, write.id, write);
          else createSuggestion(comments, { ...write, id: newSuggestionId(), author: author.name, authorId: author.id, createdAt: now() });
        }
      }, suggestingOrigin);
    },
    refuse: (reason) => list.getState().refuse(reason),
    undo: () => void undoManager.undo(),
    redo: () => void undoManager.redo(),
  });

  const acceptIds = (ids: readonly string[]): string[] => {
    const view = liveView();
    if (view === null || !mayDecideSuggestion(options.access())) return [];
    const placed = placedSuggestions(view.state);
    const wanted = new Set(ids);
    const candidates = records.flatMap((record) => {
      const place = wanted.has(record.id) && record.status === 'open' ? placed.get(record.id) : undefined;
      if (place === undefined) return [];
      const refusal = refuseRange(view.state, place.from, Math.max(place.to, place.from));
      if (refusal !== null) {
        options.refuseLock?.(refusal);
        return [];
      }
      return [{ record, place }];
    });
    candidates.sort((a, b) => b.place.from - a.place.from || b.place.to - a.place.to);
    const tr = view.state.tr;
    const applied: string[] = [];
    let lastStart = Number.POSITIVE_INFINITY;
    for (const { record, place } of candidates) {
      if (place.to > lastStart) continue;
      if (record.inserted !== '') tr.insertText(record.inserted, place.from, place.to);
      else tr.delete(place.from, place.to);
      lastStart = place.from;
      applied.push(record.id);
    }
    if (applied.length === 0) return [];
    const before = view.state.doc;
    view.dispatch(tr.setMeta(suggestedChangesKey, { accept: true }).scrollIntoView());
    if (view.state.doc === before) return [];
    decideSuggestions(comments, applied, 'accepted', options.author().name, now());
    return applied;
  };

  const recordOf = (id: string) => records.find((record) => record.id === id);
  const actions: SuggestionActions = {
    accept: (ids) => void acceptIds(ids),
    reject(ids) {
      if (mayDecideSuggestion(options.access())) decideSuggestions(comments, ids, 'rejected', options.author().name, now());
    },
    withdraw(id) {
      const record = recordOf(id);
      if (record?.status === 'open' && mayWithdrawSuggestion(options.access(), options.author().id, record.authorId)) deleteSuggestions(comments, [id]);
    },
    dismiss(id) {
      const record = recordOf(id);
      const view = liveView();
      if (record === undefined || !mayDismissSuggestion(options.access(), options.author().id, record.authorId)) return;
      const placed = view !== null && placedSuggestions(view.state).has(id);
      if (record.status !== 'open' || !placed) deleteSuggestions(comments, [id]);
    },
    goTo(id) {
      const view = liveView();
      const place = view === null ? undefined : placedSuggestions(view.state).get(id);
      if (view === null || place === undefined) return;
      view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, place.from, place.to)).scrollIntoView());
      view.focus();
    },
  };

  const stopObserving = observeSuggestions(comments, publish);
  const stopPlaced = bridge.onPlacedChanged(() => {
    if (records.length > 0) rebuild();
  });
  const unbind = list.getState().connect(actions);
  publish();

  return {
    ...actions,
    acceptIds,
    stop() {
      stopObserving();
      stopPlaced();
      unbind();
      disconnect();
      undoManager.destroy();
    },
  };
}
