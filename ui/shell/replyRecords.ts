/**
 * The reply records of the storage commands and the file dialogs, a chunk of their own: the start
 * builds none of them (the settings and the account status it reads have plain readers). The first
 * call that reads one fetches them; a failed fetch is tried again on the next call.
 */
import type { z } from 'zod';
import { chunk } from './chunk';
import { recordReader, type ReplyReader } from './invoke';

export const replyRecords = chunk(() => import('./records'));

export type ReplyRecords = typeof import('./records');

/** The reader of the record that `pick` names, once the records are in. */
export function recordFromChunk<S extends z.ZodType>(pick: (records: ReplyRecords) => S): Promise<ReplyReader<z.output<S>>> {
  return replyRecords.load().then((records) => recordReader(pick(records)));
}
