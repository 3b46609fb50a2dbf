/**
 * Sending the open screenplay as PDF for approval or for coverage: title, recipients, message
 * and the PDF copy. Problems show from the first attempt on; a failure keeps every input, and
 * each press that gets through makes a new send-out.
 */
import { memo, useCallback, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices } from '../shell/services';
import { cutText } from '../documents/beatBoard';
import { exportNameStem } from '../export/csv';
import { checkPdfExportChoice, initialPdfChoice, type PdfChoiceOptions, type PdfExportChoice } from '../export/pdfChoice';
import { PdfOptionsForm } from '../export/PdfOptionsForm';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { useContacts } from '../production/contacts/useContacts';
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

type TextField = HTMLInputElement | HTMLTextAreaElement;
const isTextField = (node: EventTarget | null): node is TextField =>
  (node instanceof HTMLTextAreaElement || (node instanceof HTMLInputElement && ['text', 'email', 'search', 'url', 'tel', ''].includes(node.type))) &&
  !node.readOnly &&
  !node.disabled;

/** Types `key` into `field` at its selection, as the field's own input would (React sees an input event). */
function typeInto(field: TextField, key: string) {
  const start = field.selectionStart ?? field.value.length;
  const end = field.selectionEnd ?? start;
  const value = key === 'Backspace' ? (start === end ? field.value.slice(0, Math.max(0, start - 1)) + field.value.slice(end) : field.value.slice(0, start) + field.value.slice(end)) : field.value.slice(0, start) + key + field.value.slice(end);
  if (field.maxLength >= 0 && value.length > field.maxLength && key !== 'Backspace') return;
  const caret = key === 'Backspace' ? (start === end ? Math.max(0, start - 1) : start) : start + key.length;
  const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(prototype, 'value')?.set?.call(field, value);
  field.dispatchEvent(new Event('input', { bubbles: true }));
  field.setSelectionRange(caret, caret);
}

/**
 * Keys go to the field they were typed into. WebKit queues key events and mouse events apart, so
 * while typed keys wait to be handled a click into another field can be handled first, and the
 * keys typed before it would land in the clicked field. Events carry the time they were made: a
 * key made before the last click that moved the focus is typed into the field focused before
 * that click instead. Answers the handlers for the form.
 */
export function useKeysStayInTheirField() {
  const lastClick = useRef<{ at: number; field: TextField | null } | null>(null);
  const onMouseDownCapture = useCallback((event: { timeStamp: number }) => {
    const focused = document.activeElement;
    lastClick.current = { at: event.timeStamp, field: isTextField(focused) ? focused : null };
  }, []);
  const onKeyDownCapture = useCallback((event: { timeStamp: number; key: string; target: EventTarget; ctrlKey: boolean; metaKey: boolean; altKey: boolean; preventDefault(): void; stopPropagation(): void }) => {
    const click = lastClick.current;
    if (click === null || click.field === null || event.timeStamp >= click.at || event.target === click.field) return;
    if (!click.field.isConnected || !isTextField(click.field)) return;
    if (event.ctrlKey || event.metaKey || event.altKey || !(event.key.length === 1 || event.key === 'Backspace')) return;
    event.preventDefault();
    event.stopPropagation();
    typeInto(click.field, event.key);
  }, []);
  return { onMouseDownCapture, onKeyDownCapture };
}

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

  const keysStay = useKeysStayInTheirField();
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
        {...keysStay}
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
