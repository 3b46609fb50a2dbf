import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { createTextService } from '../../i18n/textService';
import { ServerError } from '../../shell/errors';
import { fakeBridge } from '../../shell/testing/fakeBridge';
import {
  availabilityAccessOf,
  availabilityErrorText,
  checkAvailabilityAsk,
  dayNumber,
  dayText,
  defaultPeriod,
  isUsableEmail,
  periodProblem,
  shootingDaysInPeriod,
  type AvailabilityAsk,
} from './availabilityAsk';
import { createAvailabilityService } from './availabilityService';

// The dialogs take today as the local day, the checks as the UTC day; both must hold in a zone
// that is not UTC, across the end of summer time.
let previousZone: string | undefined;
beforeAll(() => {
  previousZone = process.env.TZ;
  process.env.TZ = 'Europe/Berlin';
  expect(new Date(2026, 9, 24, 12).getTimezoneOffset()).toBe(-120);
});
afterAll(() => {
  process.env.TZ = previousZone;
});

const recipients = (n: number) => Array.from({ length: n }, (_, i) => ({ email: `r${i}@example.de`, name: `R ${i}`, contactId: `c${i}` }));
const ask = (change: Partial<AvailabilityAsk> = {}): AvailabilityAsk => ({
  projectId: 'p1',
  title: 'Dreh',
  message: '',
  firstDay: '2030-05-12',
  lastDay: '2030-05-20',
  shootingDays: ['2030-05-12', '2030-05-20'],
  recipients: recipients(1),
  ...change,
});
const failureOf = (change: Partial<AvailabilityAsk>, today = '2030-05-10') => {
  try {
    checkAvailabilityAsk(ask(change), today);
    return null;
  } catch (error) {
    expect(error).toBeInstanceOf(ServerError);
    return [(error as ServerError).code, (error as ServerError).message];
  }
};
const invalid = (message: string) => ['invalid_input', message];

describe('checkAvailabilityAsk', () => {
  it.each([
    ['50 recipients', { recipients: recipients(50) }, null],
    ['51 recipients', { recipients: recipients(51) }, invalid('Bitte 1 bis 50 Personen.')],
    ['no recipient', { recipients: [] }, invalid('Bitte 1 bis 50 Personen.')],
    ['a second @', { recipients: [{ email: 'a@x@b.de', name: '', contactId: 'c' }] }, invalid('Eine E-Mail-Adresse ist ungültig.')],
    ['the address before the name', { recipients: [{ email: 'a@b.de', name: 'n'.repeat(101), contactId: 'c' }, { email: 'x', name: '', contactId: 'c' }] }, invalid('Eine E-Mail-Adresse ist ungültig.')],
    ['a name of 100', { recipients: [{ email: 'a@b.de', name: 'n'.repeat(100), contactId: 'c' }] }, null],
    ['a name of 101', { recipients: [{ email: 'a@b.de', name: 'n'.repeat(101), contactId: 'c' }] }, invalid('Ein Name ist zu lang.')],
    ['a contact id of 100', { recipients: [{ email: 'a@b.de', name: '', contactId: 'k'.repeat(100) }] }, null],
    ['a contact id of 101', { recipients: [{ email: 'a@b.de', name: '', contactId: 'k'.repeat(101) }] }, invalid('Eine Person ist kein Kontakt des Projekts.')],
    ['an empty contact id', { recipients: [{ email: 'a@b.de', name: '', contactId: '' }] }, invalid('Eine Person ist kein Kontakt des Projekts.')],
    ['contacts before the project', { projectId: '', recipients: [{ email: 'a@b.de', name: '', contactId: 'c/1' }] }, invalid('Eine Person ist kein Kontakt des Projekts.')],
    ['a project id with a dot', { projectId: 'p.1' }, invalid('Das Projekt fehlt.')],
    ['a title of blanks', { title: '   ' }, invalid('Der Titel fehlt oder ist zu lang.')],
    ['a title of 200 between blanks', { title: ` ${'t'.repeat(200)} ` }, null],
    ['the title before the message', { title: '', message: 'm'.repeat(2001) }, invalid('Der Titel fehlt oder ist zu lang.')],
    ['a message of 2000', { message: 'm'.repeat(2000) }, null],
    ['a message of 2001', { message: 'm'.repeat(2001) }, invalid('Die Nachricht ist zu lang.')],
    ['no first day', { firstDay: '' }, invalid('Bitte einen Zeitraum von höchstens 120 Tagen, der noch kommt.')],
    ['121 days', { lastDay: '2030-09-09', shootingDays: [] }, invalid('Bitte einen Zeitraum von höchstens 120 Tagen, der noch kommt.')],
    ['120 days', { lastDay: '2030-09-08' }, null],
    ['ended yesterday', { firstDay: '2030-05-01', lastDay: '2030-05-09', shootingDays: [] }, null],
    ['ended two days ago', { firstDay: '2030-05-01', lastDay: '2030-05-08', shootingDays: [] }, invalid('Bitte einen Zeitraum von höchstens 120 Tagen, der noch kommt.')],
    ['the period before the shooting days', { lastDay: '2030-05-02', shootingDays: ['x'] }, invalid('Bitte einen Zeitraum von höchstens 120 Tagen, der noch kommt.')],
    ['a shooting day after the period', { shootingDays: ['2030-05-21'] }, invalid('Ein Drehtag liegt außerhalb des Zeitraums.')],
    ['a shooting day that is no day', { shootingDays: ['2030-02-30'] }, invalid('Ein Drehtag liegt außerhalb des Zeitraums.')],
  ] as const)('%s', (_name, change, expected) => {
    expect(failureOf(change as Partial<AvailabilityAsk>)).toEqual(expected);
  });

  describe('on its own clock', () => {
    afterEach(() => vi.useRealTimers());
    it('takes today as the UTC day, not the local one', () => {
      // 23:30 UTC on 10 May 2030 is already the 11th in Berlin; a period that ended on the
      // 9th is still yesterday's by UTC.
      vi.useFakeTimers({ now: Date.UTC(2030, 4, 10, 23, 30) });
      expect(() => checkAvailabilityAsk(ask({ firstDay: '2030-05-01', lastDay: '2030-05-09', shootingDays: [] }))).not.toThrow();
      vi.setSystemTime(Date.UTC(2030, 4, 11, 0, 30));
      expect(() => checkAvailabilityAsk(ask({ firstDay: '2030-05-01', lastDay: '2030-05-09', shootingDays: [] }))).toThrow(
        'Bitte einen Zeitraum von höchstens 120 Tagen, der noch kommt.',
      );
    });
  });
});

describe('day arithmetic', () => {
  it('counts whole days across the end of summer time', () => {
    expect(dayNumber('1970-01-01')).toBe(0);
    expect(dayNumber('2026-10-26')! - dayNumber('2026-10-24')!).toBe(2);
    expect(dayText(dayNumber('2026-10-25')!)).toBe('2026-10-25');
    expect(dayNumber('2026-02-29')).toBeNull();
  });

  it.each([
    ['the coming dates only, sorted', ['2030-05-20', '2030-05-12', null, '2030-04-01'], '2030-05-10', { first: '2030-05-12', last: '2030-05-20' }],
    ['cut to 120 days', ['2030-05-12', '2030-11-28'], '2030-05-10', { first: '2030-05-12', last: '2030-09-08' }],
    ['today counts as coming', ['2030-05-10'], '2030-05-10', { first: '2030-05-10', last: '2030-05-10' }],
    ['across 25 October', ['2026-10-24', '2026-10-26', 'bald'], '2026-10-24', { first: '2026-10-24', last: '2026-10-26' }],
    ['nothing coming', ['2030-05-01', undefined], '2030-05-10', null],
  ] as const)('defaultPeriod: %s', (_name, dates, today, expected) => {
    expect(defaultPeriod(dates, today)).toEqual(expected);
  });

  it.each([
    ['no first day', '', '2030-05-20', '2030-05-09', 'missing'],
    ['an impossible last day', '2030-05-12', '2030-02-30', '2030-05-09', 'missing'],
    ['one day', '2030-05-12', '2030-05-12', '2030-05-09', null],
    ['reversed', '2030-05-13', '2030-05-12', '2030-05-09', 'order'],
    ['120 days', '2030-05-12', '2030-09-08', '2030-05-09', null],
    ['121 days', '2030-05-12', '2030-09-09', '2030-05-09', 'tooLong'],
    ['ending on the earliest day', '2030-05-01', '2030-05-09', '2030-05-09', null],
    ['ending before it', '2030-05-01', '2030-05-08', '2030-05-09', 'past'],
    ['the order before the past', '2030-05-02', '2030-05-01', '2030-05-09', 'order'],
    ['across 25 October', '2026-10-24', '2026-10-26', '2026-10-24', null],
  ] as const)('periodProblem: %s', (_name, first, last, earliest, expected) => {
    expect(periodProblem(first, last, earliest)).toBe(expected);
  });

  it('shootingDaysInPeriod keeps each day inside once, sorted', () => {
    expect(shootingDaysInPeriod(['2030-05-20', '2030-05-12', '2030-05-20', null, '2030-05-21', '2030-05-11', 'x'], '2030-05-12', '2030-05-20')).toEqual(['2030-05-12', '2030-05-20']);
    expect(shootingDaysInPeriod(['2026-10-25', '2026-10-24', '2026-10-26'], '2026-10-24', '2026-10-25')).toEqual(['2026-10-24', '2026-10-25']);
  });

  it.each([
    ['a@b.de', true],
    ['a@x@b.de', false],
    ['a@b.d', false],
    [`${'a'.repeat(249)}@b.de`, true],
    [`${'a'.repeat(250)}@b.de`, false],
  ])('isUsableEmail %s', (address, usable) => {
    expect(isUsableEmail(address)).toBe(usable);
  });
});

describe('words of failures and access', () => {
  it('shows the code’s text, and the message only for internal failures', async () => {
    const de = await createTextService('de');
    const en = await createTextService('en');
    const t = de.t.bind(de);
    expect(availabilityErrorText(t, new ServerError('rate_limited', 'x'))).toBe(
      'Für heute sind genug Mails verschickt (höchstens 100 in 24 Stunden). Versuch es später noch einmal.',
    );
    expect(availabilityErrorText(t, new ServerError('invalid_input', 'Bitte 1 bis 50 Personen.'))).toBe(
      'Der Server hat die Angaben nicht angenommen. Prüfe Adressen und Zeitraum.',
    );
    expect(availabilityErrorText(t, { code: 'network', message: 'x' })).toBe('Keine Verbindung zum Quillhaven-Server. Prüfe deine Internetverbindung.');
    expect(availabilityErrorText(t, { code: 'internal', message: 'Antwort des Servers: json: x' })).toBe('Das hat nicht geklappt: Antwort des Servers: json: x');
    expect(availabilityErrorText(en.t.bind(en), { code: 'not_found', message: 'x' })).toBe('This request no longer exists on the server.');
    expect(availabilityAccessOf(t, true, false, false)).toEqual({ canAsk: false, hint: 'Für Anfragen per Link brauchst du ein Quillhaven-Konto. Von Hand eintragen geht auch ohne.' });
    expect(availabilityAccessOf(t, false, true, false).canAsk).toBe(false);
    expect(availabilityAccessOf(t, true, true, true)).toEqual({ canAsk: false, hint: 'Deine Anmeldung ist abgelaufen. Melde dich neu an, um per Link anzufragen.' });
    expect(availabilityAccessOf(t, true, true, false)).toEqual({ canAsk: true, hint: null });
  });
});

const recipientReply = {
  email: 'a@b.de',
  name: 'A',
  contactId: 'c0',
  days: { '2030-05-12': { answer: 'yes', at: 't1', via: 'link' }, '2030-05-20': { answer: 'no', at: 't2' } },
  note: '',
  noteAt: null,
  answeredAt: 't2',
};
const requestReply = {
  id: 'r1',
  projectId: 'p1',
  title: 'Dreh',
  firstDay: '2030-05-12',
  lastDay: '2030-05-20',
  shootingDays: ['2030-05-12'],
  createdAt: '2030-05-01T10:00:00Z',
  expiresAt: '2030-05-21T00:00:00Z',
  withdrawn: false,
  recipients: [recipientReply],
};

describe('the availability methods', () => {
  function service(language: 'de' | 'en' = 'de') {
    const { host, bridge } = fakeBridge();
    return { host, server: createAvailabilityService(bridge, () => language) };
  }

  it('ask passes the named fields, the trimmed title and the language', async () => {
    const { host, server } = service('en');
    host.reply('server_ask_availability', { ...requestReply, extra: 1 });
    const days = ['2030-05-20', '2030-05-12'];
    const withExtra = { ...ask({ title: ' Dreh ', shootingDays: days }), recipients: [{ email: 'a@b.de', name: 'A', contactId: 'c0', phone: '1' }], extra: true };
    const request = await server.ask(withExtra as AvailabilityAsk);
    expect(request.recipients[0]!.days).toEqual({ '2030-05-12': { answer: 'yes', at: 't1' }, '2030-05-20': { answer: 'no', at: 't2' } });
    expect(request).not.toHaveProperty('extra');
    expect(host.calls).toEqual([
      {
        cmd: 'server_ask_availability',
        args: { input: { projectId: 'p1', title: 'Dreh', message: '', firstDay: '2030-05-12', lastDay: '2030-05-20', shootingDays: days, recipients: [{ email: 'a@b.de', name: 'A', contactId: 'c0' }], language: 'en' } },
      },
    ]);
    expect((host.calls[0]!.args.input as { shootingDays: unknown }).shootingDays).not.toBe(days);
  });

  it('ask refuses a failed check without invoking anything', async () => {
    const { host, server } = service();
    const tooLong = ask({ recipients: [{ email: 'a@b.de', name: '', contactId: 'k'.repeat(101) }] });
    await expect(server.ask(tooLong)).rejects.toMatchObject({ name: 'ServerError', code: 'invalid_input', message: 'Eine Person ist kein Kontakt des Projekts.' });
    expect(host.calls).toEqual([]);
  });

  const withRecipient = (change: Record<string, unknown>, drop?: string) => {
    const recipient: Record<string, unknown> = { ...recipientReply, ...change };
    if (drop) delete recipient[drop];
    return [{ ...requestReply, recipients: [recipient] }];
  };
  it.each([
    ['a recipient without noteAt', withRecipient({}, 'noteAt'), null],
    ['a note that is null', withRecipient({ note: null }), null],
    ['withdrawn as text', [{ ...requestReply, withdrawn: 'no' }], null],
    ['a bare request', requestReply, null],
    ['days that are a list', withRecipient({ days: [] }), null],
    ['a day key that is no day, an unknown answer, an instant that is no text', withRecipient({
      days: { '2030-05-12': { answer: 'yes', at: 't1' }, '2030-02-30': { answer: 'no', at: 't' }, '2030-05-13': { answer: 'perhaps', at: 't' }, '2030-05-14': { answer: 'no', at: 5 }, '2030-05-15': { answer: null, at: 't5' } },
    }), { '2030-05-12': { answer: 'yes', at: 't1' }, '2030-05-15': { answer: null, at: 't5' } }],
  ] as const)('requests with %s', async (_name, reply, days) => {
    const { host, server } = service();
    host.reply('server_availability_requests', reply);
    const result = server.requests('p1');
    if (days) await expect(result).resolves.toMatchObject([{ recipients: [{ days }] }]);
    else await expect(result).rejects.toMatchObject({ code: 'internal', message: 'Unerwartete Antwort von server_availability_requests.' });
    if (days) expect(Object.keys((await result)[0]!.recipients[0]!.days)).toEqual(Object.keys(days));
    expect(host.calls).toEqual([{ cmd: 'server_availability_requests', args: { projectId: 'p1' } }]);
  });

  it('withdraw takes any reply; a failure keeps its code and message', async () => {
    const { host, server } = service();
    host.reply('server_withdraw_availability', { anything: true });
    await expect(server.withdraw('r1')).resolves.toBeUndefined();
    expect(host.calls).toEqual([{ cmd: 'server_withdraw_availability', args: { id: 'r1' } }]);
    host.fail('server_withdraw_availability', { code: 'not_found', message: 'Das gibt es auf dem Server nicht (mehr).' });
    await expect(server.withdraw('r1')).rejects.toMatchObject({ name: 'ServerError', code: 'not_found', message: 'Das gibt es auf dem Server nicht (mehr).' });
  });
});
