/**
 * The way out while a browser sign-in waits and no browser window opened: the sign-in address,
 * to select or copy and open by hand. Shown by the sign-in screen and the expired-sign-in notice.
 */
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PlainButton } from '../shell/controls/PlainButton';
import styles from './SignInLink.module.css';

function CopyLinkButton({ link }: { link: string }) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(link);
      setCopied(true);
    } catch {
      setCopied(false);
    }
  };
  return (
    <PlainButton variant="ghost" onPress={() => void copy()}>
      {copied ? t('account.copied') : t('account.copyLink')}
    </PlainButton>
  );
}

export function SignInLink({ link }: { link: string }) {
  const { t } = useTranslation();
  return (
    <div className={styles.fallback}>
      <p className={styles.hint}>{t('account.linkHint')}</p>
      <div className={styles.row}>
        <label className={styles.field}>
          <span className="visually-hidden">{t('account.linkLabel')}</span>
          <input className={styles.input} readOnly value={link} onFocus={(event) => event.target.select()} />
        </label>
        <CopyLinkButton key={link} link={link} />
      </div>
    </div>
  );
}
