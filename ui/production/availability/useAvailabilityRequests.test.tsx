// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import type { AccountStatus } from '../../account/records';
import { ServerError } from '../../shell/errors';
import { deferred } from '../../shell/testing/records';
import { readAvailability, setAvailabilityDay, takeOverAvailability } from './availability';
import type { AvailabilityRequest, AvailabilityService } from './availabilityService';
import { takeOverAnswers, useAvailabilityAccess, useAvailabilityRequests } from './useAvailabilityRequests';

const ada = { id: 'u1', name: 'Ada', email: 'ada@example.invalid' };
const request = (id: string, days: AvailabilityRequest['recipients'][number]['days'] = {}, contactId = 'anna'): AvailabilityRequest => ({
  id,
  projectId: 'p1',
  title: id,
  firstDay: '2030-05-12',
  lastDay: '2030-05-20',
  shootingDays: [],
  createdAt: '2030-05-01T10:00:00Z',
  expiresAt: '2030-05-21T00:00:00Z',
  withdrawn: false,
  recipients: [{ email: 'a@b.de', name: 'A', contactId, days, note: '', noteAt: null, answeredAt: null }],
});

function service(overrides: Partial<AvailabilityService> = {}): AvailabilityService {
  return { ask: vi.fn(async () => request('new')), requests: vi.fn(async () => []), withdraw: vi.fn(async () => undefined), ...overrides };
}

let rendered: Rendered[] = [];
afterEach(async () => {
  for (const r of rendered) await r.unmount();
  rendered = [];
});

async function mount<T>(use: () => T, options: { availability?: AvailabilityService; status?: AccountStatus } = {}) {
  const harness = await frameHarness(options);
  const latest: { value: T | undefined } = { value: undefined };
  function Probe() {
    latest.value = use();
    return null;
  }
  rendered.push(await render(harness.wrap(<Probe />)));
  return { harness, latest };
}

describe('useAvailabilityAccess', () => {
  it.each([
    ['signed in', { user: ada, expired: false }, { canAsk: true, hint: null }],
    ['signed out', { user: null, expired: false }, { canAsk: false, hint: 'Für Anfragen per Link brauchst du ein Quillhaven-Konto. Von Hand eintragen geht auch ohne.' }],
    ['expired', { user: ada, expired: true }, { canAsk: false, hint: 'Deine Anmeldung ist abgelaufen. Melde dich neu an, um per Link anzufragen.' }],
  ])('%s', async (_name, status, access) => {
    const { latest } = await mount(useAvailabilityAccess, { status });
    expect(latest.value).toEqual(access);
  });
});

describe('useAvailabilityRequests', () => {
  it('loads while enabled, hands every successful load on and keeps the list when a load fails', async () => {
    const first = deferred<AvailabilityRequest[]>();
    const second = deferred<AvailabilityRequest[]>();
    const requests = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const onLoaded = vi.fn();
    const { latest } = await mount(() => useAvailabilityRequests('p1', true, onLoaded), { availability: service({ requests }) });
    expect(latest.value).toMatchObject({ requests: null, loading: true, error: null });
    await act(async () => first.resolve([request('r1')]));
    expect(latest.value).toMatchObject({ requests: [{ id: 'r1' }], loading: false, error: null });
    expect(onLoaded).toHaveBeenCalledTimes(1);

    act(() => latest.value!.reload());
    expect(latest.value!.loading).toBe(true);
    await act(async () => second.reject(new ServerError('rate_limited', 'x')));
    expect(latest.value).toMatchObject({
      requests: [{ id: 'r1' }],
      loading: false,
      error: 'Für heute sind genug Mails verschickt (höchstens 100 in 24 Stunden). Versuch es später noch einmal.',
    });
    expect(onLoaded).toHaveBeenCalledTimes(1);
    expect(requests).toHaveBeenCalledWith('p1');
  });

  it('asks nothing while disabled', async () => {
    const requests = vi.fn(async () => [request('r1')]);
    const { latest } = await mount(() => useAvailabilityRequests('p1', false, () => undefined), { availability: service({ requests }) });
    await settle();
    expect(latest.value).toMatchObject({ requests: null, loading: false, error: null });
    expect(requests).not.toHaveBeenCalled();
  });

  it('loads again after a withdrawal, also a failed one, and passes the failure on', async () => {
    const requests = vi.fn(async () => [request('r1')]);
    const withdraw = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new ServerError('not_found', 'weg'));
    const { latest } = await mount(() => useAvailabilityRequests('p1', true, () => undefined), { availability: service({ requests, withdraw }) });
    await settle();
    await act(async () => latest.value!.withdraw('r1'));
    await settle();
    expect(requests).toHaveBeenCalledTimes(2);
    let failure: unknown = null;
    await act(async () => {
      await latest.value!.withdraw('r1').catch((error: unknown) => {
        failure = error;
      });
    });
    await settle();
    expect(failure).toMatchObject({ code: 'not_found' });
    expect(requests).toHaveBeenCalledTimes(3);
    expect(withdraw).toHaveBeenCalledWith('r1');
  });
});

describe('takeOverAnswers', () => {
  it('counts the contacts that got newer answers; the same answers again count none', () => {
    const doc = new Y.Doc();
    const availability = { takeOver: (sets: Parameters<typeof takeOverAvailability>[1], ids: ReadonlySet<string>) => takeOverAvailability(doc, sets, ids) };
    setAvailabilityDay(doc, 'bea', '2030-05-12', 'yes', Date.parse('2030-05-03T00:00:00Z'));
    const list = [
      request('r1', { '2030-05-12': { answer: 'no', at: '2030-05-02T08:00:00Z' }, '2030-05-13': { answer: 'maybe', at: '2030-05-02T08:00:00Z' } }),
      request('r2', { '2030-05-12': { answer: 'no', at: '2030-05-02T08:00:00Z' } }, 'bea'),
      request('r3', { '2030-05-14': { answer: 'no', at: '2030-05-02T08:00:00Z' } }, 'gone'),
    ];
    // Bea's hand entry is newer; the contact that no longer exists is left out.
    expect(takeOverAnswers(availability, list, ['anna', 'bea'])).toBe(1);
    expect(readAvailability(doc).get('anna')?.days.get('2030-05-12')).toMatchObject({ answer: 'no', source: 'link' });
    expect(readAvailability(doc).get('bea')?.days.get('2030-05-12')).toMatchObject({ answer: 'yes', source: 'manual' });
    expect(takeOverAnswers(availability, list, ['anna', 'bea'])).toBe(0);
  });
});
