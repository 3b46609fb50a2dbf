/**
 * Answers the main window's close requests for the life of the page, and shows the
 * unsaved-changes dialog when saving before the close failed or did not finish in time. The
 * dialog's code is a chunk of its own, fetched after the first view is shown or when the dialog
 * is first needed; a close request while it cannot be fetched tries again. The dialog follows
 * the save: when the work's save lands while it is open (the top bar then says saved) and
 * nothing else is left unsaved, it closes and the window stays.
 */
import { useEffect, useMemo, useRef, useState } from 'react';
import { chunk } from './chunk';
import { useChunk } from './useChunk';
import { createCloseHandler, retrySave, savedMeanwhile, type CloseGuardDeps } from './closeGuard';
import type { PlatformAdapter } from './platformAdapter';

export const closeGuardDialog = chunk(() => import('./CloseGuardDialog'));

export type CloseGuardProps = CloseGuardDeps & {
  platform: Pick<PlatformAdapter, 'onCloseRequested' | 'forceClose'>;
  /** Calls the listener each time the open work's save lands; returns the unsubscribe. */
  onSaved?: (listener: () => void) => () => void;
};

export function CloseGuard({ platform, currentSession, flushAllDocs, log, onSaved }: CloseGuardProps) {
  const [dialogOpen, setDialogOpen] = useState(false);
  const [requests, setRequests] = useState(0);
  const dialog = useChunk(closeGuardDialog, dialogOpen, requests, log);
  const [retrying, setRetrying] = useState(false);
  // The registration lives as long as the guard; the latest dependencies are read through a ref.
  const deps = useRef<CloseGuardDeps>({ currentSession, flushAllDocs, log });
  useEffect(() => {
    deps.current = { currentSession, flushAllDocs, log };
  });
  const stableDeps = useMemo<CloseGuardDeps>(
    () => ({
      currentSession: () => deps.current.currentSession(),
      flushAllDocs: () => deps.current.flushAllDocs(),
      log: { error: (...args: unknown[]) => (deps.current.log ?? console).error(...args) },
    }),
    [],
  );

  useEffect(() => {
    const openDialog = () => {
      setDialogOpen(true);
      setRequests((count) => count + 1);
    };
    return platform.onCloseRequested(createCloseHandler(stableDeps, openDialog), { onTimeout: openDialog });
  }, [platform, stableDeps]);

  const onSavedRef = useRef(onSaved);
  useEffect(() => {
    onSavedRef.current = onSaved;
  });
  useEffect(() => {
    const subscribe = onSavedRef.current;
    if (!dialogOpen || !subscribe) return;
    let open = true;
    const stop = subscribe(() => {
      void savedMeanwhile(stableDeps).then((saved) => {
        if (open && saved) setDialogOpen(false);
      });
    });
    return () => {
      open = false;
      stop();
    };
  }, [dialogOpen, stableDeps]);

  const forceClose = () => {
    platform.forceClose().catch((failure: unknown) => console.error('Main window could not be closed.', failure));
  };

  const retry = async () => {
    setRetrying(true);
    const saved = await retrySave(stableDeps);
    setRetrying(false);
    if (saved) {
      setDialogOpen(false);
      forceClose();
    }
  };

  if (!dialogOpen || !dialog) return null;
  return <dialog.CloseGuardDialog retrying={retrying} onDiscard={forceClose} onRetry={() => void retry()} />;
}
