// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../app/testSupport';
import { ServerError } from '../shell/errors';
import type { AccountStatus } from '../account/records';
import { ApprovalsDialog } from './ApprovalsDialog';
import { mediumDateText, momentText } from './moments';
import { SendoutListView } from './SendoutListView';
import type { Sendout, SendoutRecipient } from './records';
import type { TeamService } from './teamService';

let view: Rendered | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const recipient = (change: Partial<SendoutRecipient> = {}): SendoutRecipient => ({ email: 'ada@example.de', name: 'Ada', status: 'open', note: '', answeredAt: null, ...change });
const sendout = (change: Partial<Sendout> = {}): Sendout => ({
  id: 's1',
  kind: 'approval',
  projectId: 'p1',
  title: 'Fassung 3',
  createdAt: '2026-05-01T10:00:00Z',
  expiresAt: '2026-05-31T10:00:00Z',
  withdrawn: false,
  recipients: [],
  ...change,
});
function team(overrides: Partial<TeamService> = {}): TeamService {
  return {
    send: vi.fn(async () => sendout()),
    sendouts: vi.fn(async () => []),
    withdraw: vi.fn(async () => undefined),
    teamMembers: vi.fn(async () => []),
    notifyMentions: vi.fn(async () => undefined),
    ...overrides,
  };
}
const button = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('button')].find((node) => node.textContent === text || node.getAttribute('aria-label') === text);
async function press(text: string) {
  const found = button(text);
  expect(found, text).toBeDefined();
  await act(async () => found!.click());
  await settle();
}
const body = () => document.body.textContent ?? '';

async function list(sendouts: Sendout[], showKinds = true) {
  const harness = await frameHarness();
  view = await render(harness.wrap(<SendoutListView sendouts={sendouts} onWithdraw={async () => undefined} showKinds={showKinds} />));
}

describe('SendoutListView', () => {
  const done = [recipient({ status: 'approved' }), recipient({ email: 'b@example.de', name: '' }), recipient({ email: 'c@example.de', status: 'confirmed' })];
  it.each([
    ['approval without recipients', sendout(), 'Fassung 3', '0 von 0 haben geantwortet'],
    ['approval', sendout({ recipients: done }), 'Fassung 3', '2 von 3 haben geantwortet'],
    ['coverage', sendout({ kind: 'coverage', recipients: done }), 'CoverageFassung 3', '2 von 3 haben einen Bogen abgegeben'],
    ['callsheet', sendout({ kind: 'callsheet', recipients: done }), 'DispoFassung 3', '2 von 3 haben bestätigt'],
    ['revision', sendout({ kind: 'revision', recipients: done }), 'Geänderte SeitenFassung 3', '2 von 3 haben bestätigt'],
  ])('counts the answers of %s', async (_name, entry, heading, count) => {
    await list([entry]);
    expect(document.querySelector('h3')?.textContent).toBe(heading);
    expect(body()).toContain(count);
    expect(body()).toContain('Link gilt bis');
  });

  it('leaves the kinds out when asked', async () => {
    await list([sendout({ kind: 'revision' })], false);
    expect(document.querySelector('h3')?.textContent).toBe('Fassung 3');
  });

  it('shows a withdrawn send-out without expiry and button', async () => {
    await list([sendout({ withdrawn: true })]);
    expect(body()).toContain('Zurückgezogen');
    expect(body()).not.toContain('Link gilt bis');
    expect(button('Zurückziehen: Fassung 3')).toBeUndefined();
  });

  it('shows recipients, statuses and notes as text', async () => {
    await list([
      sendout({
        title: '<img src=x onerror=alert(1)>',
        recipients: [
          recipient({ name: '<b>Ada</b>', status: 'approved', answeredAt: 'not a date', note: '<script>x()</script>' }),
          recipient({ email: 'b@example.de', name: '', status: 'rejected', answeredAt: null }),
          recipient({ email: 'c@example.de', name: 'Cem' }),
        ],
      }),
    ]);
    const lines = [...document.querySelectorAll('li li')].map((node) => node.textContent);
    expect(lines).toEqual(['<b>Ada</b> ada@example.defreigegeben<script>x()</script>', 'b@example.deabgelehnt', 'Cem c@example.deoffen']);
    expect(document.querySelector('li img, li b, li script')).toBeNull();
    expect(button('Zurückziehen: <img src=x onerror=alert(1)>')).toBeDefined();
  });
});

describe('moments', () => {
  const now = new Date(2026, 4, 20, 12, 0).getTime();
  const words = { today: 'heute', yesterday: 'gestern' };
  it.each([
    ['today', new Date(2026, 4, 20, 9, 5).toISOString(), 'heute, 09:05'],
    ['yesterday', new Date(2026, 4, 19, 23, 59).toISOString(), 'gestern, 23:59'],
    ['this year', new Date(2026, 1, 3, 8, 0).toISOString(), '3. Feb., 08:00'],
    ['another year', new Date(2025, 11, 24, 18, 30).toISOString(), '24. Dez. 2025, 18:30'],
    ['an unreadable text', 'morgen', ''],
    ['nothing', null, ''],
  ])('%s', (_name, text, expected) => {
    expect(momentText(text, 'de-DE', words, now)).toBe(expected);
  });

  it('gives the expiry in the medium style, nothing for an unreadable text', () => {
    expect(mediumDateText(new Date(2026, 4, 31, 12).toISOString(), 'en-US')).toBe('May 31, 2026');
    expect(mediumDateText('x', 'de-DE')).toBe('');
  });
});

describe('ApprovalsDialog', () => {
  async function dialog(service: TeamService, status?: AccountStatus) {
    const harness = await frameHarness({ team: service, status });
    view = await render(harness.wrap(<ApprovalsDialog projectId="p1" onClose={() => undefined} />));
    await settle();
  }

  it('shows the empty list', async () => {
    await dialog(team());
    await vi.waitFor(() => expect(body()).toContain('Aus diesem Projekt ist noch nichts zur Freigabe unterwegs.'));
  });

  it('without the right to send shows the hint and loads nothing', async () => {
    const service = team();
    await dialog(service, { user: null, expired: false });
    expect(body()).toContain('Dafür brauchst du ein Quillhaven-Konto.');
    expect(button('Neu laden')!.disabled).toBe(true);
    expect(service.sendouts).not.toHaveBeenCalled();
  });

  it('a failed withdrawal closes the confirmation, shows the error and reloads once', async () => {
    const service = team({
      sendouts: vi.fn(async () => [sendout()]),
      withdraw: vi.fn(async () => Promise.reject(new ServerError('not_found', '404'))),
    });
    await dialog(service);
    await vi.waitFor(() => expect(button('Zurückziehen: Fassung 3')).toBeDefined());
    await press('Zurückziehen: Fassung 3');
    expect(document.querySelector('[role="alertdialog"]')?.textContent).toContain('„Fassung 3“: Die Links gelten dann nicht mehr');
    const confirm = [...document.querySelectorAll<HTMLButtonElement>('[role="alertdialog"] button')].find((node) => node.textContent === 'Zurückziehen');
    await act(async () => confirm!.click());
    await settle();
    await vi.waitFor(() => expect(body()).toContain('Diesen Versand gibt es auf dem Server nicht mehr.'));
    expect(document.querySelector('[role="alertdialog"]')).toBeNull();
    expect(service.withdraw).toHaveBeenCalledWith('s1');
    await vi.waitFor(() => expect(service.sendouts).toHaveBeenCalledTimes(2));
  });
});
