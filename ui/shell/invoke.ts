/**
 * Invocation routines shared by the desktop adapters. Every reply that carries data is read by
 * a reader, most from a record; a reply that does not fit fails as `internal` "Unerwartete
 * Antwort von <command>." and none of it is handed on. This module builds no record itself.
 */
import type { z } from 'zod';
import type { HostBridge } from './bridge';
import { ServerError, toServerError, toStorageError, unexpectedReply } from './errors';

export type CommandArgs = Record<string, unknown>;

/** Hands the call to the bridge; fails with whatever the host answered. */
export function invokeCommand(bridge: HostBridge, name: string, args: CommandArgs = {}): Promise<unknown> {
  return bridge.invoke(name, args);
}

/** Settles with the value or the failure, both as a value: the caller awaits it later. */
function settled<T>(value: T | PromiseLike<T>): Promise<{ ok: true; value: T } | { ok: false; failure: unknown }> {
  return Promise.resolve(value).then(
    (resolved) => ({ ok: true as const, value: resolved }),
    (failure: unknown) => ({ ok: false as const, failure }),
  );
}

/** A reader turns a raw reply into a value and throws when the reply does not fit. */
export type ReplyReader<T> = (reply: unknown) => T;

/** How a family of adapters turns failures into its error values. */
export type ErrorMapping = { toError: (failure: unknown) => Error; unexpected: (command: string) => Error };

const storageErrors: ErrorMapping = { toError: toStorageError, unexpected: unexpectedReply };
const serverErrors: ErrorMapping = {
  toError: toServerError,
  unexpected: (command) => new ServerError('internal', `Unerwartete Antwort von ${command}.`),
};

export async function invokeMapped<T>(
  bridge: HostBridge,
  name: string,
  args: CommandArgs,
  reader: ReplyReader<T> | PromiseLike<ReplyReader<T>>,
  errors: ErrorMapping,
): Promise<T> {
  const read = settled(reader);
  let reply: unknown;
  try {
    reply = await invokeCommand(bridge, name, args);
  } catch (failure) {
    throw errors.toError(failure);
  }
  const loaded = await read;
  if (!loaded.ok) throw errors.toError(loaded.failure);
  try {
    return loaded.value(reply);
  } catch {
    throw errors.unexpected(name);
  }
}

/**
 * Calls a command and reads its reply; failures are `StorageError` values, and a reader that
 * throws is an unexpected reply. A reader still being fetched is awaited after the call has gone
 * out, so calls reach the host in their order.
 */
export function invokeChecked<T>(
  bridge: HostBridge,
  name: string,
  args: CommandArgs,
  reader: ReplyReader<T> | PromiseLike<ReplyReader<T>>,
): Promise<T> {
  return invokeMapped(bridge, name, args, reader, storageErrors);
}

/**
 * The same for the commands of the online service: failures are `ServerError` values, and a
 * reply that does not fit is `internal` "Unerwartete Antwort von <command>.".
 */
export function invokeServerChecked<T>(
  bridge: HostBridge,
  name: string,
  args: CommandArgs,
  reader: ReplyReader<T> | PromiseLike<ReplyReader<T>>,
): Promise<T> {
  return invokeMapped(bridge, name, args, reader, serverErrors);
}

/** Sends {input} as the call's one argument; otherwise as `invokeChecked`. */
export function invokeWithInput<T>(
  bridge: HostBridge,
  name: string,
  input: unknown,
  reader: ReplyReader<T> | PromiseLike<ReplyReader<T>>,
): Promise<T> {
  return invokeChecked(bridge, name, { input }, reader);
}

/** A reader from a record. */
export function recordReader<S extends z.ZodType>(record: S): ReplyReader<z.output<S>> {
  return (reply) => record.parse(reply);
}
