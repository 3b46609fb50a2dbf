import { vi } from 'vitest';
import { MemoryYStorage } from '../memoryYStorage';
import type { DocumentContent } from '../../shell/records';

/** A stored screenplay record of revision 1 holding `contentJson`. */
export const storedScript = (id: string, contentJson: string): DocumentContent => ({
  id,
  kind: 'screenplay',
  title: '',
  revision: 1,
  contentJson,
  contentVersion: 1,
  updatedAt: 1,
});

/**
 * A memory store of shared documents whose `loadDocument` answers the given content JSON by
 * document id, and fails for an Error or an id it does not hold.
 */
export function scriptStorage(documents: Record<string, string | Error>) {
  const ystorage = new MemoryYStorage();
  const loadDocument = vi.fn(async (_projectId: string, documentId: string) => {
    const content = documents[documentId];
    if (content === undefined || content instanceof Error) throw content ?? new Error(`no ${documentId}`);
    return storedScript(documentId, content);
  });
  return Object.assign(ystorage, { loadDocument });
}
