/**
 * Pieces the production views share: a text field that keeps its own text while focused and
 * follows collaborators' changes otherwise, and the sectioned single-selection list of the list
 * panes with the list view that holds it.
 */
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { MasterDetail, masterDetail, TextInput } from '../shell/controls';
import styles from './Breakdown.module.css';

/** How long typed text may stay unwritten while the writer goes on typing, in ms. */
export const draftWriteDelay = 300;

type DraftProps = {
  value: string;
  onFocus: () => void;
  onChange: (event: { target: { value: string } }) => void;
  onBlur: () => void;
};

/**
 * A field's own text while it is focused: each key shows at once in the field alone, and the text
 * reaches `write` at most every `draftWriteDelay` ms while typing goes on, then when the field is
 * left, and when it goes away focused (its view left by a key or a route). A write redraws what
 * shows the stored value; keys typed meanwhile are never held up by it, and none is lost. Unfocused
 * the field shows `stored`, a collaborator's change among it.
 */
export function useDraftText(stored: string, write: (text: string) => void): DraftProps {
  const [draft, setDraft] = useState<string | null>(null);
  const pending = useRef<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef(write);
  useLayoutEffect(() => {
    latest.current = write;
  });
  const flush = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    const text = pending.current;
    pending.current = null;
    if (text !== null) latest.current(text);
  }, []);
  useEffect(() => flush, [flush]);
  return {
    value: draft ?? stored,
    onFocus: () => setDraft((held) => held ?? stored),
    onChange: (event) => {
      const text = event.target.value;
      setDraft(text);
      pending.current = text;
      timer.current ??= setTimeout(flush, draftWriteDelay);
    },
    onBlur: () => {
      flush();
      setDraft(null);
    },
  };
}

type FollowingTextProps = {
  label: string;
  value: string;
  placeholder?: string;
  multiline?: boolean;
  maxLength?: number;
  readOnly?: boolean;
  /** The changes as they are typed, a few at a time (`useDraftText`), and the last on leaving. */
  onChange?: (text: string) => void;
  /** The text when the field is left, or goes away focused. */
  onCommit?: (text: string) => void;
};

export function FollowingText({ label, value, placeholder, multiline, maxLength, readOnly, onChange, onCommit }: FollowingTextProps) {
  const typed = useRef<string | null>(null);
  const draft = useDraftText(value, (text) => onChange?.(text));
  const commit = useRef(onCommit);
  useLayoutEffect(() => {
    commit.current = onCommit;
  });
  // Gone while focused: the typing is committed as leaving the field would.
  useEffect(
    () => () => {
      if (typed.current !== null) commit.current?.(typed.current);
    },
    [],
  );
  const common = {
    className: multiline ? styles.textArea : styles.input,
    placeholder,
    maxLength,
    readOnly,
    value: draft.value,
    onFocus: () => {
      typed.current = value;
      draft.onFocus();
    },
    onBlur: () => {
      const text = typed.current ?? value;
      typed.current = null;
      draft.onBlur();
      onCommit?.(text);
    },
    onChange: (event: { target: { value: string } }) => {
      typed.current = event.target.value;
      draft.onChange(event);
    },
  };
  return (
    <label className={styles.field}>
      <span className={styles.label}>{label}</span>
      {multiline ? <textarea rows={4} {...common} /> : <input {...common} />}
    </label>
  );
}

export type ListSection<T> = { key: string; title: ReactNode; count: number; items: readonly T[] };

type SectionedListProps<T> = {
  label: string;
  sections: readonly ListSection<T>[];
  keyOf: (item: T) => string;
  selected: string | null;
  onSelect: (key: string) => void;
  render: (item: T) => ReactNode;
};

/** One listbox over all sections; the arrow keys move the selection, which cannot be emptied. */
export function SectionedList<T>({ label, sections, keyOf, selected, onSelect, render }: SectionedListProps<T>) {
  const order = sections.flatMap((section) => section.items.map(keyOf));
  const move = (from: string, step: number) => {
    const next = order[order.indexOf(from) + step];
    if (next !== undefined) {
      onSelect(next);
      requestAnimationFrame(() => document.getElementById(optionId(next))?.focus());
    }
  };
  return (
    <div role="listbox" aria-label={label} className={styles.sections}>
      {sections.map((section) => (
        <div key={section.key} role="group" aria-label={typeof section.title === 'string' ? section.title : undefined} className={masterDetail.section}>
          <div className={masterDetail.sectionHeader} aria-hidden="true">
            <span className={styles.sectionTitle}>{section.title}</span>
            <span>{section.count}</span>
          </div>
          {section.items.map((item) => {
            const key = keyOf(item);
            const chosen = key === selected;
            return (
              <div
                key={key}
                id={optionId(key)}
                role="option"
                aria-selected={chosen}
                tabIndex={chosen || (selected === null && key === order[0]) ? 0 : -1}
                className={`${masterDetail.item} ${chosen ? masterDetail.itemSelected : ''}`}
                onClick={() => onSelect(key)}
                onKeyDown={(event) => {
                  if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
                    event.preventDefault();
                    move(key, event.key === 'ArrowDown' ? 1 : -1);
                  }
                }}
              >
                {render(item)}
              </div>
            );
          })}
        </div>
      ))}
    </div>
  );
}

// Keys come from peers; the id only has to be unique within the page, never to be parsed.
const optionId = (key: string) => `production-option-${encodeURIComponent(key)}`;

/** The entry shown: the one last picked when it is offered, else the first offered, else none. */
export function shownKey(picked: string | null, offered: readonly string[]): string | null {
  return picked !== null && offered.includes(picked) ? picked : (offered[0] ?? null);
}

type ListBodyProps = {
  /** The store is not open yet. */
  loading: boolean;
  /** The text shown instead of the list when nothing is offered; null while there are entries. */
  empty: string | null;
  /** The storage error's alert text, or null. */
  error: string | null;
  children: ReactNode;
};

/** What a list pane shows below its search: the opening store, the empty text or the list, and an error. */
export function ListBody({ loading, empty, error, children }: ListBodyProps) {
  const { t } = useTranslation();
  return (
    <>
      {loading ? <p className={masterDetail.muted}>{t('catalog.loading')}</p> : empty !== null ? <p className={masterDetail.muted}>{empty}</p> : children}
      {error !== null && (
        <p className={masterDetail.error} role="alert">
          {error}
        </p>
      )}
    </>
  );
}

type ListPaneProps<T> = {
  /** The view's class name, on the master-detail frame. */
  className?: string | undefined;
  /** The list's heading, also the listbox's label. */
  title: string;
  /** What the head shows beside the heading: counts, or a button. */
  aside: ReactNode;
  searchLabel: string;
  query: string;
  onQuery: (query: string) => void;
  /** The store is not open yet. */
  loading: boolean;
  /** How many entries the search leaves; none shows `noMatch` while searching, else `empty`. */
  shown: number;
  noMatch: string;
  empty: string;
  /** The storage error's alert text, or null. */
  error: string | null;
  sections: readonly ListSection<T>[];
  keyOf: (item: T) => string;
  selected: string | null;
  onSelect: (key: string) => void;
  render: (item: T) => ReactNode;
  detailsLabel: string;
  /** The text in the details pane while nothing is picked. */
  pick: string;
  /** The details of the entry picked, or null while nothing is. */
  details: ReactNode | null;
};

/** A list view of production: the head, the search, the sectioned list and the details of the entry picked. */
export function ListPane<T>(props: ListPaneProps<T>) {
  const { title, query } = props;
  const list = (
    <>
      <div className={masterDetail.head}>
        <h2 className={masterDetail.title}>{title}</h2>
        {props.aside}
      </div>
      <TextInput label={props.searchLabel} value={query} onChange={props.onQuery} type="search" className={masterDetail.search} />
      <ListBody loading={props.loading} empty={props.shown > 0 ? null : query.trim() !== '' ? props.noMatch : props.empty} error={props.error}>
        <SectionedList label={title} sections={props.sections} keyOf={props.keyOf} selected={props.selected} onSelect={props.onSelect} render={props.render} />
      </ListBody>
    </>
  );
  return (
    <MasterDetail
      className={props.className}
      list={list}
      detail={
        <section aria-label={props.detailsLabel} className={masterDetail.detail}>
          {props.details === null ? <p className={masterDetail.muted}>{props.pick}</p> : props.details}
        </section>
      }
    />
  );
}
