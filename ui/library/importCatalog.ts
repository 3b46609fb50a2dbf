/**
 * Stores what an imported file brought beside its scripts in an existing project's shared
 * document (the episode dialog's step after the scripts exist); `importedInputs.ts` writes it.
 */
import type { ImportCatalog } from '../import/frame';
import { withProjectDoc } from '../editor/persistence/projectDoc';
import { localeForLanguage } from '../i18n/textService';
import type { YStorage } from '../editor/persistence/yDocPersistence';
import { isEmptyCatalog, writeImportCatalog, type CatalogLabels } from './importedInputs';

/** Opens the project document, writes the catalog and stores it; nothing for an empty catalog. */
export async function importCatalog(storage: YStorage, projectId: string, catalog: ImportCatalog | undefined, locale: string, labels: CatalogLabels): Promise<void> {
  if (isEmptyCatalog(catalog)) return;
  await withProjectDoc(storage, projectId, (doc) => writeImportCatalog(doc, catalog, locale, labels));
}

export const catalogEntryCount = (catalog: ImportCatalog | undefined): number => (catalog === undefined ? 0 : catalog.roles.length + catalog.elements.length);

export const catalogLabelsOf = (t: (key: string) => string): CatalogLabels => ({
  fullName: t('importProject.catalog.fullName'),
  function: t('importProject.catalog.function'),
  keywords: t('importProject.catalog.keywords'),
});

/** The episode dialog's step after the scripts exist: a failure only warns and never stops the import. */
export async function storeImportedCatalog(
  storage: YStorage,
  projectId: string,
  catalog: ImportCatalog | undefined,
  language: string,
  t: (key: string) => string,
): Promise<void> {
  try {
    await importCatalog(storage, projectId, catalog, localeForLanguage(language), catalogLabelsOf(t));
  } catch (failure) {
    console.warn('The catalog of the import could not be stored.', failure);
  }
}
