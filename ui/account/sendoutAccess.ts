/** Whether the user may send at all: the send-out entries of every area read it (the account and the service decide). */
import { useTranslation } from 'react-i18next';
import { useServices } from '../shell/services';
import { useAccountStore } from './AccountContext';

export type SendoutAccess = { canSend: boolean; hint: string | null };

export function useSendoutAccess(): SendoutAccess {
  const { t } = useTranslation();
  const { server } = useServices();
  const signedIn = useAccountStore((state) => state.user !== null);
  const expired = useAccountStore((state) => state.expired);
  if (!server.available || !signedIn) return { canSend: false, hint: t('sendouts.access.account') };
  if (expired) return { canSend: false, hint: t('sendouts.access.expired') };
  return { canSend: true, hint: null };
}
