/**
 * The label of a chat tab: "Chat", or with the unread count ("99+" above 99); screen readers get
 * the exact count. It holds the chat document itself, so the count stays current (and the
 * document open) while the label shows, whether or not the panel is open.
 */
import { useTranslation } from 'react-i18next';
import { useChatDoc, useUnreadChat } from './useChat';
import mentionStyles from '../../shell/mention/mention.module.css';
import styles from './chat.module.css';

/** The count as the visible label writes it. */
export const shownCount = (count: number): string => (count > 99 ? '99+' : String(count));

export function ChatTabLabel({ projectId }: { projectId: string }) {
  const { t } = useTranslation();
  const { doc } = useChatDoc(projectId);
  const unread = useUnreadChat(projectId, doc);
  if (unread === 0) return <span className={styles.label} data-chat-label="">{t('chat.tab')}</span>;
  return (
    <span className={styles.label} data-chat-label="">
      <span aria-hidden="true">{t('chat.tabCount', { unread: shownCount(unread) })}</span>
      <span className={mentionStyles.visuallyHidden}>{t('chat.tabUnread', { count: unread })}</span>
    </span>
  );
}
