/**
 * The CO₂ estimate: the project facts it needs (shooting days with their location groups, the
 * number of crew and cast) and the estimate itself, in kg CO₂e. A physical quantity, so plain
 * doubles throughout; amounts keep their full precision until they are written.
 */
import type { Board } from '../schedule/board';
import type { Contact } from '../contacts/contacts';
import { placeKey, type PlacesData } from '../contacts/places';
import type { GreenEstimateData } from './greenData';
import { factorOf, type FactorId } from './greenFactors';

export const estimateAreas = ['travel', 'locations', 'lodging', 'power', 'generators', 'catering'] as const;
export type EstimateArea = (typeof estimateAreas)[number];

export type FactsDay = { number: number; date: string | null; places: string[] };
export type LocationGroup = { key: string; name: string; places: string[]; days: number };
export type ProjectFacts = { days: FactsDay[]; places: LocationGroup[]; crew: number; cast: number };

export type EstimateResult = {
  total: number;
  totalLocationBased: number;
  areas: Record<EstimateArea, number>;
  power: { marketBased: number; locationBased: number };
  days: number;
  plannedDays: number;
  people: number;
  meals: number;
  shares: { mixed: number; vegetarian: number; vegan: number };
  perDay: number | null;
  trips: Map<string, number>;
  generators: Map<string, { litres: number; kg: number }>;
  locations: Map<string, number>;
  perPlannedDay: { day: number; date: string | null; places: string[]; runs: number; kg: number }[];
};

/** Places are looked up by their key under German upper-casing, whatever the interface's language. */
const placeLocale = 'de-DE';

/**
 * The board's shooting days with the location groups of each, from the heading locations of their
 * strips: a place that belongs to a site counts as the site ("site:" and its id), any other as
 * itself ("place:" and its key).
 */
export function projectFactsOf(board: Pick<Board, 'days'>, places: PlacesData, contacts: readonly Contact[]): ProjectFacts {
  const sites = new Map(places.sites.map((site) => [site.id, site]));
  const groups = new Map<string, LocationGroup>();
  const factsDays = board.days.map((day, index): FactsDay => {
    const keys: string[] = [];
    for (const strip of day.strips) {
      const location = strip.scene.heading.location.trim();
      if (location === '') continue;
      const key = placeKey(location, placeLocale);
      const siteId = places.places.get(key)?.siteId ?? null;
      const site = siteId === null ? undefined : sites.get(siteId);
      const groupKey = site ? `site:${site.id}` : `place:${key}`;
      let group = groups.get(groupKey);
      if (!group) {
        const siteName = site?.name.trim() ?? '';
        group = { key: groupKey, name: siteName !== '' ? siteName : location, places: [], days: 0 };
        groups.set(groupKey, group);
      }
      if (!group.places.includes(location)) group.places.push(location);
      if (!keys.includes(groupKey)) {
        keys.push(groupKey);
        group.days += 1;
      }
    }
    return { number: index + 1, date: day.date, places: keys };
  });
  const cast = contacts.filter((contact) => contact.department === 'cast').length;
  return { days: factsDays, places: [...groups.values()], crew: contacts.length - cast, cast };
}

const factor = (id: FactorId) => factorOf(id).value;
const clampShare = (share: number) => Math.min(100, Math.max(0, share));

export function estimateEmissions(data: GreenEstimateData, facts: ProjectFacts): EstimateResult {
  const { fields } = data;
  const plannedDays = facts.days.length;
  const days = fields.days ?? plannedDays;
  const people = fields.people ?? facts.crew + facts.cast;

  const trips = new Map(data.trips.map((trip) => [trip.id, factor(trip.mode) * trip.km * trip.count * trip.trips]));
  const generators = new Map(
    data.generators.map((generator) => {
      const litres = generator.input === 'litres' ? generator.litres : generator.hours * generator.perHour;
      return [generator.id, { litres, kg: litres * factor(generator.fuel) }];
    }),
  );

  const locations = new Map<string, number>();
  const dayRuns = facts.days.map((day) => {
    let runs = 0;
    for (const key of day.places) {
      const stored = data.locations.get(key);
      if (!stored) continue;
      const kg = 2 * stored.km * stored.vehicles * factor(stored.vehicle);
      runs += kg;
      locations.set(key, (locations.get(key) ?? 0) + kg);
    }
    return runs;
  });

  const certified = clampShare(fields.certifiedShare) / 100;
  const lodging = fields.roomNights * (certified * factor('hotelCertified') + (1 - certified) * factor('hotel'));

  const locationBased = fields.gridKwh * factor('gridMix');
  const marketBased = fields.greenPower ? fields.gridKwh * factor('greenPower') : locationBased;

  let vegetarian = clampShare(fields.vegetarianShare);
  let vegan = clampShare(fields.veganShare);
  let mixed = 100 - vegetarian - vegan;
  if (mixed < 0) {
    // More than 100 % asked for: the two count in proportion.
    const sum = vegetarian + vegan;
    [mixed, vegetarian, vegan] = [0, (vegetarian / sum) * 100, (vegan / sum) * 100];
  }
  const meals = people * days * fields.mealsPerDay;
  const perMeal = (mixed * factor('mealMixed') + vegetarian * factor('mealVegetarian') + vegan * factor('mealVegan')) / 100;

  const sum = (values: Iterable<number>) => {
    let total = 0;
    for (const value of values) total += value;
    return total;
  };
  const areas: Record<EstimateArea, number> = {
    travel: sum(trips.values()),
    locations: sum(dayRuns),
    lodging,
    power: marketBased,
    generators: sum([...generators.values()].map((generator) => generator.kg)),
    catering: meals * perMeal,
  };
  const total = sum(estimateAreas.map((area) => areas[area]));
  const share = days > 0 ? (total - areas.locations) / days : 0;
  return {
    total,
    totalLocationBased: total - marketBased + locationBased,
    areas,
    power: { marketBased, locationBased },
    days,
    plannedDays,
    people,
    meals,
    shares: { mixed, vegetarian, vegan },
    perDay: days > 0 ? total / days : null,
    trips,
    generators,
    locations,
    perPlannedDay: facts.days.map((day, index) => ({
      day: day.number,
      date: day.date,
      places: day.places,
      runs: dayRuns[index]!,
      kg: dayRuns[index]! + share,
    })),
  };
}
