/**
 * Comments of the open screenplay: keeps the session store's `comments`, `activeCommentIds` and
 * `canComment` current, feeds the highlights, copies older threads once, and offers the comment
 * operations with their rights.
 */
import type { Editor } from '@tiptap/core';
import type { Transaction } from '@tiptap/pm/state';
import type * as Y from 'yjs';
import { currentAuthor, mayDeleteComment, type ProjectAccess } from '../access';
import { newElementId } from '../../screenplay/ids';
import type { Mention } from '../../shell/mention/mentions';
import type { DocumentViewStore } from '../documentViewStore';
import { anchoringReady, anchorPositions, canCommentOnSelection, commentQuote } from './anchoring';
import { activeCommentIds, commentHighlightsKey, commentRanges, refreshCommentHighlights, selectRange, type HighlightInput } from './highlights';
import {
  addReply,
  addThread,
  cleanComment,
  copyLegacyThreads,
  deleteThread,
  observeComments,
  readLegacyThreads,
  readThreads,
  setThreadResolved,
  type CommentThread,
  type LegacyCopy,
} from './threads';

declare module '../../documents/openDocument' {
  interface OpenDocument {
    comments?: CommentOperations;
  }
}

export interface ShownThread extends CommentThread {
  anchor: { from: number; to: number; quote: string } | null;
}

export interface CommentsParts {
  editor: Editor;
  documentDoc: Y.Doc;
  commentsDoc: Y.Doc;
  store: DocumentViewStore;
  access: () => ProjectAccess;
  user: () => { id: string; name: string } | null;
  /** The setting `comments.author`, for comments made while nobody is signed in. */
  configuredAuthor: () => string;
  now?: () => number;
}

export interface CommentOperations {
  addComment(text: string, mentions?: Mention[]): string | null;
  replyComment(threadId: string, text: string, mentions?: Mention[]): string | null;
  setCommentResolved(threadId: string, resolved: boolean): void;
  deleteComment(threadId: string): void;
  goToComment(threadId: string): void;
  canDeleteComment(authorId: string): boolean;
  dispose(): void;
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((value, i) => value === b[i]);

export function attachComments(parts: CommentsParts): CommentOperations {
  const { editor, documentDoc, commentsDoc, store } = parts;
  const now = parts.now ?? Date.now;
  let threads: CommentThread[] = [];
  let copying = false;

  const author = () => currentAuthor(parts.user(), parts.configuredAuthor());
  const mayComment = () => parts.access().canComment;

  const publishList = () => {
    if (editor.isDestroyed) return;
    if (threads.length === 0 && store.getState().comments.length === 0) return;
    const ranges = commentRanges(editor.state);
    const shown: ShownThread[] = threads.map((thread) => {
      const range = ranges.get(thread.id);
      return { ...thread, anchor: range === undefined ? null : { ...range, quote: commentQuote(editor.state.doc, range.from, range.to) } };
    });
    shown.sort((a, b) => {
      if (a.anchor === null || b.anchor === null) return a.anchor === null ? (b.anchor === null ? a.createdAt - b.createdAt : 1) : -1;
      return a.anchor.from - b.anchor.from || a.createdAt - b.createdAt;
    });
    store.setState({ comments: shown });
  };

  const publishCursor = () => {
    if (editor.isDestroyed) return;
    const canComment = mayComment() && canCommentOnSelection(editor.state);
    const active = activeCommentIds(editor.state);
    const held = store.getState();
    if (held.canComment !== canComment || !sameList(held.activeCommentIds, active)) store.setState({ canComment, activeCommentIds: active });
  };

  const copyLegacy = () => {
    if (copying || !mayComment() || editor.isDestroyed || !anchoringReady(editor.state)) return;
    const legacy = readLegacyThreads(documentDoc, commentsDoc);
    if (legacy.length === 0) return;
    copying = true;
    const ranges = commentRanges(editor.state);
    const items: LegacyCopy[] = legacy.map((thread) => {
      const range = ranges.get(thread.id);
      const positions = range === undefined ? null : anchorPositions(editor.state, range.from, range.to);
      return { thread, positions, quote: range === undefined ? '' : commentQuote(editor.state.doc, range.from, range.to) };
    });
    copyLegacyThreads(commentsDoc, items);
    copying = false;
  };

  const rebuild = () => {
    if (editor.isDestroyed) return;
    threads = [...readThreads(commentsDoc), ...readLegacyThreads(documentDoc, commentsDoc)];
    const input: HighlightInput = {
      anchored: threads.flatMap((thread) => (!thread.resolved && thread.positions ? [{ id: thread.id, positions: thread.positions }] : [])),
      legacy: new Set(threads.filter((thread) => thread.legacy === true && !thread.resolved).map((thread) => thread.id)),
    };
    refreshCommentHighlights(editor.view, input);
    copyLegacy();
  };

  const onTransaction = ({ transaction }: { transaction: Transaction }) => {
    if (transaction.docChanged || transaction.getMeta(commentHighlightsKey) !== undefined) publishList();
    publishCursor();
    if (transaction.docChanged) copyLegacy();
  };
  editor.on('transaction', onTransaction);
  // Observers of the shared documents run inside their transactions; the editor is changed after.
  let queued = false;
  const scheduleRebuild = () => {
    if (queued) return;
    queued = true;
    queueMicrotask(() => {
      queued = false;
      rebuild();
    });
  };
  const stopObserving = observeComments(commentsDoc, documentDoc, scheduleRebuild);
  rebuild();

  const findThread = (id: string) => threads.find((thread) => thread.id === id);

  return {
    addComment(text, mentions = []) {
      const clean = cleanComment(text);
      if (clean === '' || !mayComment() || editor.isDestroyed || !canCommentOnSelection(editor.state)) return null;
      const { from, to } = editor.state.selection;
      const positions = anchorPositions(editor.state, from, to);
      if (positions === null) return null;
      const id = newElementId();
      const { name, id: authorId } = author();
      addThread(commentsDoc, { id, author: name, authorId, text: clean, createdAt: now(), positions, quote: commentQuote(editor.state.doc, from, to), mentions });
      return id;
    },
    replyComment(threadId, text, mentions = []) {
      const clean = cleanComment(text);
      if (clean === '' || !mayComment()) return null;
      const id = newElementId();
      const { name, id: authorId } = author();
      return addReply(commentsDoc, threadId, { id, author: name, authorId, text: clean, createdAt: now(), mentions }) ? id : null;
    },
    setCommentResolved(threadId, resolved) {
      if (mayComment()) setThreadResolved(commentsDoc, threadId, resolved);
    },
    deleteComment(threadId) {
      const thread = findThread(threadId);
      if (thread === undefined || thread.legacy === true) return;
      if (mayDeleteComment(parts.access(), parts.user()?.id ?? '', thread.authorId ?? '')) deleteThread(commentsDoc, threadId);
    },
    goToComment(threadId) {
      if (editor.isDestroyed) return;
      const range = commentRanges(editor.state).get(threadId);
      if (range === undefined || range.to > editor.state.doc.content.size) return;
      selectRange(range.from, range.to)(editor.state, editor.view.dispatch);
      editor.view.focus();
    },
    canDeleteComment: (authorId) => mayDeleteComment(parts.access(), parts.user()?.id ?? '', authorId),
    dispose() {
      editor.off('transaction', onTransaction);
      stopObserving();
    },
  };
}
