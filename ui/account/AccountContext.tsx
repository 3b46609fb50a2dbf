/**
 * Hands the window's account store to the account views. The frame puts `stores.account` in
 * place once, above the sign-in screen and the library.
 */
import { createContext, useContext, type ReactNode } from 'react';
import { useStore } from 'zustand';
import type { AccountState, AccountStore } from './accountStore';

const AccountStoreContext = createContext<AccountStore | null>(null);

export function AccountStoreProvider({ store, children }: { store: AccountStore; children: ReactNode }) {
  return <AccountStoreContext.Provider value={store}>{children}</AccountStoreContext.Provider>;
}

export function useAccount<T>(selector: (state: AccountState) => T): T {
  const store = useContext(AccountStoreContext);
  if (!store) throw new Error('useAccount outside AccountStoreProvider');
  return useStore(store, selector);
}
