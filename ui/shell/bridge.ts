/**
 * The page's side of the desktop host's bridge.
 *
 * The desktop host injects one global at document start, into the app origin's top frame only:
 *
 *     window.__QUILLHAVEN__ = {
 *       isDesktopHost: true,
 *       invoke(cmd: string, args: object): Promise<unknown>,
 *       listen(event: string, handler: (payload: unknown) => void): Promise<() => void>,
 *     }
 *
 * invoke(cmd, args)
 *   Calls a command by name with one JSON object of named arguments (camelCase keys; `{}` when a
 *   command takes none). Names beginning with "plugin:" ("plugin:<plugin>|<command>") go to the
 *   host's plugins; every other name goes to the back end's dispatcher. The promise resolves with
 *   the reply value itself (JSON; null for commands that answer nothing) and rejects with the
 *   error value: the object {code, message} for a command that failed, or a plain string for a
 *   call the host refused ("Command x not found", "Command x not allowed by ACL", malformed
 *   arguments). Every call settles exactly once.
 *
 * listen(event, handler)
 *   Registers handler for a host event and resolves, once the listener is in place, with a
 *   function that removes it (calling it twice is harmless). The handler receives the event's
 *   JSON payload as it is. Events the page listens to: "update://progress" ({downloaded, total}),
 *   "account://sign-in-url" (the address text) and "window://close-requested" (null).
 *
 * Close request: while at least one "window://close-requested" listener is registered, the host
 * cancels the native close of the main window and emits the event instead; the page closes the
 * window itself with "plugin:window|destroy". With no listener the window closes at once.
 *
 * Window commands used by the page, each with {label: "main"} and, where noted, {value}:
 * "plugin:window|show", "plugin:window|set_focus", "plugin:window|set_theme" (value "light",
 * "dark" or null to follow the system), "plugin:window|set_title" (value: the title),
 * "plugin:window|destroy". Links: "plugin:opener|open_url" with {url}.
 *
 * Outside the desktop host the global is absent and `desktopBridge()` answers null.
 */

export interface HostBridgeGlobal {
  readonly isDesktopHost: true;
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __QUILLHAVEN__?: HostBridgeGlobal;
  }
}

export const mainWindowLabel = 'main';
export const closeRequestedEvent = 'window://close-requested';
export const updateProgressEvent = 'update://progress';

export type NativeTheme = 'light' | 'dark' | null;

/** The main window, addressed through the host's window plugin. */
export interface HostWindow {
  show(): Promise<void>;
  setFocus(): Promise<void>;
  setTheme(theme: NativeTheme): Promise<void>;
  setTitle(title: string): Promise<void>;
  destroy(): Promise<void>;
  /** Listens to close requests; while listening, the host leaves closing to the page. */
  onCloseRequested(handler: () => void): Promise<() => void>;
}

export interface HostBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  readonly window: HostWindow;
}

export function createHostBridge(host: HostBridgeGlobal): HostBridge {
  const invoke = (cmd: string, args: Record<string, unknown> = {}) => host.invoke(cmd, args);
  const windowCommand = async (command: string, extra: Record<string, unknown> = {}) => {
    await invoke(`plugin:window|${command}`, { label: mainWindowLabel, ...extra });
  };
  return {
    invoke,
    listen: (event, handler) => host.listen(event, handler),
    window: {
      show: () => windowCommand('show'),
      setFocus: () => windowCommand('set_focus'),
      setTheme: (theme) => windowCommand('set_theme', { value: theme }),
      setTitle: (title) => windowCommand('set_title', { value: title }),
      destroy: () => windowCommand('destroy'),
      onCloseRequested: (handler) => host.listen(closeRequestedEvent, () => handler()),
    },
  };
}

/** The desktop host's bridge when the page runs inside it, else null. */
export function desktopBridge(scope: { __QUILLHAVEN__?: HostBridgeGlobal } | undefined = globalThis.window): HostBridge | null {
  const host = scope?.__QUILLHAVEN__;
  if (!host || host.isDesktopHost !== true || typeof host.invoke !== 'function' || typeof host.listen !== 'function') {
    return null;
  }
  return createHostBridge(host);
}
