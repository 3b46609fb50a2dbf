/**
 * Comment threads in the comments document of a screenplay (map `threads`), with the one-time
 * copy of the older threads that lived in the screenplay's own document (map `comments`, their
 * passages marked in the text). Everything read is checked again: a peer may have stored anything.
 */
import * as Y from 'yjs';
import { normalizeMentions, type Mention } from '../../shell/mention/mentions';

export const threadsMapName = 'threads';
export const copiedMapName = 'copied';
export const legacyMapName = 'comments';
export const maxCommentLength = 5000;
export const maxAuthorLength = 60;
export const maxQuoteLength = 140;

export interface CommentReply {
  id: string;
  author: string;
  authorId?: string;
  text: string;
  createdAt: number;
  mentions?: Mention[];
}

export interface Positions {
  start: Uint8Array;
  end: Uint8Array;
}

export interface CommentThread extends CommentReply {
  resolved: boolean;
  replies: CommentReply[];
  /** Only for threads of the comments document. */
  positions?: Positions | null;
  quote?: string;
  legacy?: true;
}

export interface NewThread {
  id: string;
  author: string;
  authorId: string;
  text: string;
  createdAt: number;
  positions: Positions | null;
  quote: string;
  mentions: Mention[];
}

export interface NewReply {
  id: string;
  author: string;
  authorId: string;
  text: string;
  createdAt: number;
  mentions: Mention[];
}

export interface LegacyCopy {
  thread: CommentThread;
  positions: Positions | null;
  quote: string;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const time = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const bytes = (value: unknown) => (value instanceof Uint8Array ? value : null);

export const cleanComment = (value: string) => value.trim().slice(0, maxCommentLength);
export const cleanAuthor = (value: string) => value.slice(0, maxAuthorLength);

function readEntry(id: string, get: (key: string) => unknown): CommentReply {
  const entry: CommentReply = { id, author: text(get('author')), text: text(get('text')), createdAt: time(get('createdAt')) };
  const authorId = text(get('authorId'));
  if (authorId !== '') entry.authorId = authorId;
  const mentions = normalizeMentions(get('mentions'));
  if (mentions.length > 0) entry.mentions = mentions;
  return entry;
}

function readReplies(value: unknown): CommentReply[] {
  const list = value instanceof Y.Array ? value.toArray() : Array.isArray(value) ? value : [];
  const replies: CommentReply[] = [];
  for (const reply of list) {
    if (typeof reply !== 'object' || reply === null || reply instanceof Y.AbstractType) continue;
    const record = reply as Record<string, unknown>;
    if (typeof record.id !== 'string') continue;
    replies.push(readEntry(record.id, (key) => record[key]));
  }
  return replies;
}

function readThread(id: string, map: Y.Map<unknown>, withPassage: boolean): CommentThread {
  const thread: CommentThread = {
    ...readEntry(id, (key) => map.get(key)),
    resolved: map.get('resolved') === true,
    replies: readReplies(map.get('replies')),
  };
  if (withPassage) {
    const start = bytes(map.get('start'));
    const end = bytes(map.get('end'));
    thread.positions = start !== null && end !== null && start.length > 0 ? { start, end } : null;
    thread.quote = text(map.get('quote'));
  }
  return thread;
}

const byTime = (a: CommentThread, b: CommentThread) => a.createdAt - b.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

export function readThreads(commentsDoc: Y.Doc): CommentThread[] {
  const threads: CommentThread[] = [];
  commentsDoc.getMap(threadsMapName).forEach((value, id) => {
    if (value instanceof Y.Map) threads.push(readThread(id, value, true));
  });
  return threads.sort(byTime);
}

export function readLegacyThreads(documentDoc: Y.Doc, commentsDoc: Y.Doc): CommentThread[] {
  const copied = commentsDoc.getMap(copiedMapName);
  const threads: CommentThread[] = [];
  documentDoc.getMap(legacyMapName).forEach((value, id) => {
    if (value instanceof Y.Map && !copied.has(id)) threads.push({ ...readThread(id, value, false), legacy: true });
  });
  return threads.sort(byTime);
}

function writeMentions(map: Y.Map<unknown> | Record<string, unknown>, mentions: readonly Mention[]): void {
  const clean = normalizeMentions(mentions);
  if (clean.length === 0) return;
  if (map instanceof Y.Map) map.set('mentions', clean);
  else map.mentions = clean;
}

export function addThread(commentsDoc: Y.Doc, thread: NewThread): void {
  commentsDoc.transact(() => {
    const map = new Y.Map<unknown>();
    commentsDoc.getMap(threadsMapName).set(thread.id, map);
    map.set('author', cleanAuthor(thread.author));
    map.set('authorId', thread.authorId);
    map.set('text', cleanComment(thread.text));
    map.set('createdAt', thread.createdAt);
    map.set('resolved', false);
    map.set('start', thread.positions?.start ?? new Uint8Array());
    map.set('end', thread.positions?.end ?? new Uint8Array());
    map.set('quote', thread.quote);
    writeMentions(map, thread.mentions);
    map.set('replies', new Y.Array());
  });
}

export function addReply(commentsDoc: Y.Doc, threadId: string, reply: NewReply): boolean {
  const thread = commentsDoc.getMap(threadsMapName).get(threadId);
  if (!(thread instanceof Y.Map)) return false;
  commentsDoc.transact(() => {
    let replies = thread.get('replies');
    if (!(replies instanceof Y.Array)) {
      replies = new Y.Array();
      thread.set('replies', replies);
    }
    const entry: Record<string, unknown> = {
      id: reply.id,
      author: cleanAuthor(reply.author),
      authorId: reply.authorId,
      text: cleanComment(reply.text),
      createdAt: reply.createdAt,
    };
    writeMentions(entry, reply.mentions);
    (replies as Y.Array<unknown>).push([entry]);
  });
  return true;
}

export function setThreadResolved(commentsDoc: Y.Doc, threadId: string, resolved: boolean): void {
  const thread = commentsDoc.getMap(threadsMapName).get(threadId);
  if (thread instanceof Y.Map) commentsDoc.transact(() => thread.set('resolved', resolved));
}

export function deleteThread(commentsDoc: Y.Doc, threadId: string): void {
  commentsDoc.transact(() => commentsDoc.getMap(threadsMapName).delete(threadId));
}

export function copyLegacyThreads(commentsDoc: Y.Doc, items: readonly LegacyCopy[]): void {
  commentsDoc.transact(() => {
    const copied = commentsDoc.getMap(copiedMapName);
    const threads = commentsDoc.getMap(threadsMapName);
    for (const { thread, positions, quote } of items) {
      if (copied.has(thread.id)) continue;
      copied.set(thread.id, true);
      if (threads.has(thread.id)) continue;
      const map = new Y.Map<unknown>();
      threads.set(thread.id, map);
      map.set('author', thread.author);
      map.set('authorId', thread.authorId ?? '');
      map.set('text', thread.text);
      map.set('createdAt', thread.createdAt);
      map.set('resolved', thread.resolved);
      map.set('start', positions?.start ?? new Uint8Array());
      map.set('end', positions?.end ?? new Uint8Array());
      map.set('quote', quote);
      if (thread.mentions !== undefined) map.set('mentions', thread.mentions);
      map.set('replies', Y.Array.from(thread.replies.map((reply) => ({ ...reply }))));
    }
  });
}

export function observeComments(commentsDoc: Y.Doc, documentDoc: Y.Doc, listener: () => void): () => void {
  const threads = commentsDoc.getMap(threadsMapName);
  const copied = commentsDoc.getMap(copiedMapName);
  const legacy = documentDoc.getMap(legacyMapName);
  const deep = () => listener();
  threads.observeDeep(deep);
  copied.observe(deep);
  legacy.observeDeep(deep);
  return () => {
    threads.unobserveDeep(deep);
    copied.unobserve(deep);
    legacy.unobserveDeep(deep);
  };
}
