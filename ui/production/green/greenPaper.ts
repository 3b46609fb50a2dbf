/**
 * The green view's printed working papers, as documents of the printed-document writer. Every "₂"
 * prints as "2" (the writer's faces have no subscript digits); markers are left alone.
 */
import { exportPrintDocument, type PrintBlock, type PrintDocument } from '../../export/printed';
import { reportSubtitle } from '../../material/saveStatus';
import type { FormatProfile } from '../../screenplay/contentSchema';
import type { SaveFileOutcome, SaveFileRequest } from '../../shell/platformAdapter';
import type { Contact } from '../contacts/contacts';
import { dateLabeller } from '../dates';
import { roadVehicles, type GreenData, type GreenEstimateData } from './greenData';
import { estimateAreas, type EstimateResult, type LocationGroup, type ProjectFacts } from './greenEstimate';
import { emissionFactors, factorSources, greenAddresses } from './greenFactors';
import { estimateFormats, areaShare, statusLabel, problemText, type Translate } from './greenFormats';
import {
  mandatoryRequirements,
  requirements,
  requirementTexts,
  standardsAreas,
  standardsEdition,
  targetRequirements,
  type Requirement,
  type StandardsCheck,
} from './greenStandards';

const plain = (text: string) => text.replaceAll('₂', '2');

/** The document with every "₂" outside the text markers printed as "2". */
export function printable(document: PrintDocument): PrintDocument {
  const block = (item: PrintBlock): PrintBlock => {
    switch (item.kind) {
      case 'heading':
      case 'paragraph':
        return { ...item, text: plain(item.text) };
      case 'fields':
        return { ...item, entries: item.entries.map(([label, value]) => [plain(label), plain(value)]) };
      case 'table':
        return {
          ...item,
          columns: item.columns.map((column) => ({ ...column, title: plain(column.title) })),
          rows: item.rows.map((row) => row.map(plain)),
        };
      case 'text':
        return { ...item, runs: item.runs.map((run) => ({ ...run, text: plain(run.text) })) };
      case 'rule':
        return item;
    }
  };
  return { title: plain(document.title), subtitle: plain(document.subtitle), blocks: document.blocks.map(block) };
}

const paper = (key: string) => `greenShooting.paper.${key}`;

const contactName = (t: Translate, contact: Contact) => contact.name.trim() || t(paper('unnamed'));

function responsibleName(t: Translate, contacts: ReadonlyMap<string, Contact>, id: string | null): string {
  if (id === null) return '';
  const contact = contacts.get(id);
  return contact ? contactName(t, contact) : t(paper('unknown'));
}

/**
 * The choice of a requirement's responsible contact: nobody (the empty value), every contact in
 * the list's order with its department, and the stored id as unknown when no contact has it, so
 * that it stays stored until another choice is made.
 */
export function responsibleOptions(t: Translate, contacts: readonly Contact[], stored: string | null): { value: string; label: string }[] {
  const options = [
    { value: '', label: t('greenShooting.responsible.nobody') },
    ...contacts.map((contact) => ({
      value: contact.id,
      label: t('greenShooting.responsible.contact', { name: contactName(t, contact), department: t(`contacts.departments.${contact.department}`) }),
    })),
  ];
  if (stored !== null && !contacts.some((contact) => contact.id === stored)) options.push({ value: stored, label: t(paper('unknown')) });
  return options;
}

/** The state of the ecological standards for the funding application, in the interface's language. */
export function standardsPaper(data: GreenData, check: StandardsCheck, contacts: readonly Contact[], subtitle: string, t: Translate, language: string): PrintDocument {
  const texts = requirementTexts(language);
  const contactsById = new Map(contacts.map((contact) => [contact.id, contact]));
  const { must, should } = check;
  const progress = t(paper('progressValue'), { fulfilled: must.fulfilled, total: must.total });
  const blocks: PrintBlock[] = [
    { kind: 'paragraph', text: t(paper('standardsIntro')) },
    {
      kind: 'fields',
      entries: [
        [t(paper('edition')), t(`greenShooting.standards.editions.${data.settings.edition}`)],
        [t(paper('funded')), t(paper(data.settings.funded ? 'yes' : 'no'))],
        [t(paper('progress')), must.notApplicable > 0 ? `${progress}, ${t(paper('notApplicableCount'), { number: must.notApplicable })}` : progress],
        [t(paper('exceptions')), t(paper('exceptionsValue'), { number: must.exceptions, max: check.maxExceptions })],
        [t(paper('open')), String(must.open)],
        [t(paper('targets')), t(paper('targetsValue'), { done: should.fulfilled, total: should.total })],
      ],
    },
  ];
  if (check.problems.length > 0) {
    blocks.push({ kind: 'heading', text: t(paper('problems')) });
    for (const problem of check.problems) blocks.push({ kind: 'text', runs: [{ text: problemText(t, problem), marks: [] }], marker: '•', indent: 2, gapAfter: 0 });
  }
  const columns = [
    { title: t(paper('columns.number')), width: 6 },
    { title: t(paper('columns.requirement')), flex: 3 },
    { title: t(paper('columns.state')), width: 22 },
    { title: t(paper('columns.responsible')), width: 18 },
    { title: t(paper('columns.notes')), flex: 3 },
  ];
  const row = (requirement: Requirement): string[] => {
    const state = data.standards[requirement.id]!;
    const reason = state.reason.trim();
    const note = state.note.trim();
    const notes = [
      reason !== '' && (state.status === 'exception' || state.status === 'notApplicable') ? t(paper('reason'), { text: reason }) : '',
      note !== '' ? t(paper('note'), { text: note }) : '',
    ].filter((text) => text !== '');
    return [
      requirement.id,
      texts.requirements[requirement.id]!.title,
      statusLabel(t, requirement.kind, state.status, 'long'),
      responsibleName(t, contactsById, state.contact),
      notes.join(' · '),
    ];
  };
  for (const [kind, list] of [
    ['must', mandatoryRequirements],
    ['should', targetRequirements],
  ] as const) {
    blocks.push({ kind: 'heading', text: t(`greenShooting.standards.kinds.${kind}`) });
    for (const area of standardsAreas) {
      const inArea = list.filter((requirement) => requirement.area === area);
      if (inArea.length === 0) continue;
      blocks.push({ kind: 'paragraph', text: texts.areas[area] }, { kind: 'table', columns, rows: inArea.map(row) });
    }
  }
  blocks.push({ kind: 'heading', text: t(paper('wording')) });
  for (const requirement of requirements) {
    const { title, wording } = texts.requirements[requirement.id]!;
    blocks.push({ kind: 'text', runs: [{ text: `${requirement.id} ${title}`, marks: ['bold'] }], gapAfter: 0 });
    // The published wording is shown once it is supplied; until then id, title, kind and page stand alone.
    if (wording !== '') blocks.push({ kind: 'text', runs: [{ text: wording, marks: [] }], gapAfter: 0 });
    const facts = [
      t(`greenShooting.standards.kind.${requirement.kind}`),
      requirement.kind === 'must' && requirement.deviation !== 'allowed' ? t(`greenShooting.standards.deviation.${requirement.deviation}`) : '',
      t(paper('page'), { page: requirement.page }),
    ].filter((text) => text !== '');
    blocks.push({ kind: 'text', runs: [{ text: facts.join(' · '), marks: ['italic'] }] });
  }
  const link = language === 'de' ? standardsEdition.links.de : standardsEdition.links.en;
  blocks.push(
    { kind: 'paragraph', text: link === null ? t(paper('sourceWithoutLink'), { edition: texts.edition }) : t(paper('source'), { edition: texts.edition, url: link }) },
    { kind: 'paragraph', text: t(paper('disclaimer')) },
  );
  return printable({ title: t(paper('standardsTitle')), subtitle, blocks });
}

/** The published comparison: 90-minute fiction films shot in 2020/21, in tonnes. */
export const comparisonTonnes = { min: 12, max: 148, mean: 64 } as const;

const estimateText = (key: string) => `greenShooting.estimate.${key}`;

/** The CO₂ estimate before the shoot, in the interface's language. */
export function estimatePaper(
  data: GreenEstimateData,
  result: EstimateResult,
  groups: readonly LocationGroup[],
  subtitle: string,
  t: Translate,
  language: string,
): PrintDocument {
  const locale = language === 'de' ? 'de-DE' : 'en-US';
  const format = estimateFormats(locale, t);
  const { tonnes, number, percent } = format;
  const tonnesColumn = (width: number) => ({ title: t(paper('tonnesColumn')), width, align: 'right' as const });
  const right = (title: string, width: number) => ({ title, width, align: 'right' as const });
  const yesNo = (value: boolean) => t(paper(value ? 'yes' : 'no'));
  const blocks: PrintBlock[] = [
    { kind: 'paragraph', text: t(estimateText('notice')) },
    {
      kind: 'fields',
      entries: [
        [t(paper('totalMarket')), tonnes(result.total)],
        [t(paper('totalLocation')), tonnes(result.totalLocationBased)],
        [t(paper('perDay')), result.perDay === null ? '–' : tonnes(result.perDay)],
        [t(paper('days')), number(result.days)],
        [t(paper('people')), number(result.people)],
      ],
    },
    { kind: 'paragraph', text: t(estimateText('comparison'), comparisonTonnes) },
    { kind: 'heading', text: t(paper('byArea')) },
    {
      kind: 'table',
      columns: [{ title: t(paper('area')), flex: 2 }, tonnesColumn(14), right(t(paper('share')), 9)],
      rows: [
        ...estimateAreas.map((area) => [t(estimateText(`areas.${area}`)), tonnes(result.areas[area]), percent(areaShare(result.areas[area], result.total))]),
        [t(paper('total')), tonnes(result.total), t(paper(result.total === 0 ? 'noShare' : 'fullShare'))],
      ],
      strongRows: [estimateAreas.length],
    },
    { kind: 'heading', text: t(paper('travel')) },
  ];
  const road: readonly string[] = roadVehicles;
  if (data.trips.length === 0) blocks.push({ kind: 'paragraph', text: t(estimateText('noTrips')) });
  else
    blocks.push({
      kind: 'table',
      columns: [
        { title: t(paper('transport')), flex: 2 },
        { title: t(paper('for')), flex: 2 },
        right(t(paper('km')), 9),
        right(t(paper('number')), 16),
        right(t(paper('trips')), 7),
        tonnesColumn(12),
      ],
      rows: data.trips.map((trip) => [
        format.factorName(trip.mode),
        trip.label,
        number(trip.km),
        t(paper(road.includes(trip.mode) ? 'vehicles' : 'persons'), { count: trip.count }),
        number(trip.trips),
        tonnes(result.trips.get(trip.id) ?? 0),
      ]),
    });
  blocks.push({ kind: 'heading', text: t(paper('runs')) });
  if (groups.length === 0) blocks.push({ kind: 'paragraph', text: t(estimateText('noGroups')) });
  else
    blocks.push({
      kind: 'table',
      columns: [
        { title: t(paper('location')), flex: 3 },
        right(t(paper('days')), 9),
        right(t(paper('km')), 9),
        right(t(paper('vehiclesPerDay')), 10),
        { title: t(paper('vehicle')), flex: 2 },
        tonnesColumn(12),
      ],
      rows: groups.map((group) => {
        const runs = data.locations.get(group.key);
        const stored = runs === undefined ? ['', '', ''] : [number(runs.km), number(runs.vehicles), format.factorName(runs.vehicle)];
        return [group.name, number(group.days), ...stored, tonnes(result.locations.get(group.key) ?? 0)];
      }),
    });
  const { fields } = data;
  blocks.push(
    { kind: 'heading', text: t(paper('accommodation')) },
    {
      kind: 'fields',
      entries: [
        [t(paper('roomNights')), number(fields.roomNights)],
        [t(paper('certified')), number(fields.certifiedShare)],
        [t(paper('tonnesColumn')), tonnes(result.areas.lodging)],
      ],
    },
    { kind: 'heading', text: t(paper('grid')) },
    {
      kind: 'fields',
      entries: [
        [t(paper('kWh')), number(fields.gridKwh)],
        [t(paper('greenPower')), yesNo(fields.greenPower)],
        [t(paper('marketBased')), tonnes(result.power.marketBased)],
        [t(paper('locationBased')), tonnes(result.power.locationBased)],
      ],
    },
    { kind: 'heading', text: t(paper('generators')) },
  );
  if (data.generators.length === 0) blocks.push({ kind: 'paragraph', text: t(estimateText('noGenerators')) });
  else
    blocks.push({
      kind: 'table',
      columns: [{ title: t(paper('fuel')), width: 10 }, { title: t(paper('for')), flex: 2 }, right(t(paper('litres')), 12), tonnesColumn(12)],
      rows: data.generators.map((generator) => {
        const used = result.generators.get(generator.id);
        return [format.factorName(generator.fuel), generator.label, number(used?.litres ?? 0), tonnes(used?.kg ?? 0)];
      }),
    });
  blocks.push(
    { kind: 'heading', text: t(paper('catering')) },
    {
      kind: 'fields',
      entries: [
        [t(paper('meals')), number(result.meals)],
        [t(paper('mealsPerDay')), number(fields.mealsPerDay)],
        [
          t(paper('shares')),
          t(paper('sharesValue'), { mixed: percent(result.shares.mixed), vegetarian: percent(result.shares.vegetarian), vegan: percent(result.shares.vegan) }),
        ],
        [t(paper('tonnesColumn')), tonnes(result.areas.catering)],
      ],
    },
    { kind: 'heading', text: t(paper('perShootingDay')) },
  );
  if (result.perPlannedDay.length === 0) blocks.push({ kind: 'paragraph', text: t(estimateText('noDays')) });
  else {
    const shortDate = dateLabeller(locale, 'short');
    const names = new Map(groups.map((group) => [group.key, group.name]));
    blocks.push({
      kind: 'table',
      columns: [{ title: t(paper('day')), width: 8 }, { title: t(paper('date')), width: 16 }, { title: t(paper('locations')), flex: 3 }, tonnesColumn(12)],
      rows: result.perPlannedDay.map((day) => [
        t('schedule.day', { day: day.day }),
        day.date === null ? '' : shortDate(day.date),
        day.places.map((key) => names.get(key) ?? key).join(', '),
        tonnes(day.kg),
      ]),
    });
    const note = t(estimateText('perDayNote'));
    blocks.push({
      kind: 'paragraph',
      text: result.days === result.plannedDays ? note : `${note} ${t(estimateText('mismatch'), { count: result.plannedDays, used: number(result.days) })}`,
    });
  }
  blocks.push(
    { kind: 'heading', text: t(paper('factors')) },
    { kind: 'paragraph', text: t(estimateText('boundary')) },
    {
      kind: 'table',
      columns: [
        { title: t(paper('item')), flex: 2 },
        right(t(paper('value')), 26),
        { title: t(paper('year')), width: 5 },
        { title: t(paper('sourceColumn')), width: 7 },
        { title: t(paper('basis')), flex: 3 },
      ],
      rows: emissionFactors.map((factor) => [
        format.factorName(factor.id),
        format.factorValue(factor),
        String(factor.year),
        factor.sources.join(', '),
        format.factorDerivation(factor),
      ]),
    },
    { kind: 'heading', text: t(paper('sources')) },
  );
  const cited = new Set(emissionFactors.flatMap((factor) => factor.sources));
  for (const source of factorSources) {
    if (!cited.has(source.id)) continue;
    const link = greenAddresses[source.id];
    blocks.push({ kind: 'text', runs: [{ text: link === undefined ? source.title : `${source.title} – ${link}`, marks: [] }], marker: source.id, indent: 4, gapAfter: 0 });
  }
  blocks.push({ kind: 'paragraph', text: t(paper('closing')) });
  return printable({ title: t(paper('estimateTitle')), subtitle, blocks });
}

export type GreenPart = 'standards' | 'estimate';

/** What the papers are made of; any of it is null while the view is still reading it. */
export type GreenPaperInputs = {
  data: GreenData | null;
  check: StandardsCheck | null;
  result: EstimateResult | null;
  facts: ProjectFacts | null;
  contacts: readonly Contact[];
};

export type GreenSaveContext = {
  t: Translate;
  /** The interface's language: every text of the paper is written in it. */
  language: 'de' | 'en';
  projectTitle: string;
  /** The primary screenplay's language and page format, which the PDF writer lays the paper out by. */
  scriptLanguage: 'de' | 'en';
  formatProfile: FormatProfile;
  platform: { saveFile(request: SaveFileRequest): Promise<SaveFileOutcome> };
  /** The status line's runner: working while the save runs, then saved, cleared or failed. */
  run: (save: () => Promise<SaveFileOutcome>) => Promise<void>;
  now?: Date;
};

/** Saves the paper of the part in landscape through the save dialog; does nothing until every input is there. */
export async function saveGreenPaper(part: GreenPart, inputs: GreenPaperInputs, context: GreenSaveContext): Promise<void> {
  const { data, check, result, facts } = inputs;
  if (data === null || check === null || result === null || facts === null) return;
  const { t, language } = context;
  await context.run(async () => {
    const subtitle = reportSubtitle(t, context.projectTitle, language === 'de' ? 'de-DE' : 'en-US', context.now ?? new Date(), 'reports');
    const document =
      part === 'standards'
        ? standardsPaper(data, check, inputs.contacts, subtitle, t, language)
        : estimatePaper(data.estimate, result, facts.places, subtitle, t, language);
    const label = t(paper(part === 'standards' ? 'standardsLabel' : 'estimateLabel'));
    return exportPrintDocument(document, 'landscape', {
      formatProfile: context.formatProfile,
      name: `${context.projectTitle} – ${label}`,
      language: context.scriptLanguage,
      pageLabel: (page, pages) => t('reports.page', { page, pages }),
      platform: context.platform,
      dialogTitle: label,
      typeName: t('reports.fileTypes.pdf'),
    });
  });
}
