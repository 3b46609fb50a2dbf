// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Harness, type Rendered } from '../app/testSupport';
import { CloudError } from './cloudError';
import { createUnavailableCloud, type CloudService } from './cloudService';
import type { CloudOverview } from './records';
import { readCachedRole } from './roleCache';
import { overviewRefreshMs, useCloudOverview, type CloudOverviewState } from './useCloudOverview';

const overview = (title: string): CloudOverview => ({
  limit: 5,
  owned: 1,
  usedBytes: 0,
  quotaBytes: 10,
  projects: [
    { id: 'p-own', title, createdAt: '', updatedAt: '', role: 'owner' },
    { id: 'p-team', title: 'Team', createdAt: '', updatedAt: '', teamId: 't', teamName: 'T', role: 'comment' },
  ],
  teams: [{ id: 't', name: 'T', role: 'comment' }],
});

function fakeCloud(answers: (() => Promise<CloudOverview>)[]): CloudService & { overview: ReturnType<typeof vi.fn> } {
  const overviewCall = vi.fn(() => (answers.shift() ?? (() => Promise.reject(new CloudError('network', 'weg'))))());
  return { ...createUnavailableCloud(), available: true, overview: overviewCall };
}

const views: Rendered[] = [];
afterEach(async () => {
  for (const view of views.splice(0)) await view.unmount();
  localStorage.clear();
});

async function show(harness: Harness): Promise<{ current: () => CloudOverviewState }> {
  let state: CloudOverviewState | null = null;
  function Probe() {
    state = useCloudOverview();
    return null;
  }
  views.push(await render(harness.wrap(<Probe />)));
  await settle();
  return { current: () => state! };
}

describe('useCloudOverview', () => {
  it('loads at once and on focus, remembers the roles, and keeps the last overview when a load fails', async () => {
    localStorage.setItem('quillhaven.cloudRoles', JSON.stringify({ 'p-own': 'read' }));
    const cloud = fakeCloud([async () => overview('Erst'), async () => overview('Dann')]);
    const probe = await show(await frameHarness({ cloud }));
    expect(probe.current()).toEqual({ overview: overview('Erst'), unreachable: false });
    expect(readCachedRole('p-team')).toBe('comment');
    expect(readCachedRole('p-own')).toBeNull();

    await act(async () => window.dispatchEvent(new Event('focus')));
    await settle();
    expect(probe.current().overview?.projects[0]?.title).toBe('Dann');

    await act(async () => window.dispatchEvent(new Event('focus')));
    await settle();
    expect(probe.current()).toEqual({ overview: overview('Dann'), unreachable: true });
    expect(cloud.overview).toHaveBeenCalledTimes(3);
  });

  it('loads again while the page is shown, not while it is hidden, and stops when unmounted', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const visibility = vi.spyOn(document, 'visibilityState', 'get');
    try {
      const cloud = fakeCloud([async () => overview('Erst'), async () => overview('Geteilt'), async () => overview('Später')]);
      const probe = await show(await frameHarness({ cloud }));
      await act(async () => void vi.advanceTimersByTime(overviewRefreshMs));
      await settle();
      expect(probe.current().overview?.projects[0]?.title).toBe('Geteilt');

      visibility.mockReturnValue('hidden');
      await act(async () => void vi.advanceTimersByTime(3 * overviewRefreshMs));
      expect(cloud.overview).toHaveBeenCalledTimes(2);

      await views.splice(0)[0]!.unmount();
      visibility.mockReturnValue('visible');
      vi.advanceTimersByTime(3 * overviewRefreshMs);
      expect(cloud.overview).toHaveBeenCalledTimes(2);
    } finally {
      visibility.mockRestore();
      vi.useRealTimers();
    }
  });

  it.each([
    ['an expired sign-in', { user: { id: 'u1', name: 'Ada', email: 'a@b.invalid' }, expired: true }, true],
    ['nobody signed in', { user: null, expired: false }, true],
    ['no cloud on this host', undefined, false],
  ])('gives no overview and asks nothing with %s', async (_, status, available) => {
    const cloud = fakeCloud([async () => overview('Nie')]);
    const probe = await show(await frameHarness({ cloud: available ? cloud : { ...createUnavailableCloud(), overview: cloud.overview }, status }));
    expect(probe.current()).toEqual({ overview: null, unreachable: false });
    expect(cloud.overview).not.toHaveBeenCalled();
  });

  it('drops the overview when the sign-in expires', async () => {
    const harness = await frameHarness({ cloud: fakeCloud([async () => overview('Erst')]) });
    const probe = await show(harness);
    expect(probe.current().overview).not.toBeNull();
    await act(async () => harness.stores.account.setState({ expired: true }));
    expect(probe.current()).toEqual({ overview: null, unreachable: false });
  });
});
