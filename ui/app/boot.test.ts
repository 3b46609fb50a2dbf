// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeBridge } from '../shell/testing/fakeBridge';
import { boot, isLibraryAddress, startReads, withRepliesAhead } from './boot';
import { namesUser } from './libraryLoader';

beforeEach(() => {
  window.matchMedia = ((query: string) => ({
    media: query,
    matches: false,
    addEventListener: () => undefined,
    removeEventListener: () => undefined,
  })) as unknown as typeof window.matchMedia;
});

afterEach(() => {
  document.body.replaceChildren();
  window.history.replaceState(null, '', '/');
});

describe('withRepliesAhead', () => {
  it('asks at once, answers the first plain call with that reply and sends every other call', async () => {
    const { host, bridge } = fakeBridge();
    let reads = 0;
    host.on('settings_get_all', () => ({ read: ++reads }));
    host.on('project_open', (args) => args);
    const ahead = withRepliesAhead(bridge, ['settings_get_all', 'account_status']);
    expect(host.commandsCalled()).toEqual(['settings_get_all', 'account_status']);
    await expect(ahead.invoke('settings_get_all')).resolves.toEqual({ read: 1 });
    await expect(ahead.invoke('settings_get_all')).resolves.toEqual({ read: 2 });
    await expect(ahead.invoke('project_open', { id: 'p1' })).resolves.toEqual({ id: 'p1' });
    expect(host.commandsCalled()).toEqual(['settings_get_all', 'account_status', 'settings_get_all', 'project_open']);
  });

  it('passes a refusal to the caller, and a call with arguments does not take the reply asked ahead', async () => {
    const { host, bridge } = fakeBridge();
    host.on('settings_get_all', (args) => ({ args }));
    const ahead = withRepliesAhead(bridge, ['account_status', 'settings_get_all']);
    await expect(ahead.invoke('settings_get_all', { key: 'x' })).resolves.toEqual({ args: { key: 'x' } });
    await expect(ahead.invoke('settings_get_all')).resolves.toEqual({ args: {} });
    // No handler: the host refuses the call asked ahead; the refusal reaches the first caller.
    await expect(ahead.invoke('account_status')).rejects.toBe('Command account_status not found');
    expect(host.commandsCalled()).toEqual(['account_status', 'settings_get_all', 'settings_get_all']);
  });

  it('keeps the window commands of the bridge', async () => {
    const { host, bridge } = fakeBridge();
    host.reply('plugin:window|show', null);
    await withRepliesAhead(bridge, []).window.show();
    expect(host.calls).toEqual([{ cmd: 'plugin:window|show', args: { label: 'main' } }]);
  });
});

describe('the library ahead', () => {
  it.each([
    ['/', '', true],
    ['/index.html', '#', true],
    ['/', '#/', true],
    ['/', '#/project/p1', false],
    ['/project/p1', '', false],
    ['/index.html', '#/nowhere', false],
  ])('%s%s is the library\'s address: %s', (pathname, hash, library) => {
    expect(isLibraryAddress({ pathname, hash })).toBe(library);
  });

  it.each([
    [{ user: { id: 'u1', name: 'Ada', email: 'a@example.invalid' }, expired: false }, true],
    [{ user: null, expired: false }, false],
    [{ expired: true }, false],
    [null, false],
    ['signed in', false],
  ])('the status %j names a user: %s', (reply, named) => {
    expect(namesUser(reply)).toBe(named);
  });
});

describe('boot', () => {
  // The start's modules, and those it fetches once the first view is shown, transformed once here:
  // a loaded machine does not spend a test's time on them, and no fetch is left running when the
  // file's environment is torn down.
  beforeAll(
    () =>
      Promise.all([
        import('./start'),
        import('../documents/imageCache'),
        import('../library/LibraryView'),
        import('../shell/CloseGuardDialog'),
        import('../shell/update/RequiredUpdateDialog'),
      ]),
    120_000,
  );

  it.each([
    ['signed in, on the library\'s address', '/', { id: 'u1', name: 'Ada', email: 'a@example.invalid' }, [1, 1]],
    ['signed out', '/', null, [0, 0]],
    ['signed in, on a project\'s address', '/#/project/p1', { id: 'u1', name: 'Ada', email: 'a@example.invalid' }, [0, 1]],
  ])('%s, fetches the library\'s and the routes\' code %j times before the start runs', async (_case, address, user, fetched) => {
    window.history.replaceState(null, '', address);
    const { host, bridge } = fakeBridge();
    host.reply('settings_get_all', {});
    host.reply('account_status', { user, expired: false });
    const loadLibrary = vi.fn(async () => undefined);
    const loadRoutes = vi.fn(async () => undefined);
    let fetchedBeforeStart: number[] = [];
    await boot({
      root: null,
      bridge,
      loadLibrary,
      loadRoutes,
      loadStart: async () => {
        // The host's replies have arrived meanwhile.
        await new Promise((resolve) => setTimeout(resolve, 0));
        fetchedBeforeStart = [loadLibrary.mock.calls.length, loadRoutes.mock.calls.length];
        return { startUserInterface: async () => undefined };
      },
    });
    expect(fetchedBeforeStart).toEqual(fetched);
  });

  it('has asked for the start\'s reads before the start\'s code is in, and the start reads each once', async () => {
    const root = document.createElement('div');
    document.body.append(root);
    const { host, bridge } = fakeBridge();
    const ada = { user: { id: 'u1', name: 'Ada', email: 'a@example.invalid' }, expired: false };
    host.reply('settings_get_all', { 'ui.language': 'en' });
    host.reply('account_status', ada);
    host.reply('account_refresh', ada);
    host.reply('plugin:window|show', null);
    host.reply('plugin:window|set_focus', null);
    let calledBeforeStart: string[] = [];
    const log = { error: vi.fn() };
    await act(async () =>
      boot({
        root,
        bridge,
        log,
        loadStart: async () => {
          calledBeforeStart = host.commandsCalled();
          return import('./start');
        },
      }),
    );
    expect(log.error).not.toHaveBeenCalled();
    expect(calledBeforeStart).toEqual([...startReads]);
    const called = host.commandsCalled();
    for (const read of startReads) expect(called.filter((cmd) => cmd === read), read).toHaveLength(1);
    expect(root.querySelector('h1')?.textContent).toBe('Library');
    expect(called).toContain('plugin:window|show');
  });

  it('shows the failure text and the window when the start\'s code cannot be loaded', async () => {
    const root = document.createElement('div');
    document.body.append(root);
    const { host, bridge } = fakeBridge();
    host.reply('plugin:window|show', null);
    host.reply('plugin:window|set_focus', null);
    const log = { error: vi.fn() };
    const failure = new TypeError('Importing a module script failed.');
    await boot({ root, bridge, log, loadStart: () => Promise.reject(failure) });
    expect(root.textContent).toBe('The application could not be started.');
    expect(log.error).toHaveBeenCalledWith('Startup failed.', failure);
    expect(host.commandsCalled().filter((cmd) => cmd.startsWith('plugin:window|'))).toEqual(['plugin:window|show', 'plugin:window|set_focus']);
  });
});
