/**
 * Reply readers of the account commands. The start reads the account status before its first
 * view, so these are plain checks rather than records. Fields besides the named ones are dropped.
 */
import { isPlainObject } from '../shell/json';

export type AccountUser = { id: string; name: string; email: string };
export type AccountStatus = { user: AccountUser | null; expired: boolean };

export const defaultAccountStatus: AccountStatus = { user: null, expired: false };

export type AccountPage = 'sign-up' | 'account' | 'teams';

/** The signed-in user; throws when the reply is not one. */
export function readAccountUser(reply: unknown): AccountUser {
  if (!isPlainObject(reply)) throw new TypeError('The user is no object.');
  const { id, name, email } = reply;
  if (typeof id !== 'string' || typeof name !== 'string' || typeof email !== 'string') {
    throw new TypeError('The user lacks its id, name or e-mail address.');
  }
  return { id, name, email };
}

/** The account status; throws when the reply is not one. */
export function readAccountStatus(reply: unknown): AccountStatus {
  if (!isPlainObject(reply) || typeof reply.expired !== 'boolean') {
    throw new TypeError('The account status lacks its user or expiry.');
  }
  return { user: reply.user === null ? null : readAccountUser(reply.user), expired: reply.expired };
}
