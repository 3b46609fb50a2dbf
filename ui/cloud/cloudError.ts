/**
 * The one error value of everything the interface does with the online service. `toCloudError`
 * accepts any failure (a back-end error object, a refusal text, an Error, anything) and never throws.
 */
import { serviceFailure } from '../shell/errors';

export const cloudErrorCodes = [
  'network',
  'unauthorized',
  'limit_reached',
  'quota_exceeded',
  'conflict',
  'forbidden',
  'not_found',
  'invalid_input',
  'unavailable',
  'internal',
] as const;
export type CloudErrorCode = (typeof cloudErrorCodes)[number];

export class CloudError extends Error {
  override readonly name = 'CloudError';
  constructor(
    readonly code: CloudErrorCode,
    message: string,
  ) {
    super(message);
  }
}

/** A back-end failure keeps its message; a code outside the ten becomes `internal`. */
export function toCloudError(value: unknown): CloudError {
  if (value instanceof CloudError) return value;
  const { code, message } = serviceFailure(value, cloudErrorCodes);
  return new CloudError(code, message);
}

export const unexpectedCloudReply = (command: string) => new CloudError('internal', `Unerwartete Antwort von ${command}.`);
