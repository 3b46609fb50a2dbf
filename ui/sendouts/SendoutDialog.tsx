/**
 * Sending the open screenplay as PDF for approval or for coverage: title, recipients, message
 * and the PDF copy. Problems show from the first attempt on; a failure keeps every input, and
 * each press that gets through makes a new send-out.
 */
import { memo, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices } from '../app/AppProvider';
import { cutText } from '../boards/beatBoard';
import { exportNameStem } from '../export/csv';
import { checkPdfExportChoice, initialPdfChoice, type PdfChoiceOptions, type PdfExportChoice } from '../export/pdfChoice';
import { PdfOptionsForm } from '../export/PdfOptionsForm';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { useContacts } from '../production/useContacts';
import { indexContent } from '../screenplay/sceneIndex';
import { Button, Dialog, DialogActions, TextInput } from '../shell/controls';
import { useSendoutAccess, useSendoutErrorText } from './hooks';
import { contactsWithEmail, mergeRecipients, newRecipientRow, type RecipientContact, type RecipientRow } from './recipients';
import { RecipientsEditor } from './RecipientsEditor';
import { maxSendoutTitle, maxRecipients } from './validate';
import { SendoutMessageField } from './SendoutMessageField';
import styles from './Sendouts.module.css';

export type SendoutDialogKind = 'approval' | 'coverage';

export type SendoutDialogProps = {
  documentTitle: string;
  projectId: string;
  /** The open screenplay: its scenes, roles and rounds feed the PDF copy choice. */
  content: ScreenplayContent;
  sceneNumbers: boolean;
  contacts: readonly RecipientContact[];
  render: (copy: PdfChoiceOptions) => Promise<Uint8Array>;
  onSent: (count: number) => void;
  onClose: () => void;
  /** Told when a send starts, so the host keeps the dialog while it runs. */
  onBusy?: () => void;
  kind?: SendoutDialogKind;
};

/** The PDF's file name: the title made safe, or the fallback. */
export const sendoutDocumentName = (title: string, fallback: string): string => `${exportNameStem(title, fallback)}.pdf`;

export function SendoutDialog({ documentTitle, projectId, content, sceneNumbers, contacts, render, onSent, onClose, onBusy, kind = 'approval' }: SendoutDialogProps) {
  const { t } = useTranslation();
  const { server } = useServices();
  const access = useSendoutAccess();
  const errorText = useSendoutErrorText();
  const index = useMemo(() => indexContent(content), [content]);
  const hasRevisions = (content.meta.revisions?.rounds.length ?? 0) > 0;
  const [title, setTitle] = useState(() => cutText(documentTitle, maxSendoutTitle));
  const [rows, setRows] = useState<RecipientRow[]>(() => [newRecipientRow()]);
  const [message, setMessage] = useState('');
  const [choice, setChoice] = useState<PdfExportChoice>(() => initialPdfChoice(sceneNumbers, hasRevisions));
  const [attempted, setAttempted] = useState(false);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const merge = mergeRecipients(rows);
  const check = useMemo(() => checkPdfExportChoice(choice, index.scenes), [choice, index.scenes]);
  const roles = useMemo(() => index.characters.map((character) => character.name), [index.characters]);
  const noTitle = title.trim() === '';
  const coverage = kind === 'coverage';

  const send = async () => {
    if (sending) return;
    setAttempted(true);
    setError(null);
    if (noTitle || merge.list !== null || merge.problems.size > 0 || !('copy' in check) || !access.canSend) return;
    setSending(true);
    onBusy?.();
    try {
      const pdf = await render(check.copy);
      await server.send({
        kind,
        projectId,
        title: title.trim(),
        message: message.trim(),
        documentName: sendoutDocumentName(title, t('workspace.structure.screenplay')),
        recipients: merge.recipients,
        pdf,
      });
      onSent(merge.recipients.length);
    } catch (failure) {
      setError(errorText(failure));
      setSending(false);
    }
  };

  const listProblem = attempted && merge.list !== null ? t(`sendouts.recipients.${merge.list}`, { max: maxRecipients }) : null;
  return (
    <Dialog
      title={coverage ? t('coverage.request.title') : t('sendouts.approval.title')}
      size="large"
      isOpen
      isDismissable={!sending}
      onOpenChange={(open) => (open || sending ? undefined : onClose())}
    >
      <form
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void send();
        }}
      >
        <div className={styles.form}>
          <p className={styles.muted}>{coverage ? t('coverage.request.intro') : t('sendouts.approval.intro')}</p>
          {access.hint !== null ? (
            <p className={styles.problem} role="alert">
              {access.hint}
            </p>
          ) : null}
          <TitleField
            label={t('sendouts.approval.documentTitle')}
            description={t('sendouts.approval.documentTitleHint')}
            value={title}
            onChange={setTitle}
            maxLength={maxSendoutTitle}
            name="title"
            isReadOnly={sending}
            errorMessage={attempted && noTitle ? t('sendouts.approval.noTitle') : undefined}
          />
          <section className={styles.section}>
            <h3 className={styles.sectionTitle}>{t('sendouts.recipients.title')}</h3>
            {contacts.length > 0 ? <p className={styles.muted}>{t('sendouts.recipients.hint')}</p> : null}
            <RecipientsEditor rows={rows} onChange={setRows} contacts={contacts} problems={attempted ? merge.problems : new Map()} isDisabled={sending} />
            {listProblem !== null ? (
              <p className={styles.problem} role="alert">
                {listProblem}
              </p>
            ) : null}
          </section>
          <SendoutMessageField value={message} onChange={setMessage} isReadOnly={sending} />
          <PdfSection title={t('sendouts.approval.pdf')} choice={choice} onChange={setChoice} roles={roles} hasRevisions={hasRevisions} submitted={attempted} check={check} sending={sending} />
        </div>
        {error !== null ? (
          <p className={styles.problem} role="alert">
            {error}
          </p>
        ) : null}
        <DialogActions>
          <div className={styles.footer}>
            <span className={styles.muted} role="status">
              {sending ? t('sendouts.sending') : ''}
            </span>
            <Button variant="secondary" isDisabled={sending} onPress={onClose}>
              {t('common.cancel')}
            </Button>
            <Button variant="primary" type="submit" isDisabled={sending || !access.canSend}>
              {t('sendouts.approval.submit')}
            </Button>
          </div>
        </DialogActions>
      </form>
    </Dialog>
  );
}

// A key typed into one field renders that field alone: the other parts keep their props and are
// skipped, so keys at typing speed do not queue up behind renders of the whole dialog.
const TitleField = memo(TextInput);

const PdfSection = memo(function PdfSection({
  title,
  sending,
  ...form
}: { title: string; sending: boolean } & Parameters<typeof PdfOptionsForm>[0]) {
  return (
    <section className={styles.section}>
      <h3 className={styles.sectionTitle}>{title}</h3>
      <fieldset className={styles.plain} disabled={sending}>
        <PdfOptionsForm {...form} />
      </fieldset>
    </section>
  );
});

const noContacts: readonly RecipientContact[] = [];

/** The dialog with the project's contacts that have an address as suggestions. */
export function ProjectSendoutDialog(props: Omit<SendoutDialogProps, 'contacts'>) {
  const { contacts } = useContacts(props.projectId);
  const offered = useMemo(() => (contacts === null ? noContacts : contactsWithEmail(contacts)), [contacts]);
  return <SendoutDialog {...props} contacts={offered} />;
}
