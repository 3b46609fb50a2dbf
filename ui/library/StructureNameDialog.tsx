/**
 * The small naming dialog of the project's structure (new episode, new season, renames): one or
 * two text fields of at most 200 UTF-16 units, an optional required first field, and a submit
 * handler that the dialog awaits. A failure stays in the dialog as "Das hat nicht geklappt: …";
 * the caller closes it on success. It cannot be dismissed while the handler runs.
 */
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog, DialogActions, TextInput } from '../shell/controls';
import { toStorageError } from '../shell/errors';
import { DialogForm } from './DialogForm';
import styles from './LibraryView.module.css';

export type NameField = { label: string; description?: string; placeholder?: string; initial?: string };

export type StructureNameDialogProps = {
  heading: string;
  field: NameField;
  second?: NameField;
  required?: boolean;
  submitLabel: string;
  canEdit: boolean;
  onSubmit: (first: string, second: string) => Promise<void>;
  onClose: () => void;
};

export const nameMaxLength = 200;

export function StructureNameDialog({ heading, field, second, required = false, submitLabel, canEdit, onSubmit, onClose }: StructureNameDialogProps) {
  const { t } = useTranslation();
  const [first, setFirst] = useState(field.initial ?? '');
  const [other, setOther] = useState(second?.initial ?? '');
  const [attempted, setAttempted] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const missing = required && first.trim() === '';

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    setAttempted(true);
    if (missing || busy || !canEdit) return;
    setBusy(true);
    setError(null);
    try {
      await onSubmit(first.trim(), other.trim());
    } catch (failure) {
      setError(t('folder.changeError', { message: toStorageError(failure).message }));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      title={heading}
      isOpen
      isDismissable={!busy}
      onOpenChange={(open) => {
        if (!open && !busy) onClose();
      }}
    >
      <DialogForm onSubmit={(event) => void submit(event)}>
        <TextInput
          label={field.label}
          description={field.description}
          placeholder={field.placeholder}
          value={first}
          onChange={setFirst}
          maxLength={nameMaxLength}
          isRequired={required}
          isReadOnly={!canEdit}
          focusOnMount
          errorMessage={attempted && missing ? t('newProject.titleRequired') : undefined}
        />
        {second && (
          <TextInput
            label={second.label}
            description={second.description}
            placeholder={second.placeholder}
            value={other}
            onChange={setOther}
            maxLength={nameMaxLength}
            isReadOnly={!canEdit}
          />
        )}
        {error !== null && (
          <p role="alert" className={styles.formError}>
            {error}
          </p>
        )}
        <DialogActions>
          <Button isDisabled={busy} onPress={onClose}>
            {t('common.cancel')}
          </Button>
          <Button variant="primary" isDisabled={busy || !canEdit} onPress={() => void submit()}>
            {submitLabel}
          </Button>
        </DialogActions>
      </DialogForm>
    </Dialog>
  );
}
