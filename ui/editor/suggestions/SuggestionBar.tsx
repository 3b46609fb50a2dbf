/** The bar below the canvas while suggesting: the mode, the last refusal for a while, and stop. */
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import type { ProjectAccess } from '../access';
import type { SuggestionListStore } from './listStore';
import styles from './suggestions.module.css';
import './marks.css';

export const refusalShownMs = 6000;

export function SuggestionBar({ list, access, onStop }: { list: SuggestionListStore; access: ProjectAccess; onStop: () => void }) {
  const { t } = useTranslation();
  const suggesting = useStore(list, (state) => state.suggesting);
  const refusal = useStore(list, (state) => state.refusal);
  const [expired, setExpired] = useState(0);
  useEffect(() => {
    if (refusal === null) return;
    const timer = window.setTimeout(() => setExpired(refusal.count), refusalShownMs);
    return () => window.clearTimeout(timer);
  }, [refusal]);
  const showing = refusal !== null && refusal.count !== expired;
  if (!suggesting) return null;
  const forced = access.role === 'comment';
  const text = showing ? t(`suggestions.refused.${refusal.reason}`) : forced ? t('suggestions.barComment') : t('suggestions.bar');
  return (
    <div className={styles.bar} data-testid="suggestion-bar">
      <span className={styles.barText} role="status" aria-live="polite" data-refused={showing || undefined}>
        {text}
      </span>
      {!forced && (
        <button type="button" className={styles.barButton} onClick={onStop}>
          {t('suggestions.stop')}
        </button>
      )}
    </div>
  );
}
