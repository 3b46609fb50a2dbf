/**
 * Hash routes of the signed-in views: the library, the project and the document workspace under
 * one layout route; anything else goes to "/" without a new history entry. An address that
 * carries a project path outside the fragment is moved into it first. The frame shows these
 * routes only while someone is signed in (see routerLoader.ts).
 *
 * Every view is a chunk of its own, fetched when its route is first entered (`lazy` answers the
 * module's component). The library's route element draws the library at once when its code is
 * in, which the entry fetches beside the start's for a signed-in start.
 */
import { Suspense } from 'react';
import { Navigate, RouterProvider, createHashRouter, type RouteObject } from 'react-router';
import { lazyFromChunk } from '../shell/useChunk';
import { libraryChunk } from './libraryLoader';
import { SignedInFrame } from './SignedInFrame';
import { loadWorkspace, prefetchWorkspace } from './workspaceLoader';

const LazyLibraryView = lazyFromChunk(libraryChunk, (module) => module.LibraryView);

export const appRoutes: RouteObject[] = [
  {
    element: <SignedInFrame />,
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
        lazy: async () => {
          const [{ ProjectRoute }] = await Promise.all([import('./projectRoute'), import('./slots')]);
          return { Component: () => <ProjectRoute prefetchWorkspace={prefetchWorkspace} /> };
        },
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

let pageRouter: AppRouter | null = null;

/** The router of a start that began signed out, made on the first sign-in. */
export function appRouter(): AppRouter {
  pageRouter ??= createAppRouter();
  return pageRouter;
}

/** The routed views of `router`; without one, of the page's router. */
export function AppRoutes({ router }: { router?: AppRouter }) {
  return <RouterProvider router={router ?? appRouter()} />;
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
