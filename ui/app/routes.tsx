/**
 * Hash routes: the library, the project and the document workspace under one layout route whose
 * element is the frame; anything else goes to "/" without a new history entry. An address that
 * carries a project path outside the fragment is moved into it first.
 *
 * Every view is a chunk of its own, fetched when its route is first entered (`lazy` answers the
 * module's component). The library's route element is in the first chunk and draws the library
 * once its code is in: the sign-in screen, which the frame shows in place of any route, does not
 * fetch it.
 */
import { lazy, Suspense } from 'react';
import { Navigate, createHashRouter, type RouteObject } from 'react-router';
import { AppFrame } from './AppFrame';
import { loadedLibrary, loadLibrary, type LibraryModule } from './libraryLoader';
import { loadWorkspace } from './workspaceLoader';

type Loaded = { default: LibraryModule['LibraryView'] };

/**
 * The library view for the route. With its module already in, the value handed to `lazy` settles
 * within the call, so the view renders without suspending; else it suspends until the module is in.
 */
const LazyLibraryView = lazy<LibraryModule['LibraryView']>(() => {
  const module = loadedLibrary();
  if (!module) return loadLibrary().then((loadedModule) => ({ default: loadedModule.LibraryView }));
  const settled = { then: (resolve: (value: Loaded) => void) => resolve({ default: module.LibraryView }) };
  return settled as unknown as Promise<Loaded>;
});

export const appRoutes: RouteObject[] = [
  {
    element: <AppFrame />,
    children: [
      {
        path: '/',
        element: (
          <Suspense fallback={null}>
            <LazyLibraryView />
          </Suspense>
        ),
      },
      {
        path: '/project/:projectId',
        lazy: async () => ({ Component: (await import('../library/ProjectRoute')).ProjectRoute }),
      },
      {
        path: '/project/:projectId/material/:tab',
        lazy: async () => ({ Component: (await import('../material/MaterialRoute')).MaterialRoute }),
      },
      {
        path: '/project/:projectId/:documentId',
        lazy: async () => ({ Component: (await loadWorkspace()).WorkspaceRoute }),
      },
      { path: '*', element: <Navigate to="/" replace /> },
    ],
  },
];

const projectPath = /^\/project\/[^/]+(\/[^/]+)?$/;

/** The address that a project path outside the fragment moves to, or null to leave it alone. */
export function fragmentAddress(pathname: string, search: string, hash: string): string | null {
  if (hash !== '' && hash !== '#') return null;
  const path = pathname.replace(/\/+$/, '');
  return projectPath.test(path) ? `/#${path}${search}` : null;
}

export type AppRouter = ReturnType<typeof createHashRouter>;

/** The router, which starts fetching the first route's chunk at once when that route is lazy. */
export function createAppRouter(scope: Window = window): AppRouter {
  const { pathname, search, hash } = scope.location;
  const moved = fragmentAddress(pathname, search, hash);
  if (moved !== null) scope.history.replaceState(scope.history.state, '', moved);
  return createHashRouter(appRoutes, { window: scope });
}

/** Settles once the router has its first route's code (or the failure to load it). */
export function untilRouted(router: AppRouter): Promise<void> {
  return new Promise((resolve) => {
    if (router.state.initialized) return resolve();
    const stop = router.subscribe((state) => {
      if (!state.initialized) return;
      stop();
      resolve();
    });
  });
}
