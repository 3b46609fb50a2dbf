/**
 * The line that tells read and comment members of a team project what they may do in it, and the
 * notice that lines this device deleted stayed because someone else changed them meanwhile.
 */
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import { useWorkspaceStore } from '../documents/storeHooks';
import { Button } from '../shell/controls';
import { dismissRestored, restoredLines } from './restoredLines';
import { useProjectAccess } from './useProjectAccess';
import styles from './cloudPanels.module.css';

export function AccessBanner() {
  const { t } = useTranslation();
  const { role, canEdit } = useProjectAccess();
  const projectId = useWorkspaceStore((state) => (state.status === 'ready' ? state.projectId : null));
  const restored = useStore(restoredLines, (state) => (state.projectId !== null && state.projectId === projectId ? state.lines : 0));
  return (
    <>
      {!canEdit && role !== null && (
        <p role="status" className={styles.banner} data-testid="access-banner">
          {role === 'comment' ? t('cloud.access.comment') : t('cloud.access.read')}
        </p>
      )}
      {restored > 0 && (
        <p role="status" className={styles.banner} data-testid="restored-lines">
          {t('cloud.access.restored', { count: restored })}{' '}
          <Button variant="ghost" size="sm" onPress={dismissRestored}>
            {t('common.close')}
          </Button>
        </p>
      )}
    </>
  );
}
