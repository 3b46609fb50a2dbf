/**
 * What the send-out views share: whether the user may send at all (`useSendoutAccess`), the
 * wording of any failure (`useSendoutErrorText`) and a project's send-out list with withdrawal
 * (`useSendouts`).
 */
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAccountStore } from '../account/AccountContext';
import { useServices } from '../shell/services';
import { toServerError } from '../shell/errors';
import type { Sendout } from './records';

export { useSendoutAccess, type SendoutAccess } from '../account/sendoutAccess';

/**
 * Words a failure. A refused sign-in also has the account checked again, so the account state
 * (and with it every sending entry) learns that the sign-in expired or is gone.
 */
export function useSendoutErrorText(): (error: unknown) => string {
  const { t } = useTranslation();
  const refreshAccount = useAccountStore((state) => state.refresh);
  return useCallback(
    (error: unknown) => {
      const failure = toServerError(error);
      if (failure.code === 'unauthorized') void refreshAccount();
      return failure.code === 'internal'
        ? t('sendouts.errors.internal', { message: failure.message })
        : t(`sendouts.errors.${failure.code}`);
    },
    [t, refreshAccount],
  );
}

export type SendoutListState = {
  sendouts: Sendout[] | null;
  loading: boolean;
  error: string | null;
  reload(): void;
  withdraw(id: string): Promise<void>;
};

type LoadResult = { load: number; sendouts: Sendout[] | null; error: string | null };

export function useSendouts(projectId: string | null, enabled: boolean): SendoutListState {
  const { server } = useServices();
  const errorText = useSendoutErrorText();
  const [load, setLoad] = useState(0);
  const [result, setResult] = useState<LoadResult>({ load: -1, sendouts: null, error: null });

  useEffect(() => {
    if (!enabled || projectId === null || projectId === '') return;
    let current = true;
    server.sendouts(projectId).then(
      (sendouts) => {
        if (current) setResult({ load, sendouts, error: null });
      },
      (error: unknown) => {
        if (current) setResult((previous) => ({ load, sendouts: previous.sendouts, error: errorText(error) }));
      },
    );
    return () => {
      current = false;
    };
  }, [server, projectId, enabled, load, errorText]);

  useEffect(() => {
    if (!enabled) return;
    const again = () => setLoad((n) => n + 1);
    window.addEventListener('focus', again);
    return () => window.removeEventListener('focus', again);
  }, [enabled]);

  const reload = useCallback(() => setLoad((n) => n + 1), []);
  const withdraw = useCallback(
    async (id: string) => {
      try {
        await server.withdraw(id);
      } finally {
        setLoad((n) => n + 1);
      }
    },
    [server],
  );

  const hasProject = projectId !== null && projectId !== '';
  return {
    sendouts: enabled ? result.sendouts : null,
    loading: enabled && hasProject && result.load < load,
    error: enabled ? result.error : null,
    reload,
    withdraw,
  };
}
