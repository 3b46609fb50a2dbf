// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../app/testSupport';
import { titledScript } from '../screenplay/layout/fixtures';
import { ServerError } from '../shell/errors';
import type { AccountStatus } from '../account/records';
import type { Language } from '../i18n/textService';
import { RecipientsEditor } from './RecipientsEditor';
import { SendoutDialog, type SendoutDialogProps } from './SendoutDialog';
import type { SendoutRequest } from './validate';
import type { TeamService } from './teamService';
import type { Sendout } from './records';
import type { RecipientRow } from './recipients';

let view: Rendered | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const sent: Sendout = { id: 's', kind: 'approval', projectId: 'p1', title: 't', createdAt: '', expiresAt: '', withdrawn: false, recipients: [] };

function recordingTeam(send: (request: SendoutRequest) => Promise<Sendout> = async () => sent) {
  const requests: SendoutRequest[] = [];
  const team: TeamService = {
    send: vi.fn(async (request: SendoutRequest) => {
      requests.push(request);
      return send(request);
    }),
    sendouts: vi.fn(async () => []),
    withdraw: vi.fn(async () => undefined),
    teamMembers: vi.fn(async () => []),
    notifyMentions: vi.fn(async () => undefined),
  };
  return { team, requests };
}

const input = (name: string) => {
  const found = document.querySelector<HTMLInputElement>(`input[name="${name}"], textarea[name="${name}"]`);
  expect(found, name).not.toBeNull();
  return found!;
};
const nameField = (number: number, legend = 'Empfänger') => {
  const group = [...document.querySelectorAll('fieldset')].find((node) => node.querySelector('legend')?.textContent === `${legend} ${number}`);
  const found = group?.querySelector<HTMLInputElement>('input[role="combobox"]');
  expect(found, `name ${number}`).toBeTruthy();
  return found!;
};
async function type(field: HTMLInputElement | HTMLTextAreaElement, value: string) {
  const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(prototype, 'value')!.set!.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const button = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('button')].find((node) => node.textContent === text || node.getAttribute('aria-label') === text);
async function press(text: string) {
  const found = button(text);
  expect(found, text).toBeDefined();
  await act(async () => found!.click());
  await settle();
}
const body = () => document.body.textContent ?? '';

async function mount(
  options: { team?: TeamService; status?: AccountStatus; language?: Language; props?: Partial<SendoutDialogProps> } = {},
) {
  const harness = await frameHarness({ team: options.team ?? recordingTeam().team, status: options.status, language: options.language });
  const props: SendoutDialogProps = {
    documentTitle: 'Akt 1/2: Fähre',
    projectId: 'p1',
    content: titledScript,
    sceneNumbers: true,
    contacts: [],
    render: vi.fn(async () => Uint8Array.of(37, 80, 68, 70)),
    onSent: vi.fn(),
    onClose: vi.fn(),
    ...options.props,
  };
  view = await render(harness.wrap(<SendoutDialog {...props} />));
  return props;
}

describe('SendoutDialog', () => {
  it('types a key made before a click into another field into the field it was typed in', async () => {
    await mount();
    const name = nameField(1);
    const email = input('recipient-email-1');
    await type(name, 'Ada Ber');
    const at = (event: Event, timeStamp: number) => Object.defineProperty(event, 'timeStamp', { value: timeStamp });
    const key = async (target: HTMLElement, value: string, timeStamp: number) => {
      const event = at(new KeyboardEvent('keydown', { key: value, bubbles: true, cancelable: true }), timeStamp);
      await act(async () => target.dispatchEvent(event));
      return event.defaultPrevented;
    };
    await act(async () => {
      name.focus();
      name.setSelectionRange(7, 7);
    });
    // The click into the address is handled before the keys typed ahead of it.
    await act(async () => {
      email.dispatchEvent(at(new MouseEvent('mousedown', { bubbles: true }), 1000));
      email.focus();
    });
    expect(await key(email, 'g', 990)).toBe(true);
    expect(await key(email, 'x', 995)).toBe(true);
    expect(await key(email, 'Backspace', 996)).toBe(true);
    expect(await key(email, 'Shift', 997)).toBe(false);
    expect([name.value, email.value]).toEqual(['Ada Berg', '']);
    // Keys made after the click stay where they are.
    expect(await key(email, 'a', 1010)).toBe(false);
    expect(name.value).toBe('Ada Berg');
  });

  it('shows problems only after the first attempt and sends nothing while any is there', async () => {
    const { team, requests } = recordingTeam();
    await mount({ team });
    expect(body()).not.toContain('Bitte mindestens eine Person');
    await press('Senden');
    expect(body()).toContain('Bitte mindestens eine Person mit E-Mail-Adresse.');
    await type(input('title'), '   ');
    await type(nameField(1), 'Ada');
    await press('Empfänger hinzufügen');
    await type(input('recipient-email-2'), 'Bea@Example.de');
    await press('Empfänger hinzufügen');
    await type(input('recipient-email-3'), 'bea@example.DE');
    await press('Senden');
    expect(body()).toContain('Bitte gib einen Titel an.');
    expect(body()).toContain('Bitte eine gültige E-Mail-Adresse.');
    expect(body()).toContain('Diese Adresse steht schon da.');
    expect(body()).not.toContain('Bitte mindestens eine Person');
    expect(requests).toEqual([]);
  });

  it('sends the merged recipients with the safe document name and reports the count', async () => {
    const { team, requests } = recordingTeam();
    const props = await mount({ team });
    expect(input('title').value).toBe('Akt 1/2: Fähre');
    await type(nameField(1), 'Ada');
    await type(input('recipient-email-1'), ' ada@example.de ');
    await press('Empfänger hinzufügen');
    await type(input('recipient-email-2'), 'bea@example.de');
    await type(document.querySelector('textarea')!, '  Bitte bis Freitag.  ');
    await press('Senden');
    await vi.waitFor(() => expect(props.onSent).toHaveBeenCalledWith(2), { timeout: 10_000 });
    expect(props.render).toHaveBeenCalledWith({ sceneNumbers: true, revisionColors: false });
    expect(requests).toEqual([
      {
        kind: 'approval',
        projectId: 'p1',
        title: 'Akt 1/2: Fähre',
        message: 'Bitte bis Freitag.',
        documentName: 'Akt 12 Fähre.pdf',
        recipients: [
          { email: 'ada@example.de', name: 'Ada' },
          { email: 'bea@example.de', name: '' },
        ],
        pdf: Uint8Array.of(37, 80, 68, 70),
      },
    ]);
    expect(body()).toContain('Wird gesendet …');
  });

  it.each([
    ['a refusal of the service', () => Promise.reject(new ServerError('rate_limited', '429')), 'Für heute sind genug Mails verschickt (höchstens 100 Empfänger in 24 Stunden). Versuch es später noch einmal.'],
    ['a failed rendering', null, 'Das hat nicht geklappt: Courier Prime fehlt.'],
  ] as const)('keeps every input after %s', async (_name, send, text) => {
    const { team, requests } = recordingTeam(send ?? undefined);
    const props = await mount({
      team,
      props: send === null ? { render: vi.fn(async () => Promise.reject(new Error('Courier Prime fehlt.'))) } : {},
    });
    await type(nameField(1), 'Ada');
    await type(input('recipient-email-1'), 'ada@example.de');
    await press('Senden');
    await vi.waitFor(() => expect(body()).toContain(text), { timeout: 10_000 });
    expect(props.onSent).not.toHaveBeenCalled();
    expect(requests).toHaveLength(send === null ? 0 : 1);
    expect(nameField(1).value).toBe('Ada');
    expect(input('recipient-email-1').value).toBe('ada@example.de');
    expect(button('Senden')!.disabled).toBe(false);
  });

  it('words a coverage request in English and sends it as coverage', async () => {
    const { team, requests } = recordingTeam();
    await mount({ team, language: 'en', props: { kind: 'coverage', documentTitle: '' } });
    expect(document.querySelector('[role="dialog"] h2, [role="dialog"] [slot="title"]')?.textContent).toBe('Request coverage');
    await type(nameField(1, 'Recipient'), 'Ada');
    await type(input('recipient-email-1'), 'ada@example.de');
    await press('Send');
    expect(body()).toContain('Please give a title.');
    await type(input('title'), '::');
    await press('Send');
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    expect(requests[0]).toMatchObject({ kind: 'coverage', title: '::', documentName: 'Screenplay.pdf' });
  });

  it('without the right to send shows the hint and sends nothing', async () => {
    const { team, requests } = recordingTeam();
    await mount({ team, status: { user: { id: 'u1', name: 'Ada', email: 'a@b.de' }, expired: true } });
    expect(body()).toContain('Deine Anmeldung ist abgelaufen.');
    expect(button('Senden')!.disabled).toBe(true);
    expect(requests).toEqual([]);
  });
});

describe('RecipientsEditor', () => {
  const rows = (n: number): RecipientRow[] => Array.from({ length: n }, (_, i) => ({ key: `k${i}`, name: '', email: '' }));

  it.each([
    ['50 rows', 0, 50, 'Empfänger 1', '50 von höchstens 50', true],
    ['10 rows after 40', 40, 10, 'Empfänger 41', '50 von höchstens 50', true],
    ['9 rows after 40', 40, 9, 'Empfänger 41', '49 von höchstens 50', false],
  ])('%s', async (_name, offset, count, firstLegend, countText, addDisabled) => {
    const harness = await frameHarness();
    view = await render(harness.wrap(<RecipientsEditor rows={rows(count)} onChange={() => undefined} contacts={[]} problems={new Map()} offset={offset} />));
    expect(document.querySelector('legend')?.textContent).toBe(firstLegend);
    expect(document.querySelectorAll('fieldset')).toHaveLength(count);
    expect(body()).toContain(countText);
    expect(button('Empfänger hinzufügen')!.disabled).toBe(addDisabled);
    expect(button(`Empfänger ${offset + 1} entfernen`)).toBeDefined();
  });
});
