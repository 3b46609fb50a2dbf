/**
 * The library view's code, a chunk of its own: the sign-in screen does without it. The entry
 * starts loading it as soon as the host's account status names a user, so that it arrives beside
 * the start's code. No React here: the entry stays small.
 */
import { chunk } from '../shell/chunk';

export type LibraryModule = typeof import('../library/LibraryView');

export const libraryChunk = chunk<LibraryModule>(() => import('../library/LibraryView'));

/** The library's module, fetched once; a failed fetch is tried again on the next call. */
export const loadLibrary = (): Promise<LibraryModule> => libraryChunk.load();

/** Whether a reply of "account_status" names a signed-in user; the records check it later. */
export function namesUser(reply: unknown): boolean {
  return typeof reply === 'object' && reply !== null && 'user' in reply && reply.user !== null && reply.user !== undefined;
}
