/**
 * A short text input of the production dialogs that commits on leaving: typing stays local, a
 * changed text is written when the field loses the focus. The label is for assistive technology
 * unless it is asked to show.
 */
import { useInputValue } from './labels';
import { scheduleLimits } from './schedule';
import styles from './labor/labor.module.css';

type FieldProps = { label: string; stored: string; placeholder?: string; maxLength?: number; readOnly: boolean; disabled?: boolean; className?: string; commit: (text: string) => void; hideLabel?: boolean };

export function TextField({ label, stored, placeholder, maxLength = scheduleLimits.shortText, readOnly, disabled, className, commit, hideLabel = true }: FieldProps) {
  const input = useInputValue(stored, commit, readOnly);
  return (
    <label className={styles.field}>
      <span className={hideLabel ? 'visually-hidden' : undefined}>{label}</span>
      <input {...input} className={`${styles.input} ${className ?? styles.time}`} placeholder={placeholder} maxLength={maxLength} readOnly={readOnly} disabled={disabled} />
    </label>
  );
}

