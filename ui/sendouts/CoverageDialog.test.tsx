// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakePlatform, frameHarness, render, settle, type Harness, type Rendered } from '../app/testSupport';
import type { SaveFileRequest } from '../shell/platformAdapter';
import { CoverageDialog } from './CoverageDialog';
import type { Coverage, Sendout } from './records';
import type { TeamService } from './teamService';

let view: Rendered | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const coverage: Coverage = {
  logline: '<b>Fähre</b>',
  synopsis: 'S',
  scores: { premise: 4, characters: null, structure: 5, dialogue: null, originality: 3 },
  verdict: 'recommend',
  strengths: '',
  weaknesses: 'Zu lang',
  comment: '',
};
const sendout = (withForm: boolean, kind: Sendout['kind'] = 'coverage'): Sendout => ({
  id: 's1',
  kind,
  projectId: 'p1',
  title: 'Fassung 3',
  createdAt: new Date().toISOString(),
  expiresAt: '2099-01-01T00:00:00Z',
  withdrawn: false,
  recipients: [
    { email: 'ada@b.de', name: 'Ada', status: withForm ? 'reviewed' : 'open', note: '', answeredAt: withForm ? new Date().toISOString() : null, ...(withForm ? { coverage } : {}) },
    { email: 'bea@b.de', name: '', status: 'open', note: '', answeredAt: null },
  ],
});
const button = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('button')].find((node) => node.textContent === text || node.getAttribute('aria-label') === text);
async function press(text: string) {
  const found = button(text);
  expect(found, text).toBeDefined();
  await act(async () => found!.click());
  await settle();
}
const body = () => document.body.textContent ?? '';

async function mount(lists: Sendout[][]) {
  let call = 0;
  const team: TeamService = {
    send: vi.fn(),
    sendouts: vi.fn(async () => lists[Math.min(call++, lists.length - 1)]!),
    withdraw: vi.fn(),
    teamMembers: vi.fn(async () => []),
    notifyMentions: vi.fn(),
  } as unknown as TeamService;
  const saved: SaveFileRequest[] = [];
  const platform = fakePlatform({
    saveFile: vi.fn(async (request: SaveFileRequest) => {
      saved.push(request);
      return { saved: true as const, fileName: 'Bogen.pdf' };
    }),
  });
  const harness: Harness = await frameHarness({ team, platform });
  view = await render(harness.wrap(<CoverageDialog projectId="p1" scriptTitle="Die Fähre" language="de" formatProfile="screenplay-a4" onClose={() => undefined} />));
  await settle();
  return { harness, saved, team };
}

describe('CoverageDialog', () => {
  it('shows the empty text for a list without coverage send-outs', async () => {
    await mount([[sendout(true, 'approval')]]);
    await vi.waitFor(() => expect(body()).toContain('Aus diesem Projekt wurde noch keine Coverage angefragt.'));
    expect(button('Alle als PDF')!.disabled).toBe(true);
  });

  it('lists who handed in, opens a form, follows reloads and saves the form', async () => {
    const { saved } = await mount([[sendout(true)], [sendout(false)], [sendout(true)]]);
    await vi.waitFor(() => expect(body()).toContain('1 von 2 Bögen abgegeben'));
    expect(body()).toMatch(/Empfehlung · Schnitt 4,0 · heute, \d\d:\d\d/u);
    expect(body()).toContain('noch kein Bogen');
    await press('Bogen von Ada lesen');
    expect(body()).toContain('Zu „Fassung 3“');
    expect(body()).toContain('<b>Fähre</b>');
    expect(document.querySelector('[role="dialog"] b')).toBeNull();
    expect(body()).not.toContain('Stärken');
    // A reload without the form shows the list; the form comes back with it.
    await act(async () => window.dispatchEvent(new Event('focus')));
    await vi.waitFor(() => expect(body()).toContain('0 von 2 Bögen abgegeben'));
    await act(async () => window.dispatchEvent(new Event('focus')));
    await vi.waitFor(() => expect(body()).toContain('Zu „Fassung 3“'));
    await press('Als PDF');
    await vi.waitFor(() => expect(document.querySelector('[role="status"]')?.textContent).toBe('Gespeichert: Bogen.pdf'), { timeout: 10_000 });
    expect(saved[0]).toMatchObject({ title: 'Coverage', suggestedName: 'Coverage – Fassung 3 – Ada.pdf', type: { name: 'PDF-Dokument', extensions: ['pdf'] } });
  });

  it('shows the hint and drops the list when sending stops being allowed', async () => {
    const { harness } = await mount([[sendout(true)]]);
    await vi.waitFor(() => expect(body()).toContain('1 von 2 Bögen abgegeben'));
    act(() => harness.stores.account.setState({ expired: true } as never));
    await settle();
    expect(body()).toContain('Deine Anmeldung ist abgelaufen.');
    expect(body()).not.toContain('Bögen abgegeben');
    expect(button('Neu laden')!.disabled).toBe(true);
    expect(document.querySelector('[role="dialog"]')).not.toBeNull();
  });
});
