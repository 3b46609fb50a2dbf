/**
 * The update notice, present in every view of the desktop host. It checks at once, every six
 * hours and whenever the network returns; a release once found stays shown, a later one replaces
 * it. An optional release is a notice that can be put off, a required one a dialog that cannot
 * be closed. Outside the desktop host it checks nothing and shows nothing.
 */
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { branding } from '../../i18n/branding';
import { Button } from '../controls/Button';
import { Dialog, DialogActions } from '../controls/Dialog';
import { useFrame } from '../frame';
import type { AvailableUpdate } from '../platformAdapter';
import { updateCheckInterval } from './installState';
import { saveBeforeUpdate } from './saveBeforeUpdate';
import { useUpdateInstall } from './useUpdateInstall';
import styles from './UpdateNotice.module.css';

function useSaveWork(): () => Promise<void> {
  const { work } = useFrame();
  return useCallback(() => saveBeforeUpdate(work), [work]);
}

export function UpdateNotice() {
  const { platform } = useFrame();
  const [update, setUpdate] = useState<AvailableUpdate | null>(null);

  useEffect(() => {
    if (platform.kind !== 'desktop') return;
    let mounted = true;
    const check = () => {
      platform.checkForUpdate().then(
        (found) => {
          if (mounted && found) setUpdate(found);
        },
        () => undefined,
      );
    };
    check();
    const timer = window.setInterval(check, updateCheckInterval);
    window.addEventListener('online', check);
    return () => {
      mounted = false;
      window.clearInterval(timer);
      window.removeEventListener('online', check);
    };
  }, [platform]);

  if (!update) return null;
  return update.required ? (
    <RequiredUpdateDialog key={update.version} update={update} />
  ) : (
    <OptionalUpdateNotice key={update.version} update={update} />
  );
}

export function OptionalUpdateNotice({ update }: { update: AvailableUpdate }) {
  const { t } = useTranslation();
  const { platform } = useFrame();
  const save = useSaveWork();
  const { phase, setPhase, text, install } = useUpdateInstall(update, platform, save);
  if (phase === 'later') return null;
  return (
    <aside className={styles.notice} aria-label={t('update.label')}>
      <p role="status">{text}</p>
      {phase !== 'loading' ? (
        <div className={styles.actions}>
          <Button variant="ghost" onPress={() => setPhase('later')}>
            {t('update.later')}
          </Button>
          <Button variant="primary" onPress={() => void install()}>
            {t('update.install')}
          </Button>
        </div>
      ) : null}
    </aside>
  );
}

type SaveState = 'saving' | 'saved' | 'failed';

export function RequiredUpdateDialog({ update }: { update: AvailableUpdate }) {
  const { t } = useTranslation();
  const { platform } = useFrame();
  const save = useSaveWork();
  // The dialog says the work is saved only once a save has succeeded.
  const [saveState, setSaveState] = useState<SaveState>('saving');
  const onSaved = useCallback((saved: boolean) => setSaveState(saved ? 'saved' : 'failed'), []);
  const { phase, text, install } = useUpdateInstall(update, platform, save, onSaved);

  useEffect(() => {
    let mounted = true;
    save().then(
      () => mounted && setSaveState('saved'),
      (failure: unknown) => {
        console.error('Saving before the required update failed.', failure);
        if (mounted) setSaveState('failed');
      },
    );
    return () => {
      mounted = false;
    };
  }, [save]);

  const values = { name: branding.productName, version: update.version };
  const summary =
    saveState === 'saved'
      ? t('update.required', values)
      : saveState === 'failed'
        ? t('update.requiredSaveFailed', values)
        : t('update.requiredSaving', values);

  return (
    <Dialog title={t('update.requiredTitle')} role="alertdialog" isOpen isDismissable={false} onOpenChange={() => undefined}>
      <p>{summary}</p>
      {phase !== 'offer' ? <p role="status">{text}</p> : null}
      {phase !== 'loading' ? (
        <DialogActions>
          {phase === 'failed' ? (
            <Button variant="ghost" onPress={() => void platform.openUpdateDownload().catch(() => undefined)}>
              {t('update.website')}
            </Button>
          ) : null}
          <Button variant="primary" onPress={() => void install()}>
            {phase === 'failed' ? t('update.retry') : t('update.install')}
          </Button>
        </DialogActions>
      ) : null}
    </Dialog>
  );
}
