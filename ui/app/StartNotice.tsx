/**
 * What the start has to tell the user once the window shows: that the library's disk was full,
 * so that the library reads but nothing can be written until there is room. Asked of the back
 * end once; told in the interface's language, as an alert that can be closed.
 */
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PlainButton } from '../shell/controls/PlainButton';
import { useServices } from '../shell/services';
import styles from '../shell/update/UpdateNotice.module.css';

export function StartNotice() {
  const { t } = useTranslation();
  const { storage } = useServices();
  const [diskFull, setDiskFull] = useState(false);
  useEffect(() => {
    let shown = true;
    storage.getAppInfo().then(
      (info) => {
        if (shown) setDiskFull(info.diskFullAtStart === true);
      },
      () => undefined,
    );
    return () => {
      shown = false;
    };
  }, [storage]);
  if (!diskFull) return null;
  return (
    <aside className={styles.notice} role="alert" data-testid="start-notice">
      <p>{t('backEnd.diskFull')}</p>
      <div className={styles.actions}>
        <PlainButton onPress={() => setDiskFull(false)}>{t('common.close')}</PlainButton>
      </div>
    </aside>
  );
}
