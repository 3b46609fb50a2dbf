/**
 * What the live connection reads and writes of a screenplay's shared document: its content, the
 * record the project's store keeps of it, and its first state made from content. The editor owns
 * the conversion (its schema reads the fragment); the composition root fills this place
 * (`app/cloud.ts`) before any connection starts. Called while it is empty, each throws.
 */
import type * as Y from 'yjs';
import type { ScreenplayContent, ScreenplayMeta } from '../screenplay/contentSchema';
import type { IncomingDocument } from '../shell/storageAdapter';

export { defaultMetaForTitle } from '../screenplay/content';

export type SharedScriptResult = { ok: true; content: ScreenplayContent } | { ok: false; code: 'unsupported_version' | 'invalid_document' };

export type SharedScripts = {
  screenplayFromYDoc(doc: Y.Doc, fallback: ScreenplayMeta): SharedScriptResult;
  documentRecordFromYDoc(documentId: string, doc: Y.Doc, title: string): IncomingDocument | undefined;
  seedScreenplayDoc(doc: Y.Doc, content: ScreenplayContent): void;
};

export const sharedScriptsSlot: { current: SharedScripts | null } = { current: null };

function filled(): SharedScripts {
  if (sharedScriptsSlot.current === null) throw new Error('the shared screenplays have no conversion: ui/app fills it');
  return sharedScriptsSlot.current;
}

export const screenplayFromYDoc: SharedScripts['screenplayFromYDoc'] = (doc, fallback) => filled().screenplayFromYDoc(doc, fallback);
export const documentRecordFromYDoc: SharedScripts['documentRecordFromYDoc'] = (documentId, doc, title) => filled().documentRecordFromYDoc(documentId, doc, title);
export const seedScreenplayDoc: SharedScripts['seedScreenplayDoc'] = (doc, content) => filled().seedScreenplayDoc(doc, content);
