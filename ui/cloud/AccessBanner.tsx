/** The line that tells read and comment members of a team project what they may do in it. */
import { useTranslation } from 'react-i18next';
import { useProjectAccess } from './useProjectAccess';
import styles from './cloudPanels.module.css';

export function AccessBanner() {
  const { t } = useTranslation();
  const { role, canEdit } = useProjectAccess();
  if (canEdit || role === null) return null;
  return (
    <p role="status" className={styles.banner} data-testid="access-banner">
      {role === 'comment' ? t('cloud.access.comment') : t('cloud.access.read')}
    </p>
  );
}
