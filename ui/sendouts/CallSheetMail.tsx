/**
 * The call sheet of a day by mail: the people on set with an address, further recipients, and
 * either one send-out of the day's call sheet to all or one personal call sheet each; and the
 * list of the day's personal send-outs with their confirmations.
 */
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices } from '../shell/services';
import { CheckBox } from '../export/PdfOptionsForm';
import type { Contact } from '../production/contacts/contacts';
import type { PlannedPerson } from '../production/schedule/people';
import { Button, Dialog, DialogActions } from '../shell/controls';
import { useDateLocale } from '../shell/controls/useDateLocale';
import { findPerson, personalConfirmations, sendPersonalCallSheets, type PersonalMail, type PersonalSendout } from './callSheetSendouts';
import { useSendoutErrorText } from './hooks';
import { momentText } from './moments';
import { contactsWithEmail, mergeRecipients, type RecipientRow } from './recipients';
import { RecipientsEditor } from './RecipientsEditor';
import { useWithdrawal } from './SendoutListView';
import { isValidEmail, maxRecipients } from './validate';
import { SendoutMessageField } from './SendoutMessageField';
import styles from './Sendouts.module.css';

export type CallSheetMailDialogProps = {
  projectId: string;
  sendoutTitle: string;
  documentName: string;
  people: readonly PlannedPerson[];
  contacts: readonly Contact[];
  render: () => Promise<Uint8Array>;
  onSent: (count: number, personal: boolean) => void;
  onClose: () => void;
  personalMail?: PersonalMail;
};

export function CallSheetMailDialog({ projectId, sendoutTitle, documentName, people, contacts, render, onSent, onClose, personalMail }: CallSheetMailDialogProps) {
  const { t } = useTranslation();
  const { server } = useServices();
  const errorText = useSendoutErrorText();
  const reachable = people.filter((person) => isValidEmail(person.contact.email.trim()));
  const unreachable = people.filter((person) => !isValidEmail(person.contact.email.trim()));
  const [unticked, setUnticked] = useState<ReadonlySet<string>>(new Set());
  const [rows, setRows] = useState<RecipientRow[]>([]);
  const [message, setMessage] = useState('');
  const [personal, setPersonal] = useState(false);
  const [attempted, setAttempted] = useState(false);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const sent = useRef(new Set<string>());
  const [progress, setProgress] = useState<{ sent: number; total: number } | null>(null);
  const [personalSent, setPersonalSent] = useState(false);

  const ticked = reachable.filter((person) => !unticked.has(person.contact.id));
  const preset = ticked.map((person) => ({ email: person.contact.email.trim(), name: person.contact.name.trim() }));
  const merge = mergeRecipients(rows, preset);
  const tickedAddresses = new Set(preset.map((entry) => entry.email));
  const suggestions = contactsWithEmail(contacts).filter((contact) => !tickedAddresses.has(contact.email.trim()));
  const nameOf = (contact: Contact) => contact.name.trim() || contact.email.trim();

  const send = async () => {
    if (sending) return;
    setAttempted(true);
    setError(null);
    if (merge.list !== null || merge.problems.size > 0) return;
    setSending(true);
    const recipients = merge.recipients;
    try {
      if (personal && personalMail !== undefined) {
        setProgress({ sent: sent.current.size, total: recipients.length });
        try {
          await sendPersonalCallSheets(
            server,
            {
              projectId,
              message: message.trim(),
              mail: personalMail,
              recipients: recipients.map((recipient) => ({ recipient, person: findPerson(recipient.email, people, contacts) })),
            },
            sent.current,
            (count) => {
              setPersonalSent(true);
              setProgress({ sent: count, total: recipients.length });
            },
          );
        } catch (failure) {
          const text = errorText(failure);
          setError(sent.current.size > 0 ? t('personalCallSheets.mail.partial', { sent: sent.current.size, total: recipients.length, error: text }) : text);
          setSending(false);
          setProgress(null);
          return;
        }
        onSent(recipients.length, true);
        return;
      }
      const pdf = await render();
      await server.send({ kind: 'callsheet', projectId, title: sendoutTitle, message: message.trim(), documentName, recipients, pdf });
      onSent(recipients.length, false);
    } catch (failure) {
      setError(errorText(failure));
      setSending(false);
    }
  };

  const describe = (person: PlannedPerson) => {
    const about = person.roles.length > 0 ? t('sendouts.callSheet.plays', { roles: person.roles.join(', ') }) : person.contact.job.trim() || t(`contacts.departments.${person.contact.department}`);
    return `${about} · ${person.contact.email.trim()}`;
  };

  return (
    <Dialog title={t('sendouts.callSheet.title')} size="large" isOpen isDismissable={!sending} onOpenChange={(open) => (open || sending ? undefined : onClose())}>
      <form
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void send();
        }}
      >
        <div className={styles.form}>
          <p>{sendoutTitle}</p>
          <p className={styles.muted}>{t('sendouts.callSheet.intro')}</p>
          <section className={styles.section}>
            <h3 className={styles.sectionTitle}>{t('sendouts.callSheet.people')}</h3>
            {reachable.length === 0 ? <p className={styles.muted}>{t('sendouts.callSheet.nobody')}</p> : null}
            {reachable.map((person) => (
              <CheckBox
                key={person.contact.id}
                label={nameOf(person.contact)}
                description={describe(person)}
                isSelected={!unticked.has(person.contact.id)}
                isDisabled={sending}
                onChange={(on) => {
                  const next = new Set(unticked);
                  if (on) next.delete(person.contact.id);
                  else next.add(person.contact.id);
                  setUnticked(next);
                }}
              />
            ))}
            {unreachable.length > 0 ? (
              <p className={styles.muted}>{t('sendouts.callSheet.withoutEmail', { names: unreachable.map((person) => nameOf(person.contact)).join(', ') })}</p>
            ) : null}
          </section>
          <section className={styles.section}>
            <h3 className={styles.sectionTitle}>{t('sendouts.callSheet.others')}</h3>
            <RecipientsEditor
              rows={rows}
              onChange={setRows}
              contacts={suggestions}
              problems={attempted ? merge.problems : new Map()}
              offset={ticked.length}
              isDisabled={sending}
            />
            {attempted && merge.list !== null ? (
              <p className={styles.problem} role="alert">
                {t(`sendouts.recipients.${merge.list}`, { max: maxRecipients })}
              </p>
            ) : null}
          </section>
          {personalMail !== undefined ? (
            <CheckBox
              label={t('personalCallSheets.mail.option')}
              description={t('personalCallSheets.mail.optionHint')}
              isSelected={personal}
              isDisabled={sending || personalSent}
              onChange={setPersonal}
            />
          ) : null}
          <SendoutMessageField value={message} onChange={setMessage} isReadOnly={sending} />
        </div>
        {error !== null ? (
          <p className={styles.problem} role="alert">
            {error}
          </p>
        ) : null}
        <DialogActions>
          <div className={styles.footer}>
            <span className={styles.muted} role="status">
              {progress !== null && sending ? t('personalCallSheets.mail.progress', progress) : sending ? t('sendouts.sending') : ''}
            </span>
            <Button variant="secondary" isDisabled={sending} onPress={onClose}>
              {t('common.cancel')}
            </Button>
            <Button variant="primary" type="submit" isDisabled={sending}>
              {t('sendouts.approval.submit')}
            </Button>
          </div>
        </DialogActions>
      </form>
    </Dialog>
  );
}

export function PersonalCallSheetList({ entries, onWithdraw }: { entries: readonly PersonalSendout[]; onWithdraw: (id: string) => Promise<void> }) {
  const { t } = useTranslation();
  const locale = useDateLocale();
  const { setConfirming, withdrawing, error, confirmation } = useWithdrawal(onWithdraw);
  const words = { today: t('common.today'), yesterday: t('common.yesterday') };
  const counts = personalConfirmations(entries);
  const first = entries[0];
  const facts = [first === undefined ? '' : t('sendouts.list.sent', { moment: momentText(first.sendout.createdAt, locale, words) }), t('sendouts.callSheet.confirmed', counts)].filter(
    (fact) => fact !== '',
  );
  return (
    <div className={styles.sendout}>
      {error !== null ? (
        <p className={styles.problem} role="alert">
          {error}
        </p>
      ) : null}
      <h3 className={styles.sectionTitle}>{t('personalCallSheets.list.title')}</h3>
      <p className={styles.muted}>{facts.join(' · ')}</p>
      <ul className={styles.recipients}>
        {entries.map((entry) => {
          const recipient = entry.sendout.recipients[0];
          const address = recipient !== undefined && recipient.email !== entry.name ? ` ${recipient.email}` : '';
          return (
            <li key={entry.sendout.id} className={styles.recipient} data-withdrawn={entry.sendout.withdrawn || undefined}>
              <span>{`${entry.name}${address}`}</span>
              {entry.sendout.withdrawn ? (
                <span className={styles.badge}>{t('sendouts.list.withdrawn')}</span>
              ) : (
                <>
                  <span className={styles.status} data-status={recipient?.status ?? 'open'}>
                    {recipient === undefined || recipient.status === 'open'
                      ? t('sendouts.status.open')
                      : t('sendouts.list.answeredAt', { status: t(`sendouts.status.${recipient.status}`), moment: momentText(recipient.answeredAt, locale, words) }).trim()}
                  </span>
                  <Button size="sm" isDisabled={withdrawing} aria-label={t('personalCallSheets.list.withdraw', { name: entry.name })} onPress={() => setConfirming(entry.sendout)}>
                    {t('sendouts.list.withdraw')}
                  </Button>
                </>
              )}
              {recipient !== undefined && recipient.note !== '' ? <blockquote className={styles.note}>{recipient.note}</blockquote> : null}
            </li>
          );
        })}
      </ul>
      {confirmation}
    </div>
  );
}

