/**
 * The ecological standards of German film funding: the catalogue of the one edition the program
 * knows, the counting of mandatory and target requirements, and the check of the rules (at most
 * six mandatory exceptions, requirements that allow none, reasons that must be given).
 */
import { greenAddresses } from './greenFactors';
import { defaultRequirementState, type RequirementState, type RequirementStatus } from './greenData';

export type RequirementKind = 'must' | 'should';
export type Deviation = 'never' | 'notWithFunding' | 'allowed';
export type StandardsArea = 'general' | 'energy' | 'transport' | 'lodging' | 'material';
export const standardsAreas: readonly StandardsArea[] = ['general', 'energy', 'transport', 'lodging', 'material'];

export type Requirement = { id: string; area: StandardsArea; kind: RequirementKind; page: number; deviation: Deviation; justify: boolean };

export type StandardsEdition = { id: '2025-09'; maxExceptions: number; links: { de: string | null; en: string | null } };

export const standardsEdition: StandardsEdition = {
  id: '2025-09',
  maxExceptions: 6,
  links: { de: greenAddresses['edition-de'] ?? null, en: greenAddresses['edition-en'] ?? null },
};

const areaOfNumeral: Readonly<Record<string, StandardsArea>> = { I: 'general', II: 'energy', III: 'transport', IV: 'lodging', V: 'material' };

/** The area from the numeral before the dot; an unknown numeral counts as general. */
export const areaOf = (id: string): StandardsArea => areaOfNumeral[id.slice(0, id.indexOf('.'))] ?? 'general';

type Row = [id: string, kind: RequirementKind, page: number, deviation: Deviation, justify: boolean, de: string, en: string];

/** Edition "2025-09" in catalogue order. */
const catalogue: readonly Row[] = [
  ['I.1', 'must', 4, 'never', false, 'Erklärung der Geschäftsführung und Herstellungsleitung', 'Responsibility Statement of the Management and Line Producer(s)'],
  ['I.2', 'must', 4, 'allowed', false, 'Green Consultant', 'Green Consultant'],
  ['I.3', 'must', 5, 'notWithFunding', false, 'Vorlaufende CO₂-Bilanz', 'Preparatory Carbon Footprinting'],
  ['I.4', 'must', 5, 'never', false, 'Nachlaufende CO₂-Bilanz', 'Subsequent Carbon Footprinting'],
  ['I.5', 'must', 5, 'never', false, 'Abschlussbericht', 'Final Report'],
  ['II.1', 'must', 6, 'allowed', false, 'Ökostrom in allen Betriebsstätten', 'Green Energy at All Production Sites'],
  ['II.2', 'should', 6, 'allowed', false, 'Ökostrom bei temporär genutzten Räumlichkeiten', 'Green Energy for Temporarily Used Sites'],
  ['II.3', 'should', 7, 'allowed', false, 'Ökostrom bei „on location“-Produktionen', 'Green Energy for On-Location Productions'],
  ['II.4', 'must', 7, 'allowed', false, 'Ökostrom in der Postproduktion', 'Green Energy in Post-production'],
  ['II.5', 'must', 7, 'allowed', false, 'Voraussetzungen für den Generatoreinsatz', 'Conditions for the Employment of Generators'],
  ['II.6', 'should', 8, 'allowed', true, 'Begrenzung der Laufzeit von Dieselgeneratoren', 'Time Limit for Diesel Generators'],
  ['II.8', 'should', 8, 'allowed', false, 'Verwendung eines Powergrid Management Systems', 'Using a Power Grid Management System'],
  ['II.9', 'must', 8, 'allowed', false, 'Effiziente Lichttechnik im Studio', 'Efficient Lighting Technology in the Studio'],
  ['II.10', 'must', 8, 'allowed', false, 'Effiziente Lichttechnik on location', 'Efficient Lighting Technology on Location'],
  ['III.1', 'should', 9, 'allowed', false, 'Bei Zuschauerbeteiligung ÖPNV-Angebot', 'Public Transport Benefits for Audience Participation'],
  ['III.2', 'must', 9, 'allowed', false, 'Keine Flüge, wenn Bahnfahrt unter fünf Stunden', 'No Flights if Trains Take Less Than Five Hours'],
  ['III.3', 'must', 10, 'allowed', false, 'Einsatz emissionsarmer PKW', 'Employment of Low-Emission Vehicles'],
  [
    'III.4',
    'should',
    10,
    'allowed',
    false,
    'Einsatz emissionsarmer Minibusse, Transporter und kleiner LKW',
    'Employment of Low-Emission Minibuses, Vans and Small Trucks',
  ],
  ['III.5', 'should', 11, 'allowed', false, 'Einsatz emissionsarmer LKW über 7,5 Tonnen', 'Employment of Low-Emission Trucks over 7.5 Tons'],
  ['III.6', 'must', 11, 'allowed', false, 'Nur EURO 6 Diesel', 'Only EURO 6 Diesel'],
  ['III.7', 'should', 11, 'allowed', false, 'Ladung elektrisch angetriebener Fahrzeuge mit Ökostrom', 'Charging Electrically Driven Vehicles with Green Energy'],
  ['IV.1', 'must', 12, 'allowed', false, 'Mindestens 50 Prozent umweltfreundliche Übernachtungen', 'Minimum of 50 % Environmentally Friendly Accommodation'],
  ['IV.2', 'must', 13, 'allowed', false, 'Verwendung von regionalen Lebensmitteln oder Bio-Lebensmitteln', 'Using Regional and Organic Food'],
  ['IV.3', 'must', 13, 'allowed', false, 'Vegetarisches Catering', 'Vegetarian Catering'],
  [
    'IV.4',
    'must',
    13,
    'allowed',
    false,
    'Information zur Verpflegung und Befragung zum Fleischkonsum',
    'Information on Catering and Enquiry on Meat Consumption',
  ],
  ['IV.5', 'must', 14, 'allowed', false, 'Kein Einweggeschirr', 'No Disposable Tableware'],
  ['IV.6', 'should', 14, 'allowed', false, 'Vermeidung von Lebensmittelverschwendung', 'Avoiding Food Waste'],
  ['V.1', 'must', 15, 'allowed', false, 'Mehrfachverwendung Kulissen- und Dekomaterial', 'Multiple Use of Material for Sets and Decoration'],
  ['V.2', 'must', 15, 'allowed', false, 'Keine Einwegbatterien', 'No Disposable Batteries'],
  [
    'V.3',
    'must',
    16,
    'allowed',
    false,
    'Neues Holz nur mit FSC- oder PEFC-Siegel oder aus regionaler Holzwirtschaft',
    'New Wood Must Carry FSC or PEFC Seals or Be Regionally Grown',
  ],
  ['V.4', 'should', 16, 'allowed', true, 'Keine Materialien mit Problemstoffen', 'No Material with Problematic Substances'],
  ['V.5', 'should', 16, 'allowed', false, 'Trennbare Verbindung zwischen Grundmaterialien', 'Separable Connection Between Basic Material'],
  ['V.6', 'must', 16, 'allowed', false, 'Wiederverwendung Kostüme', 'Reuse of Costumes'],
  ['V.7', 'should', 17, 'allowed', false, 'Vermeidung von Einweg-Plastik', 'Avoiding Disposable Plastic'],
  ['V.8', 'should', 17, 'allowed', false, 'Bevorzugt Material mit Recyklat-Anteil', 'Preferred Use of Recycled Material'],
  ['V.9', 'must', 17, 'allowed', false, '90 Prozent Altfaseranteil im Papier', '90 Percent Recovered Fibre in Paper'],
  ['V.10', 'must', 17, 'allowed', false, 'Trennvorgabe für Müllsortierung', 'Waste Separation Requirement'],
  ['V.11', 'must', 17, 'allowed', false, 'Trennung von Dekorationen vor Entsorgung', 'Separation of Decoration Prior to Disposal'],
];

export const requirements: readonly Requirement[] = catalogue.map(([id, kind, page, deviation, justify]) => ({
  id,
  area: areaOf(id),
  kind,
  page,
  deviation,
  justify,
}));
export const mandatoryRequirements = requirements.filter((requirement) => requirement.kind === 'must');
export const targetRequirements = requirements.filter((requirement) => requirement.kind === 'should');
const byId = new Map(requirements.map((requirement) => [requirement.id, requirement]));
export const requirementById = (id: string): Requirement | undefined => byId.get(id);

export type RequirementText = { title: string; wording: string };
export type CatalogueTexts = {
  edition: string;
  areas: Record<StandardsArea, string>;
  requirements: Record<string, RequirementText>;
};

/**
 * The published wording of each requirement, by language and id. Empty until the edition's text
 * is supplied; the view and the paper then show id, title, kind and page only.
 */
const wordings: Readonly<Record<'de' | 'en', Readonly<Record<string, string>>>> = { de: {}, en: {} };

/** The catalogue texts: German for "de", English for any other language. */
export function requirementTexts(language: string): CatalogueTexts {
  const german = language === 'de';
  const texts: Record<string, RequirementText> = {};
  for (const [id, , , , , de, en] of catalogue) {
    texts[id] = { title: german ? de : en, wording: wordings[german ? 'de' : 'en'][id] ?? '' };
  }
  return {
    edition: german
      ? 'Ökologische Standards für deutsche Kino-, TV- und Online-/VoD-Produktionen'
      : 'Ecological Standards for German Cinema, TV and Online/VoD Productions',
    areas: german
      ? {
          general: 'I. Allgemeine Vorgaben',
          energy: 'II. Energieeinsatz und Energienutzung',
          transport: 'III. Personen- und Materialtransporte',
          lodging: 'IV. Unterbringung und Verpflegung',
          material: 'V. Materialeinsatz und Materialnutzung',
        }
      : {
          general: 'I. General Requirements',
          energy: 'II. Energy Use',
          transport: 'III. Personnel and Material Transport',
          lodging: 'IV. Accommodation and Catering',
          material: 'V. Employment and Use of Material',
        },
    requirements: texts,
  };
}

export type RequirementCount = { total: number; met: number; notApplicable: number; fulfilled: number; exceptions: number; open: number };
export type StandardsProblem =
  | { kind: 'tooManyExceptions'; count: number; max: number }
  | { kind: 'exceptionNotAllowed'; id: string; deviation: 'never' | 'notWithFunding' }
  | { kind: 'reasonMissing'; id: string; status: RequirementStatus };
export type StandardsCheck = { must: RequirementCount; should: RequirementCount; maxExceptions: number; problems: StandardsProblem[] };

type States = Readonly<Record<string, RequirementState | undefined>>;
const stateOf = (states: States, id: string): RequirementState => states[id] ?? defaultRequirementState;

function countOf(list: readonly Requirement[], states: States): RequirementCount {
  const count = { total: list.length, met: 0, notApplicable: 0, fulfilled: 0, exceptions: 0, open: 0 };
  for (const requirement of list) {
    const { status } = stateOf(states, requirement.id);
    if (status === 'met') count.met += 1;
    else if (status === 'notApplicable') count.notApplicable += 1;
    else if (status === 'exception') count.exceptions += 1;
    else count.open += 1;
  }
  count.fulfilled = count.met + count.notApplicable;
  return count;
}

export function checkStandards(states: States, funded: boolean): StandardsCheck {
  const must = countOf(mandatoryRequirements, states);
  const should = countOf(targetRequirements, states);
  const { maxExceptions } = standardsEdition;
  const problems: StandardsProblem[] = [];
  if (must.exceptions > maxExceptions) problems.push({ kind: 'tooManyExceptions', count: must.exceptions, max: maxExceptions });
  for (const requirement of requirements) {
    const { status, reason } = stateOf(states, requirement.id);
    if (status !== 'exception' && status !== 'notApplicable') continue;
    const mandatory = requirement.kind === 'must';
    if (mandatory && status === 'exception') {
      if (requirement.deviation === 'never') problems.push({ kind: 'exceptionNotAllowed', id: requirement.id, deviation: 'never' });
      else if (requirement.deviation === 'notWithFunding' && funded)
        problems.push({ kind: 'exceptionNotAllowed', id: requirement.id, deviation: 'notWithFunding' });
    }
    if ((mandatory || (status === 'exception' && requirement.justify)) && reason.trim() === '') {
      problems.push({ kind: 'reasonMissing', id: requirement.id, status });
    }
  }
  return { must, should, maxExceptions, problems };
}

/** The problems shown at one requirement: too many exceptions at every mandatory exception, the rest at their own. */
export function problemsOf(check: StandardsCheck, id: string, state: RequirementState): StandardsProblem[] {
  const mandatoryException = requirementById(id)?.kind === 'must' && state.status === 'exception';
  return check.problems.filter((problem) => (problem.kind === 'tooManyExceptions' ? mandatoryException : problem.id === id));
}
