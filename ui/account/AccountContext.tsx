/**
 * Hands the window's account store to the account views. The frame puts `stores.account` in
 * place once, above the sign-in screen and the library. `useAccountStore` reads the same store
 * from the page's stores.
 */
import { createContext, useContext, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { useStores } from '../shell/services';
import type { AccountAdapter } from './accountAdapter';
import type { AccountState, AccountStore } from './accountStore';

declare module '../shell/services' {
  interface Services {
    account: AccountAdapter;
  }
  interface Stores {
    account: AccountStore;
  }
}

const AccountStoreContext = createContext<AccountStore | null>(null);

export function AccountStoreProvider({ store, children }: { store: AccountStore; children: ReactNode }) {
  return <AccountStoreContext.Provider value={store}>{children}</AccountStoreContext.Provider>;
}

export function useAccount<T>(selector: (state: AccountState) => T): T {
  const store = useContext(AccountStoreContext);
  if (!store) throw new Error('useAccount outside AccountStoreProvider');
  return useStore(store, selector);
}

export const useAccountStore = <T,>(select: (state: AccountState) => T): T => useStore(useStores().account, select);
