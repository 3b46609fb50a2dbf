// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../app/testSupport';
import type { Contact } from '../production/contacts/contacts';
import type { PlannedPerson } from '../production/schedule/people';
import { ServerError } from '../shell/errors';
import { CallSheetMailDialog } from './CallSheetMail';
import type { PersonalMail } from './callSheetSendouts';
import type { Sendout } from './records';
import type { TeamService } from './teamService';
import type { SendoutRequest } from './validate';

let view: Rendered | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const day = 'Dispo – Drehtag 3, 04.05.2026';
const contact = (id: string, change: Partial<Contact> = {}): Contact => ({ id, name: id, department: 'camera', job: '', phone: '', email: `${id.toLowerCase()}@example.de`, notes: '', roles: [], ...change });
const person = (c: Contact, roles: string[] = []): PlannedPerson => ({ contact: c, roles });
const sent: Sendout = { id: 's', kind: 'callsheet', projectId: 'p1', title: day, createdAt: '', expiresAt: '', withdrawn: false, recipients: [] };
const button = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('button')].find((node) => node.textContent === text);
const body = () => document.body.textContent ?? '';
const checkbox = (label: string) => [...document.querySelectorAll<HTMLLabelElement>('label')].find((node) => node.textContent?.startsWith(label))?.querySelector('input');
async function click(node: HTMLElement | null | undefined) {
  expect(node).toBeTruthy();
  await act(async () => node!.click());
  await settle();
}

async function mount(people: PlannedPerson[], send: (request: SendoutRequest) => Promise<Sendout> = async () => sent, personalMail?: PersonalMail) {
  const requests: SendoutRequest[] = [];
  const team = {
    send: vi.fn(async (request: SendoutRequest) => {
      requests.push(request);
      return send(request);
    }),
    sendouts: vi.fn(async () => []),
    withdraw: vi.fn(),
    teamMembers: vi.fn(async () => []),
    notifyMentions: vi.fn(),
  } as unknown as TeamService;
  const onSent = vi.fn();
  const harness = await frameHarness({ team });
  view = await render(
    harness.wrap(
      <CallSheetMailDialog
        projectId="p1"
        sendoutTitle={day}
        documentName="Film – Dispo 3.pdf"
        people={people}
        contacts={people.map((entry) => entry.contact)}
        render={async () => Uint8Array.of(37, 80, 68, 70)}
        onSent={onSent}
        onClose={() => undefined}
        {...(personalMail ? { personalMail } : {})}
      />,
    ),
  );
  await settle();
  return { requests, onSent };
}

describe('CallSheetMailDialog', () => {
  it('offers the people with an address and sends the day’s call sheet to all', async () => {
    const ida = contact('Ida', { department: 'cast', roles: ['ANNA', 'BEA'] });
    const { requests, onSent } = await mount([person(ida, ['ANNA', 'BEA']), person(contact('Kai', { job: 'Kamera' })), person(contact('Ton', { email: '' }))]);
    expect(body()).toContain('spielt ANNA, BEA · ida@example.de');
    expect(body()).toContain('Kamera · kai@example.de');
    expect(body()).toContain('Ohne E-Mail-Adresse: Ton');
    await click(button('Senden'));
    await vi.waitFor(() => expect(onSent).toHaveBeenCalledWith(2, false), { timeout: 10_000 });
    expect(requests.map((request) => [request.kind, request.title, request.documentName, request.recipients])).toEqual([
      ['callsheet', day, 'Film – Dispo 3.pdf', [{ email: 'ida@example.de', name: 'Ida' }, { email: 'kai@example.de', name: 'Kai' }]],
    ]);
  });

  it('shows the list problem with everybody unticked', async () => {
    const { requests } = await mount([person(contact('Kai'))]);
    await click(checkbox('Kai'));
    await click(button('Senden'));
    expect(body()).toContain('Bitte mindestens eine Person mit E-Mail-Adresse.');
    expect(requests).toEqual([]);
  });

  it('allows 10 more rows after 40 people', async () => {
    await mount(Array.from({ length: 40 }, (_, i) => person(contact(`P${i}`))));
    for (let i = 0; i < 10; i++) await click(button('Empfänger hinzufügen'));
    expect(body()).toContain('50 von höchstens 50');
    expect(button('Empfänger hinzufügen')!.disabled).toBe(true);
    expect(document.querySelector('legend')?.textContent).toBe('Empfänger 41');
  });

  it('sends personal call sheets, tells how many went out after a failure and sends only the rest', async () => {
    let failOnce = true;
    const mail: PersonalMail = { title: (name) => `${day} – ${name}`, documentName: (name) => `${name}.pdf`, renderPdf: vi.fn(async () => Uint8Array.of(37, 80, 68, 70)) };
    const { requests, onSent } = await mount(
      [person(contact('Ada')), person(contact('Ben')), person(contact('Cem'))],
      async (request) => {
        if (request.recipients[0]!.name === 'Ben' && failOnce) {
          failOnce = false;
          throw new ServerError('unavailable', '503');
        }
        return sent;
      },
      mail,
    );
    await click(checkbox('Persönliche Dispo je Empfänger'));
    await click(button('Senden'));
    await vi.waitFor(() => expect(body()).toContain('An 1 von 3 Personen gesendet. Der Quillhaven-Server ist gerade nicht erreichbar.'), { timeout: 10_000 });
    expect(checkbox('Persönliche Dispo je Empfänger')!.disabled).toBe(true);
    await click(button('Senden'));
    await vi.waitFor(() => expect(onSent).toHaveBeenCalledWith(3, true), { timeout: 10_000 });
    expect(requests.map((request) => request.title)).toEqual([`${day} – Ada`, `${day} – Ben`, `${day} – Ben`, `${day} – Cem`]);
  });
});
