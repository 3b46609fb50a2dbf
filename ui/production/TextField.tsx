/**
 * A short text input of the production dialogs that commits on leaving: typing stays local, a
 * changed text is written when the field loses the focus, or when it goes away focused (its
 * dialog or view closed by a key). The label is for assistive technology unless it is asked to show.
 */
import { useEffect, useRef } from 'react';
import { useInputValue } from './labels';
import { scheduleLimits } from './schedule/schedule';
import styles from './labor/labor.module.css';

type FieldProps = { label: string; stored: string; placeholder?: string; maxLength?: number; readOnly: boolean; disabled?: boolean; className?: string; commit: (text: string) => void; hideLabel?: boolean };

export function TextField({ label, stored, placeholder, maxLength = scheduleLimits.shortText, readOnly, disabled, className, commit, hideLabel = true }: FieldProps) {
  const input = useInputValue(stored, commit, readOnly);
  // What is typed and not yet committed, with what leaving now would commit it against.
  const open = useRef<{ typed: string; stored: string; commit: (text: string) => void } | null>(null);
  useEffect(
    () => () => {
      const left = open.current;
      if (left !== null && left.typed !== left.stored) left.commit(left.typed);
    },
    [],
  );
  return (
    <label className={styles.field}>
      <span className={hideLabel ? 'visually-hidden' : undefined}>{label}</span>
      <input
        {...input}
        onChange={(event) => {
          if (!readOnly) open.current = { typed: event.target.value, stored, commit };
          input.onChange(event);
        }}
        onBlur={() => {
          open.current = null;
          input.onBlur();
        }}
        className={`${styles.input} ${className ?? styles.time}`}
        placeholder={placeholder}
        maxLength={maxLength}
        readOnly={readOnly}
        disabled={disabled}
      />
    </label>
  );
}
