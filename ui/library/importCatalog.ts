/**
 * The import's material beside its scripts, on the page: how many entries the dialogs name, the
 * translated labels of a role's notes, and merging the material stored with new episodes into
 * the project's shared document where the page holds it open.
 */
import * as Y from 'yjs';
import type { ImportCatalog } from '../import/frame';
import { withProjectDoc } from '../documents/projectDoc';
import type { YStorage } from '../documents/yDocPersistence';
import { base64ToBytes } from '../shell/base64';
import type { CatalogLabels } from '../import/importedInputs';

export const catalogEntryCount = (catalog: ImportCatalog | undefined): number => (catalog === undefined ? 0 : catalog.roles.length + catalog.elements.length);

export const catalogLabelsOf = (t: (key: string) => string): CatalogLabels => ({
  fullName: t('importProject.catalog.fullName'),
  function: t('importProject.catalog.function'),
  keywords: t('importProject.catalog.keywords'),
});

/**
 * After the episodes were stored with the material's update: the project's shared document takes
 * it too, so a document the page holds open keeps it when it next saves. The update is in the
 * file already, so a failure here only warns.
 */
export async function mergeImportedMaterial(storage: YStorage, projectId: string, update: string): Promise<void> {
  try {
    await withProjectDoc(storage, projectId, (doc) => Y.applyUpdate(doc, base64ToBytes(update)));
  } catch (failure) {
    console.warn('The material of the import could not be merged into the project document.', failure);
  }
}
