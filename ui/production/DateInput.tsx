/**
 * The date input of the planning views and the writing goals: a calendar day typed segment by
 * segment in the interface's order (day, month and year, or month, day and year) or chosen from a
 * calendar, stored as YYYY-MM-DD. An empty field shows only the placeholders of its segments;
 * emptying every segment clears the date.
 */
import { parseDate, type CalendarDate } from '@internationalized/date';
import { CalendarBlank, CaretLeft, CaretRight } from '@phosphor-icons/react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  Button,
  Calendar,
  CalendarCell,
  CalendarGrid,
  DateInput as AriaDateInput,
  DatePicker,
  DateSegment,
  Dialog,
  Group,
  Heading,
  I18nProvider,
  Label,
  Popover,
} from 'react-aria-components';
import { cx } from '../shell/controls/classes';
import { useDateLocale } from '../shell/controls/useDateLocale';
import { isValidDate } from './dates';
import styles from './dateInput.module.css';

export type DateInputProps = {
  label: string;
  hideLabel?: boolean;
  /** YYYY-MM-DD, or anything else for an empty field. */
  value: string;
  /** The typed or chosen date as YYYY-MM-DD; the empty text when it is cleared. */
  onChange: (value: string) => void;
  /** The first day that may be chosen. */
  min?: string | null | undefined;
  isReadOnly?: boolean;
  isInvalid?: boolean;
  className?: string;
};

const calendarDay = (text: string | null | undefined): CalendarDate | null => (text && isValidDate(text) ? parseDate(text) : null);

export function DateInput({ label, hideLabel = false, value, onChange, min, isReadOnly, isInvalid, className }: DateInputProps) {
  const { t } = useTranslation();
  // The segments' order and placeholders follow the interface language, as the date labels do.
  const locale = useDateLocale();
  // The date on screen: the stored one, or one whose year is still being typed. A new stored
  // value (also a collaborator's) replaces it, and so does leaving the field.
  const [shown, setShown] = useState(() => calendarDay(value));
  const [followed, setFollowed] = useState(value);
  if (followed !== value) {
    setFollowed(value);
    setShown(calendarDay(value));
  }
  return (
    <I18nProvider locale={locale}>
    <DatePicker
      value={shown}
      onChange={(date) => {
        setShown(date);
        // A year of fewer than four digits is one still being typed, not a date to keep.
        if (date === null) onChange('');
        else if (date.year >= 1000) onChange(date.toString());
      }}
      onBlur={() => setShown(calendarDay(value))}
      minValue={calendarDay(min) ?? undefined}
      isReadOnly={isReadOnly}
      isInvalid={isInvalid || undefined}
      granularity="day"
      shouldForceLeadingZeros
      className={cx(styles.field, className)}
    >
      <Label className={hideLabel ? 'visually-hidden' : styles.label}>{label}</Label>
      <Group className={styles.group}>
        <AriaDateInput className={styles.segments}>{(segment) => <DateSegment segment={segment} className={styles.segment} />}</AriaDateInput>
        <Button className={styles.open} aria-label={t('common.chooseDate')}>
          <CalendarBlank size={14} aria-hidden="true" />
        </Button>
      </Group>
      <Popover placement="bottom end" className={styles.popover}>
        <Dialog className={styles.dialog}>
          <Calendar className={styles.calendar}>
            <header className={styles.calendarHead}>
              <Button slot="previous" className={styles.step}>
                <CaretLeft size={14} aria-hidden="true" />
              </Button>
              <Heading className={styles.month} />
              <Button slot="next" className={styles.step}>
                <CaretRight size={14} aria-hidden="true" />
              </Button>
            </header>
            <CalendarGrid className={styles.grid}>{(date) => <CalendarCell date={date} className={styles.cell} />}</CalendarGrid>
          </Calendar>
        </Dialog>
      </Popover>
    </DatePicker>
    </I18nProvider>
  );
}
