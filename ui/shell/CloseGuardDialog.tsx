/**
 * The unsaved-changes dialog of the close guard, a chunk of its own: it closes neither by a click
 * outside nor by Escape; the user discards or saves again.
 */
import { Button, Dialog, Heading, Modal, ModalOverlay } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import styles from './CloseGuard.module.css';

export type CloseGuardDialogProps = { retrying: boolean; onDiscard: () => void; onRetry: () => void };

export function CloseGuardDialog({ retrying, onDiscard, onRetry }: CloseGuardDialogProps) {
  const { t } = useTranslation();
  return (
    <ModalOverlay className={styles.overlay} isOpen isDismissable={false} isKeyboardDismissDisabled>
      <Modal>
        <Dialog role="alertdialog" className={styles.dialog}>
          <Heading slot="title" className={styles.title}>
            {t('workspace.closeDialog.title')}
          </Heading>
          <p className={styles.body}>{t('workspace.closeDialog.body')}</p>
          <div className={styles.actions}>
            <Button className={`${styles.button} ${styles.danger}`} onPress={onDiscard}>
              {t('workspace.closeDialog.discard')}
            </Button>
            <Button className={`${styles.button} ${styles.primary}`} onPress={onRetry} isDisabled={retrying}>
              {t('workspace.closeDialog.retry')}
            </Button>
          </div>
        </Dialog>
      </Modal>
    </ModalOverlay>
  );
}
