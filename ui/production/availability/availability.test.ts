import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import {
  answerOf,
  availabilitySummary,
  answersFromRequests,
  availabilityLimits,
  availabilityMapName,
  noteOf,
  readAvailability,
  removeContactAvailability,
  setAvailabilityDay,
  setAvailabilityNote,
  takeOverAvailability,
  type AnsweredRequest,
  type AnswerSet,
} from './availability';

const at = (time: string) => Date.parse(`2030-05-10T${time}:00Z`);

function stored(entries: Record<string, unknown>): Y.Doc {
  const doc = new Y.Doc();
  const map = doc.getMap<unknown>(availabilityMapName);
  for (const [key, value] of Object.entries(entries)) map.set(key, value);
  return doc;
}

describe('reading the answers', () => {
  it('splits keys at the last "/" and skips whatever does not read', () => {
    const doc = stored({
      'a/b/2030-05-10': { answer: 'yes', source: 'link', at: 1 },
      '/note': { text: 'nobody', source: 'manual', at: 1 },
      'c1/2030-05-11': { answer: 'no', source: 'manual', at: '123' },
      'c1/2030-02-30': { answer: 'no', source: 'manual', at: 1 },
      'c1/2100-02-29': { answer: 'no', source: 'manual', at: 1 },
      'c1/2032-02-29': { answer: 'yes', source: 'manual', at: 3 },
      'c1/2030-05-12': { answer: 'sometimes', source: 'manual', at: 1 },
      'c1/2030-05-13': { answer: null, source: 'manual', at: 5 },
      'c1/2030-05-14': { answer: 'maybe', source: 'phone', at: 1 },
      'c1/2030-05-15': ['no'],
      'c1/later': { answer: 'no', source: 'manual', at: 1 },
      'c1/note': { text: 'x'.repeat(2500), source: 'link', at: 7 },
      c2: { answer: 'yes', source: 'link', at: 1 },
      'c3/note': { text: 42, source: 'link', at: 1 },
    });
    const reading = readAvailability(doc);
    expect([...reading.keys()]).toEqual(['a/b', 'c1']);
    expect([...reading.get('a/b')!.days]).toEqual([['2030-05-10', { answer: 'yes', source: 'link', at: 1 }]]);
    expect([...reading.get('c1')!.days].sort(([a], [b]) => a.localeCompare(b))).toEqual([
      ['2030-05-13', { answer: null, source: 'manual', at: 5 }],
      ['2032-02-29', { answer: 'yes', source: 'manual', at: 3 }],
    ]);
    expect(reading.get('c1')!.note!.text).toHaveLength(availabilityLimits.note);
    expect(answerOf(reading, 'c1', '2030-05-13')).toBeNull();
    expect(answerOf(reading, 'a/b', '2030-05-10')?.answer).toBe('yes');
    expect(noteOf(reading, 'c1')?.at).toBe(7);
    expect(noteOf(readAvailability(stored({ 'c4/note': { text: '', source: 'manual', at: 1 } })), 'c4')).toBeNull();
  });
});

describe('writing by hand', () => {
  it('stores whole entries, set back to open as null, and refuses what has no valid key', () => {
    const doc = new Y.Doc();
    expect(setAvailabilityDay(doc, 'c1', '2030-05-10', 'yes', 10)).toBe(true);
    expect(setAvailabilityDay(doc, 'c1', '2030-05-10', null, 20)).toBe(true);
    expect(setAvailabilityDay(doc, '', '2030-05-10', 'yes', 10)).toBe(false);
    expect(setAvailabilityDay(doc, 'c1', '2030-5-10', 'yes', 10)).toBe(false);
    expect(setAvailabilityNote(doc, 'c1', 'y'.repeat(2100), 30)).toBe(true);
    expect(doc.getMap(availabilityMapName).toJSON()).toEqual({
      'c1/2030-05-10': { answer: null, source: 'manual', at: 20 },
      'c1/note': { text: 'y'.repeat(2000), source: 'manual', at: 30 },
    });
  });
});

describe('answers from the requests', () => {
  const request = (id: string, recipients: AnsweredRequest['recipients']): AnsweredRequest => ({ id, firstDay: '2030-05-10', lastDay: '2030-05-12', recipients });
  it('keeps days inside the period whose time reads, and a note time that reads', () => {
    const sets = answersFromRequests([
      request('r1', [
        {
          contactId: 'c1',
          days: {
            '2030-05-09': { answer: 'yes', at: '2030-05-01T10:00:00Z' },
            '2030-05-10': { answer: 'no', at: '2030-05-01T10:00:00Z' },
            '2030-05-11': { answer: 'maybe', at: 'yesterday' },
            '2030-05-12': { answer: null, at: '2030-05-01T12:00:00.250+02:00' },
            '2030-05-13': { answer: 'yes', at: '2030-05-01T10:00:00Z' },
          },
          note: 'Nur vormittags',
          noteAt: '2030-05-01T09:00:00Z',
        },
      ]),
      request('r2', [{ contactId: 'c2', days: {}, note: '', noteAt: 'soon' }]),
    ]);
    expect(sets).toEqual([
      {
        contactId: 'c1',
        days: new Map([
          ['2030-05-10', { answer: 'no', at: Date.parse('2030-05-01T10:00:00Z') }],
          ['2030-05-12', { answer: null, at: Date.parse('2030-05-01T10:00:00.250Z') }],
        ]),
        note: 'Nur vormittags',
        noteAt: Date.parse('2030-05-01T09:00:00Z'),
      },
      { contactId: 'c2', days: new Map(), note: '', noteAt: null },
    ]);
  });
});

describe('taking answers over', () => {
  const set = (contactId: string, days: [string, string | null, number][], note?: [string, number]): AnswerSet => ({
    contactId,
    days: new Map(days.map(([day, answer, time]) => [day, { answer: answer as 'yes' | 'maybe' | 'no' | null, at: time }])),
    note: note?.[0] ?? '',
    noteAt: note?.[1] ?? null,
  });
  const hand = { 'c1/2030-05-10': { answer: 'yes', source: 'manual', at: at('10:00') } };
  const contacts = new Set(['c1', 'c2']);

  it.each([
    ['an older link answer leaves the hand entry', hand, [set('c1', [['2030-05-10', 'no', at('09:00')]])], { answer: 'yes', source: 'manual', at: at('10:00') }],
    ['one at the same time leaves it too', hand, [set('c1', [['2030-05-10', 'no', at('10:00')]])], { answer: 'yes', source: 'manual', at: at('10:00') }],
    ['a newer one replaces it', hand, [set('c1', [['2030-05-10', 'no', at('11:00')]])], { answer: 'no', source: 'link', at: at('11:00') }],
    ['a newer open answer replaces it with open', hand, [set('c1', [['2030-05-10', null, at('11:00')]])], { answer: null, source: 'link', at: at('11:00') }],
    [
      'of two requests the later answer wins in either order',
      {},
      [set('c1', [['2030-05-10', 'maybe', at('12:00')]]), set('c1', [['2030-05-10', 'no', at('08:00')]])],
      { answer: 'maybe', source: 'link', at: at('12:00') },
    ],
    [
      'of two requests the later answer wins, later one last',
      {},
      [set('c1', [['2030-05-10', 'no', at('08:00')]]), set('c1', [['2030-05-10', 'maybe', at('12:00')]])],
      { answer: 'maybe', source: 'link', at: at('12:00') },
    ],
    ['a deleted contact\'s answers stay out', {}, [set('c9', [['2030-05-10', 'no', at('11:00')]])], undefined],
    ['an invalid day stays out', {}, [set('c1', [['2030-02-30', 'no', at('11:00')]])], undefined],
  ] as [string, Record<string, unknown>, AnswerSet[], unknown][])('%s', (_name, before, sets, after) => {
    const doc = stored(before);
    const changes = takeOverAvailability(doc, sets, contacts);
    expect(doc.getMap(availabilityMapName).toJSON()['c1/2030-05-10'] ?? doc.getMap(availabilityMapName).toJSON()['c1/2030-02-30']).toEqual(after);
    expect(changes.length).toBe(after !== undefined && (after as { source: string }).source === 'link' ? 1 : 0);
  });

  it('takes a newer note, an empty one too, and never an older one; days first, then notes', () => {
    const doc = stored({ 'c1/note': { text: 'Alt', source: 'manual', at: at('10:00') }, 'c2/note': { text: 'Neu', source: 'manual', at: at('10:00') } });
    const changes = takeOverAvailability(
      doc,
      [set('c1', [], ['', at('11:00')]), set('c2', [['2030-05-11', 'yes', at('09:00')]], ['Älter', at('09:00')])],
      contacts,
    );
    expect(changes.map((change) => [change.kind, change.contactId])).toEqual([['day', 'c2'], ['note', 'c1']]);
    const reading = readAvailability(doc);
    expect([reading.get('c1')?.note, noteOf(reading, 'c1'), reading.get('c2')?.note?.text]).toEqual([{ text: '', source: 'link', at: at('11:00') }, null, 'Neu']);
  });

  it('adds no new key at 20,000 entries but still replaces one, and answers only what it wrote', () => {
    const doc = new Y.Doc();
    const map = doc.getMap<unknown>(availabilityMapName);
    doc.transact(() => {
      for (let i = 0; i < availabilityLimits.entries - 1; i++) map.set(`filler${i}/note`, { text: '', source: 'manual', at: 0 });
    });
    map.set('c1/2030-05-10', { answer: 'yes', source: 'manual', at: at('10:00') });
    expect(map.size).toBe(availabilityLimits.entries);
    expect(setAvailabilityDay(doc, 'c2', '2030-05-10', 'no')).toBe(false);
    const changes = takeOverAvailability(doc, [set('c2', [['2030-05-10', 'no', at('11:00')]]), set('c1', [['2030-05-10', 'no', at('11:00')]], ['Bin krank', at('11:00')])], contacts);
    expect(changes.map((change) => [change.kind, change.contactId])).toEqual([['day', 'c1']]);
    expect(map.size).toBe(availabilityLimits.entries);
    expect(map.get('c1/2030-05-10')).toEqual({ answer: 'no', source: 'link', at: at('11:00') });
    expect(setAvailabilityDay(doc, 'c1', '2030-05-10', 'maybe')).toBe(true);
  });
});

describe('removing a contact\'s answers', () => {
  it('takes c1\'s days and note, not c10\'s, in one transaction', () => {
    const doc = stored({
      'c1/2030-05-10': { answer: 'no', source: 'manual', at: 1 },
      'c1/note': { text: 'x', source: 'manual', at: 1 },
      'c10/2030-05-10': { answer: 'yes', source: 'manual', at: 1 },
      'x/c1/2030-05-10': { answer: 'yes', source: 'manual', at: 1 },
    });
    let transactions = 0;
    doc.on('afterTransaction', () => transactions++);
    removeContactAvailability(doc, 'c1');
    expect([...doc.getMap(availabilityMapName).keys()].sort()).toEqual(['c10/2030-05-10', 'x/c1/2030-05-10']);
    expect(transactions).toBe(1);
    removeContactAvailability(doc, 'c1');
    expect(transactions).toBe(1);
  });
});

describe('a contact\'s summary', () => {
  const summaryOf = (entries: Record<string, unknown>) => availabilitySummary(readAvailability(stored(entries)), 'c1');
  it('lists "no" and "maybe" days sorted, counts "yes", quotes the note and names the newest entry\'s source', () => {
    expect(
      summaryOf({
        'c1/2030-05-12': { answer: 'no', source: 'link', at: 5 },
        'c1/2030-05-10': { answer: 'no', source: 'link', at: 5 },
        'c1/2030-05-11': { answer: 'maybe', source: 'link', at: 5 },
        'c1/2030-05-13': { answer: 'yes', source: 'link', at: 5 },
        'c1/2030-05-14': { answer: 'yes', source: 'manual', at: 4 },
        'c1/2030-05-15': { answer: null, source: 'manual', at: 9 },
        'c1/note': { text: 'Nur vormittags', source: 'link', at: 9 },
        'c10/2030-05-10': { answer: 'no', source: 'manual', at: 99 },
      }),
    ).toEqual({ no: ['2030-05-10', '2030-05-12'], maybe: ['2030-05-11'], yes: 2, note: 'Nur vormittags', latest: { source: 'manual', at: 9 } });
  });

  it.each([
    ['no entry', {}, null],
    ['only open days and an empty note', { 'c1/2030-05-10': { answer: null, source: 'manual', at: 1 }, 'c1/note': { text: '', source: 'link', at: 2 } }, null],
    ['only a note', { 'c1/note': { text: 'Urlaub', source: 'link', at: 2 } }, { no: [], maybe: [], yes: 0, note: 'Urlaub', latest: { source: 'link', at: 2 } }],
  ])('%s', (_name, entries, expected) => {
    expect(summaryOf(entries)).toEqual(expected);
  });
});
