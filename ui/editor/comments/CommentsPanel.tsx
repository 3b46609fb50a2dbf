/**
 * The inspector's comments tab: who comments, the composer for the selected passage, the open
 * and resolved threads with their replies, and the focus of a deep link. Texts, names and
 * mentions of other people are drawn as text.
 */
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { useStores } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { useSettingsStore } from '../../shell/frame';
import { Button, SegmentedControl, TextInput, relativeDateTimeLabel, useDateLocale } from '../../shell/controls';
import { MentionField, type MemberSource } from '../../shell/mention/MentionField';
import { emptyDraft, keptMentions, splitMentions, type Mention, type MentionDraft } from '../../shell/mention/mentions';
import { drawnText, drawnTextLength } from '../../shell/truncateText';
import { useMentionNotifier, type MentionNotice } from '../../account/mentionNotifier';
import { useTeamAvailable, useTeamMembers } from '../../account/teamMembers';
import type { ProjectAccess } from '../access';
import type { CommentOperations, ShownThread } from './commentsSession';
import type { CommentReply } from './threads';
import styles from './comments.module.css';

type CommentFields = { comments?: unknown[]; activeCommentIds?: string[]; canComment?: boolean };
/** The session store, read only. */
type CommentSource = { getState(): CommentFields; subscribe(listener: () => void): () => void };
type Group = 'open' | 'resolved';

const noSubscription = () => () => undefined;
const noThreads: ShownThread[] = [];
const noIds: string[] = [];
let handledRequest = 0;

type Notify = (commentId: string, mentions: readonly Mention[]) => void;

/** Notifies the mentions still in a stored comment or reply, and keeps the answer's notice. */
function useMentionNotice(): { notice: MentionNotice | null; notify: Notify; dismiss(): void } {
  const notifyMentions = useMentionNotifier();
  const [notice, setNotice] = useState<MentionNotice | null>(null);
  const notify = (commentId: string, mentions: readonly Mention[]) => {
    if (mentions.length === 0) return;
    void notifyMentions(commentId, mentions).then(setNotice);
  };
  return { notice, notify, dismiss: () => setNotice(null) };
}

function MentionNoticeLine({ notice, onDismiss }: { notice: MentionNotice | null; onDismiss: () => void }) {
  const { t } = useTranslation();
  if (notice === null) return null;
  return (
    <div className={styles.notice} role="status">
      <p>{t(`mentions.notice.${notice}`)}</p>
      <Button size="sm" variant="ghost" onPress={onDismiss}>
        {t('mentions.dismiss')}
      </Button>
    </div>
  );
}

function useField<T>(store: CommentSource | undefined, select: (state: CommentFields) => T, fallback: T): T {
  return useSyncExternalStore(store ? store.subscribe : noSubscription, () => (store ? select(store.getState()) : fallback));
}

/** The thread that is, or holds, the id. */
export function threadOf(threads: readonly ShownThread[], id: string): ShownThread | undefined {
  return threads.find((thread) => thread.id === id || thread.replies.some((reply) => reply.id === id));
}

export function CommentsPanel({ store, operations, access }: { store: CommentSource | undefined; operations: CommentOperations | undefined; access: ProjectAccess }) {
  const { t } = useTranslation();
  const { workspace, account, settings: settingsStore } = useStores();
  const threads = useField(store, (state) => (state.comments as ShownThread[] | undefined) ?? noThreads, noThreads);
  const active = useField(store, (state) => state.activeCommentIds ?? noIds, noIds);
  const passageSelected = useField(store, (state) => state.canComment === true, false);
  const user = useSyncExternalStore(account.subscribe, () => account.getState().user);
  const configured = useSettingsStore((state) => state.settings['comments.author']);
  const focus = useWorkspaceStore((state) => state.commentFocus);
  const request = useWorkspaceStore((state) => state.commentRequest);
  const [draft, setDraft] = useState<MentionDraft>(emptyDraft);
  const [choice, setChoice] = useState<{ group: Group; request: number }>({ group: 'open', request: focus?.request ?? 0 });
  const composer = useRef<HTMLTextAreaElement | null>(null);
  const list = useRef<HTMLOListElement>(null);
  const mayComment = access.canComment;
  const members = useTeamMembers();
  const teamAvailable = useTeamAvailable();
  const mention = useMentionNotice();

  // A focus newer than the last choice shows the group of its thread.
  const focused = focus === null ? undefined : threadOf(threads, focus.id);
  const group: Group = focused !== undefined && focus !== null && focus.request > choice.request ? (focused.resolved ? 'resolved' : 'open') : choice.group;
  const openThreads = threads.filter((thread) => !thread.resolved);
  const resolvedThreads = threads.filter((thread) => thread.resolved);
  const shown = group === 'open' ? openThreads : resolvedThreads;

  // Also the panel that a request brings up focuses its composer; one request focuses once.
  useEffect(() => {
    if (request === handledRequest) return;
    handledRequest = request;
    requestAnimationFrame(() => composer.current?.focus());
  }, [request]);

  useEffect(() => {
    if (focus === null || focus.settled || focused === undefined) return;
    if (!shown.some((thread) => thread.id === focused.id)) return;
    requestAnimationFrame(() => {
      const target = list.current?.querySelector<HTMLElement>(`[data-comment-id="${CSS.escape(focus.id)}"]`);
      target?.scrollIntoView?.({ block: 'center' });
      workspace.getState().settleCommentFocus(focus.request);
    });
  }, [focus, focused, shown, workspace]);

  const placeholder = !mayComment
    ? undefined
    : !passageSelected
      ? t('comments.selectFirst')
      : teamAvailable
        ? t('mentions.placeholder')
        : t('comments.newPlaceholder');
  const submit = () => {
    if (operations === undefined) return;
    const kept = keptMentions(draft.text, draft.mentions);
    const id = operations.addComment(draft.text, kept);
    if (id === null) return;
    mention.notify(id, kept);
    setDraft(emptyDraft);
    setChoice({ group: 'open', request: focus?.request ?? 0 });
  };

  return (
    <div className={styles.panel}>
      {user !== null ? (
        <p className={styles.author}>{t('comments.authorAccount', { name: user.name })}</p>
      ) : (
        <TextInput
          label={t('comments.author')}
          placeholder={t('comments.authorPlaceholder')}
          value={configured}
          maxLength={60}
          onChange={(value) => settingsStore.getState().set('comments.author', value.slice(0, 60))}
        />
      )}
      <div className={styles.composer}>
        <MentionField
          label={t('comments.new')}
          draft={draft}
          onChange={setDraft}
          readOnly={!mayComment}
          members={members}
          {...(placeholder !== undefined ? { placeholder } : {})}
          textareaRef={(element) => {
            composer.current = element;
          }}
        />
        <div className={styles.composerFoot}>
          {mayComment && !passageSelected && <p className={styles.hint}>{t('comments.selectHint')}</p>}
          <Button variant="primary" size="sm" isDisabled={!mayComment || !passageSelected || draft.text.trim() === ''} onPress={submit}>
            {t('comments.add')}
          </Button>
        </div>
        <MentionNoticeLine notice={mention.notice} onDismiss={mention.dismiss} />
      </div>
      <SegmentedControl
        label={t('comments.filter')}
        hideLabel
        size="sm"
        value={group}
        options={[
          { value: 'open', label: t('comments.open', { count: openThreads.length }) },
          { value: 'resolved', label: t('comments.resolved', { count: resolvedThreads.length }) },
        ]}
        onChange={(value) => setChoice({ group: value, request: focus?.request ?? 0 })}
      />
      {shown.length === 0 ? (
        <p className={styles.hint}>{group === 'open' ? t('comments.emptyOpen') : t('comments.emptyResolved')}</p>
      ) : (
        <ol ref={list} className={styles.list} aria-label={t('comments.list')}>
          {shown.map((thread) => (
            <ThreadItem
              key={thread.id}
              thread={thread}
              operations={operations}
              mayComment={mayComment}
              active={active.includes(thread.id)}
              selectedId={focus?.id ?? null}
              members={members}
            />
          ))}
        </ol>
      )}
    </div>
  );
}

// A peer may store any name; a line of the panel draws this much of it.
const authorDrawnLength = 200;

function Byline({ entry }: { entry: CommentReply }) {
  const { t } = useTranslation();
  const locale = useDateLocale();
  const when = relativeDateTimeLabel(entry.createdAt, locale, { today: t('common.today'), yesterday: t('common.yesterday') });
  return (
    <p className={styles.byline}>
      <span className={styles.name}>{entry.author.trim() === '' ? t('comments.anonymous') : drawnText(entry.author, authorDrawnLength)}</span> · {when}
    </p>
  );
}

/** The segments of a comment as drawn: up to `drawnTextLength` units in all, the last one cut. */
function drawnSegments(text: string, mentions: readonly Mention[]) {
  const segments = splitMentions(text.length > drawnTextLength ? text.slice(0, drawnTextLength + 1) : text, mentions);
  let left = drawnTextLength;
  const drawn: typeof segments = [];
  for (const segment of segments) {
    if (left <= 0) break;
    drawn.push(segment.text.length <= left ? segment : { ...segment, text: drawnText(segment.text, left) });
    left -= segment.text.length;
  }
  return drawn;
}

function CommentText({ entry }: { entry: CommentReply }) {
  return (
    <p className={styles.text}>
      {drawnSegments(entry.text, entry.mentions ?? []).map((segment, i) =>
        segment.mention === undefined ? (
          <span key={i}>{segment.text}</span>
        ) : (
          <span key={i} className={styles.mention} data-mention={segment.mention.userId}>
            {segment.text}
          </span>
        ),
      )}
    </p>
  );
}

function ThreadItem({
  thread,
  operations,
  mayComment,
  active,
  selectedId,
  members,
}: {
  thread: ShownThread;
  operations: CommentOperations | undefined;
  mayComment: boolean;
  active: boolean;
  selectedId: string | null;
  members: MemberSource | null;
}) {
  const { t } = useTranslation();
  const [reply, setReply] = useState<MentionDraft | null>(null);
  const mention = useMentionNotice();
  const selected = selectedId === thread.id;
  const send = () => {
    if (reply === null || operations === undefined) return;
    const kept = keptMentions(reply.text, reply.mentions);
    const id = operations.replyComment(thread.id, reply.text, kept);
    if (id === null) return;
    mention.notify(id, kept);
    setReply(null);
  };
  return (
    <li
      className={styles.thread}
      data-comment-id={thread.id}
      data-active={active || undefined}
      data-selected={selected || undefined}
      aria-current={selected ? 'true' : undefined}
    >
      {thread.anchor !== null ? (
        <button type="button" className={styles.quote} aria-label={t('comments.goTo', { quote: drawnText(thread.anchor.quote) })} onClick={() => operations?.goToComment(thread.id)}>
          {t('comments.quote', { quote: drawnText(thread.anchor.quote) })}
        </button>
      ) : (
        <p className={styles.detached}>{t('comments.detached')}</p>
      )}
      <Byline entry={thread} />
      <CommentText entry={thread} />
      {thread.replies.length > 0 && (
        <ol className={styles.replies}>
          {thread.replies.map((entry) => (
            <li
              key={entry.id}
              className={styles.reply}
              data-comment-id={entry.id}
              data-selected={selectedId === entry.id || undefined}
              aria-current={selectedId === entry.id ? 'true' : undefined}
            >
              <Byline entry={entry} />
              <CommentText entry={entry} />
            </li>
          ))}
        </ol>
      )}
      <MentionNoticeLine notice={mention.notice} onDismiss={mention.dismiss} />
      {reply !== null && (
        <div className={styles.replyForm}>
          <MentionField label={t('comments.replyLabel')} draft={reply} onChange={setReply} onEscape={() => setReply(null)} members={members} />
          <div className={styles.actions}>
            <Button size="sm" variant="ghost" onPress={() => setReply(null)}>
              {t('comments.cancel')}
            </Button>
            <Button size="sm" variant="primary" isDisabled={reply.text.trim() === ''} onPress={send}>
              {t('comments.send')}
            </Button>
          </div>
        </div>
      )}
      <div className={styles.actions}>
        {reply === null && (
          <Button size="sm" variant="ghost" isDisabled={!mayComment} onPress={() => setReply(emptyDraft)}>
            {t('comments.reply')}
          </Button>
        )}
        <Button size="sm" variant="ghost" isDisabled={!mayComment} onPress={() => operations?.setCommentResolved(thread.id, !thread.resolved)}>
          {thread.resolved ? t('comments.reopen') : t('comments.resolve')}
        </Button>
        <Button
          size="sm"
          variant="ghost"
          isDisabled={thread.legacy === true || operations === undefined || !operations.canDeleteComment(thread.authorId ?? '')}
          onPress={() => operations?.deleteComment(thread.id)}
        >
          {t('comments.delete')}
        </Button>
      </div>
    </li>
  );
}
