/**
 * The call-sheet dialog of a shooting day, opened from its day break: the day's times, notes,
 * scenes, locations, cast and crew calls, needs and notes, every input written at once, and the
 * call sheet saved as a PDF.
 */
import { useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices } from '../../shell/services';
import { exportLayoutPdf } from '../../export/pdf';
import { exportNameStem } from '../../export/csv';
import { exportSheets, printDocumentPdf, savePrintDocumentPdf } from '../../export/printed';
import { useRoleProfiles } from '../../material/useRoleProfiles';
import { useSaveStatus } from '../../material/saveStatus';
import { Button, Dialog, DialogActions, useDateLocale } from '../../shell/controls';
import { compareContacts } from '../contacts/contacts';
import { parseClockTime } from '../dates';
import { useDateLabel, useInputValue } from '../labels';
import { TextField, TimeField } from '../TextField';
import { NoteLine, useDayNotes } from '../labor/ScheduleNotes';
import { dayPeople } from '../schedule/people';
import { placeKey } from '../contacts/places';
import { scheduleLimits, type CastCallField, type ShootingDayField } from '../schedule/schedule';
import type { DayToolProps } from '../schedule/slots';
import { useContacts } from '../contacts/useContacts';
import { usePlaces } from '../contacts/usePlaces';
import { useLabor, usePersonalCalls, useSchedule } from '../schedule/useSchedule';
import { buildCallSheet, callSheetDocument, callSheetName, callSheetSendoutTitle } from './callSheet';
import { personalSheets } from './personal';
import { PersonalCallSheets } from './PersonalCallSheets';
import { sidesLayout, type SidesScript } from './sides';
import styles from '../labor/labor.module.css';
import { DateInput } from '../DateInput';
import { callSheetSlots, noMailing, type CallSheetMailParts } from './slots';

export function CallSheetButton(props: DayToolProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button size="sm" variant="ghost" className={styles.onInk} aria-label={t('schedule.callSheet', { day: props.day.day })} onPress={() => setOpen(true)}>
        {t('callSheet.button')}
      </Button>
      {open && <CallSheetDialog {...props} onClose={() => setOpen(false)} />}
    </>
  );
}

export function CallSheetDialog({ projectId, board, canEdit, day: item, context, onClose }: DayToolProps & { onClose: () => void }) {
  const { t } = useTranslation();
  const { platform, storage } = useServices();
  const locale = useDateLocale();
  const long = useDateLabel('long');
  const schedule = useSchedule(projectId);
  const labor = useLabor(projectId);
  const { contacts } = useContacts(projectId);
  const { profiles } = useRoleProfiles(projectId);
  const places = usePlaces(projectId);
  const notes = useDayNotes(projectId, item.id);
  const personal = usePersonalCalls(projectId);
  const { status, busy, run } = useSaveStatus('reports');
  const index = board.days.findIndex((day) => day.breakId === item.id);
  const day = board.days[index];
  const info = schedule.data?.days[item.id] ?? null;
  const wrap = labor.data?.wraps[item.id] ?? '';

  const sheet = useMemo(() => {
    if (day === undefined || contacts === null) return null;
    const siteOf = (location: string) => {
      const siteId = places.data?.places.get(placeKey(location, 'de'))?.siteId ?? null;
      return siteId === null ? null : (places.data?.sites.find((site) => site.id === siteId) ?? null);
    };
    const actors = new Map([...(profiles ?? new Map())].map(([role, profile]) => [role, profile.actor as string]));
    return buildCallSheet({
      day,
      totalDays: board.days.length,
      next: board.days[index + 1] ?? null,
      info,
      siteOf,
      cast: board.cast,
      actors,
      contacts: [...contacts].sort(compareContacts),
      itemsOf: context.itemsOf,
      wrap,
    });
  }, [day, contacts, places.data, profiles, board, index, info, context.itemsOf, wrap]);

  const people = useMemo(() => (sheet === null || contacts === null ? [] : dayPeople(sheet.cast, [...contacts].sort(compareContacts))), [sheet, contacts]);
  const sheets = useMemo(() => {
    if (sheet === null) return null;
    const labels = { t: (key: string, values?: Record<string, unknown>) => t(key, values), locale };
    return personalSheets({
      sheet,
      dayKey: item.id,
      calls: personal.calls,
      labels,
      projectTitle: context.projectTitle,
      name: callSheetName(context.projectTitle, sheet.day, labels.t),
      sendoutTitle: callSheetSendoutTitle(sheet.day, sheet.date, labels),
      formatProfile: context.formatProfile,
      language: context.language,
      pageLabel: (page, pages) => t('reports.page', { page, pages }),
    });
  }, [sheet, item.id, personal.calls, t, locale, context.projectTitle, context.formatProfile, context.language]);

  const rendered = useRef<{ key: readonly unknown[]; bytes: Promise<Uint8Array> } | null>(null);

  if (day === undefined) return null;
  const title = t('callSheet.heading', { day: day.day, total: board.days.length });
  const dayLabels = { t: (key: string, values?: Record<string, unknown>) => t(key, values), locale };
  const daySendoutTitle = sheet === null ? '' : callSheetSendoutTitle(sheet.day, sheet.date, dayLabels);
  // The day's call sheet as it is saved and as it is mailed: one rendering per state of the
  // sheet, so that the mail carries the very bytes of the saved file.
  const dayPdf = (): Promise<Uint8Array> => {
    if (sheet === null) return Promise.reject(new Error('no call sheet'));
    const document = callSheetDocument(sheet, dayLabels, context.projectTitle);
    const options = {
      formatProfile: context.formatProfile,
      name: callSheetName(context.projectTitle, sheet.day, t),
      language: context.language,
      pageLabel: (page: number, pages: number) => t('reports.page', { page, pages }),
    };
    const key = [sheet, t, locale, context.projectTitle, context.formatProfile, context.language];
    const held = rendered.current;
    if (held !== null && held.key.length === key.length && held.key.every((part, i) => part === key[i])) return held.bytes.then((bytes) => bytes.slice());
    const bytes = printDocumentPdf(document, 'portrait', options);
    rendered.current = { key, bytes };
    bytes.catch(() => {
      if (rendered.current?.bytes === bytes) rendered.current = null;
    });
    return bytes.then((data) => data.slice());
  };
  const readOnly = !canEdit;
  const setField = (field: ShootingDayField) => (text: string) => schedule.setDayField(item.id, field, text);
  const setCast = (role: string, field: CastCallField) => (text: string) => schedule.setCastCall(item.id, role, field, text);
  const general = parseClockTime(info?.generalCall ?? '');
  const wrapTime = parseClockTime(wrap);
  const savePdf = () => {
    if (sheet === null) return;
    const document = callSheetDocument(sheet, dayLabels, context.projectTitle);
    void run(async () =>
      savePrintDocumentPdf(document, await dayPdf(), {
        formatProfile: context.formatProfile,
        name: callSheetName(context.projectTitle, day.day, t),
        language: context.language,
        pageLabel: (page, pages) => t('reports.page', { page, pages }),
        platform,
        dialogTitle: t('callSheet.title'),
        typeName: t('reports.fileTypes.pdf'),
      }),
    );
  };

  const saveSides = () =>
    void run(async () => {
      const { layout, images } = await sidesLayout(context.scripts.filter(hasDocument), day.strips, (asset) => storage.loadAsset(projectId, asset));
      return exportSheets((metadata) => exportLayoutPdf(layout, metadata, images), {
        formatProfile: context.formatProfile,
        name: `${context.projectTitle} – ${t('callSheet.sides')} ${day.day}`,
        language: context.language,
        pageLabel: (page, pages) => t('reports.page', { page, pages }),
        platform,
        dialogTitle: t('callSheet.sides'),
        typeName: t('reports.fileTypes.pdf'),
      });
    });

  const dialog = (mail: CallSheetMailParts) => (
    <Dialog title={title} isOpen onOpenChange={(isOpen) => !isOpen && onClose()} size="large">
      <div className={styles.dialogBody}>
        <p className={styles.hint}>{day.date === null ? t('callSheet.noDate') : long(day.date)}</p>
        <div className={styles.row}>
          <DateInput
            label={t('callSheet.date')}
            value={info?.date || day.date || ''}
            isReadOnly={readOnly}
            onChange={(date) => canEdit && schedule.setDayField(item.id, 'date', date)}
          />
          <TimeField hideLabel={false} label={t('callSheet.generalCall')} stored={info?.generalCall ?? ''} example="07:00" readOnly={readOnly} commit={setField('generalCall')} />
          <TimeField hideLabel={false} label={t('callSheet.crewCall')} stored={info?.crewCall ?? ''} example="06:30" readOnly={readOnly} commit={setField('crewCall')} />
          <TimeField hideLabel={false} label={t('labor.callSheet.wrap')} stored={wrap} example="19:00" readOnly={readOnly} commit={(text) => labor.setWrap(item.id, text)} />
          {general !== null && wrapTime !== null && wrapTime <= general && <span className={styles.hint}>{t('labor.afterMidnight')}</span>}
          <TimeField hideLabel={false} label={t('callSheet.sunrise')} stored={info?.sunrise ?? ''} readOnly={readOnly} commit={setField('sunrise')} />
          <TimeField hideLabel={false} label={t('callSheet.sunset')} stored={info?.sunset ?? ''} readOnly={readOnly} commit={setField('sunset')} />
          <TextField hideLabel={false} label={t('callSheet.weather')} stored={info?.weather ?? ''} maxLength={scheduleLimits.dayText} className={styles.wide} readOnly={readOnly} commit={setField('weather')} />
        </div>

        {notes.length > 0 && (
          <section className={styles.section} data-testid="callsheet-notes">
            <h3 className={styles.sectionTitle}>{t('scheduleWarnings.title', { count: notes.length })}</h3>
            <ul className={styles.noteList}>
              {notes.map((note) => (
                <NoteLine key={note.id} note={note} />
              ))}
            </ul>
            <p className={styles.disclaimer}>{t('scheduleWarnings.disclaimer')}</p>
          </section>
        )}

        <section className={styles.section}>
          <h3 className={styles.sectionTitle}>{t('callSheet.scenes')}</h3>
          {day.strips.length === 0 ? (
            <p className={styles.hint}>{t('callSheet.noScenes')}</p>
          ) : (
            <ul className={styles.noteList}>
              {day.strips.map((strip) => (
                <li key={strip.id} className={styles.note} data-color={strip.color}>
                  <span className={styles.notePerson}>{strip.scene.number}</span>
                  <span>{[strip.scene.heading.prefix ?? '', strip.scene.heading.location, strip.scene.heading.time].filter((part) => part !== '').join(' · ')}</span>
                  <span className={styles.noteBasis}>{strip.cast.join(', ')}</span>
                </li>
              ))}
            </ul>
          )}
        </section>

        {sheet !== null && (
          <>
            <section className={styles.section}>
              <h3 className={styles.sectionTitle}>{t('callSheet.locations')}</h3>
              <ul className={styles.noteList}>
                {sheet.locations.map((location) => (
                  <li key={`${location.name}|${location.scenes.join()}`} className={styles.note}>
                    <span>
                      <strong>{location.name}</strong> · {location.address === '' ? t('callSheet.noAddress') : location.address}
                      {location.hospital !== '' && ` · ${t('places.siteFields.hospital')}: ${location.hospital}`}
                    </span>
                  </li>
                ))}
              </ul>
            </section>

            <section className={styles.section}>
              <h3 className={styles.sectionTitle}>{t('callSheet.cast')}</h3>
              {sheet.cast.length === 0 ? (
                <p className={styles.hint}>{t('callSheet.noCast')}</p>
              ) : (
                <table className={styles.table}>
                  <thead>
                    <tr>
                      <th>{t('reports.columns.number')}</th>
                      <th>{t('reports.columns.role')}</th>
                      <th>{t('callSheet.actor')}</th>
                      <th>{t('callSheet.pickup')}</th>
                      <th>{t('callSheet.makeup')}</th>
                      <th>{t('callSheet.onSet')}</th>
                    </tr>
                  </thead>
                  <tbody>
                    {sheet.cast.map((row) => (
                      <tr key={row.role}>
                        <td>{row.number}</td>
                        <td>{row.role}</td>
                        <td>{[row.actor || '–', row.phone].filter((part) => part !== '').join(' · ')}</td>
                        <td>
                          <TimeField label={t('callSheet.pickupLabel', { role: row.role })} stored={row.times.pickup} readOnly={readOnly} commit={setCast(row.role, 'pickup')} />
                        </td>
                        <td>
                          <TimeField label={t('callSheet.makeupLabel', { role: row.role })} stored={row.times.makeup} readOnly={readOnly} commit={setCast(row.role, 'makeup')} />
                        </td>
                        <td>
                          <TimeField label={t('callSheet.setLabel', { role: row.role })} stored={row.times.set} readOnly={readOnly} commit={setCast(row.role, 'set')} />
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}
            </section>

            {sheet.crew.length > 0 && (
              <section className={styles.section}>
                <h3 className={styles.sectionTitle}>{t('callSheet.crew')}</h3>
                <table className={styles.table}>
                  <tbody>
                    {sheet.crew.map((row) => {
                      const name = row.name || t('contacts.unnamed');
                      return (
                        <tr key={row.contactId}>
                          <td>{name}</td>
                          <td>{row.job || t(`contacts.departments.${row.department}`)}</td>
                          <td>
                            <TimeField
                              label={t('callSheet.callLabel', { name })}
                              stored={info?.crewCalls[row.contactId] ?? ''}
                              fallback={info?.crewCall ?? ''}
                              readOnly={readOnly}
                              commit={(text) => schedule.setCrewCall(item.id, row.contactId, text)}
                            />
                          </td>
                        </tr>
                      );
                    })}
                  </tbody>
                </table>
              </section>
            )}

            {sheets !== null && (
              <PersonalCallSheets
                people={people}
                sheets={sheets}
                readOnly={readOnly}
                write={(contactId, field, text) => personal.set(item.id, contactId, field, text)}
                formatProfile={context.formatProfile}
                language={context.language}
              />
            )}

            {sheet.needs.length > 0 && (
              <section className={styles.section}>
                <h3 className={styles.sectionTitle}>{t('callSheet.needs')}</h3>
                {sheet.needs.map((need) => {
                  const key = `inspector.breakdown.categories.${need.category}`;
                  const label = t(key);
                  return (
                    <p key={need.category} className={styles.hint}>
                      <strong>{label === key ? need.category : label}:</strong> {need.items.join(', ')}
                    </p>
                  );
                })}
              </section>
            )}
          </>
        )}

        <NotesField stored={info?.notes ?? ''} readOnly={readOnly} commit={setField('notes')} />
        {mail.section}
        <p role="status" className={styles.hint} data-kind={status?.kind}>
          {mail.notice ?? status?.text ?? ''}
        </p>
      </div>
      {mail.dialog}
      <DialogActions>
        {mail.sendButton}
        <Button isDisabled={busy} onPress={saveSides}>
          {t('callSheet.sidesPdf')}
        </Button>
        <Button isDisabled={sheet === null || busy} onPress={savePdf}>
          {t('callSheet.pdf')}
        </Button>
        <Button onPress={onClose}>{t('callSheet.close')}</Button>
      </DialogActions>
    </Dialog>
  );
  const Mailing = callSheetSlots.mailing;
  if (Mailing === null) return dialog(noMailing);
  return (
    <Mailing
      projectId={projectId}
      sendoutTitle={daySendoutTitle}
      documentName={`${exportNameStem(callSheetName(context.projectTitle, day.day, t), t('callSheet.title'))}.pdf`}
      people={people}
      contacts={sheet === null ? null : contacts}
      render={dayPdf}
      {...(sheets === null ? {} : { personalMail: sheets })}
    >
      {dialog}
    </Mailing>
  );
}

function NotesField({ stored, readOnly, commit }: { stored: string; readOnly: boolean; commit: (text: string) => void }) {
  const { t } = useTranslation();
  const input = useInputValue(stored, commit, readOnly);
  return (
    <label className={styles.field}>
      <span className={styles.sectionTitle}>{t('callSheet.notes')}</span>
      <textarea {...input} rows={3} className={styles.input} placeholder={t('callSheet.notesPlaceholder')} maxLength={scheduleLimits.notes} readOnly={readOnly} />
    </label>
  );
}

/** The board's scripts arrive with their content and header loader when the project has them. */
function hasDocument<T extends object>(script: T): script is T & SidesScript {
  const candidate = script as Partial<SidesScript>;
  return candidate.document !== undefined && typeof candidate.headerFooter === 'function';
}
