/**
 * The call sheet of one shooting day: its times, the locations grouped by site, the scenes, the
 * cast with their calls, the crew, the breakdown's needs and the next day; and the printed paper.
 */
import type { PrintBlock, PrintDocument } from '../../export/printed';
import type { ReportColumn } from '../../export/csv';
import { formatEighths } from '../../screenplay/pageMeasures';
import type { BoardDay, CastEntry, StripItem } from '../schedule/board';
import type { SceneItem } from '../breakdown/catalog';
import { contactForRole, type Contact, type Department } from '../contacts/contacts';
import { clockTimeText, dateLabeller } from '../dates';
import { placeKey, type Site } from '../contacts/places';
import { emptyShootingDay, type CastCall, type ShootingDayInfo } from '../schedule/schedule';

export type CallSheetLocation = { name: string; address: string; parking: string; hospital: string; contact: string; places: string[]; scenes: string[] };
export type CallSheetCast = { number: number; role: string; actor: string; phone: string; times: CastCall };
export type CallSheetCrew = { contactId: string; department: Department; job: string; name: string; phone: string; call: string };
export type CallSheetNeed = { category: string; items: string[] };

export type CallSheet = {
  day: number;
  totalDays: number;
  date: string | null;
  info: ShootingDayInfo;
  wrap: string;
  locations: CallSheetLocation[];
  scenes: StripItem[];
  cast: CallSheetCast[];
  crew: CallSheetCrew[];
  needs: CallSheetNeed[];
  next: BoardDay | null;
};

export type CallSheetInputs = {
  day: BoardDay;
  totalDays: number;
  next: BoardDay | null;
  info: ShootingDayInfo | null;
  siteOf: (location: string) => Site | null;
  cast: readonly CastEntry[];
  actors: ReadonlyMap<string, string>;
  /** In `compareContacts` order. */
  contacts: readonly Contact[];
  itemsOf: (strip: StripItem) => SceneItem[];
  wrap: string;
};

const noTimes: CastCall = Object.freeze({ pickup: '', makeup: '', set: '' });

function locationsOf(strips: readonly StripItem[], siteOf: (location: string) => Site | null): CallSheetLocation[] {
  const groups = new Map<string, CallSheetLocation>();
  for (const strip of strips) {
    const location = strip.scene.heading.location.trim();
    const site = location === '' ? null : siteOf(location);
    const key = site !== null ? `site:${site.id}` : location === '' ? 'none' : `place:${placeKey(location, 'de')}`;
    let group = groups.get(key);
    if (group === undefined) {
      group = {
        name: site !== null && site.name.trim() !== '' ? site.name.trim() : location,
        address: site?.address.trim() ?? '',
        parking: site?.parking.trim() ?? '',
        hospital: site?.hospital.trim() ?? '',
        contact: site === null ? '' : [site.contact.trim(), site.phone.trim()].filter((part) => part !== '').join(' · '),
        places: [],
        scenes: [],
      };
      groups.set(key, group);
    }
    if (location !== '' && !group.places.includes(location)) group.places.push(location);
    group.scenes.push(strip.scene.number);
  }
  return [...groups.values()];
}

export function buildCallSheet(inputs: CallSheetInputs): CallSheet {
  const { day, contacts } = inputs;
  const info = inputs.info ?? emptyShootingDay;
  const numbers = new Set(day.strips.flatMap((strip) => strip.cast));
  const cast = inputs.cast
    .filter((entry) => numbers.has(entry.number))
    .map((entry): CallSheetCast => {
      const profileActor = (inputs.actors.get(entry.name) ?? '').trim();
      const contact = contactForRole(contacts, entry.name, profileActor);
      return {
        number: entry.number,
        role: entry.name,
        actor: profileActor !== '' ? profileActor : (contact?.name.trim() ?? ''),
        phone: contact?.phone.trim() ?? '',
        times: info.castCalls[entry.name] ?? noTimes,
      };
    });
  const crew = contacts
    .filter((contact) => contact.department !== 'cast')
    .map((contact) => ({
      contactId: contact.id,
      department: contact.department,
      job: contact.job.trim(),
      name: contact.name.trim(),
      phone: contact.phone.trim(),
      call: info.crewCalls[contact.id] ?? info.crewCall,
    }));
  const needs = new Map<string, string[]>();
  for (const strip of day.strips)
    for (const item of inputs.itemsOf(strip)) {
      if (item.category === 'cast') continue;
      const items = needs.get(item.category) ?? [];
      if (!items.includes(item.name)) items.push(item.name);
      needs.set(item.category, items);
    }
  return {
    day: day.day,
    totalDays: inputs.totalDays,
    date: day.date,
    info,
    wrap: inputs.wrap.trim(),
    locations: locationsOf(day.strips, inputs.siteOf),
    scenes: day.strips,
    cast,
    crew,
    needs: [...needs].map(([category, items]) => ({ category, items })),
    next: inputs.next,
  };
}

export type CallSheetLabels = { t: (key: string, values?: Record<string, unknown>) => string; locale: string };

const dash = (text: string) => (text.trim() === '' ? '–' : text.trim());

/** The scene table of a day's strips; the synopsis column only where some strip has one. */
function sceneTable(strips: readonly StripItem[], labels: CallSheetLabels, withSynopsis: boolean): PrintBlock {
  const { t } = labels;
  const synopsis = withSynopsis && strips.some((strip) => strip.scene.synopsis.trim() !== '');
  const columns: ReportColumn[] = [
    { title: t('reports.columns.number'), width: 6 },
    { title: t('reports.columns.setting'), width: 5 },
    { title: t('reports.columns.location'), flex: 4 },
    { title: t('reports.columns.time'), width: 8 },
    { title: t('callSheet.pages'), width: 6, align: 'right' },
    { title: t('schedule.columns.cast'), width: 10, whole: true },
    ...(synopsis ? [{ title: t('reports.columns.synopsis'), flex: 3 }] : []),
  ];
  const rows = strips.map((strip) => {
    const { heading } = strip.scene;
    const row = [strip.scene.number, strip.scene.prefixText || (heading.prefix ?? ''), heading.location, heading.time, formatEighths(strip.scene.eighths), strip.cast.join(', ')];
    return synopsis ? [...row, strip.scene.synopsis.trim()] : row;
  });
  return { kind: 'table', columns, rows };
}

export function callSheetDocument(sheet: CallSheet, labels: CallSheetLabels, projectTitle: string): PrintDocument {
  const { t } = labels;
  const long = dateLabeller(labels.locale, 'long');
  const info = sheet.info;
  const blocks: PrintBlock[] = [
    {
      kind: 'fields',
      columns: 2,
      entries: [
        [t('callSheet.generalCall'), dash(clockTimeText(info.generalCall))],
        [t('callSheet.crewCall'), dash(clockTimeText(info.crewCall))],
        [t('labor.callSheet.wrapPlanned'), dash(clockTimeText(sheet.wrap))],
        [t('callSheet.sunrise'), dash(clockTimeText(info.sunrise))],
        [t('callSheet.sunset'), dash(clockTimeText(info.sunset))],
        [t('callSheet.weather'), dash(info.weather)],
      ],
    },
    { kind: 'heading', text: t('callSheet.locations') },
  ];
  const base = sheet.locations.some((location) => location.parking !== '');
  blocks.push({
    kind: 'table',
    columns: [
      { title: t('callSheet.site'), flex: 2 },
      { title: t('places.siteFields.address'), flex: 3 },
      ...(base ? [{ title: t('callSheet.base'), flex: 2 }] : []),
      { title: t('callSheet.scenes'), flex: 3 },
    ],
    rows: sheet.locations.map((location) => {
      const site = location.contact === '' ? location.name : `${location.name}\n${location.contact}`;
      // A place that only repeats the group's name is left out: "KÜCHE: 1, 2", not "KÜCHE: KÜCHE: 1, 2".
      const places = location.places.filter((place) => placeKey(place, 'de') !== placeKey(location.name, 'de'));
      const scenes = places.length === 0 ? location.scenes.join(', ') : `${places.join(', ')}: ${location.scenes.join(', ')}`;
      return base ? [site, location.address, location.parking, scenes] : [site, location.address, scenes];
    }),
  });
  const hospitals = [...new Set(sheet.locations.map((location) => location.hospital).filter((hospital) => hospital !== ''))];
  blocks.push({ kind: 'heading', text: t('callSheet.emergency') }, { kind: 'fields', entries: [[t('places.siteFields.hospital'), dash(hospitals.join('; '))]] });
  blocks.push({ kind: 'heading', text: t('callSheet.scenes') });
  blocks.push(sheet.scenes.length > 0 ? sceneTable(sheet.scenes, labels, true) : { kind: 'paragraph', text: t('callSheet.noScenes') });
  blocks.push(
    { kind: 'heading', text: t('callSheet.cast') },
    {
      kind: 'table',
      columns: [
        { title: t('reports.columns.number'), width: 3 },
        { title: t('reports.columns.role'), flex: 2 },
        { title: t('callSheet.actor'), flex: 3 },
        { title: t('callSheet.pickup'), width: 8 },
        { title: t('callSheet.makeup'), width: 8 },
        { title: t('callSheet.onSet'), width: 8 },
      ],
      rows: sheet.cast.map((row) => [String(row.number), row.role, row.phone === '' ? row.actor : `${row.actor}\n${row.phone}`, clockTimeText(row.times.pickup), clockTimeText(row.times.makeup), clockTimeText(row.times.set)]),
    },
  );
  if (sheet.crew.length > 0)
    blocks.push(
      { kind: 'heading', text: t('callSheet.crew') },
      {
        kind: 'table',
        columns: [
          { title: t('contacts.department'), flex: 2 },
          { title: t('contacts.fields.job'), flex: 2 },
          { title: t('contacts.fields.name'), flex: 2 },
          { title: t('contacts.fields.phone'), width: 15 },
          { title: t('callSheet.call'), width: 6 },
        ],
        rows: sheet.crew.map((row) => [t(`contacts.departments.${row.department}`), row.job, row.name, row.phone, clockTimeText(row.call)]),
      },
    );
  if (sheet.needs.length > 0)
    blocks.push(
      { kind: 'heading', text: t('callSheet.needs') },
      {
        kind: 'table',
        columns: [
          { title: t('contacts.department'), width: 20 },
          { title: t('callSheet.elements'), flex: 5 },
        ],
        rows: sheet.needs.map((need) => {
          const key = `inspector.breakdown.categories.${need.category}`;
          const label = t(key);
          return [label === key ? need.category : label, need.items.join(', ')];
        }),
      },
    );
  if (info.notes.trim() !== '') blocks.push({ kind: 'heading', text: t('callSheet.notes') }, { kind: 'paragraph', text: info.notes.trim() });
  if (sheet.next !== null) {
    const nextDate = sheet.next.date === null ? '' : long(sheet.next.date);
    blocks.push({ kind: 'heading', text: [t('callSheet.next', { day: sheet.next.day }), nextDate].filter((part) => part !== '').join(' · ') });
    blocks.push(sheet.next.strips.length > 0 ? sceneTable(sheet.next.strips, labels, false) : { kind: 'paragraph', text: t('callSheet.noScenes') });
  }
  return {
    title: `${projectTitle} – ${t('callSheet.title')}`,
    subtitle: [t('callSheet.dayOf', { day: sheet.day, total: sheet.totalDays }), sheet.date === null ? '' : long(sheet.date)].filter((part) => part !== '').join(' · '),
    blocks,
  };
}

/** The call sheet's name: the project's title, " – ", "Dispo" and the day number. */
export const callSheetName = (projectTitle: string, day: number, t: CallSheetLabels['t']): string => `${projectTitle} – ${t('callSheet.title')} ${day}`;

/** The title under which the day's call sheets are sent and found again: "Dispo – Drehtag 3, 04.05.2026". */
export function callSheetSendoutTitle(day: number, date: string | null, labels: CallSheetLabels): string {
  if (date === null) return labels.t('sendouts.callSheet.sendoutTitleUndated', { day });
  const shown = new Intl.DateTimeFormat(labels.locale, { day: '2-digit', month: '2-digit', year: 'numeric', timeZone: 'UTC' }).format(new Date(`${date}T00:00:00Z`));
  return labels.t('sendouts.callSheet.sendoutTitle', { day, date: shown });
}
