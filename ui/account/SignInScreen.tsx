/**
 * The sign-in screen, shown by the frame while nobody is signed in. Signing in happens in the
 * browser; while it waits, the address is offered to open by hand.
 */
import { useTranslation } from 'react-i18next';
import { branding } from '../i18n/branding';
import { PlainButton } from '../shell/controls/PlainButton';
import { useAccount } from './AccountContext';
import { SignInLink } from './SignInLink';
import styles from './SignInScreen.module.css';

/** The bands that cast the card's shadow (see the style sheet). */
const shadowBands = ['shadow-top', 'shadow-bottom', 'shadow-left', 'shadow-right'] as const;

export function SignInScreen() {
  const { t } = useTranslation();
  const name = branding.productName;
  const signingIn = useAccount((s) => s.signingIn);
  const link = useAccount((s) => s.link);
  const error = useAccount((s) => s.error);
  const signIn = useAccount((s) => s.signIn);
  const cancelSignIn = useAccount((s) => s.cancelSignIn);

  return (
    <main className={styles.screen}>
      <section className={styles.card} aria-labelledby="sign-in-title">
        {shadowBands.map((band) => (
          <div key={band} className={`${styles.shadow} ${styles[band]}`} aria-hidden="true" />
        ))}
        <div className={styles.wordmark}>{name}</div>
        <div className={styles.page} aria-hidden="true">
          <span className={`${styles.caret} ${styles['caret-blink']}`} />
        </div>
        <h1 id="sign-in-title" className={styles.title}>
          {t('account.welcome', { name })}
        </h1>
        <p className={styles.body}>{t('account.intro', { name })}</p>
        {error && (
          <div role="alert" className={styles.error}>
            {error.code === 'network' ? t('account.offline', { name }) : t('account.failed', { message: error.message })}
          </div>
        )}
        <div className={styles.actions}>
          {signingIn ? (
            <div className={styles.waiting}>
              <p role="status">{t('account.waiting')}</p>
              {link && <SignInLink link={link} />}
              <PlainButton variant="ghost" onPress={() => void cancelSignIn()}>
                {t('account.cancel')}
              </PlainButton>
            </div>
          ) : (
            <PlainButton variant="primary" onPress={() => void signIn()}>
              {t('account.signIn')}
            </PlainButton>
          )}
        </div>
        <p className={styles.local}>{t('account.local')}</p>
      </section>
    </main>
  );
}
