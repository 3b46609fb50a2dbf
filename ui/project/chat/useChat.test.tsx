// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { frameHarness, render, type Rendered } from '../../app/testSupport';
import type { WorkspaceStatus } from '../../documents/workspaceStore';
import { useChatProjectId } from './useChat';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

function Probe() {
  return <output>{String(useChatProjectId())}</output>;
}

describe('useChatProjectId', () => {
  it.each<[string, WorkspaceStatus, string | null, boolean, string]>([
    ['a ready project with a team and a user', 'ready', 'crew', true, 'p1'],
    ['a project still loading', 'loading', 'crew', true, 'null'],
    ['a failed project', 'error', 'crew', true, 'null'],
    ['a personal project', 'ready', null, true, 'null'],
    ['an empty team id', 'ready', '', true, 'null'],
    ['nobody signed in', 'ready', 'crew', false, 'null'],
  ])('%s', async (_name, status, cloudTeamId, signedIn, expected) => {
    const harness = await frameHarness();
    act(() => {
      harness.stores.workspace.setState({ status, projectId: 'p1', cloudTeamId } as never);
      if (!signedIn) harness.stores.account.setState({ user: null } as never);
    });
    view = await render(harness.wrap(<Probe />));
    expect(view.container.textContent).toBe(expected);
  });

  it('follows the team and the user as they change', async () => {
    const harness = await frameHarness();
    act(() => harness.stores.workspace.setState({ status: 'ready', projectId: 'p1', cloudTeamId: null } as never));
    view = await render(harness.wrap(<Probe />));
    expect(view.container.textContent).toBe('null');
    act(() => harness.stores.workspace.setState({ cloudTeamId: 'crew' } as never));
    expect(view.container.textContent).toBe('p1');
    act(() => harness.stores.account.setState({ user: null } as never));
    expect(view.container.textContent).toBe('null');
  });
});
