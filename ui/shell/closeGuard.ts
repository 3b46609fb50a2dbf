/**
 * What happens when the user closes the main window: the open screenplay session (when it has
 * unsaved changes) and every open Yjs document are flushed in parallel. Both succeeding lets the
 * window close; a failure keeps it open and opens the unsaved-changes dialog, whose retry
 * flushes everything again. The dialog goes by itself once the save lands meanwhile.
 */
import type { CloseAnswer } from './closeRequest';

/** The part of the screenplay editor session the close needs. */
export interface FlushableSession {
  hasUnsavedChanges(): boolean;
  flush(): Promise<void>;
}

export type CloseGuardDeps = {
  currentSession: () => FlushableSession | null | undefined;
  flushAllDocs: () => Promise<void>;
  log?: Pick<Console, 'error'>;
};

async function flushEverything(deps: CloseGuardDeps, onlyWhenUnsaved: boolean): Promise<void> {
  const session = deps.currentSession();
  const flushSession = async () => {
    if (session && (!onlyWhenUnsaved || session.hasUnsavedChanges())) await session.flush();
  };
  await Promise.all([flushSession(), deps.flushAllDocs()]);
}

/** The close-request handler; `openDialog` is called when saving failed. */
export function createCloseHandler(deps: CloseGuardDeps, openDialog: () => void): () => Promise<CloseAnswer> {
  const log = deps.log ?? console;
  return async () => {
    try {
      await flushEverything(deps, true);
      return 'close';
    } catch (failure) {
      log.error('Saving before close failed.', failure);
      openDialog();
      return 'keep';
    }
  };
}

/** The dialog's retry: flushes the session whatever it reports, and every document. */
export async function retrySave(deps: CloseGuardDeps): Promise<boolean> {
  try {
    await flushEverything(deps, false);
    return true;
  } catch (failure) {
    (deps.log ?? console).error('Retrying the save failed.', failure);
    return false;
  }
}

/**
 * Whether what the dialog warns of was saved meanwhile: the session reports nothing unsaved and
 * every document flushes.
 */
export async function savedMeanwhile(deps: CloseGuardDeps): Promise<boolean> {
  if (deps.currentSession()?.hasUnsavedChanges()) return false;
  try {
    await deps.flushAllDocs();
  } catch {
    return false;
  }
  return !deps.currentSession()?.hasUnsavedChanges();
}
