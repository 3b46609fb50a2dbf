/**
 * A scripted stand-in for the desktop host's global bridge, for unit tests of the adapters.
 * Each command answers through its handler (a value, a promise, or a thrown failure); commands
 * without a handler are refused the way the host refuses unknown names. Calls and listeners are
 * recorded so tests can check what reached the host.
 */
import { createHostBridge, type HostBridge, type HostBridgeGlobal } from '../bridge';

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export class FakeHost implements HostBridgeGlobal {
  readonly isDesktopHost = true as const;
  readonly calls: { cmd: string; args: Record<string, unknown> }[] = [];
  private readonly handlers = new Map<string, CommandHandler>();
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();
  /** When set, listen() waits for this promise before the listener is in place. */
  listenGate: Promise<void> | null = null;

  on(cmd: string, handler: CommandHandler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  reply(cmd: string, value: unknown): this {
    return this.on(cmd, () => value);
  }

  fail(cmd: string, failure: unknown): this {
    return this.on(cmd, () => {
      throw failure;
    });
  }

  async invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    const handler = this.handlers.get(cmd);
    if (!handler) throw `Command ${cmd} not found`;
    return handler(args);
  }

  async listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    if (this.listenGate) await this.listenGate;
    const set = this.listeners.get(event) ?? new Set();
    set.add(handler);
    this.listeners.set(event, set);
    return () => {
      set.delete(handler);
    };
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(payload);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  commandsCalled(): string[] {
    return this.calls.map((call) => call.cmd);
  }
}

export function fakeBridge(): { host: FakeHost; bridge: HostBridge } {
  const host = new FakeHost();
  return { host, bridge: createHostBridge(host) };
}
