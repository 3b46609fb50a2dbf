/**
 * Asking cast and crew by link: whom to ask (proposed from the board), the period with its
 * shooting days, a title and a message; sends through `server.availability.ask` and reports how
 * many people were asked. The input stays after a failure so the user can mend it and send again.
 */
import { useMemo, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { PaperPlaneRight } from '@phosphor-icons/react';
import { useServices } from '../../shell/services';
import { Button, Dialog, DialogActions, TextInput } from '../../shell/controls';
import { availabilityAskLimits, defaultPeriod, periodProblem, shootingDaysInPeriod } from './availabilityAsk';
import { allCandidates, requestCandidates, requestRecipients, selectionProblem, type Candidate } from './availabilityCandidates';
import { localToday } from '../calendar/month';
import type { Contact } from '../contacts/contacts';
import type { PlannedDay } from '../schedule/people';
import { useAvailabilityErrorText } from './useAvailabilityRequests';
import styles from './availabilityDialog.module.css';
import { DateInput } from '../DateInput';

export type AvailabilityRequestDialogProps = {
  projectId: string;
  projectTitle: string;
  days: readonly PlannedDay[];
  contacts: readonly Contact[];
  castNumber: ReadonlyMap<string, number>;
  onSent: (recipients: number) => void;
  onClose: () => void;
};

const limits = availabilityAskLimits;

export function AvailabilityRequestDialog({ projectId, projectTitle, days, contacts, castNumber, onSent, onClose }: AvailabilityRequestDialogProps) {
  const { t } = useTranslation();
  const { server } = useServices();
  const errorText = useAvailabilityErrorText();
  // Proposals are made once, when the dialog opens; editing the dates later keeps them.
  const [opening] = useState(() => {
    const today = localToday();
    const period = defaultPeriod(
      days.map((day) => day.date),
      today,
    );
    const candidates = requestCandidates(days, contacts, castNumber, period);
    const chosen = new Set(allCandidates(candidates).filter((candidate) => candidate.suggested).map((candidate) => candidate.contact.id));
    return { today, period, candidates, chosen };
  });
  const { today, candidates } = opening;
  const [chosen, setChosen] = useState<ReadonlySet<string>>(opening.chosen);
  const [first, setFirst] = useState(opening.period?.first ?? '');
  const [last, setLast] = useState(opening.period?.last ?? '');
  const [title, setTitle] = useState(projectTitle.slice(0, limits.title));
  const [message, setMessage] = useState('');
  const [tried, setTried] = useState(false);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const problem = periodProblem(first, last, today);
  const shootingDays = useMemo(
    () =>
      problem === null
        ? shootingDaysInPeriod(
            days.map((day) => day.date),
            first,
            last,
          )
        : [],
    [problem, days, first, last],
  );
  const selection = selectionProblem(candidates, chosen);
  const count = allCandidates(candidates).filter((candidate) => chosen.has(candidate.contact.id)).length;
  const titleMissing = title.trim() === '';

  const toggle = (id: string, on: boolean) => {
    const next = new Set(chosen);
    if (on) next.add(id);
    else next.delete(id);
    setChosen(next);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (sending) return;
    setTried(true);
    setError(null);
    if (selection !== null || problem !== null || titleMissing) return;
    setSending(true);
    const recipients = requestRecipients(candidates, chosen);
    try {
      await server.availability.ask({ projectId, title: title.trim(), message: message.trim(), firstDay: first, lastDay: last, shootingDays, recipients });
    } catch (failure) {
      setError(errorText(failure));
      setSending(false);
      return;
    }
    // Stays in the sending state: the caller closes the dialog.
    onSent(recipients.length);
  };

  const sections = [
    ['cast', candidates.cast],
    ['crew', candidates.crew],
    ['others', candidates.others],
  ] as const;

  return (
    <Dialog title={t('availability.request.title')} isOpen isDismissable={!sending} onOpenChange={(open) => !open && !sending && onClose()} size="large">
      <form className={styles.body} onSubmit={submit} noValidate>
        <p className={styles.hint}>{t('availability.request.intro')}</p>
        {allCandidates(candidates).length === 0 && <p className={styles.hint}>{t('availability.request.nobody')}</p>}
        {sections.map(([key, list]) =>
          list.length === 0 ? null : (
            <fieldset key={key} className={styles.choices}>
              <legend className={styles.sectionTitle}>{t(`availability.request.${key}`)}</legend>
              {list.map((candidate) => (
                <CandidateBox key={candidate.contact.id} candidate={candidate} checked={chosen.has(candidate.contact.id)} disabled={sending} onChange={toggle} />
              ))}
            </fieldset>
          ),
        )}
        {candidates.withoutEmail.length > 0 && (
          <p className={styles.hint}>
            {t('availability.request.withoutEmail', { names: candidates.withoutEmail.map((contact) => contact.name.trim() || t('contacts.unnamed')).join(', ') })}
          </p>
        )}
        <p className={styles.count}>{t('availability.request.count', { count })}</p>
        {tried && selection !== null && (
          <p role="alert" className={styles.alert}>
            {t(`availability.request.${selection}`, { max: limits.recipients })}
          </p>
        )}

        <fieldset className={styles.choices}>
          <legend className={styles.sectionTitle}>{t('availability.request.period')}</legend>
          <div className={styles.period}>
            <DateInput label={t('availability.request.from')} value={first} isReadOnly={sending} className={styles.dateField} onChange={setFirst} />
            <DateInput label={t('availability.request.to')} value={last} min={first} isReadOnly={sending} className={styles.dateField} onChange={setLast} />
          </div>
          {problem !== null && (tried || problem !== 'missing') ? (
            <p role="alert" className={styles.alert}>
              {t(`availability.request.problems.${problem}`, { max: limits.periodDays })}
            </p>
          ) : (
            <p className={styles.hint}>
              {shootingDays.length > 0 ? t('availability.request.shootingDays', { count: shootingDays.length }) : t('availability.request.noShootingDays')}
            </p>
          )}
          <p className={styles.hint}>{t('availability.request.periodHint', { max: limits.periodDays })}</p>
        </fieldset>

        <TextInput
          label={t('availability.request.titleLabel')}
          description={t('availability.request.titleHint')}
          value={title}
          onChange={(text) => setTitle(text.slice(0, limits.title))}
          maxLength={limits.title}
          isRequired
          isReadOnly={sending}
          errorMessage={tried && titleMissing ? t('availability.request.titleMissing') : undefined}
        />
        <label className={styles.dateField}>
          {t('availability.request.message')}
          <textarea
            className={styles.message}
            value={message}
            rows={3}
            placeholder={t('availability.request.messagePlaceholder')}
            readOnly={sending}
            onChange={(event) => setMessage(event.target.value.slice(0, limits.message))}
          />
        </label>
        {error !== null && (
          <p role="alert" className={styles.alert}>
            {error}
          </p>
        )}
        <DialogActions>
          <p className={styles.status} role="status" aria-live="polite">
            {sending ? t('availability.request.sending') : ''}
          </p>
          <Button onPress={onClose} isDisabled={sending}>
            {t('common.cancel')}
          </Button>
          <Button type="submit" variant="primary" isDisabled={sending}>
            <PaperPlaneRight size={14} aria-hidden="true" />
            {t('availability.request.submit')}
          </Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}

type BoxProps = { candidate: Candidate; checked: boolean; disabled: boolean; onChange: (id: string, on: boolean) => void };

function CandidateBox({ candidate, checked, disabled, onChange }: BoxProps) {
  const { t } = useTranslation();
  const { contact, roles } = candidate;
  const email = contact.email.trim();
  const about = roles.length > 0 ? t('availability.request.plays', { roles: roles.join(', ') }) : contact.job.trim() || t(`contacts.departments.${contact.department}`);
  const describedBy = `availability-candidate-${contact.id}`;
  return (
    <label className={styles.choice}>
      <input type="checkbox" checked={checked} disabled={disabled} aria-describedby={describedBy} onChange={(event) => onChange(contact.id, event.target.checked)} />
      <span>{contact.name.trim() || email}</span>
      <span id={describedBy} className={styles.muted}>
        {about} · {email}
      </span>
    </label>
  );
}
