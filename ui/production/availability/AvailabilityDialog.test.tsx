// @vitest-environment jsdom
import { act } from 'react';
import type * as Y from 'yjs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { settle } from '../../app/testSupport';
import { withProjectDoc } from '../../documents/projectDoc';
import { readAvailability } from './availability';
import type { AvailabilityRequest, AvailabilityService } from './availabilityService';
import { readContacts } from '../contacts/contacts';
import { setScheduleSettings } from '../schedule/schedule';
import { button, dialogText, mount, press, state, unmount } from '../testing/stripboardHarness';

afterEach(unmount);

const ids = { mia: '', kim: '' };
function prepare(doc: Y.Doc) {
  setScheduleSettings(doc, { startDate: '2030-05-13' });
  for (const contact of readContacts(doc)) ids[contact.name === 'Mia' ? 'mia' : 'kim'] = contact.id;
}

const request = (withdrawn = false): AvailabilityRequest => ({
  id: 'r1',
  projectId: 'p1',
  title: 'Dreh Mai',
  firstDay: '2030-05-12',
  lastDay: '2030-05-20',
  shootingDays: ['2030-05-12'],
  createdAt: '2030-05-01T10:00:00Z',
  expiresAt: '2030-05-21T00:00:00Z',
  withdrawn,
  recipients: [
    { email: 'mia@example.de', name: 'Mia', contactId: ids.mia, days: { '2030-05-13': { answer: 'no', at: '2030-05-02T08:00:00Z' } }, note: '', noteAt: null, answeredAt: '2030-05-02T08:00:00Z' },
    { email: 'kim@example.de', name: '', contactId: ids.kim, days: {}, note: '', noteAt: null, answeredAt: null },
  ],
});

function service(overrides: Partial<AvailabilityService> = {}): AvailabilityService {
  return { ask: vi.fn(), requests: vi.fn(async () => [request()]), withdraw: vi.fn(async () => undefined), ...overrides };
}

const cell = (label: string) => [...document.querySelectorAll<HTMLElement>('[role="dialog"] td')].find((node) => (node.querySelector('button')?.getAttribute('aria-label') ?? node.textContent ?? '').startsWith(label));
const status = () => document.querySelector('[role="dialog"] [role="status"]')?.textContent ?? '';

describe('the availability dialog', () => {
  it('takes new answers over on opening, once, and shows them in the grid', async () => {
    const availability = service();
    await mount({ prepare, availability });
    await press('Verfügbarkeit');
    await settle();
    expect(status()).toBe('Neue Angaben von 1 Person übernommen.');
    const mia = cell('Mia, Tag 1');
    expect(mia?.dataset.answer).toBe('no');
    expect(mia?.dataset.planned).toBe('true');
    expect(mia?.querySelector('button')?.getAttribute('aria-label')).toMatch(/^Mia, Tag 1, Mo\.?, 13\.05\.: kann nicht, eingeplant \(per Link, 02\.05\.\)$/);
    expect(dialogText()).toContain('Dreh Mai · ');
    expect(dialogText()).toContain('1 von 2 haben geantwortet');
    expect(dialogText()).toContain('kim@example.de · offen');
    const stored = await withProjectDoc(state.storage, 'p1', (doc) => readAvailability(doc).get(ids.mia)?.days.get('2030-05-13'));
    expect(stored).toMatchObject({ answer: 'no', source: 'link' });

    await press('Schließen');
    await press('Verfügbarkeit');
    await settle();
    expect(status()).toBe('');
    expect(availability.requests).toHaveBeenCalledTimes(2);
  });

  it('cycles a cell by click and moves between cells with the arrow keys', async () => {
    await mount({ prepare, availability: service({ requests: vi.fn(async () => []) }) });
    await press('Verfügbarkeit');
    await settle();
    expect(dialogText()).toContain('Noch keine Anfragen aus diesem Projekt.');
    const first = cell('Mia, Tag 1')!.querySelector('button')!;
    expect(first.tabIndex).toBe(0);
    const answers: string[] = [];
    for (let i = 0; i < 4; i++) {
      await act(async () => cell('Mia, Tag 1')!.querySelector('button')!.click());
      await settle();
      answers.push(cell('Mia, Tag 1')!.dataset.answer!);
    }
    expect(answers).toEqual(['yes', 'maybe', 'no', 'open']);
    expect(status()).toMatch(/^Mia, Tag 1, Mo\.?, 13\.05\.: offen\.$/);
    const entry = await withProjectDoc(state.storage, 'p1', (doc) => readAvailability(doc).get(ids.mia)?.days.get('2030-05-13'));
    expect(entry).toMatchObject({ answer: null, source: 'manual' });

    await act(async () => {
      first.focus();
      first.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
    });
    const kim = cell('Kim, Tag 1')!.querySelector('button')!;
    expect(document.activeElement).toBe(kim);
    expect(kim.tabIndex).toBe(0);
    expect(cell('Mia, Tag 1')!.querySelector('button')!.tabIndex).toBe(-1);
    await act(async () => kim.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true })));
    expect(document.activeElement).toBe(kim);
  });

  it('withdraws after the confirmation and shows the request withdrawn with its answers', async () => {
    let withdrawn = false;
    const requests = vi.fn(async () => [request(withdrawn)]);
    const availability = service({
      requests,
      withdraw: vi.fn(async () => {
        withdrawn = true;
      }),
    });
    await mount({ prepare, availability });
    await press('Verfügbarkeit');
    await settle();
    const withdraw = [...document.querySelectorAll('button')].find((node) => node.getAttribute('aria-label')?.startsWith('Zurückziehen: Dreh Mai, '));
    expect(withdraw).toBeDefined();
    await act(async () => withdraw!.click());
    await settle();
    expect(document.querySelector('[role="alertdialog"]')?.textContent).toContain('Die Links für „Dreh Mai“ gelten danach nicht mehr.');
    await act(async () => [...document.querySelectorAll('[role="alertdialog"] button')].find((node) => node.textContent === 'Zurückziehen')!.dispatchEvent(new MouseEvent('click', { bubbles: true })));
    await settle();
    expect(availability.withdraw).toHaveBeenCalledWith('r1');
    expect(dialogText()).toContain('Zurückgezogen');
    expect(dialogText()).not.toContain('gilt bis');
    expect(button('Zurückziehen')).toBeUndefined();
    expect(cell('Mia, Tag 1')?.dataset.answer).toBe('no');
  });

  it('shows the grid to a signed-out user, loads nothing and tells why', async () => {
    const availability = service();
    await mount({ prepare, availability, status: { user: null, expired: false } });
    await press('Verfügbarkeit');
    await settle();
    expect(dialogText()).toContain('Für Anfragen per Link brauchst du ein Quillhaven-Konto.');
    expect(cell('Mia, Tag 1')?.dataset.answer).toBe('open');
    expect(availability.requests).not.toHaveBeenCalled();
  });

  it('shows a cloud viewer the grid and the requests, takes nothing over and lets them not ask', async () => {
    const availability = service();
    await mount({ prepare, availability, cloudRole: 'read' });
    await press('Verfügbarkeit');
    await settle();
    expect(availability.requests).toHaveBeenCalledTimes(1);
    expect(dialogText()).toContain('1 von 2 haben geantwortet');
    expect(dialogText()).toContain('Eintragen und Antworten übernehmen kann, wer das Projekt ändern darf.');
    expect(status()).toBe('');
    expect(cell('Mia, Tag 1')?.dataset.answer).toBe('open');
    expect(cell('Mia, Tag 1')?.querySelector('button')).toBeNull();
    expect(button('Per Link anfragen …')?.disabled).toBe(true);
    // Withdrawing needs the right to edit, as asking does.
    const withdraw = [...document.querySelectorAll('button')].find((node) => node.getAttribute('aria-label')?.startsWith('Zurückziehen: Dreh Mai, '));
    expect(withdraw?.disabled).toBe(true);
    const stored = await withProjectDoc(state.storage, 'p1', (doc) => readAvailability(doc).get(ids.mia));
    expect(stored).toBeUndefined();
  });
});
