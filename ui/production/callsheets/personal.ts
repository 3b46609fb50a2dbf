/**
 * Personal call sheets: one person's times on a day, from their own stored times where given and
 * from the call sheet otherwise, and the call sheet with a block of those times on top.
 */
import type { PrintBlock, PrintDocument } from '../../export/printed';
import type { PlannedPerson } from '../people';
import { emptyPersonalCall, type PersonalCall } from '../schedule';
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
  const first = (field: 'pickup' | 'makeup' | 'set') => rows.map((row) => row.times[field].trim()).find((text) => text !== '') ?? '';
  const crew = rows.length === 0 && person.contact.department !== 'cast';
  const crewRow = crew ? sheet.crew.find((row) => row.contactId === person.contact.id) : undefined;
  const defaultCall =
    rows.length > 0 ? first('makeup') || first('set') || sheet.info.generalCall : crew ? (crewRow?.call ?? sheet.info.crewCalls[person.contact.id] ?? sheet.info.crewCall) : '';
  return {
    name: person.contact.name.trim(),
    roles: rows.map((row) => `${row.number} ${row.role}`),
    job: crew ? person.contact.job.trim() : '',
    call: times.call.trim() || defaultCall.trim(),
    pickup: times.pickup.trim() || first('pickup'),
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
