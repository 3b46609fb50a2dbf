/**
 * The layout route's element. Signed in: the routed view with the window-wide overlays and the
 * update notice. Signed out: only the sign-in screen and the update notice, whatever the route.
 * The palette and the project search are separate chunks, fetched when the page is idle.
 */
import { useEffect, useState, type ComponentType } from 'react';
import { Outlet } from 'react-router';
import { SignInScreen } from '../../account/SignInScreen';
import type { ProjectStructure } from '../records';
import { CloudRoleWatcher } from '../stubs/CloudRoleWatcher';
import { HeaderFooterDialog } from '../../editor/workspace/HeaderFooterDialog';
import { UpdateNotice } from '../update/UpdateNotice';
import { useAccountStore, useUiStore, useWorkspaceStore } from './AppProvider';
import styles from './AppFrame.module.css';

type Overlays = {
  CommandPalette: ComponentType;
  ProjectSearchDialog: ComponentType<{ manifest: ProjectStructure; initialQuery: string }>;
};

export const overlayIdleTimeoutMs = 3000;
export const overlayFallbackDelayMs = 1500;

const loadOverlays = async (): Promise<Overlays> => {
  const [palette, search] = await Promise.all([import('../stubs/CommandPalette'), import('../stubs/ProjectSearchDialog')]);
  return { CommandPalette: palette.default, ProjectSearchDialog: search.default };
};

/** Runs `load` at the first idle moment (at most 3000 ms away), or after 1500 ms; answers a cancel. */
export function scheduleWhenIdle(load: () => void, scope: Window = window): () => void {
  if (typeof scope.requestIdleCallback === 'function') {
    const handle = scope.requestIdleCallback(load, { timeout: overlayIdleTimeoutMs });
    return () => scope.cancelIdleCallback(handle);
  }
  const timer = scope.setTimeout(load, overlayFallbackDelayMs);
  return () => scope.clearTimeout(timer);
}

function useOverlays(): Overlays | null {
  const [overlays, setOverlays] = useState<Overlays | null>(null);
  useEffect(() => {
    let mounted = true;
    const cancel = scheduleWhenIdle(() => {
      loadOverlays().then(
        (loaded) => {
          if (mounted) setOverlays(loaded);
        },
        (failure: unknown) => console.error('Overlays could not be loaded.', failure),
      );
    });
    return () => {
      mounted = false;
      cancel();
    };
  }, []);
  return overlays;
}

export function AppFrame() {
  const user = useAccountStore((state) => state.user);
  const refresh = useAccountStore((state) => state.refresh);
  const palette = useUiStore((state) => state.palette);
  const projectSearch = useUiStore((state) => state.projectSearch);
  const headerFooter = useUiStore((state) => state.headerFooter);
  const setHeaderFooter = useUiStore((state) => state.setHeaderFooter);
  const manifest = useWorkspaceStore((state) => state.manifest);
  const overlays = useOverlays();

  useEffect(() => {
    void refresh();
    const online = () => void refresh();
    window.addEventListener('online', online);
    return () => window.removeEventListener('online', online);
  }, [refresh]);

  if (user === null) {
    return (
      <div className={styles.frame}>
        <SignInScreen />
        <UpdateNotice />
      </div>
    );
  }

  return (
    <div className={styles.frame}>
      <Outlet />
      <CloudRoleWatcher />
      <UpdateNotice />
      {palette && overlays ? <overlays.CommandPalette /> : null}
      {projectSearch !== null && manifest && overlays ? (
        <overlays.ProjectSearchDialog manifest={manifest} initialQuery={projectSearch} />
      ) : null}
      {headerFooter ? <HeaderFooterDialog onClose={() => setHeaderFooter(false)} /> : null}
    </div>
  );
}
