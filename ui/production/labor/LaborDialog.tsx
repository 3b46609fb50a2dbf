/**
 * The working-time dialog: the rule set, state and break, the days' general calls and wraps, the
 * minors' dates of birth, permits and times on set, the times still missing, and the sources.
 * Every input writes at once; without edit right all of it is read-only.
 */
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Clock } from '@phosphor-icons/react';
import { branding } from '../../i18n/branding';
import { Button, Dialog, DialogActions, Select, useDateLocale, useToday } from '../../shell/controls';
import type { Board } from '../schedule/board';
import type { Contact } from '../contacts/contacts';
import { ageOn, germanStates, parseClockTime, type GermanState } from '../dates';
import { useDayLabel } from '../labels';
import { TextField, TimeField } from '../TextField';
import { useTypedNumbers } from '../typedNumbers';
import { emptyPersonFacts, scheduleLimits, type PersonFacts, type PersonField, type Ruleset } from '../schedule/schedule';
import type { ScheduleSlotProps } from '../schedule/slots';
import { clockText, durationText, personLabel } from './notes';
import { kindOf, type LaborPlan, type PersonKind, type PlanPerson } from './plan';
import { childWindowOf, laborRulesDate, laborSources } from './rules';
import { useLaborCheck, type LaborCheck } from './useLaborCheck';
import styles from './labor.module.css';
import { DateInput } from '../DateInput';


export function LaborButton({ projectId, board, canEdit }: ScheduleSlotProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button size="sm" onPress={() => setOpen(true)} isDisabled={board === null}>
        <Clock size={14} aria-hidden="true" />
        {t('labor.button')}
      </Button>
      {open && <LaborDialog projectId={projectId} board={board} canEdit={canEdit} onClose={() => setOpen(false)} />}
    </>
  );
}

type DialogProps = ScheduleSlotProps & { onClose: () => void };

export function LaborDialog({ projectId, board, canEdit, onClose }: DialogProps) {
  const { t } = useTranslation();
  const check = useLaborCheck(projectId, board);
  const ready = check.labor.data !== null && check.plan !== null && check.contacts !== null;
  return (
    <Dialog title={t('labor.title')} isOpen onOpenChange={(isOpen) => !isOpen && onClose()} size="large">
      {ready ? <LaborSections check={check} board={board} canEdit={canEdit} /> : <p>{t('labor.loading')}</p>}
      <DialogActions>
        <Button onPress={onClose}>{t('labor.close')}</Button>
      </DialogActions>
    </Dialog>
  );
}

function LaborSections({ check, board, canEdit }: { check: LaborCheck; board: Board; canEdit: boolean }) {
  const { t } = useTranslation();
  const productName = branding.productName;
  return (
    <div className={styles.dialogBody}>
      <p className={styles.hint}>{t('labor.intro', { productName })}</p>
      <RulesSection check={check} canEdit={canEdit} />
      <DaysSection check={check} board={board} canEdit={canEdit} />
      <MinorsSection check={check} canEdit={canEdit} />
      <GapsSection plan={check.plan!} board={board} />
      <SourcesSection />
    </div>
  );
}

function RulesSection({ check, canEdit }: { check: LaborCheck; canEdit: boolean }) {
  const { t } = useTranslation();
  const typed = useTypedNumbers();
  const data = check.labor.data!;
  // Whole minutes; the labour data clamps them to its range.
  const commitPause = (text: string) => {
    if (text.trim() === '') return check.labor.setSettings({ pause: null });
    const minutes = typed.readDecimal(text);
    if (minutes !== null && minutes >= 0 && Number.isInteger(minutes)) check.labor.setSettings({ pause: minutes });
  };
  return (
    <section className={styles.section} aria-labelledby="labor-rules">
      <h3 id="labor-rules" className={styles.sectionTitle}>
        {t('labor.rules')}
      </h3>
      <div className={styles.row}>
        <Select<Ruleset>
          label={t('labor.ruleset')}
          value={data.ruleset}
          isDisabled={!canEdit}
          options={(['arbzg', 'tvffs'] as const).map((id) => ({ value: id, label: t(`labor.rulesetNames.${id}`) }))}
          onChange={(ruleset) => check.labor.setSettings({ ruleset })}
        />
        <Select<GermanState | 'none'>
          label={t('labor.state')}
          value={data.state ?? 'none'}
          isDisabled={!canEdit}
          options={[{ value: 'none' as const, label: t('labor.noState') }, ...germanStates.map((state) => ({ value: state, label: t(`labor.states.${state}`) }))]}
          onChange={(state) => check.labor.setSettings({ state: state === 'none' ? null : state })}
        />
        <TextField label={t('labor.pause')} hideLabel={false} stored={typed.decimalText(data.pause)} maxLength={3} className={styles.narrow} readOnly={!canEdit} commit={commitPause} />
      </div>
      <p className={styles.hint}>{t(`labor.rulesetHints.${data.ruleset}`)}</p>
      <p className={styles.hint}>{t('labor.stateHint')}</p>
      <p className={styles.hint}>{data.pause < 45 ? t('labor.pauseShort') : t('labor.pauseHint')}</p>
    </section>
  );
}

function DaysSection({ check, board, canEdit }: { check: LaborCheck; board: Board; canEdit: boolean }) {
  const { t } = useTranslation();
  const dayLabel = useDayLabel();
  const days = check.schedule.data?.days ?? {};
  const wraps = check.labor.data!.wraps;
  return (
    <section className={styles.section} aria-labelledby="labor-days">
      <h3 id="labor-days" className={styles.sectionTitle}>
        {t('labor.days')}
      </h3>
      {board.days.length === 0 ? (
        <p className={styles.hint}>{t('labor.noDays')}</p>
      ) : (
        <table className={styles.table}>
          <thead>
            <tr>
              <th>{t('labor.columns.day')}</th>
              <th>{t('labor.columns.start')}</th>
              <th>{t('labor.columns.wrap')}</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {board.days.map((day) => {
              const call = days[day.breakId]?.generalCall ?? '';
              const wrap = wraps[day.breakId] ?? '';
              const start = parseClockTime(call);
              const end = parseClockTime(wrap);
              return (
                <tr key={day.breakId}>
                  <td>{dayLabel(day.day, day.date)}</td>
                  <td>
                    <TimeField
                      label={t('labor.startLabel', { day: day.day })}
                      stored={call}
                      example="07:00"
                      readOnly={!canEdit}
                      commit={(text) => check.schedule.setDayField(day.breakId, 'generalCall', text)}
                    />
                  </td>
                  <td>
                    <TimeField label={t('labor.wrapLabel', { day: day.day })} stored={wrap} example="19:00" readOnly={!canEdit} commit={(text) => check.labor.setWrap(day.breakId, text)} />
                  </td>
                  <td className={styles.hint}>{start !== null && end !== null && end <= start ? t('labor.afterMidnight') : ''}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {board.days.some((day) => day.date === null) && <p className={styles.hint}>{t('labor.undated', { productName: branding.productName })}</p>}
    </section>
  );
}

type Minor = { contact: Contact; person: PlanPerson | null; facts: PersonFacts; roles: string[]; ageToday: number | null; kinds: PersonKind[]; ages: number[] };

/** Cast contacts with their roles in the plan and on the contact; the minors among them. */
function castOf(plan: LaborPlan, contacts: readonly Contact[], people: Readonly<Record<string, PersonFacts>>, today: string) {
  const byContact = new Map(plan.people.flatMap((person) => (person.contactId === null ? [] : [[person.contactId, person] as const])));
  const cast = contacts
    .filter((contact) => contact.department === 'cast')
    .map((contact): Minor => {
      const person = byContact.get(contact.id) ?? null;
      const facts = people[contact.id] ?? emptyPersonFacts;
      const roles = [...(person?.roles ?? [])];
      for (const role of contact.roles) if (!roles.includes(role)) roles.push(role);
      const ageToday = facts.birthDate === '' ? null : ageOn(facts.birthDate, today);
      const days = person?.days ?? [];
      const kinds = days.length > 0 ? days.map((day) => day.kind) : [kindOf(ageToday, facts.school)];
      const ages = days.length > 0 ? days.flatMap((day) => (day.age === null ? [] : [day.age])) : ageToday === null ? [] : [ageToday];
      return { contact, person, facts, roles, ageToday, kinds, ages };
    });
  return { cast, minors: cast.filter((entry) => entry.facts.birthDate !== '' && entry.kinds.some((kind) => kind !== 'adult')) };
}

function MinorsSection({ check, canEdit }: { check: LaborCheck; canEdit: boolean }) {
  const { t } = useTranslation();
  const today = useToday();
  const data = check.labor.data!;
  const { cast, minors } = useMemo(() => castOf(check.plan!, check.contacts!, data.people, today), [check.plan, check.contacts, data.people, today]);
  const nameOf = (contact: Contact) => contact.name.trim() || t('contacts.unnamed');
  return (
    <section className={styles.section} aria-labelledby="labor-minors">
      <h3 id="labor-minors" className={styles.sectionTitle}>
        {t('labor.minors')}
      </h3>
      <p className={styles.hint}>{t('labor.minorsHint')}</p>
      {cast.length === 0 ? (
        <p className={styles.hint}>{t('labor.noCast')}</p>
      ) : (
        <table className={styles.table}>
          <thead>
            <tr>
              <th>{t('labor.columns.person')}</th>
              <th>{t('labor.columns.birthDate')}</th>
              <th>{t('labor.columns.school')}</th>
            </tr>
          </thead>
          <tbody>
            {cast.map((entry) => {
              const name = [nameOf(entry.contact), entry.roles.join(', ')].filter((part) => part !== '').join(' · ');
              return (
                <tr key={entry.contact.id}>
                  <td>{name}</td>
                  <td>
                    <DateInput
                      label={`${t('labor.columns.birthDate')}, ${name}`}
                      hideLabel
                      value={entry.facts.birthDate}
                      isReadOnly={!canEdit}
                      onChange={(date) => canEdit && check.labor.setPerson(entry.contact.id, 'birthDate', date)}
                    />
                  </td>
                  <td>
                    <input
                      type="checkbox"
                      aria-label={`${t('labor.columns.school')}, ${name}`}
                      checked={entry.facts.school}
                      disabled={!canEdit}
                      onChange={(event) => check.labor.setPerson(entry.contact.id, 'school', event.target.checked)}
                    />
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {minors.map((minor) => (
        <MinorPanel key={minor.contact.id} minor={minor} name={nameOf(minor.contact)} check={check} canEdit={canEdit} />
      ))}
    </section>
  );
}

function MinorPanel({ minor, name, check, canEdit }: { minor: Minor; name: string; check: LaborCheck; canEdit: boolean }) {
  const { t } = useTranslation();
  const dayLabel = useDayLabel();
  const setTimes = check.labor.data!.setTimes;
  const tooYoung = minor.ages.some((age) => age < 3);
  const mixed = new Set(minor.kinds).size > 1;
  const kind = minor.kinds.find((entry) => entry !== 'adult') ?? 'child';
  const rulesText = tooYoung ? t('labor.rulesFor.tooYoung') : mixed ? t('labor.rulesFor.mixed') : t(`labor.rulesFor.${kind}`);
  const child = minor.kinds.includes('child') && !tooYoung;
  const window = childWindowOf(Math.min(14, Math.max(minor.ageToday ?? 0, ...minor.ages)));
  const set = (field: PersonField) => (text: string) => check.labor.setPerson(minor.contact.id, field, text);
  const days = minor.person?.days ?? [];
  return (
    <div className={styles.panel} data-testid="minor-panel">
      <p className={styles.panelTitle}>
        {[name, minor.roles.join(', '), minor.ageToday === null ? '' : t('labor.age', { count: minor.ageToday })].filter((part) => part !== '').join(' · ')}
      </p>
      <p className={styles.hint}>{rulesText}</p>
      {child && (
        <>
          <label className={styles.field}>
            <span>
              <input type="checkbox" checked={minor.facts.permit} disabled={!canEdit} onChange={(event) => check.labor.setPerson(minor.contact.id, 'permit', event.target.checked)} />{' '}
              {t('labor.permit')}
            </span>
          </label>
          <div className={styles.row}>
            <TextField hideLabel={false} label={t('labor.permitTime')} stored={minor.facts.permitTime} placeholder={window.minutes === null ? '' : durationText(window.minutes, t)} readOnly={!canEdit} disabled={!minor.facts.permit} commit={set('permitTime')} />
            <TimeField hideLabel={false} label={t('labor.permitFrom')} stored={minor.facts.permitFrom} fallback={clockText(window.from)} readOnly={!canEdit} disabled={!minor.facts.permit} commit={set('permitFrom')} />
            <TimeField hideLabel={false} label={t('labor.permitTo')} stored={minor.facts.permitTo} fallback={clockText(window.to)} readOnly={!canEdit} disabled={!minor.facts.permit} commit={set('permitTo')} />
            <TextField hideLabel={false} label={t('labor.permitNote')} stored={minor.facts.permitNote} maxLength={scheduleLimits.longNote} className={styles.input} readOnly={!canEdit} disabled={!minor.facts.permit} commit={set('permitNote')} />
          </div>
          <p className={styles.hint}>{t('labor.permitHint')}</p>
        </>
      )}
      {days.length === 0 ? (
        <p className={styles.hint}>{t('labor.notWorking')}</p>
      ) : (
        <>
          <table className={styles.table}>
            <thead>
              <tr>
                <th>{t('labor.columns.setTime')}</th>
                <th>{t('labor.columns.from')}</th>
                <th>{t('labor.columns.to')}</th>
              </tr>
            </thead>
            <tbody>
              {days.map((day) => {
                const own = setTimes[day.breakId]?.[minor.contact.id];
                const label = dayLabel(day.day, day.date);
                return (
                  <tr key={day.breakId}>
                    <td>{label}</td>
                    <td>
                      <TimeField
                        label={t('labor.setFromLabel', { name, day: label })}
                        stored={own?.from ?? ''}
                        fallback={day.defaultStart === null ? '' : clockText(day.defaultStart)}
                        readOnly={!canEdit}
                        commit={(text) => check.labor.setSetTime(day.breakId, minor.contact.id, 'from', text)}
                      />
                    </td>
                    <td>
                      <TimeField
                        label={t('labor.setToLabel', { name, day: label })}
                        stored={own?.to ?? ''}
                        fallback={day.defaultEnd === null ? '' : clockText(day.defaultEnd)}
                        readOnly={!canEdit}
                        commit={(text) => check.labor.setSetTime(day.breakId, minor.contact.id, 'to', text)}
                      />
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          <p className={styles.hint}>{t('labor.setTimesHint')}</p>
        </>
      )}
    </div>
  );
}

/** The missing times of each day, in plan order, as the lines of the gaps section. */
export function gapLines(plan: LaborPlan, t: (key: string, values?: Record<string, unknown>) => string): { breakId: string; text: string }[] {
  const people = new Map(plan.people.map((person) => [person.key, person]));
  const label = (key: string) => {
    const person = people.get(key);
    return person === undefined ? key : personLabel(person.name, person.roles, t);
  };
  return plan.days.flatMap((day) => {
    const gaps = plan.gaps.filter((gap) => gap.breakId === day.breakId);
    if (gaps.length === 0) return [];
    const parts: string[] = [];
    for (const gap of gaps) {
      if (gap.kind === 'wrap') parts.push(gap.unreadable === '' ? t('labor.gap.wrap') : t('labor.gap.wrapUnreadable', { text: gap.unreadable }));
      else if (gap.unreadable !== '') parts.push(t('labor.gap.unreadable', { text: gap.unreadable, name: label(gap.person) }));
    }
    const missing = (kind: 'start' | 'setTime') => [...new Set(gaps.filter((gap) => gap.kind === kind && gap.unreadable === '').map((gap) => label(gap.person)))].join(', ');
    if (missing('start') !== '') parts.push(t('labor.gap.start', { names: missing('start') }));
    if (missing('setTime') !== '') parts.push(t('labor.gap.setTime', { names: missing('setTime') }));
    return [{ breakId: day.breakId, text: parts.join(' · ') }];
  });
}

function GapsSection({ plan, board }: { plan: LaborPlan; board: Board }) {
  const { t } = useTranslation();
  const dayLabel = useDayLabel();
  const lines = gapLines(plan, t);
  const dayOf = new Map(board.days.map((day) => [day.breakId, day]));
  return (
    <section className={styles.section} aria-labelledby="labor-gaps">
      <h3 id="labor-gaps" className={styles.sectionTitle}>
        {t('labor.gaps')}
      </h3>
      {board.days.length === 0 ? (
        <p className={styles.hint}>{t('labor.noDays')}</p>
      ) : lines.length === 0 ? (
        <p className={styles.hint}>{t('labor.gapsNone')}</p>
      ) : (
        <>
          <p className={styles.hint}>{t('labor.gapsHint', { productName: branding.productName })}</p>
          <ul className={styles.noteList} data-testid="labor-gaps">
            {lines.map((line) => {
              const day = dayOf.get(line.breakId);
              return (
                <li key={line.breakId} className={styles.note}>
                  <span className={styles.notePerson}>{day === undefined ? '' : dayLabel(day.day, day.date)}</span>
                  <span>{line.text}</span>
                </li>
              );
            })}
          </ul>
        </>
      )}
    </section>
  );
}

function SourcesSection() {
  const { t } = useTranslation();
  const locale = useDateLocale();
  const numeric = useMemo(() => new Intl.DateTimeFormat(locale, { day: '2-digit', month: '2-digit', year: 'numeric', timeZone: 'UTC' }), [locale]);
  const dateText = (date: string) => numeric.format(new Date(`${date}T00:00:00Z`));
  return (
    <section className={styles.section} aria-labelledby="labor-sources">
      <h3 id="labor-sources" className={styles.sectionTitle}>
        {t('labor.sources')}
      </h3>
      <ul className={styles.sources}>
        {laborSources.map((source) => (
          <li key={source.id}>
            <div>
              {t(`labor.sourceNames.${source.id}`)}, {t(`labor.asOf.${source.id}`, { date: dateText(source.asOf) })}
            </div>
            {source.url !== '' && <div className={styles.sourceUrl}>{source.url}</div>}
          </li>
        ))}
      </ul>
      <p className={styles.hint}>{t('labor.disclaimer', { date: dateText(laborRulesDate) })}</p>
    </section>
  );
}
