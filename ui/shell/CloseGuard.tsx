/**
 * Answers the main window's close requests for the life of the page, and shows the
 * unsaved-changes dialog when saving before the close failed or did not finish in time. The
 * dialog closes neither by a click outside nor by Escape: the user discards or saves again.
 */
import { useEffect, useMemo, useRef, useState } from 'react';
import { Button, Dialog, Heading, Modal, ModalOverlay } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import { createCloseHandler, retrySave, type CloseGuardDeps } from './closeGuard';
import type { PlatformAdapter } from './platformAdapter';
import styles from './CloseGuard.module.css';

export type CloseGuardProps = CloseGuardDeps & {
  platform: Pick<PlatformAdapter, 'onCloseRequested' | 'forceClose'>;
};

export function CloseGuard({ platform, currentSession, flushAllDocs, log }: CloseGuardProps) {
  const { t } = useTranslation();
  const [dialogOpen, setDialogOpen] = useState(false);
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
    const openDialog = () => setDialogOpen(true);
    return platform.onCloseRequested(createCloseHandler(stableDeps, openDialog), { onTimeout: openDialog });
  }, [platform, stableDeps]);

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

  return (
    <ModalOverlay className={styles.overlay} isOpen={dialogOpen} isDismissable={false} isKeyboardDismissDisabled>
      <Modal>
        <Dialog role="alertdialog" className={styles.dialog}>
          <Heading slot="title" className={styles.title}>
            {t('workspace.closeDialog.title')}
          </Heading>
          <p className={styles.body}>{t('workspace.closeDialog.body')}</p>
          <div className={styles.actions}>
            <Button className={`${styles.button} ${styles.danger}`} onPress={forceClose}>
              {t('workspace.closeDialog.discard')}
            </Button>
            <Button className={`${styles.button} ${styles.primary}`} onPress={() => void retry()} isDisabled={retrying}>
              {t('workspace.closeDialog.retry')}
            </Button>
          </div>
        </Dialog>
      </Modal>
    </ModalOverlay>
  );
}
