/**
 * The inspector's suggestions tab: open or decided suggestions, narrowed to one author, each with
 * its change in context and the actions the user may take. Every peer text is rendered as text.
 */
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import { SegmentedControl, Select, relativeDateTimeLabel, useDateLocale } from '../../shell/controls';
import { mayDecideSuggestion, mayDismissSuggestion, mayWithdrawSuggestion, type ProjectAccess } from '../access';
import { emptySuggestionList, type SuggestionItem, type SuggestionListStore } from './listStore';
import styles from './suggestions.module.css';

type Group = 'open' | 'decided';
const everyone = '__everyone__';
const authorKey = (item: SuggestionItem) => (item.authorId !== '' ? `id:${item.authorId}` : `name:${item.author}`);

/** The items of a group in their order: open ones as listed, decided ones newest first. */
export function groupItems(items: readonly SuggestionItem[], group: Group): SuggestionItem[] {
  if (group === 'open') return items.filter((item) => item.status === 'open');
  return items.filter((item) => item.status !== 'open').sort((a, b) => b.decidedAt - a.decidedAt);
}

/** One representative item per author of the list, in first-seen order. */
export function authorsOf(items: readonly SuggestionItem[]): { key: string; item: SuggestionItem }[] {
  const seen = new Map<string, SuggestionItem>();
  for (const item of items) if (!seen.has(authorKey(item))) seen.set(authorKey(item), item);
  return [...seen].map(([key, item]) => ({ key, item }));
}

export function SuggestionsPanel({ list, access, userId }: { list: SuggestionListStore | undefined; access: ProjectAccess; userId: string }) {
  const { t } = useTranslation();
  const store = list ?? emptySuggestionList;
  const items = useStore(store, (state) => state.items);
  const suggesting = useStore(store, (state) => state.suggesting);
  const [group, setGroup] = useState<Group>('open');
  const [chosen, setChosen] = useState(everyone);
  const shownGroup = groupItems(items, group);
  const authors = authorsOf(shownGroup);
  const author = authors.some((entry) => entry.key === chosen) ? chosen : everyone;
  const shown = author === everyone ? shownGroup : shownGroup.filter((item) => authorKey(item) === author);
  const single = authors.length === 1 ? authors[0]! : authors.find((entry) => entry.key === author);
  const placed = shown.filter((item) => item.placed);
  const name = (item: SuggestionItem) => item.author || t('suggestions.anonymous');
  const actions = store.getState();

  return (
    <div className={styles.panel} data-testid="suggestions-panel">
      {items.length === 0 && !suggesting && access.canEdit && <p className={styles.hint}>{t('suggestions.howTo')}</p>}
      <div className={styles.filters}>
        <SegmentedControl
          label={t('suggestions.show')}
          hideLabel
          size="sm"
          value={group}
          options={[
            { value: 'open', label: t('suggestions.open', { count: groupItems(items, 'open').length }) },
            { value: 'decided', label: t('suggestions.decided', { count: groupItems(items, 'decided').length }) },
          ]}
          onChange={(value) => setGroup(value)}
        />
        {authors.length > 1 && (
          <Select
            label={t('suggestions.author')}
            value={author}
            options={[{ value: everyone, label: t('suggestions.everyone') }, ...authors.map((entry) => ({ value: entry.key, label: name(entry.item), color: entry.item.color }))]}
            onChange={(value) => setChosen(value)}
          />
        )}
      </div>
      {group === 'open' && mayDecideSuggestion(access) && single !== undefined && placed.length > 1 && (
        <div className={styles.actions}>
          <button type="button" className={styles.action} onClick={() => actions.accept(placed.map((item) => item.id))}>
            {t('suggestions.acceptAll', { name: name(single.item) })}
          </button>
          <button type="button" className={styles.action} onClick={() => actions.reject(placed.map((item) => item.id))}>
            {t('suggestions.rejectAll', { name: name(single.item) })}
          </button>
        </div>
      )}
      {shown.length === 0 ? (
        <p className={styles.hint}>{group === 'open' ? t('suggestions.noneOpen') : t('suggestions.noneDecided')}</p>
      ) : (
        <ul className={styles.list} aria-label={t('suggestions.list')}>
          {shown.map((item) => (
            <SuggestionEntry key={item.id} item={item} access={access} userId={userId} store={store} />
          ))}
        </ul>
      )}
    </div>
  );
}

function SuggestionEntry({ item, access, userId, store }: { item: SuggestionItem; access: ProjectAccess; userId: string; store: SuggestionListStore }) {
  const { t } = useTranslation();
  const locale = useDateLocale();
  const when = (instant: number) => relativeDateTimeLabel(instant, locale, { today: t('common.today'), yesterday: t('common.yesterday') });
  const open = item.status === 'open';
  const actions = store.getState();
  const label =
    item.deleted !== '' && item.inserted !== ''
      ? t('suggestions.goToReplace', { deleted: item.deleted, inserted: item.inserted })
      : item.deleted !== ''
        ? t('suggestions.goToDelete', { deleted: item.deleted })
        : t('suggestions.goToInsert', { inserted: item.inserted });
  const change = (
    <>
      {item.before}
      {item.deleted !== '' && <del>{item.deleted}</del>}
      {item.inserted !== '' && <ins>{item.inserted}</ins>}
      {item.after}
    </>
  );
  return (
    <li className={styles.item} style={{ '--suggestion-color': item.color } as React.CSSProperties} data-suggestion-item={item.id}>
      <span className={styles.meta}>
        <span className={styles.dot} aria-hidden="true" />
        {item.author || t('suggestions.anonymous')} · {when(item.createdAt)}
      </span>
      {open && item.placed ? (
        <button type="button" className={styles.change} aria-label={label} onClick={() => actions.goTo(item.id)}>
          {change}
        </button>
      ) : (
        <span className={styles.change}>{change}</span>
      )}
      {open && !item.placed && <p className={styles.hint}>{t('suggestions.stale')}</p>}
      {!open && (
        <p className={styles.hint}>{t(item.status === 'accepted' ? 'suggestions.acceptedBy' : 'suggestions.rejectedBy', { name: item.decidedBy, when: when(item.decidedAt) })}</p>
      )}
      <div className={styles.actions}>
        {open && item.placed && mayDecideSuggestion(access) && (
          <>
            <button type="button" className={styles.action} onClick={() => actions.accept([item.id])}>
              {t('suggestions.accept')}
            </button>
            <button type="button" className={styles.action} onClick={() => actions.reject([item.id])}>
              {t('suggestions.reject')}
            </button>
          </>
        )}
        {open && mayWithdrawSuggestion(access, userId, item.authorId) && (
          <button type="button" className={styles.action} onClick={() => actions.withdraw(item.id)}>
            {t('suggestions.withdraw')}
          </button>
        )}
        {(!open || !item.placed) && mayDismissSuggestion(access, userId, item.authorId) && (
          <button type="button" className={styles.action} onClick={() => actions.dismiss(item.id)}>
            {t('suggestions.dismiss')}
          </button>
        )}
      </div>
    </li>
  );
}
