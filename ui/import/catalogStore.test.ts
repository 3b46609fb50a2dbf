import { describe, expect, it } from 'vitest';
import { MemoryYStorage } from '../editor/persistence/memoryYStorage';
import { readRoleProfiles } from '../material/roles';
import { readSketches } from '../material/sketchStore';
import { storeImportCatalog } from './catalogStore';

const labels = { fullName: 'Full name', function: 'Function', keywords: 'Keywords' };

describe('storing an import’s catalogue', () => {
  it('writes roles with their notes and sketches with their shapes into the stored project document', async () => {
    const storage = new MemoryYStorage();
    await storeImportCatalog(
      storage,
      'p1',
      {
        roles: [
          { name: 'Noah', description: 'The ferryman', fullName: 'Noah Berg', function: 'Lead', keywords: 'old, quiet' },
          { name: 'Mia', description: '', fullName: '', function: '', keywords: 'young' },
        ],
        elements: [{ category: 'props', name: 'Lantern', description: '' }],
        sketches: [{ name: 'Map', shapes: [{ id: 'a', kind: 'line', color: 'ink', width: 3, from: [785, 435], to: [815, 465] }] }],
      },
      { locale: 'en-US', labels, created: '2026-05-01T10:00:00.000Z' },
    );
    const stored = storage.readBack('p1', 'project');
    const roles = readRoleProfiles(stored);
    expect([...roles.keys()]).toEqual(['NOAH', 'MIA']);
    expect(roles.get('NOAH')).toMatchObject({ description: 'The ferryman', notes: 'Full name: Noah Berg\nFunction: Lead\nKeywords: old, quiet' });
    expect(roles.get('MIA')).toMatchObject({ description: '', notes: 'Keywords: young' });
    const sketches = readSketches(stored);
    expect(sketches.map((sketch) => [sketch.name, sketch.created, sketch.shapes])).toEqual([
      ['Map', '2026-05-01T10:00:00.000Z', [{ id: 'a', kind: 'line', color: 'ink', width: 3, from: [785, 435], to: [815, 465] }]],
    ]);
  });

  it('leaves a character the project already has alone', async () => {
    const storage = new MemoryYStorage();
    const options = { locale: 'en-US', labels, created: '2026-05-01T10:00:00.000Z' };
    await storeImportCatalog(storage, 'p1', { roles: [{ name: 'NOAH', description: 'First', fullName: '', function: '', keywords: '' }], elements: [] }, options);
    await storeImportCatalog(storage, 'p1', { roles: [{ name: 'noah', description: 'Second', fullName: '', function: '', keywords: '' }], elements: [] }, options);
    expect(readRoleProfiles(storage.readBack('p1', 'project')).get('NOAH')?.description).toBe('First');
  });
});
