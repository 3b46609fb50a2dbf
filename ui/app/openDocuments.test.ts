import { describe, expect, it } from 'vitest';
import { flushOpenDocuments } from '../shell/openDocuments';

describe('flushOpenDocuments', () => {
  it('has nothing to do before the registry loads, and stores what an open document has not saved after', async () => {
    await expect(flushOpenDocuments()).resolves.toBeUndefined();
    const { openYDoc } = await import('../documents/documentRegistry');
    const { MemoryYStorage } = await import('../documents/memoryYStorage');
    const storage = new MemoryYStorage();
    const open = await openYDoc(storage, 'p1', 'project');
    open.doc.getText('t').insert(0, 'unsaved');
    await flushOpenDocuments();
    expect(storage.readBack('p1', 'project').getText('t').toString()).toBe('unsaved');
    open.release();
  });
});
