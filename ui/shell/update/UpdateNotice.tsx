/**
 * The update notice, present in every view of the desktop host. It checks at once, every six
 * hours and whenever the network returns; a release once found stays shown, a later one replaces
 * it. An optional release is a notice that can be put off, a required one a dialog that cannot
 * be closed. Outside the desktop host it checks nothing and shows nothing. The dialog's code is a
 * chunk of its own, fetched after the first view is shown or when a required release is found.
 */
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PlainButton } from '../controls/PlainButton';
import { chunk } from '../chunk';
import { useChunk } from '../useChunk';
import { useFrame } from '../frame';
import type { AvailableUpdate } from '../platformAdapter';
import { updateCheckInterval } from './installState';
import { useSaveWork } from './useSaveWork';
import { useUpdateInstall } from './useUpdateInstall';
import styles from './UpdateNotice.module.css';

export const requiredUpdateDialog = chunk(() => import('./RequiredUpdateDialog'));

export function UpdateNotice() {
  const { platform } = useFrame();
  const [update, setUpdate] = useState<AvailableUpdate | null>(null);
  const dialog = useChunk(requiredUpdateDialog, update?.required === true, update);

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
  if (update.required) return dialog && <dialog.RequiredUpdateDialog key={update.version} update={update} />;
  return <OptionalUpdateNotice key={update.version} update={update} />;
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
          <PlainButton variant="ghost" onPress={() => setPhase('later')}>
            {t('update.later')}
          </PlainButton>
          <PlainButton variant="primary" onPress={() => void install()}>
            {t('update.install')}
          </PlainButton>
        </div>
      ) : null}
    </aside>
  );
}
