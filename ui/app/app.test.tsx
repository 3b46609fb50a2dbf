// @vitest-environment jsdom
import { act } from 'react';
import { createMemoryRouter } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeBridge } from '../shell/testing/fakeBridge';
import { AppFrame } from './AppFrame';
import { combineHandlers } from './AppProvider';
import { useServices, useStores } from '../shell/services';
import { loadLibrary } from './libraryLoader';
import { appRoutes, fragmentAddress } from './routes';
import { mailLanguageOf } from './selectHost';
import { startUserInterface } from './start';
import { fakePlatform, frameHarness, render, settle, type Harness, type Rendered } from './testSupport';
import { ThemeSync } from './ThemeSync';

let view: Rendered | null = null;
let prefersDark = false;
const mediaListeners = new Set<() => void>();

beforeEach(() => {
  prefersDark = false;
  mediaListeners.clear();
  window.matchMedia = ((query: string) => ({
    media: query,
    get matches() {
      return prefersDark;
    },
    addEventListener: (_: string, listener: () => void) => mediaListeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => mediaListeners.delete(listener),
  })) as unknown as typeof window.matchMedia;
});

afterEach(async () => {
  await view?.unmount();
  view = null;
  document.body.innerHTML = '';
  document.documentElement.removeAttribute('data-theme');
  vi.restoreAllMocks();
});

describe('fragmentAddress', () => {
  it.each<[string, string, string, string | null]>([
    ['/project/p1', '', '', '/#/project/p1'],
    ['/project/p1/d1', '?x=1', '', '/#/project/p1/d1?x=1'],
    ['/project/a/b/', '', '', '/#/project/a/b'],
    ['/project/a/b//', '', '#', '/#/project/a/b'],
    ['/project/p1/d1/extra', '', '', null],
    ['/project/p1', '', '#/other', null],
    ['/project/', '', '', null],
    ['/', '', '', null],
    ['/projects/p1', '', '', null],
  ])('%s%s%s', (pathname, search, hash, moved) => {
    expect(fragmentAddress(pathname, search, hash)).toBe(moved);
  });
});

describe('routes and the sign-in gate', () => {
  // Every view's module is fetched on first use; transformed once here, a loaded machine does not
  // spend a test's time on it.
  beforeAll(async () => {
    await Promise.all([
      loadLibrary(),
      import('./projectRoute'),
      import('../material/MaterialRoute'),
      import('../editor/workspace/WorkspaceRoute'),
    ]);
  }, 120_000);

  async function route(path: string, signedIn: boolean, prepare?: (harness: Harness) => void) {
    const harness = await frameHarness({
      status: signedIn ? { user: { id: 'u1', name: 'Ada', email: 'a@example.invalid' }, expired: false } : { user: null, expired: false },
    });
    prepare?.(harness);
    const router = createMemoryRouter(appRoutes, { initialEntries: [path] });
    view = await render(harness.wrap(<AppFrame router={router} />));
    // A view other than the library is fetched when its route is first entered.
    await vi.waitFor(() => expect(router.state.initialized).toBe(true), { timeout: 15000 });
    await settle();
    return { router, harness, heading: document.querySelector('h1')?.textContent };
  }

  it.each([
    ['/', 'Bibliothek'],
    ['/project/p1', 'Nachtzug'],
  ])('signed in, %s shows %s', async (path, heading) => {
    expect((await route(path, true)).heading).toBe(heading);
  });

  it('opens the document view on the document route and shows why a document cannot be loaded', async () => {
    const failed = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const summary = { sceneCount: 0, wordCount: 0, pageEstimate: 0, characterCount: 0 };
    await route('/project/p1/d1?scene=s3', true, (harness) => {
      vi.mocked(harness.services.storage.openProject).mockImplementation(async (id: string) => ({
        ...{ id, title: 'Nachtzug', kind: 'feature', logline: '', createdAt: 0, updatedAt: 0, primaryDocumentId: 'd1' },
        ...{ documents: [{ id: 'd1', kind: 'screenplay', title: '', revision: 1, updatedAt: 0, summary }], seasons: [], trash: [], cloudOwnerId: null },
      }));
      harness.services.storage.loadDocument = vi.fn(async () => Promise.reject(new Error('no such document')));
    });
    await vi.waitFor(() => expect(document.querySelector('[role="alert"]')?.textContent).toBe('Das Dokument konnte nicht geladen werden.'), { timeout: 10000 });
    expect(failed).toHaveBeenCalledWith('Document could not be loaded.', expect.anything());
    failed.mockRestore();
  });

  it('redirects an unknown route to "/" without a new history entry', async () => {
    const { router, heading } = await route('/nowhere', true);
    expect(router.state.location.pathname).toBe('/');
    expect(router.state.historyAction).toBe('REPLACE');
    expect(heading).toBe('Bibliothek');
  });

  it.each(['/', '/project/p1', '/nowhere'])('signed out, %s shows only the sign-in screen', async (path) => {
    await route(path, false);
    expect(document.querySelector('#sign-in-title')?.textContent).toBe('Willkommen bei Quillhaven');
    expect(document.querySelector('[data-stub="view"]')).toBeNull();
  });

  it('signed out at first, shows the library of the page\'s own router once someone signs in', async () => {
    const harness = await frameHarness({ status: { user: null, expired: false } });
    view = await render(harness.wrap(<AppFrame />));
    expect(document.querySelector('#sign-in-title')).not.toBeNull();
    await act(async () => harness.stores.account.setState({ user: { id: 'u1', name: 'Ada', email: 'a@example.invalid' } }));
    await vi.waitFor(() => expect(document.querySelector('h1')?.textContent).toBe('Bibliothek'), { timeout: 10000 });
    expect(document.querySelector('#sign-in-title')).toBeNull();
  });

  it.each([
    ['de', true, 'Der Speicherplatz auf diesem Gerät ist voll. Gib Platz frei und versuch es dann noch einmal.'],
    ['en', false, 'This device has no space left. Free up some space and try again.'],
  ] as const)('tells a start on a full disk in the interface language (%s), signed in or not', async (language, signedIn, text) => {
    const harness = await frameHarness({ language, status: signedIn ? { user: { id: 'u1', name: 'Ada', email: 'a@example.invalid' }, expired: false } : { user: null, expired: false } });
    vi.mocked(harness.services.storage.getAppInfo).mockResolvedValue({ version: '0', libraryDir: '', projectsDir: '', legacyLibraryPending: false, diskFullAtStart: true });
    view = await render(harness.wrap(<AppFrame router={createMemoryRouter(appRoutes, { initialEntries: ['/'] })} />));
    await vi.waitFor(() => expect(document.querySelector('[data-testid="start-notice"]')?.textContent).toContain(text), { timeout: 10000 });
  });

  it('refreshes the account on mount and whenever the network returns', async () => {
    const { harness } = await route('/', true);
    expect(harness.services.account.refresh).toHaveBeenCalledTimes(1);
    act(() => {
      window.dispatchEvent(new Event('online'));
    });
    expect(harness.services.account.refresh).toHaveBeenCalledTimes(2);
  });
});

describe('AppProvider', () => {
  it.each([
    ['useServices', useServices, 'useServices must be used inside <AppProvider>.'],
    ['useStores', useStores, 'useStores must be used inside <AppProvider>.'],
  ])('%s outside the provider fails', async (_name, hook, message) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    let failure: unknown = null;
    function Probe() {
      try {
        hook();
      } catch (error) {
        failure = error;
      }
      return null;
    }
    view = await render(<Probe />);
    expect((failure as Error).message).toBe(message);
  });

  it('combineHandlers calls each function in order and skips the rest', () => {
    const calls: string[] = [];
    combineHandlers<[number]>((n: number) => calls.push(`a${n}`), undefined, null, 'x', (n: number) => calls.push(`b${n}`))(7);
    expect(calls).toEqual(['a7', 'b7']);
  });

  it.each([
    ['en', 'en'],
    ['de', 'de'],
    ['fr', 'de'],
    [undefined, 'de'],
  ])('mail language for %s is %s', (resolved, mail) => {
    expect(mailLanguageOf(resolved)).toBe(mail);
  });
});

describe('ThemeSync', () => {
  it('applies the setting, follows the system under "system", and gives the window the same theme', async () => {
    const platform = fakePlatform();
    const harness = await frameHarness({ platform, settings: { 'appearance.theme': 'dark' } });
    view = await render(harness.wrap(<ThemeSync />));
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(platform.setNativeTheme).toHaveBeenLastCalledWith('dark');
    act(() => harness.stores.settings.getState().set('appearance.theme', 'system'));
    expect(document.documentElement.dataset.theme).toBe('light');
    expect(document.documentElement.style.colorScheme).toBe('light');
    expect(platform.setNativeTheme).toHaveBeenLastCalledWith(null);
    prefersDark = true;
    act(() => mediaListeners.forEach((listener) => listener()));
    expect(document.documentElement.dataset.theme).toBe('dark');
  });

  it('only warns when the native theme cannot be set', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const failure = new Error('no window');
    const harness = await frameHarness({ platform: fakePlatform({ setNativeTheme: vi.fn(async () => Promise.reject(failure)) }) });
    view = await render(harness.wrap(<ThemeSync />));
    await settle();
    expect(warn).toHaveBeenCalledWith('Native window theme could not be set.', failure);
  });
});

describe('startUserInterface', () => {
  function host(handlers: Record<string, (args: Record<string, unknown>) => unknown>) {
    const { host: fake, bridge } = fakeBridge();
    for (const [cmd, handler] of Object.entries(handlers)) fake.on(cmd, handler);
    return { fake, bridge };
  }

  const quietLog = () => ({ error: vi.fn() });

  it('starts with defaults and the system language when settings and account fail, then shows the window', async () => {
    const root = document.createElement('div');
    document.body.append(root);
    const { fake, bridge } = host({
      'plugin:window|show': () => null,
      'plugin:window|set_focus': () => null,
      'plugin:window|set_theme': () => null,
    });
    const log = quietLog();
    await act(async () => startUserInterface({ root, bridge, log }));
    await settle();
    expect(log.error.mock.calls.map((call) => call[0])).toEqual([
      'Settings could not be loaded; using defaults.',
      'Account status could not be read.',
    ]);
    expect(document.documentElement.lang).toBe('en');
    expect(document.documentElement.dataset.theme).toBe('light');
    expect(root.querySelector('#sign-in-title')?.textContent).toBe('Welcome to Quillhaven');
    expect(fake.commandsCalled().filter((cmd) => cmd.startsWith('plugin:window|s') && cmd !== 'plugin:window|set_theme')).toEqual([
      'plugin:window|show',
      'plugin:window|set_focus',
    ]);
    expect(fake.commandsCalled().indexOf('plugin:window|show')).toBeGreaterThan(fake.commandsCalled().indexOf('account_status'));
  });

  it('applies the stored theme and language before the first render', async () => {
    const root = document.createElement('div');
    document.body.append(root);
    const { bridge } = host({
      settings_get_all: () => ({ 'appearance.theme': 'dark', 'ui.language': 'de' }),
      account_status: () => ({ user: { id: 'u1', name: 'Ada', email: 'a@example.invalid' }, expired: false }),
      account_refresh: () => ({ user: { id: 'u1', name: 'Ada', email: 'a@example.invalid' }, expired: false }),
    });
    await act(async () => startUserInterface({ root, bridge, log: quietLog() }));
    await settle();
    expect(document.documentElement.lang).toBe('de');
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(root.querySelector('h1')?.textContent).toBe('Bibliothek');
  });

  it('shows the failure text from the raw tables and still shows the window when a step fails', async () => {
    const root = document.createElement('div');
    document.body.append(root);
    const { fake, bridge } = host({ 'plugin:window|show': () => null, 'plugin:window|set_focus': () => null });
    const log = quietLog();
    const failure = new Error('no texts');
    await act(async () => startUserInterface({ root, bridge, log, createTexts: () => Promise.reject(failure) }));
    expect(root.textContent).toBe('The application could not be started.');
    expect(log.error).toHaveBeenCalledWith('Startup failed.', failure);
    expect(fake.commandsCalled()).toContain('plugin:window|show');
  });

  it.each([
    ['/#/project/p1', 'Opening project'],
    ['/', 'Library'],
  ])('draws the first view of %s in its first render and shows the window after it', async (address, firstView) => {
    const root = document.createElement('div');
    document.body.append(root);
    window.history.replaceState(null, '', address);
    let shownWith: string | null = null;
    // The first frame the start waits for is asked for right after the first render.
    let firstFrameWith: string | null = null;
    const requestFrame = window.requestAnimationFrame.bind(window);
    const frames = vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
      firstFrameWith ??= root.textContent;
      return requestFrame(callback);
    });
    const ada = { user: { id: 'u1', name: 'Ada', email: 'a@example.invalid' }, expired: false };
    const { bridge } = host({
      account_status: () => ada,
      account_refresh: () => ada,
      'plugin:window|show': () => {
        shownWith = root.textContent;
        return null;
      },
    });
    // The page's own scheduling, as in the web view: act() would hold the render back until the start is over.
    const actEnvironment = (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT;
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
    try {
      await startUserInterface({ root, bridge, log: quietLog() });
      // The project route's own view while its project opens, or the library.
      expect(firstFrameWith).toContain(firstView);
      expect(shownWith).not.toBeNull();
      expect(shownWith).not.toBe('');
    } finally {
      frames.mockRestore();
      (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = actEnvironment;
      window.history.replaceState(null, '', '/');
    }
  });

  it('does nothing without a root element', async () => {
    const { fake, bridge } = host({});
    await startUserInterface({ root: null, bridge });
    expect(fake.commandsCalled()).toEqual([]);
  });
});
