/**
 * Builders of the command records for tests: a library entry, a project structure, a document
 * entry of a structure and its summary, each with plain defaults that a test overrides where it
 * matters; and a promise settled from outside.
 */
import type { DocumentEntry, DocumentSummary, LibraryEntry, ProjectStructure } from '../records';

export const documentSummary: DocumentSummary = { sceneCount: 0, wordCount: 0, pageEstimate: 0, characterCount: 0 };

export function libraryEntry(id: string, title: string, extra: Partial<LibraryEntry> = {}): LibraryEntry {
  return {
    id,
    title,
    kind: 'feature',
    createdAt: 1,
    updatedAt: 2,
    lastOpenedAt: null,
    stats: { documentCount: 1, sceneCount: 0, wordCount: 0, pageEstimate: 0, lastEditedDocumentId: null, lastEditedDocumentTitle: null },
    missing: false,
    cloudOwnerId: null,
    ...extra,
  };
}

export function documentEntry(id: string, extra: Partial<DocumentEntry> = {}): DocumentEntry {
  return { id, kind: 'screenplay', title: '', revision: 1, updatedAt: 1, summary: documentSummary, ...extra };
}

/** A film titled "Nachtzug"; its primary document is the first of `documents` unless given. */
export function projectStructure(id: string, extra: Partial<ProjectStructure> = {}): ProjectStructure {
  const documents = extra.documents ?? [];
  return {
    id,
    title: 'Nachtzug',
    kind: 'feature',
    logline: '',
    createdAt: 1,
    updatedAt: 2,
    primaryDocumentId: documents[0]?.id ?? null,
    documents,
    seasons: [],
    trash: [],
    cloudOwnerId: null,
    ...extra,
  };
}

export function deferred<T = void>() {
  let resolve: (value: T) => void = () => undefined;
  let reject: (failure: unknown) => void = () => undefined;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
