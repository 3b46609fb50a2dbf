/**
 * Emission factors of the CO₂ estimate, in kg CO₂e per unit, and the publications they come from.
 * Every value is computed from the parts its source gives (a figure taken as is, a direct figure
 * plus its well-to-tank part, a car's figure per passenger-km times the occupancy, another factor
 * scaled), so a factor can be checked against its source part by part. All include the upstream
 * chain of fuel and power.
 */

export type FactorUnit = 'vehicleKm' | 'passengerKm' | 'roomNight' | 'kWh' | 'litre' | 'meal';
export type SourceId = 'U1' | 'U3' | 'U4' | 'D1' | 'O1' | 'I1' | 'G1';

export type Derivation =
  | { kind: 'taken'; value: number }
  | { kind: 'withUpstream'; direct: number; upstream: number }
  | { kind: 'perCar'; perPassengerKm: number; occupancy: number }
  | { kind: 'scaled'; base: string; ratio: number };

export type EmissionFactor = {
  id: string;
  value: number;
  unit: FactorUnit;
  year: number;
  sources: readonly SourceId[];
  /** The data set's name in the source, shown verbatim. */
  dataset: string;
  derivation: Derivation;
};

export type FactorSource = { id: SourceId; title: string };

export const factorSources: readonly FactorSource[] = [
  {
    id: 'U1',
    title:
      'Umweltbundesamt: Vergleich der durchschnittlichen Emissionen einzelner Verkehrsmittel im Personenverkehr in Deutschland 2024 (TREMOD 6.71B, 10/2025)',
  },
  {
    id: 'U3',
    title: 'Umweltbundesamt: Entwicklung der spezifischen Treibhausgas-Emissionen des deutschen Strommix in den Jahren 1990–2025 (Climate Change 16/2026)',
  },
  {
    id: 'U4',
    title: 'Umweltbundesamt: Emissionsbilanz erneuerbarer Energieträger – Bestimmung der vermiedenen Emissionen im Jahr 2024 (Climate Change 11/2026)',
  },
  { id: 'D1', title: 'UK DESNZ: Greenhouse gas reporting – conversion factors 2026' },
  {
    id: 'O1',
    title:
      'Öko-Institut: 100 Grüne Produktionen – Evaluation der Nachhaltigkeitsinitiative des Arbeitskreises „Green Shooting“ (1. Update, 2022), Datensätze des CO₂-Rechners von KlimAktiv',
  },
  { id: 'I1', title: 'ifeu: Ökologische Fußabdrücke von Lebensmitteln und Gerichten in Deutschland (2020)' },
  { id: 'G1', title: 'Depco: Diesel fuel consumption chart' },
];

/**
 * Addresses of the publications, by source id. Only addresses known for certain belong here; a
 * source without one is shown by its title alone.
 */
export const greenAddresses: Readonly<Partial<Record<SourceId | 'edition-de' | 'edition-en', string>>> = {};

/** Persons per car, shared by the three car factors. */
export const CAR_OCCUPANCY = 1.4;
/** The car figures are published in grams per passenger-km. */
const grams = (perPassengerKm: number) => perPassengerKm / 1000;
const car = (gramsPerPassengerKm: number): Derivation => ({ kind: 'perCar', perPassengerKm: grams(gramsPerPassengerKm), occupancy: CAR_OCCUPANCY });
const upstream = (direct: number, wellToTank: number): Derivation => ({ kind: 'withUpstream', direct, upstream: wellToTank });
const taken = (value: number): Derivation => ({ kind: 'taken', value });
/** The vegan and vegetarian ranges' mid-points that the ifeu data set quotes (0.6–0.9 and 0.6–1.0 kg). */
const VEGAN_TO_VEGETARIAN = 0.75 / 0.8;

// The factors' names are texts of the interface (greenShooting.estimate.factors.names).
type Row = Omit<EmissionFactor, 'value'>;
const row = (id: string, unit: FactorUnit, year: number, sources: SourceId[], derivation: Derivation, dataset: string): Row => ({
  id,
  unit,
  year,
  sources,
  dataset,
  derivation,
});

const rows: readonly Row[] = [
  row('carPetrol', 'vehicleKm', 2024, ['U1'], car(165), 'Benzin-Pkw'),
  row('carDiesel', 'vehicleKm', 2024, ['U1'], car(175), 'Diesel-Pkw'),
  row('carElectric', 'vehicleKm', 2024, ['U1'], car(70), 'Elektro-Pkw (Strommix Deutschland)'),
  row('van', 'vehicleKm', 2026, ['D1'], upstream(0.25716, 0.06128), 'Vans, Average (up to 3.5 tonnes), Diesel'),
  row(
    'truck7',
    'vehicleKm',
    2026,
    ['D1'],
    upstream(0.49944, 0.11851),
    'HGV (non-refrigerated, all diesel), Rigid (>3.5 - 7.5 tonnes), Average laden',
  ),
  row(
    'truck17',
    'vehicleKm',
    2026,
    ['D1'],
    upstream(0.60985, 0.14453),
    'HGV (non-refrigerated, all diesel), Rigid (>7.5 tonnes-17 tonnes), Average laden',
  ),
  row(
    'truckHeavy',
    'vehicleKm',
    2026,
    ['D1'],
    upstream(0.99773, 0.23756),
    'HGV (non-refrigerated, all diesel), Rigid (>17 tonnes), Average laden',
  ),
  row('railLong', 'passengerKm', 2024, ['U1'], taken(0.026), 'Eisenbahn, Fernverkehr'),
  row('railRegional', 'passengerKm', 2024, ['U1'], taken(0.044), 'Eisenbahn, Nahverkehr'),
  row('coach', 'passengerKm', 2024, ['U1'], taken(0.03), 'Linienbus, Fernverkehr'),
  row('flightDomestic', 'passengerKm', 2024, ['U1'], taken(0.29), 'Flugzeug, Inland (inkl. Nicht-CO₂-Effekte, EWF 1,5)'),
  row(
    'flightEurope',
    'passengerKm',
    2026,
    ['D1'],
    upstream(0.12786, 0.02286),
    'Flights, Short-haul, to/from UK, Average passenger, With RF',
  ),
  row('hotel', 'roomNight', 2021, ['O1'], taken(32.41), 'Hotel (durchschnittlich)'),
  row('hotelCertified', 'roomNight', 2021, ['O1'], taken(20), 'Hotel (zertifiziert, klimafreundlich)'),
  row('gridMix', 'kWh', 2025, ['U3'], taken(0.406), 'Strommix, Treibhausgase mit Vorketten (2025, geschätzt)'),
  row('greenPower', 'kWh', 2024, ['U4'], taken(0.05649), 'Photovoltaik, Gesamt (Tabelle 9)'),
  row('diesel', 'litre', 2026, ['D1'], upstream(2.66155, 0.62409), 'Liquid fuels, Diesel (100% mineral diesel)'),
  row('hvo', 'litre', 2026, ['D1'], upstream(0.03558, 0.56439), 'Biofuel, Biodiesel HVO'),
  row('mealMixed', 'meal', 2021, ['O1'], taken(2.301), 'Mahlzeit (einfach), Mischkost, konventionell, standard'),
  row(
    'mealVegetarian',
    'meal',
    2021,
    ['O1'],
    taken(1.7027),
    'Mahlzeit (einfach), vegetarisch, konventionell, standard',
  ),
  row(
    'mealVegan',
    'meal',
    2021,
    ['O1', 'I1'],
    { kind: 'scaled', base: 'mealVegetarian', ratio: VEGAN_TO_VEGETARIAN },
    'Gericht vegan 0,6–0,9 / vegetarisch 0,6–1,0 kg CO₂e (Tabelle 6)',
  ),
];

/** The value of a derivation; a scaled factor looks its base up among the factors before it. */
export function derivedValue(derivation: Derivation, before: ReadonlyMap<string, EmissionFactor>): number {
  switch (derivation.kind) {
    case 'taken':
      return derivation.value;
    case 'withUpstream':
      return derivation.direct + derivation.upstream;
    case 'perCar':
      return derivation.perPassengerKm * derivation.occupancy;
    case 'scaled': {
      const base = before.get(derivation.base);
      if (!base) throw new Error(`emission factor ${derivation.base} must come before the factors scaled from it`);
      return base.value * derivation.ratio;
    }
  }
}

function computed(list: readonly Row[]): Map<string, EmissionFactor> {
  const byId = new Map<string, EmissionFactor>();
  for (const factor of list) byId.set(factor.id, { ...factor, value: derivedValue(factor.derivation, byId) });
  return byId;
}

const factorsById = computed(rows);

/** The 21 factors in the order of the factor table on screen and on paper. */
export const emissionFactors: readonly EmissionFactor[] = [...factorsById.values()];

export type FactorId =
  | 'carPetrol'
  | 'carDiesel'
  | 'carElectric'
  | 'van'
  | 'truck7'
  | 'truck17'
  | 'truckHeavy'
  | 'railLong'
  | 'railRegional'
  | 'coach'
  | 'flightDomestic'
  | 'flightEurope'
  | 'hotel'
  | 'hotelCertified'
  | 'gridMix'
  | 'greenPower'
  | 'diesel'
  | 'hvo'
  | 'mealMixed'
  | 'mealVegetarian'
  | 'mealVegan';

export function factorOf(id: FactorId): EmissionFactor {
  return factorsById.get(id)!;
}
