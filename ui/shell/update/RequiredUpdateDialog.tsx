/**
 * The dialog of a required release, a chunk of its own: it cannot be closed; it saves the work at
 * once and says whether that worked, and offers the website only after an install failed.
 */
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { branding } from '../../i18n/branding';
import { Button } from '../controls/Button';
import { Dialog, DialogActions } from '../controls/Dialog';
import { useFrame } from '../frame';
import type { AvailableUpdate } from '../platformAdapter';
import { useSaveWork } from './useSaveWork';
import { useUpdateInstall } from './useUpdateInstall';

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
