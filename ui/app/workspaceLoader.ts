/**
 * The document workspace's code with its project views (`workspace.ts`), a chunk of its own. The project route fetches it in its first
 * idle moment, so that opening a document from there does not wait for the fetch.
 */
import { chunk } from '../shell/chunk';

export type WorkspaceModule = typeof import('./workspace');

const workspace = chunk<WorkspaceModule>(() => import('./workspace'));

/** The workspace's module, fetched once; a failed fetch is tried again on the next call. */
export const loadWorkspace = (): Promise<WorkspaceModule> => workspace.load();

/** Fetches the workspace's code in the first idle moment (within 3 s), else after 1.5 s; answers the cancel. */
export function prefetchWorkspace(): () => void {
  const load = () => void loadWorkspace().catch(() => undefined);
  if (typeof window.requestIdleCallback === 'function') {
    const handle = window.requestIdleCallback(load, { timeout: 3000 });
    return () => window.cancelIdleCallback(handle);
  }
  const timer = window.setTimeout(load, 1500);
  return () => window.clearTimeout(timer);
}
