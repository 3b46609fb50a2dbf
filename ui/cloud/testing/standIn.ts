/**
 * The service stand-in (`testing/fake-service`) as a child process on a free port, for tests
 * without a page: its control switches, and the ticket endpoint asked with an account's token.
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, beforeEach, vi } from 'vitest';
import { WebSocket } from 'ws';
import { CloudError } from '../cloudError';

const server = fileURLToPath(new URL('../../../testing/fake-service/server.js', import.meta.url));

export type StandIn = {
  port: number;
  syncUrl: string;
  control(what: string, body?: unknown): Promise<unknown>;
  /** A `cloud.ticket()` that asks the ticket endpoint as the account of `token`. */
  ticketOf(token: string): () => Promise<string>;
  close(): Promise<void>;
};

/** `port` 0 takes a free one; with `stateFile` what it holds outlives the process, so it can be started again. */
export function startStandIn({ port = 0, stateFile }: { port?: number; stateFile?: string } = {}): Promise<StandIn> {
  const args = [server, '--port', String(port), '--debounce-ms', '50', '--exit-with-stdin', '--max-seconds', '600'];
  if (stateFile !== undefined) args.push('--state-file', stateFile);
  const child: ChildProcess = spawn(process.execPath, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let output = '';
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`the stand-in ended with ${code ?? 'a signal'}: ${output}`)));
    child.stdout?.on('data', (data: Buffer) => {
      output += data.toString();
      const match = /^PORT=(\d+)$/m.exec(output);
      if (!match) return;
      child.stdout?.removeAllListeners('data');
      const port = Number(match[1]);
      const base = `http://127.0.0.1:${port}`;
      resolve({
        port,
        syncUrl: `ws://127.0.0.1:${port}/sync`,
        async control(what, body) {
          const answer = await fetch(`${base}/__control/${what}`, {
            method: body === undefined ? 'GET' : 'POST',
            ...(body === undefined ? {} : { body: JSON.stringify(body), headers: { 'Content-Type': 'application/json' } }),
          });
          const value: unknown = await answer.json();
          if (!answer.ok) throw new Error(`control ${what}: ${answer.status} ${JSON.stringify(value)}`);
          return value;
        },
        ticketOf: (token) => async () => {
          const answer = await fetch(`${base}/api/sync/ticket`, { method: 'POST', headers: { Authorization: `Bearer ${token}` } });
          if (answer.status === 401) throw new CloudError('unauthorized', 'Bitte melde dich erneut an.');
          if (!answer.ok) throw new CloudError('network', `ticket: ${answer.status}`);
          return ((await answer.json()) as { ticket: string }).ticket;
        },
        close: () =>
          new Promise((done) => {
            child.removeAllListeners('exit');
            child.once('exit', () => done());
            child.stdin?.end();
          }),
      });
    });
  });
}

/** ws reports a socket closed while still connecting as an error event, which a browser does not. */
export class QuietWebSocket extends WebSocket {
  constructor(...args: ConstructorParameters<typeof WebSocket>) {
    super(...args);
    this.on('error', () => undefined);
  }
}

/**
 * A socket class whose connections can be cut, one device alone taken offline: `unplug` ends
 * every open connection and keeps new ones from opening until `plug`.
 */
export function pluggableSocket() {
  const open = new Set<WebSocket>();
  let plugged = true;
  class PluggableWebSocket extends QuietWebSocket {
    constructor(...args: ConstructorParameters<typeof WebSocket>) {
      super(...args);
      open.add(this);
      this.on('close', () => open.delete(this));
      if (!plugged) this.terminate();
    }
  }
  return {
    WebSocket: PluggableWebSocket,
    unplug() {
      plugged = false;
      for (const socket of open) socket.terminate();
    },
    plug() {
      plugged = true;
    },
  };
}

/**
 * The stand-in for a suite: started once, reset and seeded before each test; the syncs a test
 * entered in `running` are stopped after it, and timers and mocks are real again.
 */
export function standInSuite(seed: () => unknown): { service: StandIn; running: { stop(): Promise<void> }[] } {
  const suite = { service: null as unknown as StandIn, running: [] as { stop(): Promise<void> }[] };
  beforeAll(async () => {
    suite.service = await startStandIn();
  });
  afterAll(() => suite.service.close());
  beforeEach(async () => {
    await suite.service.control('reset', {});
    await suite.service.control('seed', seed());
  });
  afterEach(async () => {
    await Promise.all(suite.running.splice(0).map((sync) => sync.stop()));
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  return suite;
}
