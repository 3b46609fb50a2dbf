/**
 * The mail to the members mentioned in a saved comment or reply. The answer says which notice
 * to show: none (sent, or nothing to send), `limit`, `offline` or `failed`. Sent once, never
 * retried or queued.
 */
import { useCallback } from 'react';
import { useServices } from '../shell/services';
import { useWorkspaceStore } from '../documents/storeHooks';
import { toServerError } from '../shell/errors';
import type { Mention } from '../shell/mention/mentions';

export type MentionNotice = 'limit' | 'offline' | 'failed';

export function noticeOf(error: unknown): MentionNotice {
  const { code } = toServerError(error);
  if (code === 'rate_limited') return 'limit';
  if (code === 'network' || code === 'unavailable') return 'offline';
  return 'failed';
}

export function useMentionNotifier(): (commentId: string, mentions: readonly Mention[]) => Promise<MentionNotice | null> {
  const { server } = useServices();
  const projectId = useWorkspaceStore((state) => state.projectId);
  const documentId = useWorkspaceStore((state) => state.session?.documentId ?? null);
  return useCallback(
    async (commentId, mentions) => {
      const userIds = [...new Set(mentions.map((mention) => mention.userId))];
      if (!projectId || !documentId || userIds.length === 0) return null;
      try {
        await server.notifyMentions({ projectId, documentId, commentId, userIds });
        return null;
      } catch (error) {
        return noticeOf(error);
      }
    },
    [server, projectId, documentId],
  );
}
