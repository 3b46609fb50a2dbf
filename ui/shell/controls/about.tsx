/**
 * The about button and dialog. The notices of the bundled software are a chunk of their own,
 * loaded anew each time the dialog opens; an answer that arrives after it closed is dropped.
 */
import { useEffect, useState } from 'react';
import { Info } from '@phosphor-icons/react';
import { useTranslation } from 'react-i18next';
import { branding } from '../../i18n/branding';
import { Button } from './Button';
import { IconButton, iconSize } from './IconButton';
import { Dialog, DialogActions } from './Dialog';
import styles from './AboutDialog.module.css';

/** The interface's own version text. */
export const interfaceVersion = '0.6.0';

export type NoticesLoader = () => Promise<string>;

export const loadNotices: NoticesLoader = () => import('./notices').then((module) => module.noticesText);

type Notices = { state: 'loading' } | { state: 'ready'; text: string } | { state: 'failed' };

export function AboutDialog({ onClose, load = loadNotices }: { onClose: () => void; load?: NoticesLoader }) {
  const { t } = useTranslation();
  const [notices, setNotices] = useState<Notices>({ state: 'loading' });

  useEffect(() => {
    let open = true;
    load().then(
      (text) => {
        if (open) setNotices({ state: 'ready', text });
      },
      (failure: unknown) => {
        console.error('Notices could not be loaded.', failure);
        if (open) setNotices({ state: 'failed' });
      },
    );
    return () => {
      open = false;
    };
  }, [load]);

  const name = branding.productName;
  return (
    <Dialog
      title={t('about.title', { name })}
      size="wide"
      isOpen
      onOpenChange={(isOpen) => {
        if (!isOpen) onClose();
      }}
    >
      <p className={styles.version}>{t('about.version', { version: interfaceVersion })}</p>
      <p>{t('about.summary')}</p>
      <h3 className={styles.heading}>{t('about.licenses')}</h3>
      <p className={styles.hint}>{t('about.licensesHint', { name })}</p>
      <pre className={styles.notices} tabIndex={0} aria-label={t('about.licenses')}>
        {notices.state === 'ready' ? notices.text : notices.state === 'failed' ? t('about.failed') : t('about.loading')}
      </pre>
      <DialogActions>
        <Button variant="primary" onPress={onClose}>
          {t('about.close')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}

export function AboutButton({ size = 'md' }: { size?: 'sm' | 'md' }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <>
      <IconButton
        icon={<Info size={iconSize(size)} aria-hidden="true" />}
        label={t('about.button', { name: branding.productName })}
        size={size}
        onPress={() => setOpen(true)}
      />
      {open ? <AboutDialog onClose={() => setOpen(false)} /> : null}
    </>
  );
}
