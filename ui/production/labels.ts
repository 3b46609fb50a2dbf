/** Controls the production views share: date labels in the interface's locale and inputs that commit on leaving. */
import { useMemo, useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useDateLocale } from '../shell/controls';
import { dateLabeller, type DateLabelStyle } from './dates';

/** A valid date as a label in the interface's locale (as a UTC day); anything else gives "". */
export function useDateLabel(style: DateLabelStyle): (text: string) => string {
  const locale = useDateLocale();
  return useMemo(() => dateLabeller(locale, style), [locale, style]);
}

export type InputValueProps = {
  value: string;
  onFocus: () => void;
  onChange: (event: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => void;
  onBlur: () => void;
  onKeyDown: (event: KeyboardEvent<HTMLInputElement | HTMLTextAreaElement>) => void;
};

/**
 * A text input over a stored value: typing stays local, leaving commits a changed text (Enter
 * leaves, Escape leaves and discards). While focused, a new stored value does not replace the typing.
 */
export function useInputValue(stored: string, commit: (text: string) => void, readOnly = false): InputValueProps {
  const [typed, setTyped] = useState<string | null>(null);
  const discard = useRef(false);
  return {
    value: typed ?? stored,
    onFocus: () => {
      discard.current = false;
      setTyped(stored);
    },
    onChange: (event) => setTyped(event.target.value),
    onBlur: () => {
      if (!discard.current && !readOnly && typed !== null && typed !== stored) commit(typed);
      discard.current = false;
      setTyped(null);
    },
    onKeyDown: (event) => {
      if (event.key !== 'Enter' && event.key !== 'Escape') return;
      // Enter in a text area starts a new line.
      if (event.key === 'Enter' && event.currentTarget instanceof HTMLTextAreaElement) return;
      discard.current = event.key === 'Escape';
      event.preventDefault();
      event.currentTarget.blur();
    },
  };
}

/** "Tag 3 · Mi., 21.10.2026", or "Tag 3" for an undated day: how the views around the board name a day. */
export function useDayLabel(): (day: number, date: string | null) => string {
  const { t } = useTranslation();
  const short = useDateLabel('short');
  return useMemo(() => (day, date) => (date === null ? t('schedule.day', { day }) : t('schedule.dayDated', { day, date: short(date) })), [t, short]);
}
