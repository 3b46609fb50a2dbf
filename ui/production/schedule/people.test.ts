import { beforeAll, describe, expect, it } from 'vitest';
import { createTextService } from '../../i18n/textService';
import type { AvailabilityReading } from '../availability/availability';
import type { Texts } from '../labor/warnings';
import { availabilityConflicts, conflictNote, dayPeople, groupPeople, plannedPeople, type PlannedDay } from './people';
import { boardOf, contact, planOf } from '../testing/planFixture';

// Anna plays two roles; Carl is found only by the actor's name; Kim is crew; Dora plays nothing on the board.
const contacts = [
  contact('kim', 'Kim', 'camera'),
  contact('anna', 'Anna', 'cast', ['BEA', 'ANNA']),
  contact('carl', ' Carl Berger ', 'cast'),
  contact('dora', 'Dora', 'cast', ['DORA']),
];
const actors = new Map([['CARL', 'carl berger']]);
const days = [
  { date: '2026-06-01', cast: ['CARL', 'ANNA'] },
  { date: '2026-06-02', cast: ['BEA', 'OTTO'] },
  { cast: [] },
];
const board = boardOf(days, ['ANNA', 'BEA', 'CARL', 'OTTO']);
const shape = (planned: PlannedDay[]) => planned.map((day) => day.people.map((person) => `${person.contact.id}[${person.roles.join(',')}]`));

describe('planned people', () => {
  it('resolves roles to contacts in cast order and adds the crew on every day', () => {
    expect(shape(plannedPeople(board, contacts, actors))).toEqual([['anna[ANNA]', 'carl[CARL]', 'kim[]'], ['anna[BEA]', 'kim[]'], ['kim[]']]);
  });

  it('gives the people of a call sheet from its rows, a contact met again gaining the role', () => {
    const rows = [
      { role: 'BEA', actor: '' },
      { role: 'CARL', actor: 'Carl Berger' },
      { role: 'ANNA', actor: '' },
      { role: 'OTTO', actor: 'Nobody' },
    ];
    expect(dayPeople(rows, contacts).map((person) => `${person.contact.id}[${person.roles.join(',')}]`)).toEqual(['anna[BEA,ANNA]', 'carl[CARL]', 'kim[]']);
  });

  it('keeps a role without a contact in the labour plan only', () => {
    const { plan } = planOf(days, { contacts, castNames: ['ANNA', 'BEA', 'CARL', 'OTTO'], actors: Object.fromEntries(actors) });
    expect(plan.people.map((person) => `${person.key}[${person.roles.join(',')}]:${person.days.length}`)).toEqual([
      'anna[ANNA,BEA]:2',
      'carl[CARL]:1',
      'role:OTTO[OTTO]:1',
      'kim[]:3',
    ]);
    expect(shape(plannedPeople(board, contacts, actors)).flat()).not.toContain('role:OTTO[OTTO]');
  });

  it('groups cast by their lowest number with their own roles after, then the idle cast, then the crew', () => {
    const castNumber = new Map(board.cast.map((entry) => [entry.name, entry.number]));
    const groups = groupPeople(plannedPeople(board, contacts, actors), contacts, castNumber);
    expect(groups.cast.map((person) => `${person.contact.id}[${person.roles.join(',')}]`)).toEqual(['anna[ANNA,BEA]', 'carl[CARL]', 'dora[DORA]']);
    expect(groups.crew.map((person) => person.contact.id)).toEqual(['kim']);
  });
});

describe('availability conflicts', () => {
  let t: Texts;
  beforeAll(async () => {
    const service = await createTextService('de');
    t = (key, values) => service.t(key, values);
  });

  const at = Date.UTC(2026, 4, 3, 10);
  const reading: AvailabilityReading = new Map([
    ['anna', { days: new Map([['2026-06-01', { answer: 'no' as const, source: 'link' as const, at }]]), note: null }],
    ['kim', { days: new Map([['2026-06-02', { answer: 'maybe' as const, source: 'manual' as const, at }], ['2026-06-01', { answer: 'yes' as const, source: 'manual' as const, at }]]), note: null }],
    ['dora', { days: new Map([['2026-06-01', { answer: 'no' as const, source: 'manual' as const, at }]]), note: null }],
  ]);

  it('lists "no" and "maybe" of planned people on dated days only', () => {
    const conflicts = availabilityConflicts(plannedPeople(board, contacts, actors), reading);
    expect(conflicts.map((conflict) => `${conflict.breakId}:${conflict.person.contact.id}:${conflict.entry.answer}`)).toEqual(['day:1:anna:no', 'day:2:kim:maybe']);
  });

  it('turns a conflict into a note', () => {
    const [no, maybe] = availabilityConflicts(plannedPeople(board, contacts, actors), reading);
    expect(conflictNote(no!, { t, locale: 'de-DE' })).toEqual({
      id: 'availability:day:1:anna',
      source: 'availability',
      level: 'warning',
      breakId: 'day:1',
      person: 'Anna (ANNA)',
      text: 'Hat für diesen Tag „kann nicht“ gesagt',
      basis: 'per Link, 03.05.',
    });
    expect(conflictNote(maybe!, { t, locale: 'de-DE' })).toMatchObject({ level: 'notice', person: 'Kim', basis: 'von Hand, 03.05.' });
  });
});
