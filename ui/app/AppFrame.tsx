/**
 * The layout route's element. Signed in: the routed view and the update notice. Signed out:
 * only the sign-in screen and the update notice, whatever the route.
 */
import { useEffect } from 'react';
import { Outlet } from 'react-router';
import { SignInScreen } from '../account/SignInScreen';
import { UpdateNotice } from '../shell/update/UpdateNotice';
import { useAccountStore } from './AppProvider';
import styles from './AppFrame.module.css';

export function AppFrame() {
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
      {user === null ? <SignInScreen /> : <Outlet />}
      <UpdateNotice />
    </div>
  );
}
