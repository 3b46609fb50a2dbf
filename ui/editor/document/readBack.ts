/**
 * Reading the screenplay out of its shared document when it opens: the lenient reader reads the
 * fragment as it stands, without a copy of the document and without writing to it, and repairs
 * whatever a peer wrote that does not fit the schema. Only a newer format is refused.
 */
import type * as Y from 'yjs';
import type { ScreenplayMeta } from '../../screenplay/contentSchema';
import { screenplayFromYDoc, type SharedDocResult } from '../sharedDoc';
import type { KeepAside } from '../schema/lenient';

/** `keep` hears what the reading repaired of what the schema does not take. */
export function readScreenplay(doc: Y.Doc, fallback: ScreenplayMeta, keep?: KeepAside): SharedDocResult {
  return screenplayFromYDoc(doc, fallback, keep);
}
