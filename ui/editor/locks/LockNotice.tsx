/** The short notice that a change was refused because of a locked line. */
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import { noticeMs, type RefusalStore } from './notice';
import { refusalMessage } from './texts';
import styles from './locks.module.css';
import './lines.css';

export function LockNotice({ store }: { store: RefusalStore }) {
  const { t, i18n } = useTranslation();
  const refusal = useStore(store, (state) => state.refusal);
  const count = useStore(store, (state) => state.count);
  const [expired, setExpired] = useState(0);
  useEffect(() => {
    if (count === 0) return;
    const timer = window.setTimeout(() => setExpired(count), noticeMs);
    return () => window.clearTimeout(timer);
  }, [count]);
  const message = refusal !== null && count !== expired ? refusalMessage(refusal, t, i18n.language) : '';
  return (
    <div className={styles.notice} role="status" aria-live="polite" data-testid="lock-notice" hidden={message === ''}>
      {message}
    </div>
  );
}
