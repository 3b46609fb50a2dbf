/**
 * A field of one stored number of the green estimate: the stored value written with at most two
 * decimals in the interface's grouping, the typed text kept while the field has the focus. Enter
 * leaves the field, Escape leaves it without writing; leaving writes a changed valid value.
 */
import { useRef, useState } from 'react';
import { decimalFieldText, useTypedNumbers } from '../typedNumbers';
import { numericKinds, type NumericKind } from './greenData';
import { parseLocaleNumber } from './greenFormats';
import styles from '../Breakdown.module.css';
import greenStyles from './green.module.css';

export function shownNumber(value: number | null, language: string): string {
  return value === null ? '' : decimalFieldText(value, language);
}

/**
 * What leaving the field writes: nothing (undefined) when the text is unchanged, not a number or out
 * of the kind's range; none for an emptied field that may fall back to the project's value, else 0
 * when emptied; whole-number kinds take the nearest whole number, halves upwards.
 */
export function enteredNumber(text: string, shown: string, kind: NumericKind, language: string, clearable: boolean): number | null | undefined {
  if (text === shown) return undefined;
  if (text.trim() === '') return clearable ? null : 0;
  const parsed = parseLocaleNumber(text, language);
  if (parsed === null) return undefined;
  const { max, whole } = numericKinds[kind];
  const value = whole ? Math.floor(parsed + 0.5) : parsed;
  return value > max ? undefined : value;
}

type NumberFieldProps = {
  label: string;
  kind: NumericKind;
  value: number | null;
  readOnly: boolean;
  /** Emptying the field writes none (the project's value) instead of 0. */
  clearable?: boolean;
  /** The label is only for assistive technology, as in a table whose column heads name the field. */
  hideLabel?: boolean;
  onCommit: (value: number | null) => void;
};

export function NumberField({ label, kind, value, readOnly, clearable = false, hideLabel = false, onCommit }: NumberFieldProps) {
  const { language } = useTypedNumbers();
  const shown = shownNumber(value, language);
  const [text, setText] = useState(shown);
  const [editing, setEditing] = useState(false);
  const cancelled = useRef(false);
  // What the field showed when it took the focus: the stored value may change meanwhile.
  const before = useRef(shown);
  return (
    <label className={styles.field}>
      <span className={hideLabel ? 'visually-hidden' : styles.label}>{label}</span>
      <input
        className={`${styles.input} ${greenStyles.number}`}
        inputMode="decimal"
        readOnly={readOnly}
        value={editing ? text : shown}
        onFocus={() => {
          cancelled.current = false;
          before.current = shown;
          setText(shown);
          setEditing(true);
        }}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== 'Enter' && event.key !== 'Escape') return;
          event.preventDefault();
          cancelled.current = event.key === 'Escape';
          event.currentTarget.blur();
        }}
        onBlur={() => {
          setEditing(false);
          if (readOnly || cancelled.current) return;
          const entered = enteredNumber(text, before.current, kind, language, clearable);
          if (entered !== undefined) onCommit(entered);
        }}
      />
    </label>
  );
}
