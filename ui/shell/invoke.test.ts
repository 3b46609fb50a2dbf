import { describe, expect, it } from 'vitest';
import { z } from 'zod';
import { invokeChecked, invokeServerChecked, invokeWithInput, recordReader } from './invoke';
import { fakeBridge } from './testing/fakeBridge';

const record = z.object({ id: z.string() });

/** A value that arrives only when `arrive` is called. */
function later<T>(value: T) {
  let arrive = () => {};
  const promise = new Promise<T>((resolve) => (arrive = () => resolve(value)));
  return { promise, arrive };
}

describe('invoking with a record still being fetched', () => {
  type Call = (bridge: ReturnType<typeof fakeBridge>['bridge'], schema: PromiseLike<typeof record>) => Promise<unknown>;
  const calls: [string, Call][] = [
    ['invokeChecked', (bridge, schema) => invokeChecked(bridge, 'thing_get', {}, Promise.resolve(schema).then(recordReader))],
    ['invokeWithInput', (bridge, schema) => invokeWithInput(bridge, 'thing_get', 1, Promise.resolve(schema).then(recordReader))],
  ];

  it.each(calls)('%s sends the call at once and checks the reply once the record is in', async (_name, call) => {
    const { host, bridge } = fakeBridge();
    host.reply('thing_get', { id: 'a', extra: 1 });
    const schema = later(record);
    const reply = call(bridge, schema.promise);
    expect(host.commandsCalled()).toEqual(['thing_get']);
    schema.arrive();
    await expect(reply).resolves.toEqual({ id: 'a' });
  });

  it.each(calls)('%s refuses a reply that breaks the record that came later', async (_name, call) => {
    const { host, bridge } = fakeBridge();
    host.reply('thing_get', { id: 7 });
    const schema = later(record);
    const reply = call(bridge, schema.promise);
    schema.arrive();
    await expect(reply).rejects.toMatchObject({ name: 'StorageError', code: 'internal', message: 'Unerwartete Antwort von thing_get.' });
  });

  it.each(calls)('%s fails with a storage error when the record cannot be fetched', async (_name, call) => {
    const { host, bridge } = fakeBridge();
    host.reply('thing_get', { id: 'a' });
    const reply = call(bridge, Promise.reject(new Error('chunk not loaded')));
    expect(host.commandsCalled()).toEqual(['thing_get']);
    await expect(reply).rejects.toMatchObject({ name: 'StorageError', code: 'internal', message: 'chunk not loaded' });
  });

  it.each(calls)('%s passes on the failure of the call before any record', async (_name, call) => {
    const { host, bridge } = fakeBridge();
    host.fail('thing_get', { code: 'not_found', message: 'Fehlt' });
    const reply = call(bridge, Promise.reject(new Error('chunk not loaded')));
    await expect(reply).rejects.toMatchObject({ name: 'StorageError', code: 'not_found', message: 'Fehlt' });
  });
});

describe('invokeServerChecked', () => {
  it('reads the reply through its record', async () => {
    const { host, bridge } = fakeBridge();
    host.reply('proof_load', { id: 'a', extra: 1 });
    await expect(invokeServerChecked(bridge, 'proof_load', { id: 'a' }, recordReader(record))).resolves.toEqual({ id: 'a' });
    expect(host.calls).toEqual([{ cmd: 'proof_load', args: { id: 'a' } }]);
  });

  it.each([
    ['a failure of the service keeps its code', { code: 'rate_limited', message: 'Genug' }, 'rate_limited', 'Genug'],
    ['a code of the storage becomes internal', { code: 'storage', message: 'Speicherfehler: x' }, 'internal', 'Speicherfehler: x'],
    ['a refusal of the host', 'invalid args `id` for command `proof_load`', 'internal', 'invalid args `id` for command `proof_load`'],
  ])('%s', async (_name, failure, code, message) => {
    const { host, bridge } = fakeBridge();
    host.fail('proof_load', failure);
    await expect(invokeServerChecked(bridge, 'proof_load', {}, recordReader(record))).rejects.toMatchObject({
      name: 'ServerError',
      code,
      message,
    });
  });

  it('turns a reply that breaks its record into internal naming the command', async () => {
    const { host, bridge } = fakeBridge();
    host.reply('proof_stamp', { id: 7 });
    await expect(invokeServerChecked(bridge, 'proof_stamp', {}, recordReader(record))).rejects.toMatchObject({
      name: 'ServerError',
      code: 'internal',
      message: 'Unerwartete Antwort von proof_stamp.',
    });
  });
});
