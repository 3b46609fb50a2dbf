/**
 * The one error value of everything the interface does with the online service. `toCloudError`
 * accepts any failure (a back-end error object, a refusal text, an Error, anything) and never throws.
 */
import { branding } from '../i18n/branding';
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

/** The back end's text for a request that reached the service and got no whole answer in time. */
export const serviceTooSlowMessage = `Der ${branding.productName}-Server hat zu lange nicht geantwortet.`;

/**
 * Whether the service was reached but answered after the time limit: a network failure all the
 * same (offline for everything that retries), but to be worded as too slow, not as unreachable.
 */
export const tookTooLong = (error: CloudError): boolean => error.code === 'network' && error.message === serviceTooSlowMessage;

export const unexpectedCloudReply = (command: string) => new CloudError('internal', `Unerwartete Antwort von ${command}.`);
