/**
 * Pieces the production views share: a text field that keeps its own text while focused and
 * follows collaborators' changes otherwise, and the sectioned single-selection list of the list
 * panes.
 */
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { masterDetail } from '../shell/controls';
import styles from './Breakdown.module.css';

type FollowingTextProps = {
  label: string;
  value: string;
  placeholder?: string;
  multiline?: boolean;
  maxLength?: number;
  readOnly?: boolean;
  /** Every change as it is typed. */
  onChange?: (text: string) => void;
  /** The text when the field loses the focus. */
  onCommit?: (text: string) => void;
};

export function FollowingText({ label, value, placeholder, multiline, maxLength, readOnly, onChange, onCommit }: FollowingTextProps) {
  const [text, setText] = useState(value);
  const [editing, setEditing] = useState(false);
  const common = {
    className: multiline ? styles.textArea : styles.input,
    placeholder,
    maxLength,
    readOnly,
    value: editing ? text : value,
    onFocus: () => {
      setText(value);
      setEditing(true);
    },
    onBlur: () => {
      setEditing(false);
      onCommit?.(text);
    },
    onChange: (event: { target: { value: string } }) => {
      setText(event.target.value);
      onChange?.(event.target.value);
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
