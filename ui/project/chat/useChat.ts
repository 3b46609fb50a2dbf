/**
 * The hooks of the chat: whether the open project has one, its shared document from the
 * registry (held open while a view uses it), the messages, and the unread count.
 */
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import type * as Y from 'yjs';
import { useAccountStore } from '../../account/AccountContext';
import { useServices } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { acquireYDoc, chatDocName, yDocState, type YDocState } from '../../documents/documentRegistry';
import { countUnreadChat, observeChat, readChatMessages, type ChatMessage } from './chatDoc';
import { chatProjectIdOf } from '../../documents/chatAvailability';
import { readChatMark, subscribeChatMarks } from './chatMarks';

/** The open project's id while it is ready, has a cloud team and a user is signed in; else null. */
export function useChatProjectId(): string | null {
  const signedIn = useAccountStore((state) => state.user !== null);
  return useWorkspaceStore((state) => chatProjectIdOf(state, signedIn));
}

const noDoc: YDocState = { doc: null, error: null };

/** The project's chat document and the registry's error, acquired while the caller lives. */
export function useChatDoc(projectId: string | null): YDocState {
  const { storage } = useServices();
  const [state, setState] = useState<{ key: string | null; value: YDocState }>({ key: null, value: noDoc });
  useEffect(() => {
    if (projectId === null) return;
    const docName = chatDocName(projectId);
    const look = () => {
      const next = yDocState(storage, projectId, docName);
      setState((current) => (current.key === projectId && current.value.doc === next.doc && current.value.error === next.error ? current : { key: projectId, value: next }));
    };
    const release = acquireYDoc(storage, projectId, docName, look);
    look();
    return () => release();
  }, [storage, projectId]);
  return state.key === projectId ? state.value : noDoc;
}

// One counter per document, bumped by an observer that lives as long as the document, so a
// change between a render and a subscription is still seen.
const versions = new WeakMap<Y.Doc, { value: number }>();
function versionOf(doc: Y.Doc): number {
  let counter = versions.get(doc);
  if (counter === undefined) {
    const created = { value: 0 };
    observeChat(doc, () => (created.value += 1));
    versions.set(doc, created);
    counter = created;
  }
  return counter.value;
}
const noSubscription = () => () => undefined;

/** A number that changes after every change below the chat's messages. */
export function useChatVersion(doc: Y.Doc | null): number {
  const subscribe = useCallback((listener: () => void) => (doc === null ? () => undefined : observeChat(doc, listener)), [doc]);
  return useSyncExternalStore(doc === null ? noSubscription : subscribe, () => (doc === null ? 0 : versionOf(doc)));
}

/** The messages in their read form, read again after every change. */
export function useChatMessages(doc: Y.Doc | null): ChatMessage[] {
  const version = useChatVersion(doc);
  // The version stands for the document's content, which the memo cannot see.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => (doc === null ? [] : readChatMessages(doc)), [doc, version]);
}

let markVersion = 0;
subscribeChatMarks(() => (markVersion += 1));
const subscribeMarks = (listener: () => void) => subscribeChatMarks(listener);
const markSnapshot = () => markVersion;

/** The unread messages of the project's chat for the signed-in user; 0 without a document. */
export function useUnreadChat(projectId: string | null, doc: Y.Doc | null): number {
  const version = useChatVersion(doc);
  const marks = useSyncExternalStore(subscribeMarks, markSnapshot);
  const userId = useAccountStore((state) => state.user?.id ?? null);
  return useMemo(
    () => (doc === null || userId === null || projectId === null ? 0 : countUnreadChat(doc, readChatMark(userId, projectId), userId)),
    // The versions stand for the document's content and the written marks.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [doc, userId, projectId, version, marks],
  );
}
