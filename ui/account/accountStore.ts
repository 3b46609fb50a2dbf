/**
 * The account store (`stores.account`), one per window: who is signed in, whether the session
 * expired, and the state of a running browser sign-in. Built from the account adapter and the
 * status read at start.
 */
import { createStore, type StoreApi } from 'zustand/vanilla';
import { toAccountError, type AccountError } from '../shell/errors';
import type { AccountAdapter } from './accountAdapter';
import type { AccountPage, AccountStatus, AccountUser } from './records';

export type AccountState = {
  user: AccountUser | null;
  expired: boolean;
  signingIn: boolean;
  /** The sign-in address while a sign-in waits and once it is known. */
  link: string | null;
  error: AccountError | null;
  signIn(): Promise<void>;
  cancelSignIn(): Promise<void>;
  /** Passes a failure on to the caller; the store then stays as it was. */
  signOut(): Promise<void>;
  refresh(): Promise<void>;
  /** An online service refused the signed-in user's session: the sign-in has expired. */
  markExpired(): void;
  openPage(page: AccountPage): Promise<void>;
};

export type AccountStore = StoreApi<AccountState>;

export function createAccountStore(account: AccountAdapter, initial: AccountStatus): AccountStore {
  return createStore<AccountState>()((set, get) => ({
    user: initial.user,
    expired: initial.expired,
    signingIn: false,
    link: null,
    error: null,

    async signIn() {
      if (get().signingIn) return;
      set({ signingIn: true, link: null, error: null });
      try {
        const user = await account.signIn((link) => {
          if (get().signingIn) set({ link });
        });
        set({ user, expired: false, signingIn: false, link: null });
      } catch (failure) {
        const error = toAccountError(failure);
        set({ signingIn: false, link: null, error: error.code === 'cancelled' ? null : error });
      }
    },

    async cancelSignIn() {
      try {
        await account.cancelSignIn();
      } catch {
        // The running sign-in ends through its own "cancelled" failure, or not at all.
      }
    },

    async signOut() {
      await account.signOut();
      set({ user: null, expired: false, error: null });
    },

    async refresh() {
      try {
        const status = await account.refresh();
        if (get().signingIn) return;
        set({ user: status.user, expired: status.expired });
      } catch {
        // A failed check changes nothing; the next one may get through.
      }
    },

    markExpired() {
      const { user, signingIn, expired } = get();
      if (user !== null && !signingIn && !expired) set({ expired: true });
    },

    async openPage(page) {
      try {
        await account.openPage(page);
      } catch {
        // Nothing to show: the page simply did not open.
      }
    },
  }));
}

/** The status at start: a failure is logged and the default status used. */
export async function readStartStatus(account: AccountAdapter, log: Pick<Console, 'error'> = console): Promise<AccountStatus> {
  try {
    return await account.status();
  } catch (failure) {
    log.error('Account status could not be read.', failure);
    return { user: null, expired: false };
  }
}
