/**
 * The toolbar's element button: names the element the caret is in and opens the element menu at
 * the caret, as its key does. Disabled without an open script or a current element.
 */
import { useTranslation } from 'react-i18next';
import type { OpenDocument } from '../../documents/openDocument';
import { useOpenDocumentField } from '../../documents/useOpenDocument';
import styles from './workspace.module.css';

export function ElementMenuButton({ session }: { session: OpenDocument | null }) {
  const { t } = useTranslation();
  const current = useOpenDocumentField(session, (state) => state.current, null);
  const element = current === null ? '–' : t(`editor.elements.${current.type}`);
  const open = session?.openElementMenu;
  return (
    <button
      type="button"
      className={styles.textTool}
      disabled={current === null || open === undefined}
      aria-label={t('editor.elementMenu.button', { element })}
      data-testid="element-menu-button"
      onClick={() => {
        // The menu opens at the caret: the editor takes the focus back first.
        session?.focus?.();
        requestAnimationFrame(() => open?.());
      }}
    >
      {element}
    </button>
  );
}
