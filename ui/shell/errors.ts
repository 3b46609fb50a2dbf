/**
 * The coded error values of the host adapters. `toStorageError`, `toAccountError` and
 * `toServerError` accept any failure value (a back-end error object, a refusal text, an Error,
 * anything) and never throw.
 */

export const storageErrorCodes = [
  'not_found',
  'revision_conflict',
  'invalid_input',
  'invalid_project_file',
  'unsupported_version',
  'storage',
  'internal',
] as const;
export type StorageErrorCode = (typeof storageErrorCodes)[number];

/** Every code the back end answers with, in its order; `src/lib/error_codes.txt` lists the same. */
export const wireErrorCodes = [
  ...storageErrorCodes,
  'network',
  'unauthorized',
  'cancelled',
  'limit_reached',
  'quota_exceeded',
  'conflict',
  'forbidden',
  'too_large',
  'rate_limited',
  'unavailable',
] as const;
export type WireErrorCode = (typeof wireErrorCodes)[number];

export const accountErrorCodes = ['network', 'unauthorized', 'cancelled', 'internal'] as const satisfies readonly WireErrorCode[];
export type AccountErrorCode = (typeof accountErrorCodes)[number];

/** The codes of every operation of the online service (proofs, team service). */
export const serverErrorCodes = [
  'network',
  'unauthorized',
  'forbidden',
  'not_found',
  'invalid_input',
  'too_large',
  'rate_limited',
  'unavailable',
  'internal',
] as const satisfies readonly WireErrorCode[];
export type ServerErrorCode = (typeof serverErrorCodes)[number];

export const unknownErrorMessage = 'Unbekannter Fehler';

export class StorageError extends Error {
  override readonly name = 'StorageError';
  constructor(
    readonly code: StorageErrorCode,
    message: string,
  ) {
    super(message);
  }
}

export class AccountError extends Error {
  override readonly name = 'AccountError';
  constructor(
    readonly code: AccountErrorCode,
    message: string,
  ) {
    super(message);
  }
}

export class ServerError extends Error {
  override readonly name = 'ServerError';
  constructor(
    readonly code: ServerErrorCode,
    message: string,
  ) {
    super(message);
  }
}

/** A reply that does not fit its record. */
export function unexpectedReply(command: string): StorageError {
  return new StorageError('internal', `Unerwartete Antwort von ${command}.`);
}

type CodedObject = { code: unknown; message: unknown };

function isCodedObject(value: unknown): value is CodedObject {
  return typeof value === 'object' && value !== null && 'code' in value && 'message' in value;
}

function isOneOf<T extends string>(list: readonly T[], value: unknown): value is T {
  return typeof value === 'string' && (list as readonly string[]).includes(value);
}

export function toStorageError(value: unknown): StorageError {
  if (value instanceof StorageError) return value;
  if (isCodedObject(value) && isOneOf(storageErrorCodes, value.code) && typeof value.message === 'string') {
    return new StorageError(value.code, value.message);
  }
  if (value instanceof Error) return new StorageError('internal', value.message);
  if (typeof value === 'string') return new StorageError('internal', value);
  return new StorageError('internal', unknownErrorMessage);
}

/** Failures a later attempt may get past; the persistence of Yjs documents retries them. */
export function isTransientStorageError(value: unknown): boolean {
  const { code } = toStorageError(value);
  return code === 'storage' || code === 'internal';
}

/** The code (one of `codes`, else `internal`) and the message of a failure of a service call. */
export function serviceFailure<C extends string>(value: unknown, codes: readonly C[]): { code: C | 'internal'; message: string } {
  if (isCodedObject(value) && typeof value.code === 'string' && typeof value.message === 'string') {
    return { code: isOneOf(codes, value.code) ? value.code : 'internal', message: value.message };
  }
  if (value instanceof Error) return { code: 'internal', message: value.message };
  return { code: 'internal', message: String(value) };
}

export function toAccountError(value: unknown): AccountError {
  if (value instanceof AccountError) return value;
  const { code, message } = serviceFailure(value, accountErrorCodes);
  return new AccountError(code, message);
}

/** A back-end error keeps its message; a code outside the nine becomes `internal`. */
export function toServerError(value: unknown): ServerError {
  if (value instanceof ServerError) return value;
  const { code, message } = serviceFailure(value, serverErrorCodes);
  return new ServerError(code, message);
}
