// The desktop host's page script (host/bridge.js) over the window's transport: each message is
// acknowledged at once by the host, and the call's reply arrives later under the call's id.
import { readFileSync } from 'node:fs';
import { createContext, runInContext } from 'node:vm';
import { describe, expect, it } from 'vitest';

const source = readFileSync(new URL('../../host/bridge.js', import.meta.url), 'utf8');
const key = 'Zq1.-:+=^!/*?&<>()[]';

/** A page with the script injected; `acknowledge` is what the view's handler answers a message with. */
function desktopPage(acknowledge: (message: string) => unknown) {
  const posted: string[] = [];
  const page: Record<string, unknown> = { document: { addEventListener: () => undefined }, console };
  page.window = page;
  page.webkit = {
    messageHandlers: {
      quillhaven: {
        postMessage: (message: string) => {
          posted.push(message);
          return acknowledge(message);
        },
      },
    },
  };
  createContext(page);
  runInContext(`${source}(${JSON.stringify({ key, transport: 'webkit' })});`, page);
  const bridge = page.__QUILLHAVEN__ as { invoke(cmd: string, args?: unknown): Promise<unknown> };
  const deliver = page.__QUILLHAVEN_REPLY__ as (id: number, text: string) => void;
  const idOf = (message: string | undefined) => Number(message?.slice(0, message.indexOf(' ')));
  return { bridge, deliver, posted, idOf };
}

const acknowledged = () => Promise.resolve(null);

describe('the desktop bridge script', () => {
  it('sends the id and key before the envelope, and settles each call by its id in any order', async () => {
    const { bridge, deliver, posted, idOf } = desktopPage(acknowledged);
    const first = bridge.invoke('app_info');
    const second = bridge.invoke('project_open', { projectId: 'p\n1' });
    expect(posted).toHaveLength(2);
    for (const message of posted) expect(message).toMatch(new RegExp(`^\\d{1,16} ${key.replace(/[.*+?^$()[\]\\/|{}]/g, '\\$&')}\n`));
    expect(posted.map((m) => JSON.parse(m.slice(m.indexOf('\n') + 1)))).toEqual([
      { cmd: 'app_info', args: {}, key },
      { cmd: 'project_open', args: { projectId: 'p\n1' }, key },
    ]);
    const [a = 0, b = 0] = posted.map(idOf);
    expect(b).toBe(a + 1);
    expect(a).toBeLessThan(2 ** 53);
    deliver(b, '{"ok":false,"error":{"code":"not_found","message":"Projekt nicht gefunden"}}');
    deliver(a, '{"ok":true,"data":{"version":"0.6.0"}}');
    // A second reply for a settled call and one for a call never made change nothing.
    deliver(a, '{"ok":true,"data":"late"}');
    deliver(a + 100, '{"ok":true,"data":"stray"}');
    await expect(first).resolves.toEqual({ version: '0.6.0' });
    await expect(second).rejects.toEqual({ code: 'not_found', message: 'Projekt nicht gefunden' });
  });

  it.each([true, false])('settles a call by its reply alone, after its acknowledgement: %s', async (ackFirst) => {
    let ack: (value: null) => void = () => undefined;
    const { bridge, deliver, posted, idOf } = desktopPage(() => new Promise((resolve) => (ack = resolve)));
    const call = bridge.invoke('file_open', { input: { title: 'Drehbuch importieren', filters: [] } });
    let settled = false;
    void call.then(() => (settled = true));
    if (ackFirst) ack(null);
    await new Promise((resolve) => setImmediate(resolve));
    // The acknowledgement only says the host took the call.
    expect(settled).toBe(false);
    deliver(idOf(posted[0]), '{"ok":true,"data":null}');
    await expect(call).resolves.toBeNull();
  });

  it.each<[string, (message: string) => unknown, unknown]>([
    ['a refusal the host answers at once', () => Promise.resolve('{"ok":false,"error":"Invalid invoke key"}'), 'Invalid invoke key'],
    ['a message the view does not take', () => Promise.reject(new Error('handler gone')), new Error('handler gone')],
    [
      'a handler that throws',
      () => {
        throw new Error('no handler');
      },
      new Error('no handler'),
    ],
  ])('fails the call on %s', async (_name, acknowledge, failure) => {
    const { bridge, deliver, posted, idOf } = desktopPage(acknowledge);
    const call = bridge.invoke('app_info');
    await expect(call).rejects.toEqual(failure);
    // The call is settled: a reply under its id afterwards finds nothing to settle.
    expect(() => deliver(idOf(posted[0]), '{"ok":true,"data":1}')).not.toThrow();
  });
});
