/**
 * Read marks of the chat: per account and project, the state vector of the chat document the
 * account last saw, kept under one localStorage key. The object is read once per session and
 * then held in memory, so a storage that fails keeps the marks for the session.
 */
import * as Y from 'yjs';
import { base64ToBytes, bytesToBase64 } from '../../shell/base64';

export const chatReadKey = 'quillhaven.chatRead';
export const chatMarkLimit = 200;

type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem'>;

export type ChatMarks = {
  readChatMark(accountId: string, projectId: string): Map<number, number> | null;
  writeChatMark(accountId: string, projectId: string, doc: Y.Doc): void;
  subscribeChatMarks(listener: () => void): () => void;
};

const markKey = (accountId: string, projectId: string) => `${accountId}/${projectId}`;

function readStored(storage: () => KeyValueStorage | null): Map<string, string> {
  const entries = new Map<string, string>();
  try {
    const parsed: unknown = JSON.parse(storage()?.getItem(chatReadKey) ?? '{}');
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return entries;
    for (const [key, value] of Object.entries(parsed)) if (typeof value === 'string') entries.set(key, value);
  } catch {
    // An unreadable object or a storage that refuses counts as no marks.
  }
  return entries;
}

export function createChatMarks(storage: () => KeyValueStorage | null): ChatMarks {
  let entries: Map<string, string> | null = null;
  const listeners = new Set<() => void>();
  const held = () => (entries ??= readStored(storage));

  return {
    readChatMark(accountId, projectId) {
      const value = held().get(markKey(accountId, projectId));
      if (value === undefined) return null;
      try {
        return Y.decodeStateVector(base64ToBytes(value));
      } catch {
        return null;
      }
    },
    writeChatMark(accountId, projectId, doc) {
      const all = held();
      const key = markKey(accountId, projectId);
      const value = bytesToBase64(Y.encodeStateVector(doc));
      if (all.get(key) === value) return;
      // Map order is insertion order: re-inserting moves the key last, and the first is the oldest.
      all.delete(key);
      while (all.size >= chatMarkLimit) all.delete(all.keys().next().value!);
      all.set(key, value);
      try {
        storage()?.setItem(chatReadKey, JSON.stringify(Object.fromEntries(all)));
      } catch {
        // The marks stay in memory for the session.
      }
      for (const listener of [...listeners]) listener();
    },
    subscribeChatMarks(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

const pageStorage = (): KeyValueStorage | null => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
};

const sessionMarks = createChatMarks(pageStorage);
export const readChatMark = sessionMarks.readChatMark;
export const writeChatMark = sessionMarks.writeChatMark;
export const subscribeChatMarks = sessionMarks.subscribeChatMarks;
