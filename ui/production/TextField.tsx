/**
 * A short text input of the production dialogs that commits on leaving: typing stays local, a
 * changed text is written when the field loses the focus, or when it goes away focused (its
 * dialog or view closed by a key). The label is for assistive technology unless it is asked to show.
 */
import { useEffect, useId, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { clockTimeText, parseClockTime } from './dates';
import { useInputValue } from './labels';
import { scheduleLimits } from './schedule/schedule';
import styles from './labor/labor.module.css';

type FieldProps = {
  label: string;
  stored: string;
  placeholder?: string;
  maxLength?: number;
  readOnly: boolean;
  disabled?: boolean;
  className?: string;
  commit: (text: string) => void;
  hideLabel?: boolean;
  /** The id of the text that says what is wrong with the stored text; the field is then marked invalid. */
  errorId?: string;
};

export function TextField({ label, stored, placeholder, maxLength = scheduleLimits.shortText, readOnly, disabled, className, commit, hideLabel = true, errorId }: FieldProps) {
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
        aria-invalid={errorId === undefined ? undefined : true}
        aria-describedby={errorId}
      />
    </label>
  );
}

type TimeFieldProps = Omit<FieldProps, 'errorId' | 'placeholder'> & {
  /** A made-up time shown as an example while the field is empty. */
  example?: string;
  /** The time that counts while the field is empty, shown as it is. */
  fallback?: string;
};

/**
 * A time-of-day field: a text that reads as a time is written as "07:30", so the writer sees how it
 * was read; any other text is written as typed (nothing is lost) and the field says it is no time.
 * The grey example is marked as one.
 */
export function TimeField({ stored, commit, example, fallback, ...rest }: TimeFieldProps) {
  const { t } = useTranslation();
  const errorId = useId();
  const unreadable = stored.trim() !== '' && parseClockTime(stored) === null;
  // One shape with or without the error, so that a peer's change never takes the focus away.
  return (
    <div className={styles.timeField}>
      <TextField
        {...rest}
        stored={stored}
        placeholder={fallback !== undefined ? clockTimeText(fallback) : example !== undefined ? t('callSheet.timeExample', { time: example }) : undefined}
        errorId={unreadable ? errorId : undefined}
        commit={(text) => commit(clockTimeText(text))}
      />
      {unreadable && (
        <span id={errorId} className={styles.fieldError}>
          {t('callSheet.notATime', { text: stored.trim() })}
        </span>
      )}
    </div>
  );
}
