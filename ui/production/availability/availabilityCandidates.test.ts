import { describe, expect, it } from 'vitest';
import { allCandidates, requestCandidates, requestRecipients, selectionProblem, type Candidates } from './availabilityCandidates';
import { defaultPeriod } from './availabilityAsk';
import type { Contact } from '../contacts/contacts';
import { plannedPeople } from '../schedule/people';
import { boardOf, contact } from '../testing/planFixture';

const withEmail = (c: Contact, email: string): Contact => ({ ...c, email });

// Anna plays only on the 12th, Bea on the 20th and the 20th of June; Kim and Lou are crew,
// Dora is cast who plays nothing, Ole is cast without an address, Max crew with a bad one.
const contacts = [
  withEmail(contact('kim', 'Kim', 'camera'), ' Kim@Example.de '),
  withEmail(contact('anna', 'Anna', 'cast', ['ANNA']), 'anna@example.de'),
  withEmail(contact('bea', `  ${'B'.repeat(150)}  `, 'cast', ['BEA']), 'bea@example.de'),
  withEmail(contact('dora', 'Dora', 'cast', ['DORA']), 'dora@example.de'),
  contact('ole', 'Ole', 'cast', ['OLE']),
  withEmail(contact('max', 'Max', 'sound'), 'max@example'),
  withEmail(contact('lou', 'Lou', 'lighting'), 'kim@example.de'),
];
const board = boardOf(
  [
    { date: '2030-05-12', cast: ['ANNA', 'OLE'] },
    { date: '2030-05-20', cast: ['BEA'] },
    { date: '2030-06-20', cast: ['BEA'] },
  ],
  ['ANNA', 'BEA', 'OLE'],
);
const days = plannedPeople(board, contacts, new Map());
const castNumber = new Map([['ANNA', 1], ['BEA', 2], ['OLE', 3]]);
const ids = (list: readonly { contact: Contact }[]) => list.map((c) => c.contact.id);
const suggested = (candidates: Candidates) => allCandidates(candidates).filter((c) => c.suggested).map((c) => c.contact.id);

describe('requestCandidates', () => {
  it('groups by what the board says and suggests the cast of the period and the crew', () => {
    const period = defaultPeriod(days.map((day) => day.date), '2030-05-14');
    expect(period).toEqual({ first: '2030-05-20', last: '2030-06-20' });
    const candidates = requestCandidates(days, contacts, castNumber, period);
    expect(ids(candidates.cast)).toEqual(['anna', 'bea']);
    expect(ids(candidates.crew)).toEqual(['kim', 'lou']);
    expect(ids(candidates.others)).toEqual(['dora']);
    expect(candidates.withoutEmail.map((c) => c.id)).toEqual(['ole', 'max']);
    // Anna plays only before the period: listed, not chosen.
    expect(suggested(candidates)).toEqual(['bea', 'kim', 'lou']);
    expect(candidates.cast[0]!.roles).toEqual(['ANNA']);
  });

  it('suggests every playing cast member without a period', () => {
    expect(suggested(requestCandidates(days, contacts, castNumber, null))).toEqual(['anna', 'bea', 'kim', 'lou']);
  });
});

describe('requestRecipients and selectionProblem', () => {
  const candidates = requestCandidates(days, contacts, castNumber, null);

  it('keeps the first of two addresses that differ in case and blanks, and cuts names to 100', () => {
    const recipients = requestRecipients(candidates, new Set(['lou', 'kim', 'bea', 'ole']));
    expect(recipients).toEqual([
      { email: 'bea@example.de', name: 'B'.repeat(100), contactId: 'bea' },
      { email: 'Kim@Example.de', name: 'Kim', contactId: 'kim' },
    ]);
  });

  it('counts only chosen candidates', () => {
    expect(selectionProblem(candidates, new Set())).toBe('none');
    expect(selectionProblem(candidates, new Set(['ole', 'gone']))).toBe('none');
    expect(selectionProblem(candidates, new Set(['dora']))).toBeNull();
    const many = Array.from({ length: 51 }, (_, i) => withEmail(contact(`c${i}`, `C ${i}`, 'camera'), `c${i}@example.de`));
    const crowd = requestCandidates(plannedPeople(board, many, new Map()), many, castNumber, null);
    expect(selectionProblem(crowd, new Set(many.map((c) => c.id)))).toBe('tooMany');
    expect(selectionProblem(crowd, new Set(many.slice(1).map((c) => c.id)))).toBeNull();
  });
});
