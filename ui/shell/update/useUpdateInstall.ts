/**
 * The install state of one shown release: `install` saves the work, then has the back end
 * download and install the release while its progress arrives. On success the program restarts,
 * so the phase stays loading; a failure of either step ends in phase failed with its message.
 */
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { branding } from '../../i18n/branding';
import type { AvailableUpdate, PlatformAdapter } from '../platformAdapter';
import { failureMessage, readProgress, statusText, type DownloadProgress, type InstallPhase } from './installState';

export type UpdateInstall = {
  phase: InstallPhase;
  setPhase: (phase: InstallPhase) => void;
  text: string;
  install: () => Promise<void>;
};

export type SaveOutcome = (saved: boolean) => void;

export function useUpdateInstall(
  update: AvailableUpdate,
  platform: Pick<PlatformAdapter, 'installUpdate'>,
  save: () => Promise<void>,
  onSaved?: SaveOutcome,
): UpdateInstall {
  const { t } = useTranslation();
  const [phase, setPhase] = useState<InstallPhase>('offer');
  const [progress, setProgress] = useState<DownloadProgress | null>(null);
  const [message, setMessage] = useState('');

  const install = useCallback(async () => {
    setPhase('loading');
    setProgress(null);
    try {
      try {
        await save();
      } catch (failure) {
        onSaved?.(false);
        throw failure;
      }
      onSaved?.(true);
      await platform.installUpdate((payload) => setProgress(readProgress(payload)));
    } catch (failure) {
      setMessage(failureMessage(failure));
      setPhase('failed');
    }
  }, [platform, save, onSaved]);

  const status = statusText(phase, progress, message, update.version);
  const text = t(status.key, { name: branding.productName, ...('values' in status ? status.values : {}) });
  return { phase, setPhase, text, install };
}
