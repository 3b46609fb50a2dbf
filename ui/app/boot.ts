/**
 * What the page does before the rest of its code has run: it asks the host for the replies the
 * start reads first and fetches the texts of the system's language, then loads the start. The
 * start's code arrives meanwhile (the page preloads it), so the host's replies and the texts are
 * in by the time the start asks for them. When the start's code cannot be loaded, the page shows
 * the start-up failure text and asks for the window all the same.
 */
import { desktopBridge, type HostBridge } from '../shell/bridge';
import { loadTable, resolveLanguage } from '../i18n/tables';
import { loadLibrary, namesUser } from './libraryLoader';
import { routerChunk } from './routerLoader';
import type { StartOptions } from './start';
import { afterTwoFrames, failureText } from './startFrames';

/** The commands the start reads before its first view, each with no arguments. */
export const startReads = ['settings_get_all', 'account_status'] as const;

export type RepliesAhead = HostBridge & {
  /** The reply asked for ahead while no call has taken it yet. */
  replyAhead(cmd: string): Promise<unknown> | undefined;
};

/**
 * A bridge that has asked for each of `commands` at once and answers the first call of each
 * (with no arguments) with that reply; every other call goes to the host as it comes.
 */
export function withRepliesAhead(bridge: HostBridge, commands: readonly string[]): RepliesAhead {
  const ahead = new Map<string, Promise<unknown>>();
  for (const cmd of commands) {
    const reply = bridge.invoke(cmd, {});
    // A reply that fails is the caller's to report; it must not count as unhandled meanwhile.
    reply.catch(() => undefined);
    ahead.set(cmd, reply);
  }
  return {
    ...bridge,
    invoke(cmd, args = {}) {
      const reply = ahead.get(cmd);
      if (reply === undefined || Object.keys(args).length > 0) return bridge.invoke(cmd, args);
      ahead.delete(cmd);
      return reply;
    },
    replyAhead: (cmd) => ahead.get(cmd),
  };
}

/** The library's address: the page itself, with no route or the root route in the fragment. */
export function isLibraryAddress({ pathname, hash }: { pathname: string; hash: string }): boolean {
  return /^\/(index\.html)?$/.test(pathname) && /^(#\/?)?$/.test(hash);
}

export type BootOptions = {
  root?: HTMLElement | null;
  bridge?: HostBridge | null;
  loadStart?: () => Promise<{ startUserInterface: (options: StartOptions) => Promise<void> }>;
  loadLibrary?: () => Promise<unknown>;
  loadRoutes?: () => Promise<unknown>;
  log?: Pick<Console, 'error'>;
};

export async function boot(options: BootOptions = {}): Promise<void> {
  // The entry's own code has arrived and runs: a mark for the start-up benchmark.
  performance.mark('entry');
  const host = options.bridge === undefined ? desktopBridge() : options.bridge;
  const bridge = host && withRepliesAhead(host, startReads);
  // A signed-in start shows a routed view first: the routes' code is fetched beside the start's,
  // and on the library's address the library's too. A signed-out start shows the sign-in screen.
  if (bridge) {
    const onLibraryAddress = isLibraryAddress(window.location);
    bridge.replyAhead('account_status')?.then(
      (reply) => {
        if (!namesUser(reply)) return;
        (options.loadRoutes ?? (() => routerChunk.load()))().catch(() => undefined);
        if (onLibraryAddress) (options.loadLibrary ?? loadLibrary)().catch(() => undefined);
      },
      () => undefined,
    );
  }
  const log = options.log ?? console;
  loadTable(resolveLanguage('system')).catch(() => undefined);
  let start: Awaited<ReturnType<NonNullable<BootOptions['loadStart']>>>;
  try {
    start = await (options.loadStart ?? (() => import('./start')))();
  } catch (failure) {
    log.error('Startup failed.', failure);
    const root = options.root === undefined ? document.getElementById('root') : options.root;
    if (root) {
      root.textContent = await failureText(log);
    }
    await afterTwoFrames();
    try {
      await bridge?.window.show();
      await bridge?.window.setFocus();
    } catch (showFailure) {
      log.error('Main window could not be shown.', showFailure);
    }
    return;
  }
  await start.startUserInterface({ root: options.root, bridge, log: options.log });
}
