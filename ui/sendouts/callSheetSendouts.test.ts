import { describe, expect, it, vi } from 'vitest';
import type { Contact } from '../production/contacts/contacts';
import { ServerError } from '../shell/errors';
import { findPerson, personalConfirmations, sendPersonalCallSheets, splitCallSheetSendouts, type PersonalMail } from './callSheetSendouts';
import type { Sendout, SendoutRecipient } from './records';
import type { SendoutRequest } from './validate';

const contact = (id: string, email: string): Contact => ({ id, name: id, department: 'camera', job: '', phone: '', email, notes: '', roles: [] });
const status = (value: SendoutRecipient['status']): SendoutRecipient => ({ email: 'a@b.de', name: '', status: value, note: '', answeredAt: null });
const sendout = (title: string, change: Partial<Sendout> = {}): Sendout => ({
  id: title,
  kind: 'callsheet',
  projectId: 'p1',
  title,
  createdAt: '',
  expiresAt: '',
  withdrawn: false,
  recipients: [],
  ...change,
});
const day = 'Dispo – Drehtag 3, 04.05.2026';

describe('findPerson', () => {
  const anna = { contact: contact('anna', 'Anna@Example.de'), roles: ['ANNA'] };
  const contacts = [contact('kai', ' kai@example.de ')];
  it.each([
    ['a person of the day by address key', ' anna@example.DE', { contact: anna.contact, roles: ['ANNA'] }],
    ['another contact as a person without roles', 'KAI@example.de', { contact: contacts[0], roles: [] }],
    ['nobody', 'x@example.de', null],
  ])('%s', (_name, address, expected) => {
    expect(findPerson(address, [anna], contacts)).toEqual(expected);
  });
});

describe('splitCallSheetSendouts', () => {
  it('keeps the day’s general and personal call-sheet send-outs in order', () => {
    const split = splitCallSheetSendouts(
      [
        sendout(`${day} – Ida`),
        sendout(day),
        sendout('Dispo – Drehtag 4, 05.05.2026'),
        sendout(`${day} – `),
        sendout(day, { id: 'approval', kind: 'approval' }),
        sendout(`${day} – Kai – Kamera`),
      ],
      day,
    );
    expect(split.general.map((entry) => entry.id)).toEqual([day]);
    expect(split.personal.map((entry) => entry.name)).toEqual(['Ida', 'Kai – Kamera']);
  });

  it.each([
    ['all confirmed', [[status('confirmed')], [status('confirmed'), status('confirmed')]], { confirmed: 2, total: 2 }],
    ['one still open', [[status('confirmed'), status('open')]], { confirmed: 0, total: 1 }],
    ['without recipients', [[]], { confirmed: 0, total: 1 }],
  ])('counts confirmations: %s', (_name, recipients, expected) => {
    const entries = recipients.map((list, at) => ({ name: `n${at}`, sendout: sendout(`t${at}`, { recipients: list }) }));
    expect(personalConfirmations([...entries, { name: 'w', sendout: sendout('w', { withdrawn: true, recipients: [status('confirmed')] }) }])).toEqual(expected);
  });
});

describe('sendPersonalCallSheets', () => {
  it('sends one call sheet each and, after a failure at the second, only the rest', async () => {
    const requests: SendoutRequest[] = [];
    let failOnce = true;
    const server = {
      send: vi.fn(async (request: SendoutRequest) => {
        if (request.recipients[0]!.email === 'b@example.de' && failOnce) {
          failOnce = false;
          throw new ServerError('unavailable', '503');
        }
        requests.push(request);
        return sendout(request.title);
      }),
    };
    const mail: PersonalMail = {
      title: (name) => `${day} – ${name}`,
      documentName: (name) => `Film – Dispo 3 – ${name}.pdf`,
      renderPdf: vi.fn(async () => Uint8Array.of(37, 80, 68, 70)),
    };
    const job = {
      projectId: 'p1',
      message: 'Bis morgen',
      mail,
      recipients: [
        { recipient: { email: 'a@example.de', name: ' Ada ' }, person: null },
        { recipient: { email: 'b@example.de', name: '' }, person: null },
        { recipient: { email: 'c@example.de', name: 'Cem' }, person: null },
      ],
    };
    const sent = new Set<string>();
    await expect(sendPersonalCallSheets(server, job, sent)).rejects.toMatchObject({ code: 'unavailable' });
    expect([...sent]).toEqual(['a@example.de']);
    await sendPersonalCallSheets(server, job, sent);
    expect(requests.map((request) => [request.kind, request.title, request.documentName, request.recipients])).toEqual([
      ['callsheet', `${day} – Ada`, 'Film – Dispo 3 – Ada.pdf', [{ email: 'a@example.de', name: ' Ada ' }]],
      ['callsheet', `${day} – b@example.de`, 'Film – Dispo 3 – b@example.de.pdf', [{ email: 'b@example.de', name: '' }]],
      ['callsheet', `${day} – Cem`, 'Film – Dispo 3 – Cem.pdf', [{ email: 'c@example.de', name: 'Cem' }]],
    ]);
  });
});
