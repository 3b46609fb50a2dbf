import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { openYDoc, yDocState } from './documentRegistry';
import { MemoryYStorage } from './memoryYStorage';
import { flushAllDocs, projectDocName, saveProjectDoc, withProjectDoc } from './projectDoc';

/** The text of a stored project document, read back by a fresh Y.Doc from state and log. */
function storedText(storage: MemoryYStorage, projectId: string): string {
  return storage.readBack(projectId, projectDocName).getText('t').toString();
}

const isOpen = (storage: MemoryYStorage, projectId: string) => yDocState(storage, projectId, projectDocName).doc !== null;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(async () => {
  await vi.runAllTimersAsync();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('withProjectDoc', () => {
  it('runs the change on the open document, stores it at once and answers its value', async () => {
    const storage = new MemoryYStorage();
    const result = await withProjectDoc(storage, 'p1', (doc) => {
      doc.getText('t').insert(0, 'Szene 1');
      return 42;
    });
    expect(result).toBe(42);
    // Stored before any save delay ran out.
    expect(storedText(storage, 'p1')).toBe('Szene 1');
    expect(isOpen(storage, 'p1')).toBe(true);
    await vi.advanceTimersByTimeAsync(3000);
    expect(isOpen(storage, 'p1')).toBe(false);
  });

  it('joins a document another user holds, and leaves it open for them', async () => {
    const storage = new MemoryYStorage();
    const held = await openYDoc(storage, 'p1', projectDocName);
    await withProjectDoc(storage, 'p1', async (doc) => {
      expect(doc).toBe(held.doc);
      doc.getText('t').insert(0, 'geteilt');
    });
    await vi.advanceTimersByTimeAsync(10000);
    expect(yDocState(storage, 'p1', projectDocName).doc).toBe(held.doc);
    expect(storage.calls.filter((call) => call.op === 'load')).toHaveLength(1);
    held.release();
  });

  it.each([
    [
      'the change fails',
      (_storage: MemoryYStorage) => undefined,
      (doc: Y.Doc) => {
        doc.getText('t').insert(0, 'halb');
        throw new Error('change broke');
      },
      'change broke',
      'halb',
    ],
    [
      'the flush fails',
      (storage: MemoryYStorage) => storage.failNext('append', 'invalid_input'),
      (doc: Y.Doc) => doc.getText('t').insert(0, 'spät'),
      'append refused',
      // The close after the release stores what the failed flush could not.
      'spät',
    ],
  ])('fails and still releases the document when %s', async (_name, arrange, change, message, finallyStored) => {
    const storage = new MemoryYStorage();
    arrange(storage);
    await expect(withProjectDoc(storage, 'p1', change)).rejects.toThrow(message);
    await vi.advanceTimersByTimeAsync(3000);
    expect(isOpen(storage, 'p1')).toBe(false);
    expect(storedText(storage, 'p1')).toBe(finallyStored);
  });

  it('fails with the registry error text when the document cannot be opened', async () => {
    const storage = new MemoryYStorage();
    storage.failNext('load', 'invalid_project_file');
    const change = vi.fn();
    await expect(withProjectDoc(storage, 'p1', change)).rejects.toThrow('load refused');
    expect(change).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(3000);
    expect(yDocState(storage, 'p1', projectDocName)).toEqual({ doc: null, error: null });
  });
});

describe('saveProjectDoc', () => {
  it('stores the pending changes of the open document', async () => {
    const storage = new MemoryYStorage();
    const handle = await openYDoc(storage, 'p1', projectDocName);
    handle.doc.getText('t').insert(0, 'ungespeichert');
    expect(storedText(storage, 'p1')).toBe('');
    await saveProjectDoc(storage, 'p1');
    expect(storedText(storage, 'p1')).toBe('ungespeichert');
    handle.release();
  });

  it('waits for a closing document until its close has stored everything', async () => {
    const storage = new MemoryYStorage();
    const handle = await openYDoc(storage, 'p1', projectDocName);
    handle.doc.getText('t').insert(0, 'im Schließen');
    handle.release();
    let open: () => void = () => undefined;
    storage.gate = new Promise((resolve) => (open = resolve));
    await vi.advanceTimersByTimeAsync(3000);
    let done = false;
    const saving = saveProjectDoc(storage, 'p1').then(() => (done = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(false);
    storage.gate = null;
    open();
    await saving;
    expect(storedText(storage, 'p1')).toBe('im Schließen');
    expect(isOpen(storage, 'p1')).toBe(false);
  });

  it('reports a failed close instead of passing it as saved', async () => {
    const storage = new MemoryYStorage();
    const handle = await openYDoc(storage, 'p1', projectDocName);
    handle.doc.getText('t').insert(0, 'kostbar');
    handle.release();
    // Refused: the idle save, the close's flush, and the flush after the close.
    storage.failNext('append', 'invalid_input', 3);
    let open: () => void = () => undefined;
    storage.gate = new Promise((resolve) => (open = resolve));
    await vi.advanceTimersByTimeAsync(3000);
    const saving = saveProjectDoc(storage, 'p1');
    storage.gate = null;
    open();
    await expect(saving).rejects.toThrow('append refused');
    // Nothing lost: the next save stores it.
    await saveProjectDoc(storage, 'p1');
    expect(storedText(storage, 'p1')).toBe('kostbar');
  });
});

describe('flushAllDocs', () => {
  it('stores the open documents of every project, one still opening included', async () => {
    const storage = new MemoryYStorage();
    const first = await openYDoc(storage, 'p1', projectDocName);
    first.doc.getText('t').insert(0, 'eins');
    let open: () => void = () => undefined;
    storage.gate = new Promise((resolve) => (open = resolve));
    const opening = openYDoc(storage, 'p2', projectDocName);
    const flushing = flushAllDocs();
    storage.gate = null;
    open();
    const second = await opening;
    second.doc.getText('t').insert(0, 'zwei');
    await flushing;
    await flushAllDocs();
    expect([storedText(storage, 'p1'), storedText(storage, 'p2')]).toEqual(['eins', 'zwei']);
    first.release();
    second.release();
  });
});
