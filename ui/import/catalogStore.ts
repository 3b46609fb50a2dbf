/**
 * Stores what an import brought beside its scripts in the new project's shared document: each
 * role as a character with its description and, as labelled lines of its notes, its full name,
 * function and keywords; each drawing as a new sketch.
 */
import { openYDoc } from '../editor/persistence/documentRegistry';
import { projectDocName } from '../editor/persistence/projectDoc';
import type { YStorage } from '../editor/persistence/yDocPersistence';
import { addRoleProfile, readRoleProfiles, roleKey, setRoleField } from '../material/roles';
import { addShape, createSketch } from '../material/sketchStore';
import { newElementId } from '../screenplay/ids';
import type { ImportCatalog } from './frame';

export interface CatalogLabels {
  fullName: string;
  function: string;
  keywords: string;
}

export async function storeImportCatalog(
  storage: YStorage,
  projectId: string,
  catalog: ImportCatalog,
  options: { locale: string; labels: CatalogLabels; created: string },
): Promise<void> {
  const ready = await openYDoc(storage, projectId, projectDocName);
  try {
    const { doc } = ready;
    const existing = readRoleProfiles(doc);
    doc.transact(() => {
      for (const role of catalog.roles) {
        const name = roleKey(role.name, options.locale);
        if (name === '' || existing.has(name)) continue;
        addRoleProfile(doc, name);
        setRoleField(doc, name, 'description', role.description);
        const notes = (['fullName', 'function', 'keywords'] as const)
          .filter((field) => role[field] !== '')
          .map((field) => `${options.labels[field]}: ${role[field]}`);
        setRoleField(doc, name, 'notes', notes.join('\n'));
      }
      for (const sketch of catalog.sketches ?? []) {
        const id = newElementId();
        createSketch(doc, id, sketch.name, options.created);
        for (const shape of sketch.shapes) addShape(doc, id, shape);
      }
    });
    await ready.persistence.flush();
  } finally {
    ready.release();
  }
}
