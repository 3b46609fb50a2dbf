/** The intake notice of the script's images: announced politely, and for failures also an alert to dismiss. */
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import { Button } from '../../shell/controls';
import type { ImageNoticeStore } from './insertion';
import styles from './images.module.css';

export function ImageNotice({ store }: { store: ImageNoticeStore }) {
  const { t } = useTranslation();
  const notice = useStore(store, (state) => state.notice);
  const text = notice === null ? '' : t(`scriptImages.notice.${notice}`);
  return (
    <>
      <span className={styles.visuallyHidden} role="status" aria-live="polite">
        {text}
      </span>
      {notice !== null && notice !== 'working' && (
        <div className={styles.alert} role="alert">
          <span>{text}</span>
          <Button size="sm" variant="ghost" onPress={() => store.setState({ notice: null })}>
            {t('scriptImages.notice.dismiss')}
          </Button>
        </div>
      )}
    </>
  );
}
