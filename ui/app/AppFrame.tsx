/**
 * The frame of every view. Signed in: the routed views (the router's chunk, see routerLoader.ts)
 * and the update notice. Signed out: only the sign-in screen and the update notice, whatever the
 * address. The start's notice (a full disk) shows either way.
 */
import { Suspense, useEffect } from 'react';
import { SignInScreen } from '../account/SignInScreen';
import { UpdateNotice } from '../shell/update/UpdateNotice';
import { StartNotice } from './StartNotice';
import { lazyFromChunk } from '../shell/useChunk';
import { useAccountStore } from '../account/AccountContext';
import { routerChunk } from './routerLoader';
import type { AppRouter } from './routes';
import styles from './AppFrame.module.css';

const AppRoutes = lazyFromChunk(routerChunk, (module) => module.AppRoutes);

/** `router` is the routed views' router; without one, the page's own router. */
export function AppFrame({ router }: { router?: AppRouter }) {
  const user = useAccountStore((state) => state.user);
  const refresh = useAccountStore((state) => state.refresh);

  useEffect(() => {
    void refresh();
    const online = () => void refresh();
    window.addEventListener('online', online);
    return () => window.removeEventListener('online', online);
  }, [refresh]);

  return (
    <div className={styles.frame}>
      {user === null ? (
        <SignInScreen />
      ) : (
        <Suspense fallback={null}>
          <AppRoutes router={router} />
        </Suspense>
      )}
      <UpdateNotice />
      <StartNotice />
    </div>
  );
}
