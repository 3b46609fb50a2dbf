/**
 * The dialogs of the drafts: naming a new or renamed draft, deleting one, showing a failure,
 * and comparing two members of a group. The name and delete dialogs stay open on a failure for
 * another try and cannot be closed while their action runs.
 */
import { useCallback, useEffect, useMemo, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices } from '../shell/services';
import { useWorkspaceStore } from '../documents/storeHooks';
import { ScreenplayComparison } from '../editor/versions/VersionsDialog';
import { DialogForm } from '../library/DialogForm';
import { parseContent } from '../screenplay/content';
import type { ElementType, ScreenplayContent } from '../screenplay/contentSchema';
import { Button, Dialog, DialogActions, Select, TextInput } from '../shell/controls';
import { toStorageError } from '../shell/errors';
import type { DraftGroup } from '../documents/drafts';
import { useDraftLabel } from './useDrafts';
import styles from './project.module.css';

export const draftNameMaxLength = 200;
const failureText = (failure: unknown) => toStorageError(failure).message;

export type DraftNameDialogProps = {
  heading: string;
  hint?: string;
  initialName: string;
  submitLabel: string;
  onSubmit(name: string): Promise<void>;
  onClose(): void;
};

export function DraftNameDialog({ heading, hint, initialName, submitLabel, onSubmit, onClose }: DraftNameDialogProps) {
  const { t } = useTranslation();
  const [name, setName] = useState(initialName);
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const missing = name.trim() === '';

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    setTried(true);
    if (missing || busy) return;
    setBusy(true);
    setError(null);
    try {
      await onSubmit(name.trim());
    } catch (failure) {
      setError(t('drafts.failed', { message: failureText(failure) }));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog title={heading} isOpen isDismissable={!busy} onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogForm onSubmit={(event) => void submit(event)}>
        {hint ? <p className={styles.muted}>{hint}</p> : null}
        <TextInput
          label={t('drafts.nameField')}
          name="draftName"
          value={name}
          onChange={setName}
          maxLength={draftNameMaxLength}
          isRequired
          focusOnMount
          errorMessage={tried && missing ? t('drafts.nameRequired') : undefined}
        />
        {error !== null ? (
          <p role="alert" className={styles.error}>
            {error}
          </p>
        ) : null}
        <DialogActions>
          <Button isDisabled={busy} onPress={onClose}>
            {t('common.cancel')}
          </Button>
          <Button variant="primary" isDisabled={busy} onPress={() => void submit()}>
            {submitLabel}
          </Button>
        </DialogActions>
      </DialogForm>
    </Dialog>
  );
}

export function DeleteDraftDialog({ label, onConfirm, onClose }: { label: string; onConfirm(): Promise<void>; onClose(): void }) {
  const { t } = useTranslation();
  const { storage } = useServices();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const body = t('drafts.deleteBody', { name: label });

  const confirm = async () => {
    setBusy(true);
    setError(null);
    try {
      await onConfirm();
    } catch (failure) {
      setError(t('drafts.failed', { message: failureText(failure) }));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog title={t('drafts.deleteTitle')} role="alertdialog" isOpen isDismissable={!busy} onOpenChange={(open) => !open && !busy && onClose()}>
      <p>{storage.kind === 'desktop' ? `${body} ${t('drafts.deleteBackup')}` : body}</p>
      {error !== null ? (
        <p role="alert" className={styles.error}>
          {error}
        </p>
      ) : null}
      <DialogActions>
        <Button isDisabled={busy} onPress={onClose}>
          {t('common.cancel')}
        </Button>
        <Button variant="danger" isDisabled={busy} onPress={() => void confirm()}>
          {t('drafts.deleteConfirm')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}

export function DraftErrorDialog({ message, onClose }: { message: string; onClose(): void }) {
  const { t } = useTranslation();
  return (
    <Dialog title={t('drafts.label')} role="alertdialog" isOpen onOpenChange={(open) => !open && onClose()}>
      <p>{message}</p>
      <DialogActions>
        <Button variant="primary" onPress={onClose}>
          {t('drafts.close')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}

type CompareSide = { documentId: string; state: 'ready'; document: ScreenplayContent } | { documentId: string; state: 'failed'; message: string };

/** One side of the comparison: the open document live from the editor, any other as stored. */
function useCompareSide(projectId: string, documentId: string): CompareSide | null {
  const { storage } = useServices();
  const session = useWorkspaceStore((state) => state.session);
  const live = session?.documentId === documentId && session.getDocument ? session : null;
  // Read once per selection: a comparison does not follow later typing.
  const liveSide = useMemo<CompareSide | null>(
    () => (live ? { documentId, state: 'ready', document: live.getDocument!() as ScreenplayContent } : null),
    [live, documentId],
  );
  const [stored, setStored] = useState<CompareSide | null>(null);
  useEffect(() => {
    if (live) return;
    let current = true;
    storage.loadDocument(projectId, documentId).then(
      (loaded) => {
        if (!current) return;
        const parsed = parseContent(loaded.contentJson);
        setStored(parsed.ok ? { documentId, state: 'ready', document: parsed.document } : { documentId, state: 'failed', message: parsed.code });
      },
      (failure: unknown) => {
        if (current) setStored({ documentId, state: 'failed', message: failureText(failure) });
      },
    );
    return () => {
      current = false;
    };
  }, [storage, projectId, documentId, live]);
  if (liveSide) return liveSide;
  return stored?.documentId === documentId ? stored : null;
}

export type CompareDraftsDialogProps = { projectId: string; group: DraftGroup; first: string; second: string; onClose(): void };

export function CompareDraftsDialog({ projectId, group, first, second, onClose }: CompareDraftsDialogProps) {
  const { t } = useTranslation();
  const label = useDraftLabel();
  const [from, setFrom] = useState(first);
  const [to, setTo] = useState(second);
  const earlier = useCompareSide(projectId, from);
  const later = useCompareSide(projectId, to);
  const options = useMemo(
    () =>
      group.members.map((member) => ({
        value: member.documentId,
        label: member.documentId === group.mainId ? `${label(member.name)} · ${t('drafts.main')}` : label(member.name),
      })),
    [group, label, t],
  );
  const shortName = (type: ElementType) => t(`editor.elements.${type}`, { defaultValue: type });
  const failed = [earlier, later].find((side) => side?.state === 'failed');

  let area;
  if (from === to) area = <p className={styles.muted}>{t('drafts.compareSame')}</p>;
  else if (failed?.state === 'failed') area = <p role="alert" className={styles.error}>{t('drafts.failed', { message: failed.message })}</p>;
  else if (earlier?.state === 'ready' && later?.state === 'ready')
    area = <ScreenplayComparison earlier={earlier.document} later={later.document} shortName={shortName} />;
  else area = <p className={styles.muted}>{t('drafts.compareLoading')}</p>;

  return (
    <Dialog title={t('drafts.compareTitle')} size="large" isOpen onOpenChange={(open) => !open && onClose()}>
      <p className={styles.muted}>{t('drafts.compareHint')}</p>
      <div className={styles.compareSelects}>
        <Select label={t('drafts.compareFrom')} value={from} options={options} onChange={setFrom} />
        <Select label={t('drafts.compareTo')} value={to} options={options} onChange={setTo} />
      </div>
      <div className={styles.compareArea} data-testid="draft-comparison">
        {area}
      </div>
      <DialogActions>
        <Button variant="primary" onPress={onClose}>
          {t('drafts.close')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}

/**
 * Switching to another draft; when the editor's changes cannot be saved first, a dialog shows
 * the failure and offers to try again, to switch without saving, or to stay.
 */
export function useOpenDraft(open: (documentId: string, options?: { discard?: boolean }) => Promise<void>) {
  const { t } = useTranslation();
  const [failed, setFailed] = useState<{ documentId: string; message: string } | null>(null);
  const attempt = useCallback(
    async (documentId: string, discard = false) => {
      try {
        await open(documentId, { discard });
        setFailed(null);
      } catch (failure) {
        setFailed({ documentId, message: failureText(failure) });
      }
    },
    [open],
  );
  const dialog =
    failed === null ? null : (
      <Dialog title={t('drafts.label')} role="alertdialog" isOpen onOpenChange={(isOpen) => !isOpen && setFailed(null)}>
        <p role="alert">{t('drafts.leaveFailed', { message: failed.message })}</p>
        <DialogActions>
          <Button onPress={() => setFailed(null)}>{t('common.cancel')}</Button>
          <Button variant="danger" onPress={() => void attempt(failed.documentId, true)}>
            {t('drafts.leaveDiscard')}
          </Button>
          <Button variant="primary" onPress={() => void attempt(failed.documentId)}>
            {t('drafts.leaveRetry')}
          </Button>
        </DialogActions>
      </Dialog>
    );
  return { open: attempt, dialog };
}
