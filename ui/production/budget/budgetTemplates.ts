/**
 * Budget templates as data: accounts with their typical lines, the texts in German and English
 * (the language of the screenplay, not of the interface), and a feature film whose crew lines
 * carry the collective agreement's minimum fees. Applying one writes it into an empty budget.
 */
import * as Y from 'yjs';
import { keysAfter } from '../../documents/orderKeys';
import { newElementId } from '../../screenplay/ids';
import { budgetAccountsMapName, budgetLimits, budgetLinesMapName, type BudgetUnit, type QuantitySource } from './budgetData';
import { sceneCostWagesMapName } from './sceneCost';


export const budgetTemplateKinds = ['feature', 'short', 'series', 'commercial', 'tvffs'] as const;
export type BudgetTemplateKind = (typeof budgetTemplateKinds)[number];

export type TemplateLine = {
  description: string;
  unit: BudgetUnit;
  count?: number;
  rate?: number;
  notes?: string;
  source?: QuantitySource;
  pay?: boolean;
};
export type TemplateAccount = { number: string; name: string; lines: TemplateLine[] };

type Texts = readonly [german: string, english: string];

const labels = {
  rights: ['Rechte und Stoff', 'Rights and story'],
  script: ['Drehbuch', 'Screenplay'],
  option: ['Rechte und Option', 'Rights and option'],
  production: ['Produktion', 'Production'],
  producer: ['Produzent:in', 'Producer'],
  lineProducer: ['Herstellungsleitung', 'Line producer'],
  manager: ['Produktionsleitung', 'Production manager'],
  location: ['Aufnahmeleitung', 'Location manager'],
  office: ['Produktionsbüro', 'Production office'],
  crew: ['Regie und Stab', 'Direction and crew'],
  director: ['Regie', 'Director'],
  ad: ['Regieassistenz', 'Assistant director'],
  continuity: ['Script/Continuity', 'Script supervisor'],
  dop: ['Kamera', 'Director of photography'],
  ac: ['Kameraassistenz', 'Camera assistant'],
  sound: ['Ton', 'Sound'],
  gaffer: ['Licht', 'Gaffer'],
  grip: ['Bühne', 'Grip'],
  design: ['Szenenbild', 'Production design'],
  costume: ['Kostümbild', 'Costume design'],
  makeup: ['Maske', 'Make-up'],
  cast: ['Darsteller', 'Cast'],
  lead: ['Hauptrolle', 'Lead'],
  supporting: ['Nebenrolle', 'Supporting role'],
  extras: ['Komparserie', 'Extras'],
  places: ['Drehorte und Studio', 'Locations and studio'],
  rent: ['Motivmieten', 'Location fees'],
  permits: ['Genehmigungen', 'Permits'],
  studio: ['Studio', 'Studio'],
  art: ['Ausstattung und Kostüm', 'Art department and wardrobe'],
  props: ['Requisiten', 'Props'],
  sets: ['Bauten', 'Set construction'],
  wardrobe: ['Kostüme', 'Wardrobe'],
  makeupKit: ['Maskenmaterial', 'Make-up supplies'],
  equipment: ['Technik', 'Equipment'],
  camera: ['Kamerapaket', 'Camera package'],
  light: ['Lichtpaket', 'Lighting package'],
  soundKit: ['Tonpaket', 'Sound package'],
  gripKit: ['Bühnentechnik', 'Grip package'],
  travel: ['Reise, Transport, Verpflegung', 'Travel, transport, catering'],
  vehicles: ['Fahrzeuge', 'Vehicles'],
  catering: ['Catering', 'Catering'],
  lodging: ['Unterkunft', 'Lodging'],
  trips: ['Reisekosten', 'Travel'],
  post: ['Postproduktion', 'Post-production'],
  editing: ['Schnitt', 'Editing'],
  mix: ['Tonmischung', 'Sound mix'],
  music: ['Musik', 'Music'],
  grading: ['Farbkorrektur', 'Colour grading'],
  vfx: ['VFX', 'VFX'],
  subtitles: ['Untertitel', 'Subtitles'],
  general: ['Allgemeine Kosten', 'General costs'],
  insurance: ['Versicherungen', 'Insurance'],
  legal: ['Rechtsberatung', 'Legal'],
  accounting: ['Buchhaltung', 'Accounting'],
  agency: ['Agentur und Konzept', 'Agency and concept'],
  concept: ['Konzept und Treatment', 'Concept and treatment'],
  talent: ['Darsteller und Nutzung', 'Talent and usage'],
  buyout: ['Nutzungsrechte (Buyout)', 'Usage rights (buyout)'],
  musicRights: ['Musik und Rechte', 'Music and rights'],
  license: ['Musiklizenz', 'Music licence'],
  episode: ['je Folge', 'per episode'],
} as const satisfies Record<string, Texts>;

type Label = keyof typeof labels;

/** A line of the table: its label, its unit ("days": a day line whose quantity is the shooting days) and further values. */
type LineSpec = { label: Label; unit: BudgetUnit | 'days'; count?: number };
type AccountSpec = { number: string; name: Label; lines: LineSpec[] };

const line = (label: Label, unit: LineSpec['unit'], count?: number): LineSpec => (count === undefined ? { label, unit } : { label, unit, count });

const featureAccounts: AccountSpec[] = [
  { number: '1000', name: 'rights', lines: [line('script', 'flat'), line('option', 'flat')] },
  {
    number: '2000',
    name: 'production',
    lines: [line('producer', 'week'), line('lineProducer', 'week'), line('manager', 'week'), line('location', 'days'), line('office', 'week')],
  },
  {
    number: '3000',
    name: 'crew',
    lines: [
      line('director', 'week'),
      line('ad', 'days'),
      line('continuity', 'days'),
      line('dop', 'days'),
      line('ac', 'days'),
      line('sound', 'days'),
      line('gaffer', 'days'),
      line('grip', 'days'),
      line('design', 'week'),
      line('costume', 'week'),
      line('makeup', 'days'),
    ],
  },
  { number: '4000', name: 'cast', lines: [line('lead', 'day'), line('supporting', 'day'), line('extras', 'day', 10)] },
  { number: '5000', name: 'places', lines: [line('rent', 'days'), line('permits', 'flat'), line('studio', 'day')] },
  { number: '6000', name: 'art', lines: [line('props', 'flat'), line('sets', 'flat'), line('wardrobe', 'flat'), line('makeupKit', 'flat')] },
  { number: '7000', name: 'equipment', lines: [line('camera', 'days'), line('light', 'days'), line('soundKit', 'days'), line('gripKit', 'days')] },
  { number: '8000', name: 'travel', lines: [line('vehicles', 'days', 2), line('catering', 'days', 25), line('lodging', 'night'), line('trips', 'flat')] },
  {
    number: '9000',
    name: 'post',
    lines: [line('editing', 'week'), line('mix', 'day'), line('music', 'flat'), line('grading', 'day'), line('vfx', 'flat'), line('subtitles', 'flat')],
  },
  { number: '9500', name: 'general', lines: [line('insurance', 'flat'), line('legal', 'flat'), line('accounting', 'flat')] },
];

const shortKeeps: Record<string, Label[]> = {
  '1000': ['script'],
  '2000': ['manager', 'location'],
  '3000': ['director', 'ad', 'dop', 'sound', 'gaffer', 'makeup'],
  '4000': ['lead', 'supporting'],
  '5000': ['rent'],
  '6000': ['props', 'wardrobe'],
  '7000': ['camera', 'light', 'soundKit'],
  '8000': ['vehicles', 'catering'],
  '9000': ['editing', 'mix', 'music', 'grading'],
};

const accountOf = (number: string): AccountSpec => featureAccounts.find((account) => account.number === number) as AccountSpec;

const commercialAccounts: AccountSpec[] = [
  { number: '1000', name: 'agency', lines: [line('concept', 'flat')] },
  accountOf('2000'),
  accountOf('3000'),
  { number: '4000', name: 'talent', lines: [line('lead', 'day'), line('extras', 'day', 5), line('buyout', 'flat')] },
  ...['5000', '6000', '7000', '8000', '9000'].map(accountOf),
  { number: '9200', name: 'musicRights', lines: [line('license', 'flat')] },
];

const shootingDays: QuantitySource = { kind: 'shootingDays' };

function fromSpec(spec: LineSpec, at: 0 | 1): TemplateLine {
  const made: TemplateLine = { description: labels[spec.label][at], unit: spec.unit === 'days' ? 'day' : spec.unit };
  if (spec.unit === 'days') made.source = { ...shootingDays };
  if (spec.count !== undefined) made.count = spec.count;
  return made;
}

const accountFrom = (spec: AccountSpec, at: 0 | 1): TemplateAccount => ({
  number: spec.number,
  name: labels[spec.name][at],
  lines: spec.lines.map((item) => fromSpec(item, at)),
});

// The minimum fees of the collective agreement ---------------------------------------------------

type FeeKind = 'week' | 'post' | 'day' | 'extras';
type FeeRow = { group: 'production' | 'crew' | 'post' | 'cast'; name: Texts; fee: number; kind: FeeKind; count?: number; note?: Texts };

const fee = (group: FeeRow['group'], german: string, english: string, amount: number, kind: FeeKind, more: Partial<FeeRow> = {}): FeeRow => ({
  group,
  name: [german, english],
  fee: amount,
  kind,
  ...more,
});

const feeRows: FeeRow[] = [
  fee('production', 'Herstellungsleitung', 'Line producer', 2777, 'week'),
  fee('production', 'Produktionsleitung', 'Production manager', 2104, 'week'),
  fee('production', 'Assistenz der Produktionsleitung', 'Production coordinator', 1547, 'week'),
  fee('production', 'Filmgeschäftsführung', 'Production accountant', 1595, 'week'),
  fee('production', 'Assistenz Filmgeschäftsführung', 'Assistant production accountant', 1219, 'week'),
  fee('production', 'Filmbuchhaltung mit Kasse', 'Bookkeeping and petty cash', 1219, 'week'),
  fee('production', 'Produktionssekretariat/Team-Assistenz', 'Production secretary', 1191, 'week'),
  fee('production', '1. Aufnahmeleitung', 'Unit manager', 1632, 'week'),
  fee('production', '2. Aufnahmeleitung', 'Assistant unit manager', 1219, 'week'),
  fee('production', 'Motiv-Aufnahmeleitung', 'Location manager', 1219, 'week'),
  fee('production', 'Assistenz Set-Aufnahmeleitung', 'Set assistant', 991, 'week'),
  fee('production', 'Location-Scouting', 'Location scout', 1219, 'week'),
  fee('production', 'Produktionsfahrer:in (mit Erfahrung)', 'Production driver (experienced)', 941, 'week'),
  fee('crew', 'Regieassistenz', 'First assistant director', 1632, 'week'),
  fee('crew', '2. Regieassistenz', 'Second assistant director', 991, 'week'),
  fee('crew', 'Script/Continuity', 'Script supervisor', 1357, 'week'),
  fee('crew', 'Kamera', 'Director of photography', 3311, 'week'),
  fee('crew', 'Kameraschwenk', 'Camera operator', 1882, 'week'),
  fee('crew', '1. Kameraassistenz/DIT', 'First camera assistant/DIT', 1621, 'week'),
  fee('crew', '2. Kameraassistenz/Daten', 'Second camera assistant/data', 1219, 'week'),
  fee('crew', 'Materialassistenz', 'Camera trainee', 1219, 'week'),
  fee('crew', 'Data Wrangling', 'Data wrangler', 1219, 'week'),
  fee('crew', 'Oberbeleuchtung', 'Gaffer', 1831, 'week'),
  fee('crew', 'Lichttechnik', 'Electrician', 1389, 'week'),
  fee('crew', 'Lichtassistenz', 'Lighting assistant', 991, 'week'),
  fee('crew', '1. Kamerabühne', 'Key grip', 1719, 'week'),
  fee('crew', 'Kamerabühnenassistenz', 'Grip assistant', 1118, 'week'),
  fee('crew', 'Ton', 'Sound mixer', 1815, 'week'),
  fee('crew', 'Tonassistenz', 'Boom operator', 1357, 'week'),
  fee('crew', '2. Tonassistenz', 'Second sound assistant', 991, 'week'),
  fee('crew', 'Szenenbild', 'Production designer', 2003, 'week'),
  fee('crew', 'Szenenbildassistenz', 'Art department assistant', 1393, 'week'),
  fee('crew', 'Außenrequisite', 'Props buyer', 1507, 'week'),
  fee('crew', 'Setrequisite', 'Standby props', 1357, 'week'),
  fee('crew', 'Requisitenassistenz', 'Props assistant', 991, 'week'),
  fee('crew', 'Kostümbild', 'Costume designer', 1781, 'week'),
  fee('crew', 'Kostümbildassistenz', 'Costume assistant', 1317, 'week'),
  fee('crew', 'Kostümberatung', 'Costume supervisor', 1557, 'week'),
  fee('crew', 'Garderobe', 'Wardrobe', 1286, 'week'),
  fee('crew', 'Maskenbild', 'Make-up artist', 1557, 'week'),
  fee('crew', 'Standfotografie', 'Stills photographer', 268, 'day'),
  fee('post', 'Schnitt', 'Editor', 1781, 'post'),
  fee('post', '1. Schnittassistenz', 'First assistant editor', 1118, 'post'),
  fee('post', '2. Schnittassistenz', 'Second assistant editor', 991, 'post'),
  fee('post', 'Sounddesign (angestellt)', 'Sound designer (employed)', 1719, 'post'),
  fee('cast', 'Kleindarsteller:innen (bis 8,5 Std.)', 'Extras (up to 8.5 h)', 123, 'extras', {
    count: 10,
    note: ['Bis 6,5 Std. 95 €.', 'Up to 6.5 h €95.'],
  }),
  fee('cast', 'Gehobene Kleindarstellung', 'Featured extras', 162, 'extras'),
  fee('cast', 'Edelkomparserie', 'Premium extras', 264, 'extras'),
  fee('cast', 'Tanz', 'Dancers', 294, 'day', { note: ['Solo 50 % mehr.', 'Solo 50 % more.'] }),
];

const feeTexts: Record<FeeKind, readonly [Texts, Texts]> = {
  week: [
    ['TV FFS: Mindestgage ab 1.1.2026 ', ' je Woche, je Drehtag ein Fünftel (Tz. 5.7).'],
    ['TV FFS: minimum fee from 1 January 2026 ', ' a week, a fifth per shooting day (Tz. 5.7).'],
  ],
  post: [
    ['TV FFS: Mindestgage ab 1.1.2026 ', ' je Woche.'],
    ['TV FFS: minimum fee from 1 January 2026 ', ' a week.'],
  ],
  day: [
    ['TV FFS: Tagesgage ab 1.1.2026 ', '.'],
    ['TV FFS: day fee from 1 January 2026 ', '.'],
  ],
  extras: [
    ['Kleindarsteller:innen ab 1.1.2026: ', ' je Tag.'],
    ['Extras from 1 January 2026: ', ' a day.'],
  ],
};

const sourceTexts = {
  prefix: ['Quelle: ', 'Source: '],
  table: ['Gagentabelle zum TV FFS vom 12.10.2024', 'TV FFS fee table of 12 October 2024'],
  extras: ['Teil III', 'part III'],
  other: ['Teil II Tz. 5', 'part II no. 5'],
  bound: ['Gilt nur bei Tarifbindung.', 'Applies only where the agreement does.'],
  asOf: ['Stand: 13.10.2026.', 'As of 13 October 2026.'],
} as const satisfies Record<string, Texts>;

const directorNote: Texts = [
  'Regie steht nicht in der Gagentabelle des TV FFS und wird frei verhandelt.',
  'Directors are not in the TV FFS fee table; their fee is negotiated.',
];

const actorsNote: Texts = [
  'Einstiegsgage Schauspiel ab 1.1.2025: 1.100 € je Drehtag für die ersten 5 Drehtage, 900 € ab dem 6. (Tarifvertrag für Schauspielerinnen und Schauspieler vom 18.12.2024, Ziff. 4.4). Eine Untergrenze, keine Regelgage; Ausnahmen unter anderem für Jugendliche unter 18 und Laien. Stand: 13.10.2026.',
  'Entry fee for actors from 1 January 2025: €1,100 per shooting day for the first 5 days, €900 from the 6th (collective agreement for actors of 18 December 2024, no. 4.4). A floor, not the usual fee; exceptions include young people under 18 and lay actors. As of 13 October 2026.',
];

const euros = (amount: number, at: 0 | 1): string =>
  new Intl.NumberFormat(at === 0 ? 'de-DE' : 'en-GB', { style: 'currency', currency: 'EUR', maximumFractionDigits: 0, minimumFractionDigits: 0 }).format(amount);

function feeNotes(row: FeeRow, at: 0 | 1): string {
  const [before, after] = feeTexts[row.kind][at];
  const source = `${sourceTexts.prefix[at]}${sourceTexts.table[at]}, ${(row.kind === 'extras' ? sourceTexts.extras : sourceTexts.other)[at]}.`;
  return [`${before}${euros(row.fee, at)}${after}`, row.note?.[at] ?? '', source, sourceTexts.bound[at], sourceTexts.asOf[at]].filter((piece) => piece !== '').join(' ');
}

function feeLine(row: FeeRow, at: 0 | 1): TemplateLine {
  const made: TemplateLine = { description: row.name[at], unit: 'day', notes: feeNotes(row, at), pay: true };
  if (row.kind === 'week') {
    made.source = { ...shootingDays };
    made.rate = row.fee * 20;
  } else if (row.kind === 'post') {
    made.unit = 'week';
    made.rate = row.fee * 100;
  } else {
    made.count = row.count ?? 1;
    made.rate = row.fee * 100;
  }
  return made;
}

function tvffsAccounts(at: 0 | 1): TemplateAccount[] {
  const rows = (group: FeeRow['group']) => feeRows.filter((row) => row.group === group).map((row) => feeLine(row, at));
  const pay = (label: Label, unit: BudgetUnit, notes?: string): TemplateLine =>
    notes === undefined ? { description: labels[label][at], unit, pay: true } : { description: labels[label][at], unit, pay: true, notes };
  const replaced: Record<string, TemplateLine[]> = {
    '2000': [pay('producer', 'week'), ...rows('production')],
    '3000': [pay('director', 'week', directorNote[at]), ...rows('crew')],
    '4000': [pay('lead', 'day', actorsNote[at]), pay('supporting', 'day', actorsNote[at]), ...rows('cast')],
    '9000': [...rows('post'), ...accountOf('9000').lines.slice(1).map((item) => fromSpec(item, at))],
  };
  return featureAccounts.map((spec) => {
    const account = accountFrom(spec, at);
    const lines = replaced[spec.number];
    return lines === undefined ? account : { ...account, lines };
  });
}

export function budgetTemplate(kind: BudgetTemplateKind, language: string): TemplateAccount[] {
  const at = language === 'de' ? 0 : 1;
  switch (kind) {
    case 'feature':
      return featureAccounts.map((spec) => accountFrom(spec, at));
    case 'series':
      return featureAccounts.map((spec) => {
        const account = accountFrom(spec, at);
        account.lines = account.lines.map((made, index) => {
          const label = spec.lines[index]?.label;
          if (label !== 'script' && label !== 'director') return made;
          return { ...made, description: `${labels[label][at]} (${labels.episode[at]})`, unit: 'episode' };
        });
        return account;
      });
    case 'short':
      return featureAccounts
        .filter((spec) => shortKeeps[spec.number] !== undefined)
        .map((spec) => accountFrom({ ...spec, lines: spec.lines.filter((item) => shortKeeps[spec.number]?.includes(item.label)) }, at));
    case 'commercial':
      return commercialAccounts.map((spec) => accountFrom(spec, at));
    case 'tvffs':
      return tvffsAccounts(at);
  }
}

/** Writes the template into a budget without accounts; false, writing nothing, when any account is stored. */
export function applyBudgetTemplate(doc: Y.Doc, kind: BudgetTemplateKind, language: string): boolean {
  const accounts = doc.getMap<unknown>(budgetAccountsMapName);
  if (accounts.size > 0) return false;
  const template = budgetTemplate(kind, language);
  const lines = doc.getMap<unknown>(budgetLinesMapName);
  const wages = doc.getMap<unknown>(sceneCostWagesMapName);
  doc.transact(() => {
    const accountPositions = keysAfter(null, template.length);
    template.forEach((account, at) => {
      const accountId = newElementId();
      const record = new Y.Map<unknown>();
      accounts.set(accountId, record);
      record.set('number', account.number);
      record.set('name', account.name);
      record.set('position', accountPositions[at]);
      const linePositions = keysAfter(null, account.lines.length);
      account.lines.forEach((item, index) => {
        const lineId = newElementId();
        const stored = new Y.Map<unknown>();
        lines.set(lineId, stored);
        stored.set('account', accountId);
        stored.set('position', linePositions[index]);
        stored.set('description', item.description);
        stored.set('count', item.count ?? 1);
        stored.set('quantity', 1);
        stored.set('unit', item.unit);
        stored.set('rate', item.rate ?? 0);
        if (item.notes !== undefined) stored.set('notes', item.notes.slice(0, budgetLimits.notes));
        if (item.source !== undefined) stored.set('source', { ...item.source });
        if (item.pay === true) wages.set(lineId, true);
      });
    });
  });
  return true;
}
