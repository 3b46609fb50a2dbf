// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Harness, type Rendered } from '../app/testSupport';
import { ServerError } from '../shell/errors';
import { deferred } from '../shell/testing/records';
import type { MemberSource } from '../shell/mention/MentionField';
import type { Language } from '../i18n/textService';
import type { AccountStatus } from '../account/records';
import { useSendoutAccess, useSendoutErrorText, useSendouts, type SendoutListState } from './hooks';
import { useMentionNotifier } from '../account/mentionNotifier';
import { loadTeamMembers, useTeamAvailable, useTeamMembers } from '../account/teamMembers';
import type { TeamService } from './teamService';
import type { Sendout } from './records';

const ada = { id: 'u1', name: 'Ada', email: 'ada@example.invalid' };
const sendout = (id: string): Sendout => ({ id, kind: 'approval', projectId: 'p1', title: id, createdAt: 'c', expiresAt: 'e', withdrawn: false, recipients: [] });

function team(overrides: Partial<TeamService> = {}): TeamService {
  return {
    send: vi.fn(async () => sendout('s')),
    sendouts: vi.fn(async () => []),
    withdraw: vi.fn(async () => undefined),
    teamMembers: vi.fn(async () => []),
    notifyMentions: vi.fn(async () => undefined),
    ...overrides,
  };
}

let rendered: Rendered[] = [];
afterEach(async () => {
  for (const r of rendered) await r.unmount();
  rendered = [];
});

/** Renders `use` in the frame and keeps its latest value. */
async function mount<T>(use: () => T, options: { team?: TeamService; status?: AccountStatus; language?: Language } = {}) {
  const harness = await frameHarness(options);
  const latest: { value: T | undefined } = { value: undefined };
  function Probe() {
    latest.value = use();
    return null;
  }
  rendered.push(await render(harness.wrap(<Probe />)));
  return { harness, latest };
}

const setWorkspace = (harness: Harness, fields: Record<string, unknown>) => act(() => harness.stores.workspace.setState(fields as never));

describe('useSendoutAccess and useSendoutErrorText', () => {
  it.each([
    ['signed in', { user: ada, expired: false }, { canSend: true, hint: null }],
    ['signed out', { user: null, expired: false }, { canSend: false, hint: 'Dafür brauchst du ein Quillhaven-Konto.' }],
    ['expired', { user: ada, expired: true }, { canSend: false, hint: 'Deine Anmeldung ist abgelaufen. Melde dich neu an.' }],
  ])('%s', async (_name, status, access) => {
    const { latest } = await mount(useSendoutAccess, { status });
    expect(latest.value).toEqual(access);
  });

  it.each([
    [{ code: 'storage', message: 'Platte voll' }, 'de', 'Das hat nicht geklappt: Platte voll'],
    [new ServerError('invalid_input', 'Bitte 1 bis 50 Empfänger.'), 'de', 'Der Server hat die Angaben nicht angenommen. Prüfe die Adressen.'],
    [new ServerError('network', 'x'), 'en', 'No connection to the Quillhaven server. Please check your internet connection.'],
    [new Error('kaputt'), 'en', 'That did not work: kaputt'],
  ] as const)('words %o in %s', async (error, language, text) => {
    const { latest } = await mount(useSendoutErrorText, { language });
    expect(latest.value?.(error)).toBe(text);
  });
});

describe('useSendouts', () => {
  async function list(service: TeamService, projectId: string | null, enabled: boolean) {
    const props = { projectId, enabled };
    const mounted = await mount(() => useSendouts(props.projectId, props.enabled), { team: service });
    return { ...mounted, props };
  }
  const state = (latest: { value: SendoutListState | undefined }) => latest.value as SendoutListState;

  it('loads nothing while disabled or without a project', async () => {
    const service = team();
    for (const [projectId, enabled] of [['p1', false], [null, true]] as const) {
      const { latest } = await list(service, projectId, enabled);
      await settle();
      expect(state(latest)).toMatchObject({ sendouts: null, loading: false, error: null });
    }
    expect(service.sendouts).not.toHaveBeenCalled();
  });

  it('drops a reply that arrives after a newer load, and loads again on window focus', async () => {
    const first = deferred<Sendout[]>();
    const second = deferred<Sendout[]>();
    const replies = [first.promise, second.promise, Promise.resolve([sendout('c')])];
    const service = team({ sendouts: vi.fn(() => replies.shift() as Promise<Sendout[]>) });
    const { latest } = await list(service, 'p1', true);
    expect(state(latest).loading).toBe(true);
    act(() => state(latest).reload());
    await act(async () => second.resolve([sendout('b')]));
    await act(async () => first.resolve([sendout('a')]));
    await settle();
    expect(state(latest)).toMatchObject({ sendouts: [sendout('b')], loading: false });
    await act(async () => window.dispatchEvent(new Event('focus')));
    await settle();
    expect(service.sendouts).toHaveBeenCalledTimes(3);
    expect(state(latest).sendouts).toEqual([sendout('c')]);
  });

  it('keeps the list after a failed reload and shows the error text', async () => {
    const replies = [async () => [sendout('a')], async () => Promise.reject(new ServerError('unavailable', 'x'))];
    const service = team({ sendouts: vi.fn(() => (replies.shift() ?? (async () => []))()) });
    const { latest } = await list(service, 'p1', true);
    await settle();
    act(() => state(latest).reload());
    await settle();
    expect(state(latest)).toMatchObject({
      sendouts: [sendout('a')],
      error: 'Der Quillhaven-Server ist gerade nicht erreichbar. Versuch es später noch einmal.',
    });
  });

  it('reloads once after a failed withdrawal and passes the failure on', async () => {
    const failure = new ServerError('not_found', 'weg');
    const service = team({ withdraw: vi.fn(async () => Promise.reject(failure)) });
    const { latest } = await list(service, 'p1', true);
    await settle();
    let thrown: unknown = null;
    await act(async () => {
      await state(latest).withdraw('s1').catch((error: unknown) => (thrown = error));
    });
    await settle();
    expect(thrown).toBe(failure);
    expect(service.withdraw).toHaveBeenCalledWith('s1');
    expect(service.sendouts).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['an expired sign-in', { user: ada, expired: true }, 'Deine Anmeldung ist abgelaufen. Melde dich neu an.'],
    ['a session gone from the store', { user: null, expired: false }, 'Dafür brauchst du ein Quillhaven-Konto.'],
  ])('a refused sign-in has the account checked again, so access follows %s', async (_name, checked, hint) => {
    const service = team({ sendouts: vi.fn(async () => Promise.reject(new ServerError('unauthorized', 'x'))) });
    const harness = await frameHarness({ team: service });
    vi.mocked(harness.services.account.refresh).mockResolvedValue(checked);
    const latest: { value?: [SendoutListState, ReturnType<typeof useSendoutAccess>] } = {};
    function Probe() {
      latest.value = [useSendouts('p1', true), useSendoutAccess()];
      return null;
    }
    rendered.push(await render(harness.wrap(<Probe />)));
    await settle();
    expect(harness.services.account.refresh).toHaveBeenCalledTimes(1);
    expect(latest.value?.[0].error).toBe('Deine Anmeldung gilt nicht mehr. Melde dich neu an.');
    expect(latest.value?.[1]).toEqual({ canSend: false, hint });
  });

  it('other failures leave the account alone', async () => {
    const service = team({ sendouts: vi.fn(async () => Promise.reject(new ServerError('forbidden', 'x'))) });
    const { harness, latest } = await mount(() => [useSendouts('p1', true), useSendoutAccess()] as const, { team: service });
    await settle();
    expect(latest.value?.[0].error).not.toBeNull();
    expect(harness.services.account.refresh).not.toHaveBeenCalled();
    expect(latest.value?.[1].canSend).toBe(true);
  });
});

describe('team members', () => {
  const members = [
    { id: 'u1', name: 'Ada' },
    { id: 'u2', name: '  Bea   Berg ' },
    { id: 'u2', name: 'Doppelt' },
    { id: '', name: 'Ohne Id' },
  ];

  function Two({ into }: { into: (MemberSource | null)[] }) {
    into[0] = useTeamMembers();
    into[1] = useTeamMembers();
    return null;
  }

  it('two views share one request, the signed-in user is left out, a known key answers at once', async () => {
    const reply = deferred<typeof members>();
    const service = team({ teamMembers: vi.fn(() => reply.promise) });
    const harness = await frameHarness({ team: service, status: { user: ada, expired: false } });
    await setWorkspace(harness, { cloudTeamId: 't1' });
    const views: (MemberSource | null)[] = [];
    rendered.push(await render(harness.wrap(<Two into={views} />)));
    expect(views[0]?.status).toBe('idle');
    act(() => {
      views[0]?.load();
      views[1]?.load();
    });
    expect(views.map((v) => v?.status)).toEqual(['loading', 'loading']);
    await act(async () => reply.resolve(members));
    await settle();
    expect(service.teamMembers).toHaveBeenCalledTimes(1);
    expect(service.teamMembers).toHaveBeenCalledWith('t1');
    expect(views[0]).toMatchObject({ status: 'ready', members: [{ id: 'u2', name: 'Bea Berg' }], selfId: 'u1' });
    await expect(loadTeamMembers(harness.services.server, 'u1/t1', 't1')).resolves.toHaveLength(2);
    expect(service.teamMembers).toHaveBeenCalledTimes(1);

    // Another team is a new key: idle until loaded.
    await setWorkspace(harness, { cloudTeamId: 't2' });
    expect(views[0]?.status).toBe('idle');
  });

  it('a failure is not kept, so the next load asks again', async () => {
    const replies = [async () => Promise.reject(new ServerError('forbidden', 'nein')), async () => members];
    const service = team({ teamMembers: vi.fn(() => (replies.shift() as () => Promise<typeof members>)()) });
    const { harness, latest } = await mount(useTeamMembers, { team: service });
    await setWorkspace(harness, { cloudTeamId: 't1' });
    act(() => latest.value?.load());
    await settle();
    expect(latest.value?.status).toBe('failed');
    act(() => latest.value?.load());
    await settle();
    expect(latest.value?.status).toBe('ready');
    expect(service.teamMembers).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['without a team', null, { user: ada, expired: false }],
    ['signed out', 't1', { user: null, expired: false }],
  ])('offers nothing %s', async (_name, cloudTeamId, status) => {
    const service = team();
    const { harness, latest } = await mount(() => [useTeamMembers(), useTeamAvailable()] as const, { team: service, status });
    await setWorkspace(harness, { cloudTeamId });
    expect(latest.value).toEqual([null, false]);
  });
});

describe('useMentionNotifier', () => {
  const mentions = [
    { userId: 'u2', name: 'Bea' },
    { userId: 'u3', name: 'Cem' },
    { userId: 'u2', name: 'Bea' },
  ];

  it('sends each mentioned id once, and nothing without a document or mentions', async () => {
    const service = team();
    const { harness, latest } = await mount(useMentionNotifier, { team: service });
    await setWorkspace(harness, { projectId: 'p1', session: null });
    await expect(latest.value?.('c1', mentions)).resolves.toBeNull();
    expect(service.notifyMentions).not.toHaveBeenCalled();
    await setWorkspace(harness, { session: { documentId: 'd1' } });
    await expect(latest.value?.('c1', [])).resolves.toBeNull();
    expect(service.notifyMentions).not.toHaveBeenCalled();
    await expect(latest.value?.('c1', mentions)).resolves.toBeNull();
    expect(service.notifyMentions).toHaveBeenCalledExactlyOnceWith({ projectId: 'p1', documentId: 'd1', commentId: 'c1', userIds: ['u2', 'u3'] });
  });

  it.each([
    ['rate_limited', 'limit'],
    ['network', 'offline'],
    ['unavailable', 'offline'],
    ['unauthorized', 'failed'],
    ['invalid_input', 'failed'],
    ['storage', 'failed'],
  ])('answers %s with %s', async (code, notice) => {
    const service = team({ notifyMentions: vi.fn(async () => Promise.reject({ code, message: 'm' })) });
    const { harness, latest } = await mount(useMentionNotifier, { team: service });
    await setWorkspace(harness, { projectId: 'p1', session: { documentId: 'd1' } });
    await expect(latest.value?.('c1', mentions)).resolves.toBe(notice);
  });
});
