/**
 * STUB of the sign-in screen (owner: account and service access, `ui/account/`). It says that
 * signing in is not available in this build; the real screen replaces it.
 */
import { useTranslation } from 'react-i18next';
import { branding } from '../../i18n/branding';
import { ThemeCycleButton } from '../controls/theme';
import styles from './SignInScreen.module.css';

export function SignInScreen() {
  const { t } = useTranslation();
  return (
    <main className={styles.screen} data-stub="sign-in" data-region="main">
      <div className={styles.card}>
        <span className={styles.wordmark}>{branding.productName}</span>
        <h1 className={styles.title}>{t('frameStubs.signInTitle')}</h1>
        <p className={styles.body}>{t('frameStubs.signInUnavailable')}</p>
        <div className={styles.tools}>
          <ThemeCycleButton />
        </div>
      </div>
    </main>
  );
}
