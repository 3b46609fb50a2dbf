/**
 * The start of the interface, once per page load: host adapters, settings, theme and language,
 * texts, account status (read meanwhile), stores, the first render, and then, after two display
 * frames, the main window, which the host created hidden; what the first view does not need
 * loads after that. Settings and account status that cannot be read fall back to defaults and
 * signed out; any other failure replaces the page by the start-up failure text. The window is
 * asked to show exactly once in every case.
 */
import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { createTextService, loadTable, resolveLanguage, type TextService } from '../i18n/textService';
import { desktopBridge, type HostBridge } from '../shell/bridge';
import type { PlatformAdapter } from '../shell/platformAdapter';
import { resolveTheme } from '../shell/settings';
import { normalizeSettings } from './settings';
import { defaultAccountStatus, type AccountStatus } from '../account/records';
import { applyTheme, darkSchemeQuery } from '../shell/theme';
import { AppRoot } from './AppRoot';
import { routerChunk } from './routerLoader';
import type { AppRouter } from './routes';
import { mailLanguageOf, selectHost } from './selectHost';
import { createStores } from './stores';
import { type Services } from '../shell/services';
import { afterTwoFrames, failureText } from './startFrames';
import { loadLibrary } from './libraryLoader';
import { closeGuardDialog } from '../shell/CloseGuard';
import { requiredUpdateDialog } from '../shell/update/UpdateNotice';

export type StartOptions = {
  root?: HTMLElement | null;
  bridge?: HostBridge | null;
  createTexts?: typeof createTextService;
  log?: Pick<Console, 'error'>;
};

export async function startUserInterface(options: StartOptions = {}): Promise<void> {
  const root = options.root === undefined ? document.getElementById('root') : options.root;
  if (!root) return;
  // Marks on the page's timeline for the start-up benchmark.
  performance.mark('start');
  const log = options.log ?? console;
  const createTexts = options.createTexts ?? createTextService;
  let platform: PlatformAdapter | null = null;
  let reactRoot: Root | null = null;
  let texts: TextService | null = null;
  let afterFirstView = () => {};

  try {
    const bridge = options.bridge === undefined ? desktopBridge() : options.bridge;
    const host = selectHost(bridge, () => mailLanguageOf(texts?.resolvedLanguage));
    platform = host.platform;

    const statusRead = host.account.status().then(
      (status): { status: AccountStatus; failure?: unknown; failed: boolean } => ({ status, failed: false }),
      (failure: unknown) => ({ status: defaultAccountStatus, failure, failed: true }),
    );

    // The table of the system's language is fetched beside the settings read: the language
    // setting is "system" unless the user chose one.
    loadTable(resolveLanguage('system')).catch(() => undefined);
    let stored: Record<string, unknown> = {};
    try {
      stored = await host.storage.getSettings();
    } catch (failure) {
      log.error('Settings could not be loaded; using defaults.', failure);
    }
    const settings = normalizeSettings(stored, window.innerWidth);

    applyTheme(resolveTheme(settings['appearance.theme'], window.matchMedia(darkSchemeQuery).matches));
    const language = resolveLanguage(settings['ui.language']);
    document.documentElement.lang = language;
    texts = await createTexts(language);
    performance.mark('texts');

    const { status, failure, failed } = await statusRead;
    if (failed) log.error('Account status could not be read.', failure);

    const services: Services = {
      storage: host.storage,
      platform: host.platform,
      account: host.account,
      cloud: host.cloud,
      server: host.server,
    };
    const stores = createStores(services, settings, status);
    host.owner.attach(stores.account);
    afterFirstView = () => {
      void import('../documents/imageCache').then(({ followProjectImages }) => followProjectImages(stores.workspace));
      // Signed out, the routes and the library follow the sign-in: their code is fetched now, so
      // the library draws at once then.
      routerChunk.load().catch(() => undefined);
      loadLibrary().catch(() => undefined);
      // The dialogs the first view does without; each is fetched again when it is needed.
      for (const part of [closeGuardDialog, requiredUpdateDialog]) part.load().catch(() => undefined);
    };

    // Signed in, the first view is routed: the routes' code has been on its way since the entry
    // saw the account status, and so has the library's on the library's address. The router
    // fetches its first route's code when it is made, and draws nothing until it has that code;
    // after that its update is a transition that may commit later than two frames. With the
    // code in before the first render, that render draws the routed view at once. Signed out,
    // the sign-in screen needs neither.
    let router: AppRouter | undefined;
    if (status.user !== null) {
      const routes = await routerChunk.load();
      router = routes.createAppRouter();
      if (router.state.matches.some((match) => match.route.path === '/')) {
        await loadLibrary().catch((loadFailure: unknown) => log.error('The library could not be loaded.', loadFailure));
      }
      await routes.untilRouted(router);
    }
    const firstView = (
      <StrictMode>
        <AppRoot services={services} stores={stores} texts={texts} language={language} router={router} />
      </StrictMode>
    );
    const created = createRoot(root);
    reactRoot = created;
    // Committed at once, so the two frames below are frames of the first view.
    flushSync(() => created.render(firstView));
    performance.mark('first-view');
  } catch (failure) {
    log.error('Startup failed.', failure);
    reactRoot?.unmount();
    root.textContent = await failureText(log);
  }

  await afterTwoFrames();
  performance.mark('show');
  if (platform) {
    try {
      await platform.showMainWindow();
    } catch (failure) {
      log.error('Main window could not be shown.', failure);
    }
  }
  afterFirstView();
}
