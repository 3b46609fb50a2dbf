/**
 * The reply records of the storage commands and the file dialogs, a chunk of their own: the start
 * builds none of them (it reads only the settings map, whose record is apart). The first call that
 * reads one fetches them; a failed fetch is tried again on the next call.
 */
import { chunk } from './chunk';

export const replyRecords = chunk(() => import('./records'));

export type ReplyRecords = typeof import('./records');
