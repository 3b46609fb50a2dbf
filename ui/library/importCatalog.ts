/**
 * Stores what an imported file brought beside its scripts in the project's shared document, in
 * one transaction: role profiles with their description and notes, catalogue elements with their
 * description, and sketches with their shapes.
 */
import * as Y from 'yjs';
import type { ImportCatalog } from '../import/frame';
import { addRoleProfile, roleKey, setRoleField } from '../material/roles';
import { addShape, createSketch } from '../material/sketchStore';
import { findOrCreateElement, setElementDescription } from '../production/catalog';
import { newElementId } from '../screenplay/ids';
import { withProjectDoc } from '../editor/persistence/projectDoc';
import { localeForLanguage } from '../i18n/textService';
import type { YStorage } from '../editor/persistence/yDocPersistence';
import { bytesToBase64 } from '../shell/base64';

export type CatalogLabels = { fullName: string; function: string; keywords: string };

const isEmpty = (catalog: ImportCatalog | undefined): catalog is undefined =>
  catalog === undefined || (catalog.roles.length === 0 && catalog.elements.length === 0 && (catalog.sketches ?? []).length === 0);

/** Writes the catalog into `doc` (one transaction). */
export function writeImportCatalog(doc: Y.Doc, catalog: ImportCatalog, locale: string, labels: CatalogLabels, now: Date = new Date()): void {
  doc.transact(() => {
    for (const role of catalog.roles) {
      const name = roleKey(role.name, locale);
      if (name === '') continue;
      addRoleProfile(doc, name);
      if (role.description !== '') setRoleField(doc, name, 'description', role.description);
      const notes = (
        [
          [labels.fullName, role.fullName],
          [labels.function, role.function],
          [labels.keywords, role.keywords],
        ] as const
      )
        .filter(([, value]) => value !== '')
        .map(([label, value]) => `${label}: ${value}`)
        .join('\n');
      if (notes !== '') setRoleField(doc, name, 'notes', notes);
    }
    for (const element of catalog.elements) {
      const id = findOrCreateElement(doc, element.category, element.name);
      if (id !== null && element.description !== '') setElementDescription(doc, id, element.description);
    }
    for (const sketch of catalog.sketches ?? []) {
      const id = newElementId();
      createSketch(doc, id, sketch.name, now.toISOString());
      for (const shape of sketch.shapes) addShape(doc, id, shape);
    }
  });
}

/** Opens the project document, writes the catalog and stores it; nothing for an empty catalog. */
export async function importCatalog(storage: YStorage, projectId: string, catalog: ImportCatalog | undefined, locale: string, labels: CatalogLabels): Promise<void> {
  if (isEmpty(catalog)) return;
  await withProjectDoc(storage, projectId, (doc) => writeImportCatalog(doc, catalog, locale, labels));
}

export const catalogEntryCount = (catalog: ImportCatalog | undefined): number => (catalog === undefined ? 0 : catalog.roles.length + catalog.elements.length);

const labelsOf = (t: (key: string) => string): CatalogLabels => ({
  fullName: t('importProject.catalog.fullName'),
  function: t('importProject.catalog.function'),
  keywords: t('importProject.catalog.keywords'),
});

/**
 * A new project's shared document holding the catalog, encoded for the project's creation, so
 * the project and its material are stored as one; undefined for an empty catalog.
 */
export function importedProjectDoc(catalog: ImportCatalog | undefined, language: string, t: (key: string) => string): string | undefined {
  if (isEmpty(catalog)) return undefined;
  const doc = new Y.Doc();
  writeImportCatalog(doc, catalog, localeForLanguage(language), labelsOf(t));
  return bytesToBase64(Y.encodeStateAsUpdate(doc));
}

/** The episode dialog's step after the scripts exist: a failure only warns and never stops the import. */
export async function storeImportedCatalog(
  storage: YStorage,
  projectId: string,
  catalog: ImportCatalog | undefined,
  language: string,
  t: (key: string) => string,
): Promise<void> {
  try {
    await importCatalog(storage, projectId, catalog, localeForLanguage(language), labelsOf(t));
  } catch (failure) {
    console.warn('The catalog of the import could not be stored.', failure);
  }
}
