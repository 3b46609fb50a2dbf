import { useTranslation } from 'react-i18next';
import styles from './LibraryView.module.css';

/** That a chosen file is being read, while the host hands it over and before its dialog opens. */
export function ImportReading() {
  const { t } = useTranslation();
  return (
    <p role="status" data-testid="import-reading" className={styles.muted}>
      {t('importProject.reading')}
    </p>
  );
}
