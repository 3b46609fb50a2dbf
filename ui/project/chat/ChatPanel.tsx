/**
 * The chat of a cloud project: the last messages (more on request), oldest first, following the
 * end while the view is there; own messages can be edited in place or deleted; the composer
 * sends with Enter. Everything in a message is shown as text, mentions as set-off text pieces.
 */
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type UIEvent } from 'react';
import { useFocusVisible } from 'react-aria';
import { PencilSimple, Trash } from '@phosphor-icons/react';
import { useTranslation } from 'react-i18next';
import type * as Y from 'yjs';
import { useAccountStore } from '../../account/AccountContext';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { useTeamAvailable, useTeamMembers } from '../../account/teamMembers';
import { Button, IconButton, useDateLocale } from '../../shell/controls';
import { relativeDateTimeLabel } from '../../shell/controls/dates';
import { MentionField, type MemberSource } from '../../shell/mention/MentionField';
import { emptyDraft, keptMentions, splitMentions, type MentionDraft } from '../../shell/mention/mentions';
import { truncateText } from '../../shell/truncateText';
import { newUuidV7 } from '../../screenplay/ids';
import { addChatMessage, canChangeChatMessage, chatTextLength, deleteChatMessage, editChatMessage, takeBackChatMessage, type ChatMessage } from './chatDoc';
import { writeChatMark } from './chatMarks';
import { useChatDoc, useChatMessages, useChatVersion } from './useChat';
import { chatDocName, flushYDoc, yDocState } from '../../documents/documentRegistry';
import { toStorageError } from '../../shell/errors';
import { useServices } from '../../shell/services';
import type { FolderTabViewProps } from '../../documents/folderTabTypes';
import mentionStyles from '../../shell/mention/mention.module.css';
import styles from './chat.module.css';

/** Messages shown at first and added by each press of the "earlier" button. */
export const chatPage = 100;
/** How near the end (in pixels) the view counts as at the end. */
export const followReach = 48;
/** Characters left from which the hint counts them. */
const remainingFrom = 200;

const cutDraft = (draft: MentionDraft): MentionDraft =>
  draft.text.length > chatTextLength ? { ...draft, text: truncateText(draft.text, chatTextLength) } : draft;

function useHint(text: string, keysKey: 'chat.keys' | 'chat.editKeys'): string {
  const { t } = useTranslation();
  const left = chatTextLength - text.length;
  return left <= remainingFrom ? t('chat.remaining', { count: left }) : t(keysKey);
}

type Editing = { id: string; draft: MentionDraft };

export function ChatPanel({ projectId }: { projectId: string }) {
  const { t } = useTranslation();
  const { doc, error } = useChatDoc(projectId);
  const messages = useChatMessages(doc);
  const version = useChatVersion(doc);
  const user = useAccountStore((state) => state.user);
  const offline = useWorkspaceStore((state) => state.syncStatus?.state === 'offline');
  const members = useTeamMembers();
  const mentionsAvailable = useTeamAvailable();
  const [shown, setShown] = useState(chatPage);
  const [editing, setEditing] = useState<Editing | null>(null);
  const listRef = useRef<HTMLDivElement | null>(null);
  const following = useRef(true);
  const composer = useRef<HTMLTextAreaElement | null>(null);
  const userId = user?.id ?? null;

  // Opened by a click on its tab, the chat takes the keys that follow: the composer gets the focus
  // once it can take a message. Reached with the keyboard, the focus stays on the tabs.
  const { isFocusVisible } = useFocusVisible();
  const clickedOpen = useRef(!isFocusVisible && document.activeElement?.getAttribute('role') === 'tab');
  useEffect(() => {
    if (doc === null || error !== null || !clickedOpen.current) return;
    clickedOpen.current = false;
    if (document.activeElement === null || document.activeElement === document.body || document.activeElement.getAttribute('role') === 'tab') composer.current?.focus();
  }, [doc, error]);

  // The mark follows what the open panel shows, unless the page is hidden.
  useEffect(() => {
    if (doc === null || userId === null) return;
    const mark = () => {
      if (document.visibilityState !== 'hidden') writeChatMark(userId, projectId, doc);
    };
    mark();
    document.addEventListener('visibilitychange', mark);
    return () => document.removeEventListener('visibilitychange', mark);
  }, [doc, userId, projectId, version]);

  useLayoutEffect(() => {
    const list = listRef.current;
    if (list !== null && following.current) list.scrollTop = list.scrollHeight;
  }, [messages]);

  // A list that gets smaller (the offline notice above it, a narrower window) keeps its end in view.
  useEffect(() => {
    const list = listRef.current;
    if (list === null) return;
    const observer = new ResizeObserver(() => {
      if (following.current) list.scrollTop = list.scrollHeight;
    });
    observer.observe(list);
    return () => observer.disconnect();
  }, []);

  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const list = event.currentTarget;
    following.current = list.scrollHeight - list.scrollTop - list.clientHeight < followReach;
  };

  const startEdit = useCallback((message: ChatMessage) => setEditing({ id: message.id, draft: { text: message.text, mentions: message.mentions } }), []);
  const remove = useCallback(
    (id: string) => {
      if (doc !== null && userId !== null) deleteChatMessage(doc, id, userId);
    },
    [doc, userId],
  );
  const focusComposer = useCallback(() => composer.current?.focus(), []);
  const onSent = useCallback(() => {
    following.current = true;
    const list = listRef.current;
    if (list !== null) list.scrollTop = list.scrollHeight;
  }, []);

  const hidden = Math.max(0, messages.length - shown);
  const visible = hidden > 0 ? messages.slice(hidden) : messages;
  const editable = editing !== null && userId !== null && visible.some((message) => message.id === editing.id && canChangeChatMessage(message, userId)) ? editing : null;

  let body;
  if (error !== null) body = <p className={styles.state}>{t('chat.unavailable')}</p>;
  else if (doc === null) body = <p className={styles.state}>{t('chat.loading')}</p>;
  else if (messages.length === 0) body = <p className={styles.state}>{t('chat.empty')}</p>;
  else
    body = (
      <>
        {hidden > 0 && (
          <div className={styles.earlier}>
            <Button
              variant="ghost"
              size="sm"
              onPress={() => {
                following.current = false;
                setShown((count) => count + chatPage);
              }}
            >
              {t('chat.earlier', { count: Math.min(hidden, chatPage) })}
            </Button>
          </div>
        )}
        <ul className={styles.list} aria-label={t('chat.list')}>
          {visible.map((message) =>
            editable?.id === message.id ? (
              <li key={message.id} className={styles.message} data-own="">
                <MessageHead message={message} />
                <EditForm
                  editing={editable}
                  members={members}
                  onChange={(draft) => setEditing({ ...editable, draft: cutDraft(draft) })}
                  onClose={() => {
                    setEditing(null);
                    focusComposer();
                  }}
                  onSave={(draft) => {
                    const text = draft.text.trim();
                    if (text === '' || userId === null) return;
                    editChatMessage(doc, message.id, userId, { text, editedAt: Date.now(), mentions: keptMentions(text, draft.mentions) });
                    setEditing(null);
                    focusComposer();
                  }}
                />
              </li>
            ) : (
              <MessageItem
                key={message.id}
                message={message}
                own={userId !== null && message.authorId === userId}
                changeable={userId !== null && canChangeChatMessage(message, userId)}
                onEdit={startEdit}
                onDelete={remove}
              />
            ),
          )}
        </ul>
      </>
    );

  return (
    <section className={styles.panel} aria-label={t('chat.title')}>
      {offline && (
        <p className={styles.offline} role="status">
          {t('chat.offline')}
        </p>
      )}
      <div ref={listRef} className={styles.scroller} onScroll={onScroll} data-chat-list="">
        {body}
      </div>
      <Composer projectId={projectId} doc={doc} usable={doc !== null && error === null} members={members} mentionsAvailable={mentionsAvailable} composerRef={composer} onSent={onSent} />
    </section>
  );
}

function MessageHead({ message }: { message: ChatMessage }) {
  const { t } = useTranslation();
  const locale = useDateLocale();
  const words = { today: t('common.today'), yesterday: t('common.yesterday') };
  const editedAt = message.editedAt > 0 ? t('chat.editedAt', { time: relativeDateTimeLabel(message.editedAt, locale, words) }) : null;
  return (
    <p className={styles.head}>
      <span className={styles.author}>{message.author === '' ? t('chat.anonymous') : message.author}</span>
      {' · '}
      <time dateTime={new Date(message.createdAt).toISOString()}>{relativeDateTimeLabel(message.createdAt, locale, words)}</time>
      {editedAt !== null && (
        <>
          {' · '}
          <span title={editedAt} data-chat-edited="">
            <span aria-hidden="true">{t('chat.edited')}</span>
            <span className={mentionStyles.visuallyHidden}>{editedAt}</span>
          </span>
        </>
      )}
    </p>
  );
}

type MessageItemProps = { message: ChatMessage; own: boolean; changeable: boolean; onEdit(message: ChatMessage): void; onDelete(id: string): void };

const MessageItem = memo(function MessageItem({ message, own, changeable, onEdit, onDelete }: MessageItemProps) {
  const { t } = useTranslation();
  return (
    <li className={styles.message} data-own={own ? '' : undefined} data-deleted={message.deleted ? '' : undefined}>
      <MessageHead message={message} />
      {message.deleted ? (
        <p className={styles.deleted}>{t('chat.deleted')}</p>
      ) : (
        <p className={styles.text}>
          {splitMentions(message.text, message.mentions).map((segment, i) =>
            segment.mention === undefined ? (
              <span key={i}>{segment.text}</span>
            ) : (
              <span key={i} className={styles.mention}>
                {segment.text}
              </span>
            ),
          )}
        </p>
      )}
      {changeable && (
        <div className={styles.actions}>
          <IconButton size="sm" icon={<PencilSimple size={14} aria-hidden="true" />} label={t('chat.edit')} onPress={() => onEdit(message)} />
          <IconButton size="sm" icon={<Trash size={14} aria-hidden="true" />} label={t('chat.delete')} onPress={() => onDelete(message.id)} />
        </div>
      )}
    </li>
  );
}, sameMessage);

// Every read makes new message objects: an unchanged message keeps its rendering.
function sameMessage(before: MessageItemProps, after: MessageItemProps): boolean {
  const a = before.message;
  const b = after.message;
  if (before.onEdit !== after.onEdit || before.onDelete !== after.onDelete) return false;
  if (a === b) return before.own === after.own && before.changeable === after.changeable;
  return (
    before.own === after.own &&
    before.changeable === after.changeable &&
    a.id === b.id &&
    a.author === b.author &&
    a.text === b.text &&
    a.createdAt === b.createdAt &&
    a.editedAt === b.editedAt &&
    a.deleted === b.deleted &&
    JSON.stringify(a.mentions) === JSON.stringify(b.mentions)
  );
}

type EditFormProps = {
  editing: Editing;
  members: MemberSource | null;
  onChange(draft: MentionDraft): void;
  onSave(draft: MentionDraft): void;
  onClose(): void;
};

function EditForm({ editing, members, onChange, onSave, onClose }: EditFormProps) {
  const { t } = useTranslation();
  const field = useRef<HTMLTextAreaElement | null>(null);
  const hint = useHint(editing.draft.text, 'chat.editKeys');
  useEffect(() => {
    const element = field.current;
    if (element === null) return;
    element.focus();
    element.setSelectionRange(element.value.length, element.value.length);
    element.scrollIntoView?.({ block: 'nearest' });
  }, []);
  return (
    <div className={styles.editForm}>
      <MentionField
        label={t('chat.edit')}
        draft={editing.draft}
        members={members}
        onChange={onChange}
        onEnter={() => onSave(editing.draft)}
        onEscape={onClose}
        textareaRef={(element) => (field.current = element)}
      />
      <div className={styles.foot}>
        <p className={styles.hint}>{hint}</p>
        <Button size="sm" variant="ghost" onPress={onClose}>
          {t('common.cancel')}
        </Button>
        <Button size="sm" variant="primary" isDisabled={editing.draft.text.trim() === ''} onPress={() => onSave(editing.draft)}>
          {t('chat.save')}
        </Button>
      </div>
    </div>
  );
}

type ComposerProps = {
  projectId: string;
  doc: Y.Doc | null;
  /** Whether the document can take messages now: loaded and without a registry error. */
  usable: boolean;
  members: MemberSource | null;
  mentionsAvailable: boolean;
  composerRef: { current: HTMLTextAreaElement | null };
  onSent(): void;
};

/**
 * Unsent drafts by account and project: a composer that is shown again (another tab and back,
 * the panel rebuilt while the tab label comes and goes) starts with what was typed.
 */
const unsentDrafts = new Map<string, MentionDraft>();

/** A draft that failed to go out, put back in front of what was typed since. */
function putBack(sent: MentionDraft, current: MentionDraft): MentionDraft {
  if (current.text.trim() === '') return sent;
  return { text: `${sent.text}\n${current.text}`, mentions: [...sent.mentions, ...current.mentions] };
}

/**
 * The composer keeps its draft to itself, so typing renders neither the list nor its messages. A
 * sent message counts as sent once the project file holds it; until then, and whenever that
 * fails, its text is not lost: a failure takes the message back out of the chat and puts the
 * text back into the composer with the reason.
 */
function Composer({ projectId, doc, usable, members, mentionsAvailable, composerRef, onSent }: ComposerProps) {
  const { t } = useTranslation();
  const { storage } = useServices();
  const user = useAccountStore((state) => state.user);
  const draftKey = `${user?.id ?? ''}/${projectId}`;
  const [draft, setStoredDraft] = useState<MentionDraft>(() => unsentDrafts.get(draftKey) ?? emptyDraft);
  const [failure, setFailure] = useState<string | null>(null);
  const hint = useHint(draft.text, 'chat.keys');
  const text = draft.text.trim();
  const setDraft = useCallback(
    (next: MentionDraft | ((current: MentionDraft) => MentionDraft)) =>
      setStoredDraft((current) => {
        const value = typeof next === 'function' ? next(current) : next;
        if (value.text === '') unsentDrafts.delete(draftKey);
        else unsentDrafts.set(draftKey, value);
        return value;
      }),
    [draftKey],
  );
  const send = () => {
    if (doc === null || !usable || user === null || text === '') return;
    const now = Date.now();
    const id = newUuidV7(now);
    const written = addChatMessage(doc, { id, authorId: user.id, author: user.name, text, createdAt: now, mentions: keptMentions(text, draft.mentions) });
    if (!written) return;
    const sent = draft;
    setDraft(emptyDraft);
    setFailure(null);
    onSent();
    const docName = chatDocName(projectId);
    void flushYDoc(storage, projectId, docName).then(
      () => {
        // A document replaced meanwhile was never stored with the message.
        if (yDocState(storage, projectId, docName).doc !== doc) notSent(t('chat.unavailable'));
      },
      (error: unknown) => notSent(toStorageError(error).message),
    );
    function notSent(reason: string) {
      console.error('A chat message could not be stored.', reason);
      takeBackChatMessage(doc!, id);
      setDraft((current) => putBack(sent, current));
      setFailure(reason);
    }
  };
  return (
    <div className={styles.composer}>
      <MentionField
        label={t('chat.message')}
        draft={draft}
        members={members}
        placeholder={mentionsAvailable ? t('chat.placeholderMention') : t('chat.placeholder')}
        readOnly={!usable}
        onChange={(next) => setDraft(cutDraft(next))}
        onEnter={send}
        textareaRef={(element) => (composerRef.current = element)}
      />
      {failure !== null && (
        <p className={styles.failure} role="alert">
          {t('chat.notSent', { reason: failure })}
        </p>
      )}
      <div className={styles.foot}>
        <p className={styles.hint}>{hint}</p>
        <Button variant="primary" size="sm" isDisabled={!usable || text === ''} onPress={send}>
          {t('chat.send')}
        </Button>
      </div>
    </div>
  );
}

/** The folder's chat tab: the panel centred at a reading width. */
export function ChatFolderView({ structure }: FolderTabViewProps) {
  return (
    <div className={styles.folderView}>
      <ChatPanel projectId={structure.id} />
    </div>
  );
}

/** The inspector's chat tab: the panel filling the tab. */
export function ChatInspectorView({ projectId }: { projectId: string }) {
  return (
    <div className={styles.inspectorView}>
      <ChatPanel projectId={projectId} />
    </div>
  );
}
