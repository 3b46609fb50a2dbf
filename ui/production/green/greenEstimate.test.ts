import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import type { Board, StripItem } from '../schedule/board';
import type { Contact, Department } from '../contacts/contacts';
import type { PlacesData, Site } from '../contacts/places';
import { applyGreenEdits, readGreenData, type GreenEdit } from './greenData';
import { estimateEmissions, projectFactsOf } from './greenEstimate';

const site = (id: string, name: string): Site => ({
  id,
  name,
  photos: [],
  address: '',
  contact: '',
  phone: '',
  hospital: '',
  parking: '',
  notes: '',
});

// The harbour site gathers two places; the kiosk has no site.
const places: PlacesData = {
  places: new Map([
    ['HAFEN - KAI', { key: 'HAFEN - KAI', siteId: 's1', description: '', notes: '', photos: [] }],
    ['HAFEN - LAGERHALLE', { key: 'HAFEN - LAGERHALLE', siteId: 's1', description: '', notes: '', photos: [] }],
    ['KIOSK', { key: 'KIOSK', siteId: null, description: '', notes: '', photos: [] }],
  ]),
  sites: [site('s1', '  Hamburger Hafen ')],
};

const contact = (id: string, department: Department): Contact => ({ id, name: id, department, job: '', phone: '', email: '', notes: '', roles: [] });
const contacts = [contact('a', 'camera'), contact('b', 'cast'), contact('c', 'cast'), contact('d', 'production')];

type Day = { date: string | null; locations: string[] };

const strip = (location: string, n: number): StripItem => ({
  kind: 'scene',
  id: `s:doc:${n}`,
  scene: {
    key: `s:doc:${n}`,
    documentId: 'doc',
    sceneId: String(n),
    number: String(n),
    heading: { prefix: 'INNEN', setting: 'interior', location, time: 'TAG', timeCategory: 'day' },
    eighths: 8,
    cast: [],
    synopsis: '',
  },
  color: 'white',
  cast: [],
  day: null,
});

function boardOf(days: readonly Day[]): Pick<Board, 'days'> {
  return {
    days: days.map((day, index) => ({
      day: index + 1,
      breakId: `day:${index}`,
      date: day.date,
      strips: day.locations.map((location, n) => ({ ...strip(location, n), day: index + 1 })),
    })),
  };
}

const board = (count: number, locations: string[] = []): Day[] => Array.from({ length: count }, () => ({ date: null, locations }));

function estimate(edits: GreenEdit[], days: readonly Day[] = board(0), people: readonly Contact[] = contacts) {
  const doc = new Y.Doc();
  applyGreenEdits(doc, edits);
  return estimateEmissions(readGreenData(doc).estimate, projectFactsOf(boardOf(days), places, people));
}

describe('projectFactsOf', () => {
  it('groups the locations of each day by site, once per day, named after the site or the first text met', () => {
    const facts = projectFactsOf(
      boardOf([
        { date: '2027-03-01', locations: ['Hafen - Kai', '  hafen -  lagerhalle ', 'Kiosk', ''] },
        { date: null, locations: ['Kiosk', 'kiosk', 'Straße'] },
      ]),
      places,
      contacts,
    );
    expect(facts.days).toEqual([
      { number: 1, date: '2027-03-01', places: ['site:s1', 'place:KIOSK'] },
      { number: 2, date: null, places: ['place:KIOSK', 'place:STRASSE'] },
    ]);
    expect(facts.places).toEqual([
      { key: 'site:s1', name: 'Hamburger Hafen', places: ['Hafen - Kai', 'hafen -  lagerhalle'], days: 1 },
      { key: 'place:KIOSK', name: 'Kiosk', places: ['Kiosk', 'kiosk'], days: 2 },
      { key: 'place:STRASSE', name: 'Straße', places: ['Straße'], days: 1 },
    ]);
    expect([facts.crew, facts.cast]).toEqual([2, 2]);
  });

  it('names a group after the location text when its site has no name', () => {
    const unnamed: PlacesData = { ...places, sites: [site('s1', '   ')] };
    expect(projectFactsOf(boardOf([{ date: null, locations: ['Hafen - Kai'] }]), unnamed, []).places[0]!.name).toBe('Hafen - Kai');
  });
});

describe('estimateEmissions', () => {
  it.each([
    ['with planned days', 3, 0],
    ['without planned days', 0, null],
  ])('gives zero for no inputs and no contacts %s', (_name, planned, perDay) => {
    const result = estimate([], board(planned, ['Kiosk']), []);
    expect(result.areas).toEqual({ travel: 0, locations: 0, lodging: 0, power: 0, generators: 0, catering: 0 });
    expect(result.total).toBe(0);
    expect(result.perDay).toBe(perDay);
  });

  type Case = [name: string, edits: GreenEdit[], days: Day[], check: (result: ReturnType<typeof estimate>) => void];
  it.each<Case>([
    [
      'a rail trip of 300 km for ten people there and back',
      [{ kind: 'addTrip', id: 't1', fields: { mode: 'railLong', km: 300, count: 10, trips: 2 } }, { kind: 'estimate', mealsPerDay: 0 }],
      board(1),
      (result) => {
        expect(result.trips.get('t1')).toBeCloseTo(156, 9);
        expect(result.areas.travel).toBeCloseTo(156, 9);
        expect(result.total).toBeCloseTo(156, 9);
      },
    ],
    [
      'a site on three days with km 10 and two diesel cars',
      [{ kind: 'location', key: 'site:s1', km: 10, vehicles: 2, vehicle: 'carDiesel' }],
      board(3, ['Hafen - Kai', 'Hafen - Lagerhalle', 'Kiosk']),
      (result) => {
        expect(result.locations.get('site:s1')).toBeCloseTo(29.4, 9);
        // The kiosk has no stored runs and counts nothing.
        expect(result.locations.has('place:KIOSK')).toBe(false);
        expect(result.areas.locations).toBeCloseTo(29.4, 9);
        expect(result.perPlannedDay.map((day) => day.runs)).toEqual([9.8, 9.8, 9.8].map((kg) => expect.closeTo(kg, 9)));
      },
    ],
    [
      'vegetarian 80 % and vegan 40 %, counted in proportion',
      [{ kind: 'estimate', vegetarianShare: 80, veganShare: 40, people: 10, days: 2 }],
      board(0),
      (result) => {
        expect(result.shares.mixed).toBe(0);
        expect(result.shares.vegetarian).toBeCloseTo(66.667, 3);
        expect(result.shares.vegan).toBeCloseTo(33.333, 3);
        expect(result.meals).toBe(20);
        expect(result.areas.catering).toBeCloseTo(20 * ((2 / 3) * 1.7027 + (1 / 3) * 1.59628125), 9);
      },
    ],
    [
      'meal shares within 100 %',
      [{ kind: 'estimate', vegetarianShare: 30, veganShare: 20, people: 1, days: 1 }],
      board(0),
      (result) => {
        expect(result.shares).toEqual({ mixed: 50, vegetarian: 30, vegan: 20 });
        expect(result.areas.catering).toBeCloseTo(0.5 * 2.301 + 0.3 * 1.7027 + 0.2 * 1.59628125, 9);
      },
    ],
    [
      'green power with 1,000 kWh',
      [{ kind: 'estimate', gridKwh: 1000, greenPower: true }],
      board(0),
      (result) => {
        expect(result.power.marketBased).toBeCloseTo(56.49, 9);
        expect(result.power.locationBased).toBeCloseTo(406, 9);
        expect(result.areas.power).toBeCloseTo(56.49, 9);
        expect(result.totalLocationBased - result.total).toBeCloseTo(349.51, 9);
      },
    ],
    [
      'grid power without green power',
      [{ kind: 'estimate', gridKwh: 1000 }],
      board(0),
      (result) => expect([result.power.marketBased, result.totalLocationBased]).toEqual([expect.closeTo(406, 9), expect.closeTo(406, 9)]),
    ],
    [
      'room nights, a quarter certified',
      [{ kind: 'estimate', roomNights: 100, certifiedShare: 25 }],
      board(0),
      (result) => expect(result.areas.lodging).toBeCloseTo(100 * (0.25 * 20 + 0.75 * 32.41), 9),
    ],
    [
      'an HVO generator of 10 hours at 5 l/h',
      [{ kind: 'addGenerator', id: 'g1', fields: { fuel: 'hvo', input: 'hours', hours: 10, perHour: 5, litres: 999 } }],
      board(0),
      (result) => {
        expect(result.generators.get('g1')!.litres).toBe(50);
        expect(result.generators.get('g1')!.kg).toBeCloseTo(29.9985, 9);
      },
    ],
    [
      'days overridden to 0',
      [{ kind: 'estimate', days: 0 }, { kind: 'location', key: 'place:KIOSK', km: 5, vehicles: 1, vehicle: 'van' }, { kind: 'estimate', gridKwh: 10 }],
      board(2, ['Kiosk']),
      (result) => {
        expect(result.perDay).toBeNull();
        expect(result.meals).toBe(0);
        expect(result.perPlannedDay.map((day) => day.kg)).toEqual(result.perPlannedDay.map((day) => day.runs));
        expect(result.perPlannedDay[0]!.runs).toBeCloseTo(2 * 5 * 0.31844, 9);
      },
    ],
    [
      'days overridden to 20 with 10 planned',
      [{ kind: 'estimate', days: 20, people: 10, gridKwh: 100 }, { kind: 'location', key: 'place:KIOSK', km: 5, vehicles: 1, vehicle: 'van' }],
      board(10, ['Kiosk']),
      (result) => {
        const share = (result.total - result.areas.locations) / 20;
        expect(result.plannedDays).toBe(10);
        expect(result.meals).toBe(200);
        for (const day of result.perPlannedDay) expect(day.kg).toBeCloseTo(day.runs + share, 9);
        const rows = result.perPlannedDay.reduce((sum, day) => sum + day.kg, 0);
        expect(rows).toBeCloseTo(result.total - 10 * share, 6);
        expect(result.perDay).toBeCloseTo(result.total / 20, 9);
      },
    ],
    [
      'people from crew and cast unless overridden',
      [],
      board(2),
      (result) => {
        expect(result.people).toBe(4);
        expect(result.meals).toBe(8);
        expect(result.areas.catering).toBeCloseTo(8 * 2.301, 9);
      },
    ],
  ])('%s', (_name, edits, days, check) => {
    const result = estimate(edits, days);
    check(result);
    expect(result.total).toBeCloseTo(Object.values(result.areas).reduce((sum, kg) => sum + kg, 0), 9);
  });
});
