/** The bar below the canvas: the current element and what Enter and Tab will make. */
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import type { FlowHint } from './flow/commands';
import type { DocumentSessionStore } from './sessionStore';
import styles from './DocumentView.module.css';

export function FlowHintBar({ store }: { store: DocumentSessionStore }) {
  const { t } = useTranslation();
  const type = useStore(store, (state) => state.current?.type ?? null);
  const hints = useStore(store, (state) => state.flowHints);
  const label = (hint: FlowHint): string | null => {
    if (hint === null) return null;
    switch (hint.kind) {
      case 'accept':
        return t('editor.hints.accept');
      case 'split':
        return t('editor.hints.split');
      case 'element':
        return t(`editor.elements.${hint.type}`);
      case 'insertAbove':
        return t('editor.hints.insertAbove', { element: t(`editor.elements.${hint.type}`) });
    }
  };
  const enter = label(hints.enter);
  const tab = label(hints.tab);
  return (
    <div className={styles.hints} data-testid="flow-hints">
      <span className={styles.hintCurrent}>{type === null ? '–' : t(`editor.elements.${type}`)}</span>
      {enter !== null && (
        <span>
          <kbd>{t('keys.enter')}</kbd>
          {enter}
        </span>
      )}
      {tab !== null && (
        <span>
          <kbd>{t('keys.tab')}</kbd>
          {tab}
        </span>
      )}
    </div>
  );
}
