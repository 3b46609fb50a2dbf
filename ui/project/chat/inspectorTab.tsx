/**
 * The inspector's chat tab: offered while the open project has a chat, labelled with the unread
 * count, the panel fetched when first shown.
 */
import { ChatsCircle } from '@phosphor-icons/react';
import { lazy } from 'react';
import { useTranslation } from 'react-i18next';
import type { InspectorTabView } from '../../editor/workspace/slots';
import { ChatTabLabel, shownCount } from './ChatTabLabel';
import { useChatDoc, useChatProjectId, useUnreadChat } from './useChat';

const ChatPanel = lazy(() => import('./ChatPanel').then((module) => ({ default: module.ChatInspectorView })));

export function useChatInspectorTab(): InspectorTabView | null {
  const { t } = useTranslation();
  const projectId = useChatProjectId();
  const { doc } = useChatDoc(projectId);
  const unread = useUnreadChat(projectId, doc);
  if (projectId === null) return null;
  return {
    icon: <ChatsCircle size={16} />,
    text: unread > 0 ? t('chat.tabCount', { unread: shownCount(unread) }) : t('chat.tab'),
    count: unread > 0 ? shownCount(unread) : '',
    name: <ChatTabLabel projectId={projectId} />,
    panel: <ChatPanel projectId={projectId} />,
    fills: true,
  };
}
