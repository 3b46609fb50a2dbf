/**
 * The availability dialog: who can work on which dated shooting day, from the project's answers,
 * with hand entries for those who may edit (a click or Enter cycles a cell, the arrow keys move
 * between cells), and the project's requests by link with their answers, which every successful
 * load takes over into the project, and their withdrawal.
 */
import { useCallback, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { ArrowClockwise, CalendarCheck, Check, LinkSimple, Question, X } from '@phosphor-icons/react';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { useRoleProfiles } from '../../material/useRoleProfiles';
import { Button, Dialog, DialogActions, relativeDateTimeLabel, useDateLocale } from '../../shell/controls';
import { answerOf, noteOf, parseInstant, type AvailabilityAnswer, type AvailabilityEntry, type AvailabilityReading } from './availability';
import { AvailabilityRequestDialog } from './AvailabilityRequestDialog';
import type { AvailabilityRequest } from './availabilityService';
import type { Contact } from '../contacts/contacts';
import { useDateLabel } from '../labels';
import { groupPeople, plannedPeople, type PlannedDay, type PlannedPerson } from '../schedule/people';
import type { ScheduleSlotProps } from '../schedule/slots';
import { useAvailability } from './useAvailability';
import { takeOverAnswers, useAvailabilityAccess, useAvailabilityErrorText, useAvailabilityRequests } from './useAvailabilityRequests';
import { useContacts } from '../contacts/useContacts';
import styles from './availabilityDialog.module.css';

const noActors: ReadonlyMap<string, string> = new Map();
const cycle: (AvailabilityAnswer | null)[] = [null, 'yes', 'maybe', 'no'];
const nextAnswer = (answer: AvailabilityAnswer | null) => cycle[(cycle.indexOf(answer) + 1) % cycle.length]!;

export function AvailabilityButton({ projectId, board, canEdit }: ScheduleSlotProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button size="sm" onPress={() => setOpen(true)}>
        <CalendarCheck size={14} aria-hidden="true" />
        {t('availability.button')}
      </Button>
      {open && <AvailabilityDialog projectId={projectId} board={board} canEdit={canEdit} onClose={() => setOpen(false)} />}
    </>
  );
}

type Labels = {
  answer: (answer: AvailabilityAnswer | null) => string;
  source: (entry: { source: 'link' | 'manual'; at: number }) => string;
  day: (day: PlannedDay) => string;
  name: (contact: Contact) => string;
};

function useLabels(): Labels {
  const { t } = useTranslation();
  const locale = useDateLocale();
  return useMemo(() => {
    const dayMonth = new Intl.DateTimeFormat(locale, { day: '2-digit', month: '2-digit' });
    const weekdayDate = new Intl.DateTimeFormat(locale, { weekday: 'short', day: '2-digit', month: '2-digit', timeZone: 'UTC' });
    return {
      answer: (answer) => t(`availability.answers.${answer ?? 'open'}`),
      source: (entry) => t(`availability.sources.${entry.source}`, { date: dayMonth.format(new Date(entry.at)) }),
      day: (day) => `${t('availability.day', { day: day.day })}, ${day.date === null ? '' : weekdayDate.format(new Date(`${day.date}T00:00:00Z`))}`,
      name: (contact) => contact.name.trim() || t('contacts.unnamed'),
    };
  }, [t, locale]);
}

type DialogProps = ScheduleSlotProps & { onClose: () => void };

export function AvailabilityDialog({ projectId, board, canEdit, onClose }: DialogProps) {
  const { t } = useTranslation();
  const { contacts } = useContacts(projectId);
  const { profiles } = useRoleProfiles(projectId);
  const availability = useAvailability(projectId);
  const access = useAvailabilityAccess();
  const [status, setStatus] = useState('');

  const actors = useMemo(() => (profiles === null ? noActors : new Map([...profiles].map(([role, profile]) => [role, profile.actor]))), [profiles]);
  const days = useMemo(() => (contacts === null || profiles === null ? null : plannedPeople(board, contacts, actors)), [board, contacts, profiles, actors]);
  const castNumber = useMemo(() => new Map(board.cast.map((entry) => [entry.name, entry.number])), [board]);
  const groups = useMemo(() => (days === null || contacts === null ? null : groupPeople(days, contacts, castNumber)), [days, contacts, castNumber]);
  const projectTitle = useWorkspaceStore((state) => state.manifest?.title ?? '');
  const [asking, setAsking] = useState(false);

  const onLoaded = useCallback(
    (requests: AvailabilityRequest[]) => {
      if (!canEdit || contacts === null) return;
      const count = takeOverAnswers(availability, requests, contacts.map((contact) => contact.id));
      if (count > 0) setStatus(t('availability.imported', { count }));
    },
    [canEdit, contacts, availability, t],
  );
  const loader = useAvailabilityRequests(projectId, access.canAsk && contacts !== null, onLoaded);
  const ready = availability.data !== null && days !== null && groups !== null;

  return (
    <Dialog title={t('availability.title')} isOpen onOpenChange={(isOpen) => !isOpen && onClose()} size="wide">
      {!ready ? (
        <p>{t('availability.loading')}</p>
      ) : (
        <div className={styles.body}>
          <p className={styles.hint}>{t('availability.intro')}</p>
          <DaysSection days={days} groups={groups} reading={availability.data!} canEdit={canEdit} setDay={availability.setDay} onChanged={setStatus} />
          <RequestsSection access={access} loader={loader} canEdit={canEdit} onAsk={() => setAsking(true)} />
        </div>
      )}
      {asking && ready && (
        <AvailabilityRequestDialog
          projectId={projectId}
          projectTitle={projectTitle}
          days={days}
          contacts={contacts!}
          castNumber={castNumber}
          onSent={(count) => {
            setAsking(false);
            setStatus(t('availability.sent', { count }));
            loader.reload();
          }}
          onClose={() => setAsking(false)}
        />
      )}
      <DialogActions>
        <p className={styles.status} role="status" aria-live="polite">
          {status}
        </p>
        <Button onPress={onClose}>{t('common.close')}</Button>
      </DialogActions>
    </Dialog>
  );
}

type DaysProps = {
  days: PlannedDay[];
  groups: { cast: PlannedPerson[]; crew: PlannedPerson[] };
  reading: AvailabilityReading;
  canEdit: boolean;
  setDay: (contactId: string, day: string, answer: AvailabilityAnswer | null) => void;
  onChanged: (status: string) => void;
};

function DaysSection({ days, groups, reading, canEdit, setDay, onChanged }: DaysProps) {
  const { t } = useTranslation();
  const dated = days.filter((day) => day.date !== null);
  const undated = days.filter((day) => day.date === null);
  const people = groups.cast.length + groups.crew.length;
  let content;
  if (people === 0) content = <p className={styles.hint}>{t('availability.noPeople')}</p>;
  else if (days.length === 0) content = <p className={styles.hint}>{t('availability.noDays')}</p>;
  else if (dated.length === 0) content = <p className={styles.hint}>{t('availability.noDates')}</p>;
  else
    content = (
      <>
        <Grid days={dated} groups={groups} reading={reading} canEdit={canEdit} setDay={setDay} onChanged={onChanged} />
        <Legend />
        <p className={styles.hint}>{t(canEdit ? 'availability.legend' : 'availability.readOnly')}</p>
      </>
    );
  return (
    <section className={styles.section} aria-labelledby="availability-days">
      <h3 id="availability-days" className={styles.sectionTitle}>
        {t('availability.days')}
      </h3>
      {content}
      {dated.length > 0 && undated.length > 0 && (
        <p className={styles.hint}>{t('availability.undated', { days: undated.map((day) => t('availability.day', { day: day.day })).join(', ') })}</p>
      )}
    </section>
  );
}

const answerIcon = (answer: AvailabilityAnswer | null) =>
  answer === 'yes' ? <Check size={14} aria-hidden="true" /> : answer === 'maybe' ? <Question size={14} aria-hidden="true" /> : answer === 'no' ? <X size={14} aria-hidden="true" /> : null;

function latestOf(reading: AvailabilityReading, contactId: string): { source: 'link' | 'manual'; at: number } | null {
  const own = reading.get(contactId);
  if (own === undefined) return null;
  let latest: { source: 'link' | 'manual'; at: number } | null = own.note;
  for (const entry of own.days.values()) if (latest === null || entry.at > latest.at) latest = entry;
  return latest;
}

function Grid({ days, groups, reading, canEdit, setDay, onChanged }: DaysProps) {
  const { t } = useTranslation();
  const labels = useLabels();
  const short = useDateLabel('short');
  const rows = useMemo(() => [...groups.cast, ...groups.crew], [groups]);
  const [current, setCurrent] = useState({ row: 0, column: 0 });
  const table = useRef<HTMLTableElement>(null);
  const row = Math.min(current.row, rows.length - 1);
  const column = Math.min(current.column, days.length - 1);

  const focusCell = (r: number, c: number) => {
    setCurrent({ row: r, column: c });
    table.current?.querySelector<HTMLButtonElement>(`[data-cell="${r}:${c}"]`)?.focus();
  };
  const onKeyDown = (event: KeyboardEvent, r: number, c: number) => {
    const moves: Record<string, [number, number]> = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
    const move = moves[event.key];
    if (move === undefined) return;
    event.preventDefault();
    focusCell(Math.max(0, Math.min(rows.length - 1, r + move[0])), Math.max(0, Math.min(days.length - 1, c + move[1])));
  };
  const press = (person: PlannedPerson, day: PlannedDay, entry: AvailabilityEntry | null) => {
    if (day.date === null) return;
    const answer = nextAnswer(entry?.answer ?? null);
    setDay(person.contact.id, day.date, answer);
    onChanged(t('availability.changed', { name: labels.name(person.contact), day: labels.day(day), answer: labels.answer(answer) }));
  };

  const personRow = (person: PlannedPerson, index: number) => {
    const { contact } = person;
    const note = noteOf(reading, contact.id);
    const latest = latestOf(reading, contact.id);
    const detail = person.roles.length > 0 ? person.roles.join(', ') : contact.job.trim() || t(`contacts.departments.${contact.department}`);
    return (
      <tr key={contact.id}>
        <th scope="row" className={styles.person}>
          {labels.name(contact)}
          <span className={styles.muted}>{detail}</span>
          {note !== null && note.text !== '' && <q className={styles.quote}>{note.text}</q>}
          {latest !== null && <span className={styles.muted}>{t('availability.latest', { source: labels.source(latest) })}</span>}
        </th>
        {days.map((day, c) => {
          const entry = answerOf(reading, contact.id, day.date!);
          const planned = day.people.some((p) => p.contact.id === contact.id);
          const answer = entry?.answer ?? null;
          const values = { name: labels.name(contact), day: labels.day(day), answer: labels.answer(answer) };
          const label = t(planned ? 'availability.cellPlanned' : 'availability.cell', values) + (entry === null ? '' : ` (${labels.source(entry)})`);
          return (
            <td key={day.breakId} className={styles.cell} data-answer={answer ?? 'open'} data-planned={planned}>
              {canEdit ? (
                <button
                  type="button"
                  className={styles.cellButton}
                  data-cell={`${index}:${c}`}
                  aria-label={label}
                  tabIndex={index === row && c === column ? 0 : -1}
                  onFocus={() => setCurrent({ row: index, column: c })}
                  onKeyDown={(event) => onKeyDown(event, index, c)}
                  onClick={() => press(person, day, entry)}
                >
                  {answerIcon(answer)}
                </button>
              ) : (
                <>
                  {answerIcon(answer)}
                  <span className={styles.hidden}>{label}</span>
                </>
              )}
            </td>
          );
        })}
      </tr>
    );
  };

  const group = (title: string, people: PlannedPerson[], offset: number) =>
    people.length === 0 ? null : (
      <>
        <tr>
          <th colSpan={days.length + 1} scope="colgroup" className={styles.group}>
            {title}
          </th>
        </tr>
        {people.map((person, i) => personRow(person, offset + i))}
      </>
    );

  return (
    <div className={styles.gridWrap}>
      <table className={styles.grid} ref={table}>
        <thead>
          <tr>
            <th scope="col">{t('availability.person')}</th>
            {days.map((day) => (
              <th key={day.breakId} scope="col">
                {t('availability.day', { day: day.day })}
                <span className={styles.dayDate}>{short(day.date!)}</span>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {group(t('availability.cast'), groups.cast, 0)}
          {group(t('availability.crew'), groups.crew, groups.cast.length)}
        </tbody>
      </table>
    </div>
  );
}

function Legend() {
  const { t } = useTranslation();
  return (
    <ul className={styles.legend}>
      {(['yes', 'maybe', 'no'] as const).map((answer) => (
        <li key={answer}>
          <span className={`${styles.cell} ${styles.sample}`} data-answer={answer}>
            {answerIcon(answer)}
          </span>
          {t(`availability.answers.${answer}`)}
        </li>
      ))}
      <li>
        <span className={`${styles.cell} ${styles.sample}`} data-answer="open" data-planned="true" />
        {t('availability.planned')}
      </li>
    </ul>
  );
}

type RequestsProps = {
  access: { canAsk: boolean; hint: string | null };
  loader: ReturnType<typeof useAvailabilityRequests>;
  canEdit: boolean;
  onAsk: () => void;
};

function RequestsSection({ access, loader, canEdit, onAsk }: RequestsProps) {
  const { t } = useTranslation();
  const errorText = useAvailabilityErrorText();
  const [withdrawError, setWithdrawError] = useState<string | null>(null);
  const [asking, setAsking] = useState<AvailabilityRequest | null>(null);
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    if (asking === null || !canEdit) return;
    setBusy(true);
    setWithdrawError(null);
    try {
      await loader.withdraw(asking.id);
    } catch (error) {
      setWithdrawError(errorText(error));
    } finally {
      setBusy(false);
      setAsking(null);
    }
  };
  return (
    <section className={styles.section} aria-labelledby="availability-requests">
      <div className={styles.sectionHead}>
        <h3 id="availability-requests" className={styles.sectionTitle}>
          {t('availability.requests')}
        </h3>
        <Button size="sm" isDisabled={!access.canAsk || loader.loading} onPress={loader.reload}>
          <ArrowClockwise size={14} aria-hidden="true" />
          {t('availability.reload')}
        </Button>
        <Button size="sm" isDisabled={!access.canAsk || !canEdit} onPress={onAsk}>
          <LinkSimple size={14} aria-hidden="true" />
          {t('availability.ask')}
        </Button>
      </div>
      {access.hint !== null && <p className={styles.hint}>{access.hint}</p>}
      {loader.error !== null && (
        <p role="alert" className={styles.alert}>
          {loader.error}
        </p>
      )}
      {withdrawError !== null && (
        <p role="alert" className={styles.alert}>
          {withdrawError}
        </p>
      )}
      {loader.requests !== null && loader.requests.length === 0 && <p className={styles.hint}>{t('availability.noRequests')}</p>}
      {loader.requests !== null && loader.requests.length > 0 && <RequestList requests={loader.requests} busy={busy} mayWithdraw={canEdit} onWithdraw={setAsking} />}
      {asking !== null && (
        <Dialog title={t('availability.list.withdrawTitle')} isOpen isDismissable={!busy} onOpenChange={(open) => !open && !busy && setAsking(null)} role="alertdialog">
          <p>{t('availability.list.withdrawText', { title: asking.title })}</p>
          <DialogActions>
            <Button onPress={() => setAsking(null)} isDisabled={busy}>
              {t('common.cancel')}
            </Button>
            <Button variant="danger" onPress={() => void confirm()} isDisabled={busy}>
              {t('availability.list.withdraw')}
            </Button>
          </DialogActions>
        </Dialog>
      )}
    </section>
  );
}

/** Withdrawing needs the right to edit the project, as asking does. */
function RequestList({
  requests,
  busy,
  mayWithdraw,
  onWithdraw,
}: {
  requests: AvailabilityRequest[];
  busy: boolean;
  mayWithdraw: boolean;
  onWithdraw: (request: AvailabilityRequest) => void;
}) {
  const { t } = useTranslation();
  const locale = useDateLocale();
  const short = useDateLabel('short');
  const words = { today: t('common.today'), yesterday: t('common.yesterday') };
  const moment = (text: string | null) => {
    const at = text === null ? null : parseInstant(text);
    return at === null ? '' : relativeDateTimeLabel(at, locale, words);
  };
  const medium = new Intl.DateTimeFormat(locale, { dateStyle: 'medium' });
  return (
    <ul className={styles.list}>
      {requests.map((request) => {
        const period = t('availability.list.period', { from: short(request.firstDay), to: short(request.lastDay) });
        const expires = parseInstant(request.expiresAt);
        const answered = request.recipients.filter((r) => r.answeredAt !== null).length;
        const parts = [
          t('availability.list.sent', { moment: moment(request.createdAt) }),
          ...(request.withdrawn ? [] : [t('availability.list.expires', { date: expires === null ? '' : medium.format(new Date(expires)) })]),
          t('availability.list.answered', { answered, total: request.recipients.length }),
        ];
        return (
          <li key={request.id} className={styles.item} data-withdrawn={request.withdrawn}>
            <div className={styles.itemHead}>
              <h4 className={styles.itemTitle}>{`${request.title} · ${period}`}</h4>
              {request.withdrawn ? (
                <span className={styles.badge}>{t('availability.list.withdrawn')}</span>
              ) : (
                <Button size="sm" isDisabled={busy || !mayWithdraw} onPress={() => onWithdraw(request)} aria-label={t('availability.list.withdrawOf', { title: request.title, period })}>
                  {t('availability.list.withdraw')}
                </Button>
              )}
            </div>
            <p className={styles.hint}>{parts.join(' · ')}</p>
            <ul className={styles.recipients}>
              {request.recipients.map((recipient, i) => (
                <li key={i}>
                  {recipient.name.trim() === '' ? recipient.email : `${recipient.name} ${recipient.email}`}
                  {' · '}
                  {recipient.answeredAt === null ? t('availability.list.open') : t('availability.list.answeredAt', { moment: moment(recipient.answeredAt) })}
                </li>
              ))}
            </ul>
          </li>
        );
      })}
    </ul>
  );
}
