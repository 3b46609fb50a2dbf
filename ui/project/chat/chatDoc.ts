/**
 * The project chat's shared document: one map "messages" from message id to a nested map of the
 * message. Every write is one transaction. Anything in the document may come from any member's
 * client, so it is read only through `readChatMessages`, which cuts and normalises every field.
 */
import * as Y from 'yjs';
import { normalizeMentions, type Mention } from '../../shell/mention/mentions';
import { truncateText } from '../../shell/truncateText';

export const chatMessagesKey = 'messages';
export const chatTextLength = 2000;
export const chatAuthorLength = 60;
/** The largest magnitude a JavaScript date can hold. */
const timeLimit = 8.64e15;

export type ChatMessage = {
  id: string;
  authorId: string;
  author: string;
  text: string;
  createdAt: number;
  editedAt: number;
  deleted: boolean;
  mentions: Mention[];
};

export type NewChatMessage = {
  id: string;
  authorId: string;
  author: string;
  text: string;
  createdAt: number;
  mentions: readonly Mention[];
};

const messagesOf = (doc: Y.Doc) => doc.getMap<unknown>(chatMessagesKey);

const readTime = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) && Math.abs(value) <= timeLimit ? value : 0);
const readString = (value: unknown): string => (typeof value === 'string' ? value : '');
const cleanText = (text: string) => truncateText(text.trim(), chatTextLength);

function readMessage(id: string, entry: Y.Map<unknown>): ChatMessage {
  const deleted = entry.get('deleted') === true;
  return {
    id,
    authorId: readString(entry.get('authorId')),
    author: truncateText(readString(entry.get('author')), chatAuthorLength),
    text: deleted ? '' : truncateText(readString(entry.get('text')), chatTextLength),
    createdAt: readTime(entry.get('createdAt')),
    editedAt: deleted ? 0 : Math.max(0, readTime(entry.get('editedAt'))),
    deleted,
    mentions: deleted ? [] : normalizeMentions(entry.get('mentions')),
  };
}

const byTimeThenId = (a: ChatMessage, b: ChatMessage) => a.createdAt - b.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/**
 * The read form of each message, kept per document and dropped for an entry when anything below
 * it changes, so that a change of one message in a long chat reads that message alone. The
 * sorted list is kept until the next change.
 */
type ReadCache = { byId: Map<string, ChatMessage>; sorted: ChatMessage[] | null };
const readCaches = new WeakMap<Y.Doc, ReadCache>();

function readCacheOf(doc: Y.Doc): ReadCache {
  let cache = readCaches.get(doc);
  if (cache === undefined) {
    const created: ReadCache = { byId: new Map(), sorted: null };
    const messages = messagesOf(doc);
    messages.observeDeep((events) => {
      created.sorted = null;
      for (const event of events) {
        if (event.target === messages) for (const key of event.changes.keys.keys()) created.byId.delete(key);
        else if (typeof event.path[0] === 'string') created.byId.delete(event.path[0]);
      }
    });
    readCaches.set(doc, created);
    cache = created;
  }
  return cache;
}

export function readChatMessages(doc: Y.Doc): ChatMessage[] {
  const cache = readCacheOf(doc);
  if (cache.sorted !== null) return cache.sorted;
  const out: ChatMessage[] = [];
  messagesOf(doc).forEach((entry, id) => {
    if (!(entry instanceof Y.Map)) return;
    let message = cache.byId.get(id);
    if (message === undefined) {
      message = readMessage(id, entry);
      cache.byId.set(id, message);
    }
    out.push(message);
  });
  cache.sorted = out.sort(byTimeThenId);
  return cache.sorted;
}

export function addChatMessage(doc: Y.Doc, message: NewChatMessage): boolean {
  const text = cleanText(message.text);
  if (text === '' || message.id === '' || message.authorId === '') return false;
  const mentions = normalizeMentions(message.mentions);
  doc.transact(() => {
    const entry = new Y.Map<unknown>();
    entry.set('authorId', message.authorId);
    entry.set('author', truncateText(message.author.trim(), chatAuthorLength));
    entry.set('text', text);
    entry.set('createdAt', message.createdAt);
    entry.set('deleted', false);
    if (mentions.length > 0) entry.set('mentions', mentions);
    messagesOf(doc).set(message.id, entry);
  });
  return true;
}

export function canChangeChatMessage(message: Pick<ChatMessage, 'deleted' | 'authorId'>, accountId: string): boolean {
  return !message.deleted && message.authorId !== '' && message.authorId === accountId;
}

/** The nested map of a message with its read form, when the account may change it. */
function changeable(doc: Y.Doc, id: string, accountId: string): Y.Map<unknown> | null {
  const entry = messagesOf(doc).get(id);
  if (!(entry instanceof Y.Map)) return null;
  return canChangeChatMessage(readMessage(id, entry), accountId) ? entry : null;
}

const sameMentions = (a: readonly Mention[], b: readonly Mention[]) =>
  a.length === b.length && a.every((mention, i) => mention.userId === b[i]!.userId && mention.name === b[i]!.name);

export function editChatMessage(
  doc: Y.Doc,
  id: string,
  accountId: string,
  change: { text: string; editedAt: number; mentions: readonly Mention[] },
): boolean {
  const entry = changeable(doc, id, accountId);
  const text = cleanText(change.text);
  if (entry === null || text === '') return false;
  const mentions = normalizeMentions(change.mentions);
  const current = readMessage(id, entry);
  if (current.text === text && sameMentions(current.mentions, mentions)) return true;
  doc.transact(() => {
    entry.set('text', text);
    entry.set('editedAt', change.editedAt);
    if (mentions.length > 0) entry.set('mentions', mentions);
    else entry.delete('mentions');
  });
  return true;
}

export function deleteChatMessage(doc: Y.Doc, id: string, accountId: string): boolean {
  const entry = changeable(doc, id, accountId);
  if (entry === null) return false;
  doc.transact(() => {
    entry.set('text', '');
    entry.set('deleted', true);
    entry.delete('mentions');
    entry.delete('editedAt');
  });
  return true;
}

/**
 * Removes an entry written on this device that could not be stored, so that its text can go back
 * to the composer instead of living on in memory only. Answers whether there was one to remove.
 */
export function takeBackChatMessage(doc: Y.Doc, id: string): boolean {
  const messages = messagesOf(doc);
  if (!messages.has(id)) return false;
  doc.transact(() => messages.delete(id));
  return true;
}

/** Calls the listener after every change anywhere below "messages"; answers the stop. */
export function observeChat(doc: Y.Doc, listener: () => void): () => void {
  const messages = messagesOf(doc);
  const handler = () => listener();
  messages.observeDeep(handler);
  return () => messages.unobserveDeep(handler);
}

export type ItemId = { client: number; clock: number };
type MapItem = { id: ItemId; deleted: boolean; content: { type?: unknown } };

/** The items behind the entries of "messages": Yjs's internal `_map`, read in this one place. */
const entryItems = (doc: Y.Doc) => (messagesOf(doc) as unknown as { _map: Map<string, MapItem> })._map;

/**
 * The Yjs item that holds each entry of "messages". Edits change the nested map, not this item,
 * so it names the message's creation.
 */
export function chatMessageItemIds(doc: Y.Doc): Map<string, ItemId> {
  const out = new Map<string, ItemId>();
  for (const [key, item] of entryItems(doc)) {
    if (!item.deleted) out.set(key, { client: item.id.client, clock: item.id.clock });
  }
  return out;
}

/**
 * The messages of others that are neither deleted nor covered by the mark (a decoded state
 * vector): without a mark every such message counts. Reads only the two fields it needs, since
 * it runs after every change of a chat that may hold thousands of messages.
 */
export function countUnreadChat(doc: Y.Doc, mark: Map<number, number> | null, accountId: string): number {
  let count = 0;
  for (const item of entryItems(doc).values()) {
    const entry = item.content.type;
    if (item.deleted || !(entry instanceof Y.Map) || entry.get('deleted') === true) continue;
    const authorId = entry.get('authorId');
    if (typeof authorId === 'string' && authorId !== '' && authorId === accountId) continue;
    if (mark === null || (mark.get(item.id.client) ?? 0) <= item.id.clock) count += 1;
  }
  return count;
}
