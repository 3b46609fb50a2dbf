/** The save state of the open screenplay, as a polite live region. */
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useWorkspaceStore } from '../documents/storeHooks';
import { timeLabel } from '../shell/controls/dates';
import { useDateLocale } from '../shell/controls/useDateLocale';
import { saveIndication, snapshotNoticeMs } from './saveIndicator';
import styles from './DocumentView.module.css';

export function SaveIndicator() {
  const { t } = useTranslation();
  const locale = useDateLocale();
  const status = useWorkspaceStore((state) => state.saveStatus);
  const lastSnapshotAt = useWorkspaceStore((state) => state.lastSnapshotAt);
  // A new snapshot shows its notice until its time is up.
  const [noticeOver, setNoticeOver] = useState<number | null>(null);
  const showingSnapshot = lastSnapshotAt !== null && noticeOver !== lastSnapshotAt;
  useEffect(() => {
    if (lastSnapshotAt === null) return;
    const timer = setTimeout(() => setNoticeOver(lastSnapshotAt), snapshotNoticeMs);
    return () => clearTimeout(timer);
  }, [lastSnapshotAt]);
  const shown = saveIndication(status, showingSnapshot);
  const time = status.lastSavedAt === null ? '' : timeLabel(status.lastSavedAt, locale);
  return (
    <span className={styles.save} aria-live="polite" data-tone={shown.tone} data-testid="save-indicator">
      {shown.pending && <span className={styles.pendingDot} aria-hidden="true" />}
      {shown.pending && <span className={styles.visuallyHidden}>{t('editor.save.dirty')}</span>}
      <SaveText text={t(`editor.save.${shown.text}`, { time })} time={shown.text === 'savedAt' ? time : ''} />
    </span>
  );
}

/**
 * The status's text in a box of its own (the flex row itself cannot end its text in an ellipsis
 * in a narrow slot). The time stays whole: the words beside it give way first.
 */
function SaveText({ text, time }: { text: string; time: string }) {
  const at = time === '' ? -1 : text.lastIndexOf(time);
  if (at < 0) return <span className={styles.saveText}>{text}</span>;
  // The blank before the time goes with it, so that a shortened word keeps it after its ellipsis.
  const before = text.slice(0, at).trimEnd();
  const blank = text.slice(before.length, at);
  const after = text.slice(at + time.length);
  return (
    <>
      {before !== '' && <span className={`${styles.saveText} ${styles.saveWords}`}>{before}</span>}
      <span className={styles.saveTime} data-save-time="">
        {blank}
        {time}
      </span>
      {after !== '' && <span className={`${styles.saveText} ${styles.saveWords}`}>{after}</span>}
    </>
  );
}
