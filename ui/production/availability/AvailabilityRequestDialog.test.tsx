// @vitest-environment jsdom
import { act } from 'react';
import type * as Y from 'yjs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { settle } from '../../app/testSupport';
import { ServerError } from '../../shell/errors';
import { dayNumber, dayText } from './availabilityAsk';
import type { AvailabilityService } from './availabilityService';
import { localToday } from '../calendar/month';
import { addContact, readContacts, setContactField } from '../contacts/contacts';
import { setScheduleSettings } from '../schedule/schedule';
import { button, mount, press, unmount } from '../testing/stripboardHarness';
import { dateFields, enterDate, shownDate } from '../testing/dateInputs';

afterEach(unmount);

const ids: Record<string, string> = {};
/** Mia plays on the dated day, Kim (crew) shares her address in another case, Ole plays nothing, Pia has no address. */
function prepare(doc: Y.Doc) {
  setScheduleSettings(doc, { startDate: '2030-05-13' });
  addContact(doc, 'Ole', 'cast');
  addContact(doc, 'Pia', 'sound');
  for (const contact of readContacts(doc)) ids[contact.name] = contact.id;
  setContactField(doc, ids.Mia!, 'email', ' Mia@Example.de ');
  setContactField(doc, ids.Kim!, 'email', 'mia@example.de');
  setContactField(doc, ids.Ole!, 'email', 'ole@example.de');
}

function service(overrides: Partial<AvailabilityService> = {}): AvailabilityService {
  return { ask: vi.fn(async () => ({}) as never), requests: vi.fn(async () => []), withdraw: vi.fn(async () => undefined), ...overrides };
}

const dialogs = () => [...document.querySelectorAll<HTMLElement>('[role="dialog"]')];
const requestDialog = () => dialogs().find((node) => node.querySelector('h2, [slot="title"]')?.textContent === 'Verfügbarkeit per Link anfragen');
const requestText = () => requestDialog()?.textContent ?? '';
const box = (name: string) => [...requestDialog()!.querySelectorAll('label')].find((node) => node.querySelector('span')?.textContent === name)!.querySelector('input')!;
const alerts = () => [...requestDialog()!.querySelectorAll('[role="alert"]')].map((node) => node.textContent);
const outerStatus = () => dialogs()[0]!.querySelector('[role="status"]')?.textContent ?? '';

async function setValue(input: HTMLInputElement | HTMLTextAreaElement, value: string) {
  await act(async () => {
    const proto = input instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const titleInput = () => requestDialog()!.querySelector<HTMLInputElement>('input[type="text"]:not([hidden])')!;
const dates = () => dateFields(requestDialog()!);
async function submit() {
  await act(async () => requestDialog()!.querySelector('form')!.requestSubmit());
  await settle();
}

async function openRequest(availability: AvailabilityService) {
  await mount({ prepare, availability });
  await press('Verfügbarkeit');
  await settle();
  await press('Per Link anfragen …');
  expect(requestDialog()).toBeDefined();
}

describe('the availability request dialog', () => {
  it('proposes whom to ask and the period, sends one request per address and reports the count', async () => {
    const availability = service();
    await openRequest(availability);
    const text = requestText();
    expect(text).toContain('Besetzung');
    expect(text).toContain('spielt MIA · Mia@Example.de');
    expect(text).toContain('Weitere Besetzung');
    expect(text).toContain('Ohne E-Mail-Adresse: Pia');
    expect(text).toContain('1 Drehtag im Zeitraum; die Seite hebt ihn hervor.');
    expect(dates().map(shownDate)).toEqual(['2030-05-13', '2030-05-13']);
    expect([box('Mia').checked, box('Kim').checked, box('Ole').checked]).toEqual([true, true, false]);
    expect(requestDialog()!.querySelectorAll('input[type="checkbox"]')).toHaveLength(3);
    expect(text).toContain('2 Personen gewählt');

    await setValue(titleInput(), 'Dreh Mai');
    await setValue(requestDialog()!.querySelector('textarea')!, '  Bitte bis Freitag.  ');
    await submit();
    expect(availability.ask).toHaveBeenCalledWith({
      projectId: 'p1',
      title: 'Dreh Mai',
      message: 'Bitte bis Freitag.',
      firstDay: '2030-05-13',
      lastDay: '2030-05-13',
      shootingDays: ['2030-05-13'],
      recipients: [{ email: 'Mia@Example.de', name: 'Mia', contactId: ids.Mia }],
    });
    expect(requestDialog()).toBeUndefined();
    expect(outerStatus()).toBe('Anfrage an 1 Person gesendet.');
    expect(availability.requests).toHaveBeenCalledTimes(2);
  });

  const yesterday = () => dayText(dayNumber(localToday())! - 1);
  const twoDaysAgo = () => dayText(dayNumber(localToday())! - 2);
  it.each([
    { name: 'no dates', first: () => '', last: () => '', message: 'Bitte Anfang und Ende wählen.', beforeTry: false },
    { name: 'end before start', first: () => '2030-05-20', last: () => '2030-05-13', message: 'Das Ende liegt vor dem Anfang.', beforeTry: true },
    { name: '121 days', first: () => '2030-05-01', last: () => '2030-08-29', message: 'Höchstens 120 Tage auf einmal.', beforeTry: true },
    { name: 'ended yesterday', first: twoDaysAgo, last: yesterday, message: 'Der Zeitraum ist schon vorbei.', beforeTry: true },
  ])('shows the period problem with $name and sends nothing', async ({ first, last, message, beforeTry }) => {
    const availability = service();
    await openRequest(availability);
    await setValue(titleInput(), 'Dreh');
    const [from, to] = dates();
    await enterDate(to!, last());
    await enterDate(from!, first());
    expect(alerts().includes(message)).toBe(beforeTry);
    expect(requestText()).not.toContain('Drehtag im Zeitraum');
    await submit();
    expect(alerts()).toEqual([message]);
    expect(availability.ask).not.toHaveBeenCalled();
  });

  it('after a try with nobody chosen and no title names both problems and sends nothing', async () => {
    const availability = service();
    await openRequest(availability);
    expect(titleInput().value).toBe('');
    await act(async () => box('Mia').click());
    await act(async () => box('Kim').click());
    expect(requestText()).toContain('0 Personen gewählt');
    expect(alerts()).toEqual([]);
    await submit();
    expect(alerts()).toEqual(['Bitte wähl mindestens eine Person.']);
    expect(requestText()).toContain('Bitte einen Titel.');
    expect(availability.ask).not.toHaveBeenCalled();
  });

  it('keeps the input after a failure of the service and sends again', async () => {
    const ask = vi.fn().mockRejectedValueOnce(new ServerError('rate_limited', 'limit')).mockResolvedValueOnce({});
    const availability = service({ ask });
    await openRequest(availability);
    await act(async () => box('Ole').click());
    await setValue(titleInput(), 'Dreh Mai');
    await submit();
    expect(alerts()).toEqual(['Für heute sind genug Mails verschickt (höchstens 100 in 24 Stunden). Versuch es später noch einmal.']);
    expect(titleInput().value).toBe('Dreh Mai');
    expect(box('Ole').checked).toBe(true);
    expect(box('Ole').disabled).toBe(false);
    expect(button('Senden')?.disabled).toBe(false);
    await submit();
    expect(ask).toHaveBeenCalledTimes(2);
    expect(ask.mock.calls[1]![0].recipients.map((recipient: { contactId: string }) => recipient.contactId)).toEqual([ids.Mia, ids.Ole]);
    expect(outerStatus()).toBe('Anfrage an 2 Personen gesendet.');
  });

  it('cannot be opened by a signed-out user', async () => {
    await mount({ prepare, availability: service(), status: { user: null, expired: false } });
    await press('Verfügbarkeit');
    await settle();
    expect(button('Per Link anfragen …')?.disabled).toBe(true);
  });
});
