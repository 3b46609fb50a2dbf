import * as Y from 'yjs';
import { describe, expect, it, vi } from 'vitest';
import { readRoleProfiles } from '../material/roles';
import { readSketches } from '../material/sketchStore';
import { catalogLookup, readCatalog } from '../production/breakdown/catalog';
import { base64ToBytes } from '../shell/base64';
import { mergeImportedMaterial } from './importCatalog';
import { importedProjectDoc, writeImportCatalog } from '../import/importedInputs';

const labels = { fullName: 'Voller Name', function: 'Funktion', keywords: 'Schlagwörter' };

describe('storing an imported catalog', () => {
  it('writes roles, elements and sketches in one transaction', () => {
    const doc = new Y.Doc();
    let transactions = 0;
    doc.on('afterTransaction', () => transactions++);
    writeImportCatalog(
      doc,
      {
        roles: [
          { name: '  anna  maier ', description: 'Die Köchin', fullName: 'Anna Maria Maier', function: '', keywords: 'Küche, Nacht' },
          { name: '   ', description: 'ohne Namen', fullName: '', function: '', keywords: '' },
          { name: 'Ben', description: '', fullName: '', function: '', keywords: '' },
        ],
        elements: [
          { category: 'props', name: 'Koffer', description: 'Braun, Leder' },
          { category: 'props', name: ' koffer ', description: '' },
          { category: 'vehicles', name: '', description: 'leer' },
        ],
        sketches: [{ name: 'Lageplan', shapes: [{ id: 's1', kind: 'line', color: 'ink', width: 3, from: [10, 10], to: [100, 100] }] as never }],
      },
      'de-DE',
      labels,
      new Date('2026-12-16T10:00:00Z'),
    );
    expect(transactions).toBe(1);
    const roles = readRoleProfiles(doc);
    expect([...roles.keys()]).toEqual(['ANNA MAIER', 'BEN']);
    expect(roles.get('ANNA MAIER')).toMatchObject({ description: 'Die Köchin', notes: 'Voller Name: Anna Maria Maier\nSchlagwörter: Küche, Nacht' });
    expect(roles.get('BEN')).toMatchObject({ description: '', notes: '' });
    const catalog = readCatalog(doc);
    expect(catalog.map((element) => [element.category, element.name, element.description])).toEqual([['props', 'Koffer', 'Braun, Leder']]);
    expect(catalogLookup(catalog).byName('props', 'KOFFER')).not.toBeNull();
    const sketches = readSketches(doc);
    expect(sketches.map((sketch) => [sketch.name, sketch.created, sketch.shapes.length])).toEqual([['Lageplan', '2026-12-16T10:00:00.000Z', 1]]);
  });

  it('only warns when the project document cannot take the stored material', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const storage = { loadYDoc: vi.fn(async () => Promise.reject(new Error('kaputt'))), appendYUpdate: vi.fn(), compactYDoc: vi.fn() };
    await expect(mergeImportedMaterial(storage as never, 'p1', 'AQID')).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith('The material of the import could not be merged into the project document.', expect.any(Error));
    warn.mockRestore();
  });

  it('encodes a new project document holding the catalog, and none for an empty one', () => {
    const catalog = {
      roles: [{ name: 'Noah', description: 'The ferryman', fullName: 'Noah Berg', function: '', keywords: '' }],
      elements: [{ category: 'props' as const, name: 'Lantern', description: '' }],
      sketches: [{ name: 'Map', shapes: [] }],
    };
    const encoded = importedProjectDoc(catalog, 'en', { fullName: 'fullName', function: 'function', keywords: 'keywords' });
    const doc = new Y.Doc();
    Y.applyUpdate(doc, base64ToBytes(encoded!));
    expect(readRoleProfiles(doc).get('NOAH')).toMatchObject({ description: 'The ferryman', notes: 'fullName: Noah Berg' });
    expect(readCatalog(doc).map((element) => element.name)).toEqual(['Lantern']);
    expect(readSketches(doc).map((sketch) => sketch.name)).toEqual(['Map']);
    expect(importedProjectDoc({ roles: [], elements: [], sketches: [] }, 'en', labels)).toBeUndefined();
    expect(importedProjectDoc(undefined, 'en', labels)).toBeUndefined();
  });
});
