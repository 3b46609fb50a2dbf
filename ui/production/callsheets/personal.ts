/**
 * Personal call sheets: one person's times on a day, from their own stored times where given and
 * from the call sheet otherwise, and the call sheet with a block of those times on top.
 */
import { exportNameStem } from '../../export/csv';
import { exportDocumentPdf, type PageLabel, type PrintBlock, type PrintDocument } from '../../export/printed';
import { branding } from '../../i18n/branding';
import type { FormatProfile, ScriptLanguage } from '../../screenplay/contentSchema';
import { resolveProfile } from '../../screenplay/profiles';
import type { PlannedPerson } from '../schedule/people';
import { emptyPersonalCall, type PersonalCall, type PersonalCalls } from '../schedule/schedule';
import { clockTimeText } from '../dates';
import { callSheetDocument, type CallSheet, type CallSheetLabels } from './callSheet';

export type PersonalTimes = {
  name: string;
  /** The cast number, a blank and the role name of each role. */
  roles: string[];
  job: string;
  call: string;
  pickup: string;
  pickupPlace: string;
  makeup: string;
  set: string;
  note: string;
};

export function personalTimes(sheet: CallSheet, person: PlannedPerson, own: PersonalCall | null = null): PersonalTimes {
  const times = own ?? emptyPersonalCall;
  const rows = sheet.cast.filter((row) => person.roles.includes(row.role));
  const first = (field: 'pickup' | 'makeup' | 'set') => clockTimeText(rows.map((row) => row.times[field].trim()).find((text) => text !== '') ?? '');
  const crew = rows.length === 0 && person.contact.department !== 'cast';
  const crewRow = crew ? sheet.crew.find((row) => row.contactId === person.contact.id) : undefined;
  const defaultCall =
    rows.length > 0 ? first('makeup') || first('set') || sheet.info.generalCall : crew ? (crewRow?.call ?? sheet.info.crewCalls[person.contact.id] ?? sheet.info.crewCall) : '';
  return {
    name: person.contact.name.trim(),
    roles: rows.map((row) => `${row.number} ${row.role}`),
    job: crew ? person.contact.job.trim() : '',
    call: clockTimeText(times.call) || clockTimeText(defaultCall),
    pickup: clockTimeText(times.pickup) || first('pickup'),
    pickupPlace: times.pickupPlace.trim(),
    makeup: first('makeup'),
    set: first('set'),
    note: times.note.trim(),
  };
}

export type PersonalLabels = CallSheetLabels;

/** The call sheet for one person: "für {{name}}" in the subtitle and, with times, "Deine Zeiten" first. */
export function personalCallSheetDocument(sheet: CallSheet, labels: CallSheetLabels, projectTitle: string, name: string, times: PersonalTimes | null): PrintDocument {
  const { t } = labels;
  const document = callSheetDocument(sheet, labels, projectTitle);
  const subtitle = [document.subtitle, name.trim() === '' ? '' : t('personalCallSheets.forPerson', { name: name.trim() })].filter((part) => part !== '').join(' · ');
  if (times === null) return { ...document, subtitle };
  const entries: [string, string][] = [];
  if (times.roles.length > 0) entries.push([t('personalCallSheets.roles'), times.roles.join(', ')]);
  else if (times.job !== '') entries.push([t('personalCallSheets.job'), times.job]);
  entries.push([t('personalCallSheets.call'), times.call === '' ? '–' : times.call]);
  const optional: [string, string][] = [
    [t('personalCallSheets.pickup'), times.pickup],
    [t('personalCallSheets.pickupPlace'), times.pickupPlace],
    [t('personalCallSheets.makeup'), times.makeup],
    [t('personalCallSheets.set'), times.set],
  ];
  for (const entry of optional) if (entry[1] !== '') entries.push(entry);
  const head: PrintBlock[] = [{ kind: 'heading', text: t('personalCallSheets.yourTimes') }, { kind: 'fields', columns: 2, entries }];
  if (times.note !== '') head.push({ kind: 'fields', entries: [[t('personalCallSheets.yourNote'), times.note]] });
  head.push({ kind: 'rule' });
  return { ...document, subtitle, blocks: [...head, ...document.blocks] };
}

/** The personal send-out title: the day's send-out title, " – " and the name. */
export const personalSendoutTitle = (dayTitle: string, name: string): string => `${dayTitle} – ${name.trim()}`;

/** The name a personal send-out was titled with, or null for the general call sheet and other titles. */
export function personalSendoutName(title: string, dayTitle: string): string | null {
  const prefix = `${dayTitle} – `;
  return title.startsWith(prefix) && title.length > prefix.length ? title.slice(prefix.length) : null;
}

export type PersonalSheetInputs = {
  sheet: CallSheet;
  dayKey: string;
  calls: PersonalCalls | null;
  labels: CallSheetLabels;
  projectTitle: string;
  /** The call sheet's name: the project's title, " – ", "Dispo" and the day number. */
  name: string;
  /** The day's send-out title. */
  sendoutTitle: string;
  formatProfile: FormatProfile;
  language: ScriptLanguage;
  pageLabel: PageLabel;
};

/** The personal call sheets of one day, built once per open call-sheet dialog. */
export type PersonalSheets = {
  /** The person's stored own times, empty ones when there are none. */
  ownOf: (person: PlannedPerson) => PersonalCall;
  timesOf: (person: PlannedPerson) => PersonalTimes;
  defaultsOf: (person: PlannedPerson) => PersonalTimes;
  documentOf: (person: PlannedPerson | null, name: string) => PrintDocument;
  titleOf: (name: string) => string;
  renderPdf: (person: PlannedPerson | null, name: string) => Promise<Uint8Array>;
  title: (name: string) => string;
  documentName: (name: string) => string;
};

export function personalSheets(inputs: PersonalSheetInputs): PersonalSheets {
  const { sheet, labels, projectTitle } = inputs;
  const ownOf = (person: PlannedPerson) => inputs.calls?.[inputs.dayKey]?.[person.contact.id] ?? emptyPersonalCall;
  const timesOf = (person: PlannedPerson) => personalTimes(sheet, person, ownOf(person));
  const titleOf = (name: string) => `${inputs.name} – ${name.trim()}`;
  const documentOf = (person: PlannedPerson | null, name: string) =>
    personalCallSheetDocument(sheet, labels, projectTitle, name, person === null ? null : timesOf(person));
  return {
    ownOf,
    timesOf,
    defaultsOf: (person) => personalTimes(sheet, person),
    documentOf,
    titleOf,
    renderPdf: (person, name) =>
      exportDocumentPdf(
        documentOf(person, name),
        resolveProfile(inputs.formatProfile),
        'portrait',
        { title: titleOf(name), author: '', creator: branding.productName, language: inputs.language === 'de' ? 'de-DE' : 'en-US' },
        inputs.pageLabel,
      ),
    title: (name) => personalSendoutTitle(inputs.sendoutTitle, name),
    documentName: (name) => `${exportNameStem(titleOf(name), labels.t('callSheet.title'))}.pdf`,
  };
}
