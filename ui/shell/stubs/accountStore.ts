/**
 * STUB of the account store (owner: account and service access, `ui/account/`): the signed-in
 * user and `refresh`, which re-reads the status and keeps the last one when that fails.
 */
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { AccountAdapter, AccountStatus, AccountUser } from './accountAdapter';

export type AccountState = {
  user: AccountUser | null;
  expired: boolean;
  refresh(): Promise<void>;
};

export type AccountStore = StoreApi<AccountState>;

export function createAccountStore(account: AccountAdapter, initial: AccountStatus): AccountStore {
  return createStore<AccountState>()((set) => ({
    user: initial.user,
    expired: initial.expired,
    async refresh() {
      try {
        const status = await account.refresh();
        set({ user: status.user, expired: status.expired });
      } catch (failure) {
        console.warn('Account status could not be refreshed.', failure);
      }
    },
  }));
}
