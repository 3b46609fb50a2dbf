/** The question before something is deleted or withdrawn: cancel, or the danger button. */
import { useTranslation } from 'react-i18next';
import { Button } from './Button';
import { Dialog, DialogActions } from './Dialog';

export type ConfirmDialogProps = { title: string; text: string; confirm: string; onCancel(): void; onConfirm(): void };

export function ConfirmDialog({ title, text, confirm, onCancel, onConfirm }: ConfirmDialogProps) {
  const { t } = useTranslation();
  return (
    <Dialog title={title} role="alertdialog" isOpen onOpenChange={(isOpen) => (isOpen ? undefined : onCancel())}>
      <p>{text}</p>
      <DialogActions>
        <Button variant="secondary" onPress={onCancel}>
          {t('common.cancel')}
        </Button>
        <Button variant="danger" onPress={onConfirm}>
          {confirm}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
