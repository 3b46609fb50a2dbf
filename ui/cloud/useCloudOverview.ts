/**
 * The cloud overview as the panels show it: loaded while the cloud is there and someone is
 * signed in with a valid sign-in, at once, again each time the window gets the focus, and every
 * `overviewRefreshMs` while the page is shown (a project shared meanwhile appears in a window
 * watched all along). A failed load keeps the last overview and raises the unreachable flag.
 */
import { useEffect, useState } from 'react';
import { useAccountStore } from '../account/AccountContext';
import { useServices } from '../shell/services';
import type { CloudOverview } from './records';
import { rememberRole } from './roleCache';

export type CloudOverviewState = { overview: CloudOverview | null; unreachable: boolean };

export const overviewRefreshMs = 30_000;

const none: CloudOverviewState = { overview: null, unreachable: false };

export function useCloudOverview(): CloudOverviewState {
  const { cloud } = useServices();
  const userId = useAccountStore((state) => (state.expired ? null : (state.user?.id ?? null)));
  const enabled = cloud.available && userId !== null;
  const [state, setState] = useState<CloudOverviewState & { userId: string | null }>({ ...none, userId: null });

  useEffect(() => {
    if (!enabled) return;
    let shown = true;
    const load = () => {
      cloud.overview().then(
        (overview) => {
          if (!shown) return;
          for (const project of overview.projects) rememberRole(project.id, project.role);
          setState({ overview, unreachable: false, userId });
        },
        () => {
          if (!shown) return;
          // Another account's overview is never kept.
          setState((previous) => ({ overview: previous.userId === userId ? previous.overview : null, unreachable: true, userId }));
        },
      );
    };
    load();
    window.addEventListener('focus', load);
    const refresh = setInterval(() => {
      if (document.visibilityState !== 'hidden') load();
    }, overviewRefreshMs);
    return () => {
      shown = false;
      window.removeEventListener('focus', load);
      clearInterval(refresh);
    };
  }, [cloud, enabled, userId]);

  if (!enabled || state.userId !== userId) return none;
  return { overview: state.overview, unreachable: state.unreachable };
}
