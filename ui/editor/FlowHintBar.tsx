/**
 * The bar below the canvas: the current element, what Enter and Tab will make and the key of the
 * element menu. The document view leaves it out in focus mode and in the compact layout; it is
 * hidden while suggesting, where the suggestion bar takes its place.
 */
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import { formatCommand } from '../shell/shortcuts/shortcuts';
import type { FlowHint } from './flow/commands';
import type { DocumentViewStore } from './documentViewStore';
import type { SuggestionListStore } from './suggestions/listStore';
import styles from './DocumentView.module.css';

export function FlowHintBar({ store, suggestions }: { store: DocumentViewStore; suggestions: SuggestionListStore }) {
  const { t } = useTranslation();
  const suggesting = useStore(suggestions, (state) => state.suggesting);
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
  if (suggesting) return null;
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
      <span className={styles.hintAll}>
        <kbd>{formatCommand('editor.elementMenu', { mod: t('keys.mod'), shift: t('keys.shift'), alt: t('keys.alt') })}</kbd>
        {t('editor.hints.allElements')}
      </span>
    </div>
  );
}
