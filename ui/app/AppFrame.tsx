/**
 * The layout route's element. Signed in: the routed view, the update notice, and the command
 * palette and project search while the interface store asks for them (each loaded on first
 * use). Signed out: only the sign-in screen and the update notice, whatever the route.
 */
import { lazy, Suspense, useEffect } from 'react';
import { Outlet } from 'react-router';
import { SignInScreen } from '../account/SignInScreen';
import { UpdateNotice } from '../shell/update/UpdateNotice';
import { useAccountStore, useUiStore, useWorkspaceStore } from './AppProvider';
import styles from './AppFrame.module.css';

const CommandPalette = lazy(() => import('../palette/CommandPalette'));
const ProjectSearchDialog = lazy(() => import('../search/ProjectSearchDialog'));

export function AppFrame() {
  const user = useAccountStore((state) => state.user);
  const refresh = useAccountStore((state) => state.refresh);
  const palette = useUiStore((state) => state.palette);
  const projectSearch = useUiStore((state) => state.projectSearch);
  const manifest = useWorkspaceStore((state) => state.manifest);

  useEffect(() => {
    void refresh();
    const online = () => void refresh();
    window.addEventListener('online', online);
    return () => window.removeEventListener('online', online);
  }, [refresh]);

  return (
    <div className={styles.frame}>
      {user === null ? <SignInScreen /> : <Outlet />}
      {user !== null && (
        <Suspense fallback={null}>
          {palette && <CommandPalette />}
          {projectSearch !== null && manifest !== null && <ProjectSearchDialog key={manifest.id} structure={manifest} initialQuery={projectSearch} />}
        </Suspense>
      )}
      <UpdateNotice />
    </div>
  );
}
