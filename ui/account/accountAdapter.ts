/**
 * The desktop account adapter (`account` of the services object). Every call invokes one
 * back-end command; failures become `AccountError` values, and a reply that its reader refuses
 * fails as "internal" "Unerwartete Antwort von <command>.".
 */
import type { HostBridge } from '../shell/bridge';
import { AccountError, toAccountError } from '../shell/errors';
import { readAccountStatus, readAccountUser, type AccountPage, type AccountStatus, type AccountUser } from './records';

export const signInUrlEvent = 'account://sign-in-url';

export interface AccountAdapter {
  readonly kind: 'desktop';
  status(): Promise<AccountStatus>;
  refresh(): Promise<AccountStatus>;
  /** Passes every sign-in address the back end announces to `onLink` while the sign-in runs. */
  signIn(onLink: (link: string) => void): Promise<AccountUser>;
  cancelSignIn(): Promise<void>;
  signOut(): Promise<void>;
  openPage(page: AccountPage): Promise<void>;
}

async function call(bridge: HostBridge, name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  try {
    return await bridge.invoke(name, args);
  } catch (failure) {
    throw toAccountError(failure);
  }
}

async function checked<T>(bridge: HostBridge, name: string, read: (reply: unknown) => T): Promise<T> {
  const reply = await call(bridge, name);
  try {
    return read(reply);
  } catch {
    throw new AccountError('internal', `Unerwartete Antwort von ${name}.`);
  }
}

export function createAccountAdapter(bridge: HostBridge): AccountAdapter {
  return {
    kind: 'desktop',
    status: () => checked(bridge, 'account_status', readAccountStatus),
    refresh: () => checked(bridge, 'account_refresh', readAccountStatus),
    async signIn(onLink) {
      // The listener must be in place before the command runs, or the address can be missed.
      let unlisten: () => void;
      try {
        unlisten = await bridge.listen(signInUrlEvent, (payload) => {
          if (typeof payload === 'string') onLink(payload);
        });
      } catch (failure) {
        throw toAccountError(failure);
      }
      try {
        return await checked(bridge, 'account_sign_in', readAccountUser);
      } finally {
        unlisten();
      }
    },
    async cancelSignIn() {
      await call(bridge, 'account_cancel_sign_in');
    },
    async signOut() {
      await call(bridge, 'account_sign_out');
    },
    async openPage(page) {
      await call(bridge, 'account_open_page', { page });
    },
  };
}
