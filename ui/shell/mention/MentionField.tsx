/**
 * The multi-line field with completion of team members after "@". Without a member source it is
 * a plain field whose Enter and Escape handlers still work. Names are shown as text only.
 */
import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { cx } from '../controls/classes';
import controls from '../controls/controls.module.css';
import { LiveRegion } from './LiveRegion';
import { addMention, insertMention, matchMembers, mentionQueryAt, type MentionDraft, type TeamMember } from './mentions';
import styles from './mention.module.css';

/** The team members a field may offer, loaded on demand and shared by all fields. */
export interface MemberSource {
  status: 'idle' | 'loading' | 'ready' | 'failed';
  members: readonly TeamMember[];
  /** The signed-in user, who is not offered. */
  selfId: string | null;
  load(): void;
}

export interface MentionFieldProps {
  label: string;
  draft: MentionDraft;
  onChange: (draft: MentionDraft) => void;
  placeholder?: string;
  readOnly?: boolean;
  onEnter?: () => void;
  onEscape?: () => void;
  members?: MemberSource | null;
  textareaRef?: (element: HTMLTextAreaElement | null) => void;
  className?: string;
}

export function MentionField({ label, draft, onChange, placeholder, readOnly = false, onEnter, onEscape, members = null, textareaRef, className }: MentionFieldProps) {
  const { t, i18n } = useTranslation();
  const id = useId();
  const field = useRef<HTMLTextAreaElement | null>(null);
  const [focused, setFocused] = useState(false);
  const [caret, setCaret] = useState<number | null>(null);
  const [closedAt, setClosedAt] = useState<number | null>(null);
  const [active, setActive] = useState<{ query: string; index: number }>({ query: '', index: 0 });
  const pendingCaret = useRef<number | null>(null);

  const found = members !== null && focused && !readOnly && caret !== null ? mentionQueryAt(draft.text, caret) : null;
  const query =
    found !== null && found.start !== closedAt && !draft.mentions.some((mention) => mention.name === found.query) ? found : null;
  const offered = members?.members.filter((member) => member.id !== members.selfId) ?? [];
  const candidates = query !== null && members?.status === 'ready' ? matchMembers(offered, query.query, 8, i18n.language) : [];
  const index = active.query === query?.query && active.index < candidates.length ? active.index : 0;
  const waiting = query !== null && (members?.status === 'loading' || members?.status === 'idle');
  const failed = query !== null && members?.status === 'failed';
  const popup = query !== null && (candidates.length > 0 || waiting || failed);

  useEffect(() => {
    if (pendingCaret.current === null || field.current === null) return;
    field.current.setSelectionRange(pendingCaret.current, pendingCaret.current);
    pendingCaret.current = null;
  });
  const popupRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (popup) popupRef.current?.scrollIntoView?.({ block: 'nearest' });
  }, [popup]);

  const readCaret = () => {
    const element = field.current;
    if (element === null) return;
    const next = element.selectionStart === element.selectionEnd ? element.selectionStart : null;
    setCaret(next);
    const at = next === null ? null : (mentionQueryAt(element.value, next)?.start ?? null);
    // Moving to another "@" query opens its list again.
    setClosedAt((closed) => (at === closed ? closed : null));
  };

  const insert = (member: TeamMember) => {
    if (query === null || caret === null) return;
    const next = insertMention(draft.text, query, caret, member.name);
    onChange({ text: next.text, mentions: addMention(draft.mentions, { userId: member.id, name: member.name }) });
    setClosedAt(query.start);
    setCaret(next.caret);
    pendingCaret.current = next.caret;
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.nativeEvent.isComposing) return;
    const plain = !event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey;
    if (popup && event.key === 'Escape') {
      event.preventDefault();
      setClosedAt(query.start);
      return;
    }
    if (candidates.length > 0 && plain) {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const step = event.key === 'ArrowDown' ? 1 : -1;
        setActive({ query: query!.query, index: (index + step + candidates.length) % candidates.length });
        return;
      }
      if (event.key === 'Enter' || event.key === 'Tab') {
        event.preventDefault();
        insert(candidates[index]!);
        return;
      }
    }
    if (event.key === 'Escape' && onEscape !== undefined) {
      event.preventDefault();
      onEscape();
      return;
    }
    if (event.key === 'Enter' && plain) {
      if (onEnter !== undefined || readOnly) event.preventDefault();
      if (!readOnly) onEnter?.();
    }
  };

  const listId = `${id}-members`;
  const optionId = (i: number) => `${id}-member-${i}`;
  const announcement = candidates.length > 0 ? t('mentions.count', { count: candidates.length }) : failed ? t('mentions.unavailable') : '';

  return (
    <div className={cx(controls.field, styles.field, className)}>
      <label htmlFor={`${id}-text`} className={controls.label}>
        {label}
      </label>
      <textarea
        id={`${id}-text`}
        ref={(element) => {
          field.current = element;
          textareaRef?.(element);
        }}
        className={cx(controls.input, styles.text)}
        value={draft.text}
        placeholder={placeholder}
        readOnly={readOnly}
        rows={3}
        onChange={(event) => {
          onChange({ ...draft, text: event.target.value });
          if (members !== null && members.status === 'idle') members.load();
          const element = event.target;
          setCaret(element.selectionStart === element.selectionEnd ? element.selectionStart : null);
        }}
        onSelect={readCaret}
        onKeyUp={readCaret}
        onClick={readCaret}
        onFocus={() => {
          setFocused(true);
          if (members !== null && (members.status === 'idle' || members.status === 'failed')) members.load();
        }}
        onBlur={() => {
          setFocused(false);
          setClosedAt(null);
        }}
        onKeyDown={onKeyDown}
        {...(members !== null ? { 'aria-autocomplete': 'list' as const } : {})}
        {...(candidates.length > 0 ? { 'aria-controls': listId, 'aria-activedescendant': optionId(index), 'aria-expanded': true } : {})}
      />
      {popup && (
        <div ref={popupRef} className={styles.popup}>
          {candidates.length > 0 ? (
            <>
              <ul id={listId} role="listbox" aria-label={t('mentions.list')} className={styles.list}>
                {candidates.map((member, i) => (
                  <li
                    key={member.id}
                    id={optionId(i)}
                    role="option"
                    aria-selected={i === index}
                    className={styles.option}
                    onMouseDown={(event) => {
                      event.preventDefault();
                      insert(member);
                    }}
                  >
                    {member.name}
                  </li>
                ))}
              </ul>
              <p className={styles.hint}>{t('mentions.hint')}</p>
            </>
          ) : (
            <p className={styles.hint}>{failed ? t('mentions.unavailable') : t('mentions.loading')}</p>
          )}
        </div>
      )}
      <LiveRegion message={announcement} />
    </div>
  );
}
