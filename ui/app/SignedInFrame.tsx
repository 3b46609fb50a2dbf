/**
 * The layout route's element: the routed view, the live connection of an open cloud project, and
 * the command palette and project search while the interface store asks for them (each loaded on
 * first use).
 */
import { lazy, Suspense, useEffect } from 'react';
import { Outlet } from 'react-router';
import { CloudSyncHost } from '../cloud/CloudSyncHost';
import './cloud';
import { useUiStore } from '../shell/services';
import { useWorkspaceStore } from '../documents/storeHooks';

const loadPalette = () => import('./palette');
const loadProjectSearch = () => import('../search/ProjectSearchDialog');
const CommandPalette = lazy(loadPalette);
const ProjectSearchDialog = lazy(loadProjectSearch);

/** Fetches the palette's and the project search's code in the first idle moment (within 3 s), else after 1.5 s. */
function usePreloadOverlays() {
  useEffect(() => {
    const load = () => void Promise.all([loadPalette(), loadProjectSearch()]).catch(() => undefined);
    if (typeof window.requestIdleCallback === 'function') {
      const handle = window.requestIdleCallback(load, { timeout: 3000 });
      return () => window.cancelIdleCallback(handle);
    }
    const timer = window.setTimeout(load, 1500);
    return () => window.clearTimeout(timer);
  }, []);
}

export function SignedInFrame() {
  const palette = useUiStore((state) => state.palette);
  const projectSearch = useUiStore((state) => state.projectSearch);
  const manifest = useWorkspaceStore((state) => state.manifest);
  usePreloadOverlays();

  return (
    <>
      <CloudSyncHost />
      <Outlet />
      <Suspense fallback={null}>
        {palette && <CommandPalette />}
        {projectSearch !== null && manifest !== null && <ProjectSearchDialog key={manifest.id} structure={manifest} initialQuery={projectSearch} />}
      </Suspense>
    </>
  );
}
