import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { acquireYDoc, flushAllYDocs, flushYDoc, openYDoc, yDocState } from './documentRegistry';
import { createCloseHandler } from '../shell/closeGuard';
import type { StorageErrorCode } from '../shell/errors';
import { MemoryYStorage } from './memoryYStorage';
import { damagedRefusal, YDocPersistence } from './yDocPersistence';
import { seedScreenplayDoc } from '../editor/sharedDoc';
import { el, script } from '../screenplay/testing/scripts';

function seedDoc(text: string): Y.Doc {
  const doc = new Y.Doc();
  doc.getText('t').insert(0, text);
  return doc;
}

const project = 'p1';

/** The text of a stored document, read back by a fresh Y.Doc from state and log. */
function storedText(storage: MemoryYStorage, docName: string): string {
  return storage.readBack(project, docName).getText('t').toString();
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(async () => {
  await vi.runAllTimersAsync();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('YDocPersistence', () => {
  it('merges queued updates into one append and compacts after the limit', async () => {
    const storage = new MemoryYStorage();
    const doc = new Y.Doc();
    const { persistence, isNew } = await YDocPersistence.attach(doc, { storage, projectId: project, docName: 'project', compactAfter: 3 });
    expect(isNew).toBe(true);
    for (const round of [1, 2, 3]) {
      doc.getText('t').insert(0, `a${round}`);
      doc.getText('t').insert(0, `b${round}`);
      await vi.advanceTimersByTimeAsync(300);
    }
    const ops = storage.calls.map((call) => call.op);
    expect(ops).toEqual(['load', 'append', 'append', 'append', 'compact']);
    expect(storage.stored(project, 'project')).toMatchObject({ updates: [], lastSeq: 3 });
    expect(storedText(storage, 'project')).toBe('b3a3b2a2b1a1');
    expect(persistence.hasUnsavedChanges).toBe(false);
  });

  it('puts a failed append back and sends it with the next save', async () => {
    const storage = new MemoryYStorage();
    const doc = new Y.Doc();
    const { persistence } = await YDocPersistence.attach(doc, { storage, projectId: project, docName: 'project' });
    storage.failNext('append', 'storage');
    doc.getText('t').insert(0, 'one');
    await vi.advanceTimersByTimeAsync(300);
    expect(persistence.status).toMatchObject({ state: 'error', errorCode: 'storage' });
    doc.getText('t').insert(3, ' two');
    await persistence.flush();
    expect(storedText(storage, 'project')).toBe('one two');
    expect(storage.stored(project, 'project').updates).toHaveLength(1);
  });

  it('keeps appending when a compaction is refused and reports it', async () => {
    const storage = new MemoryYStorage();
    const doc = new Y.Doc();
    const { persistence } = await YDocPersistence.attach(doc, { storage, projectId: project, docName: 'project', compactAfter: 1 });
    storage.failNext('compact', 'invalid_input');
    doc.getText('t').insert(0, 'x');
    await vi.advanceTimersByTimeAsync(300);
    expect(persistence.status).toMatchObject({ state: 'error', errorCode: 'invalid_input' });
    doc.getText('t').insert(1, 'y');
    await vi.advanceTimersByTimeAsync(300);
    expect(storedText(storage, 'project')).toBe('xy');
    expect(persistence.status.state).toBe('saved');
  });

  it.each<[StorageErrorCode, string, number]>([
    ['invalid_input', 'not tried again', 1],
    ['not_found', 'not tried again', 1],
    ['storage', 'tried again with the next save', 2],
  ])('a compaction refused with %s leaves nothing unsaved and is %s', async (code, _then, compactions) => {
    const storage = new MemoryYStorage();
    const doc = new Y.Doc();
    const { persistence } = await YDocPersistence.attach(doc, { storage, projectId: project, docName: 'project', compactAfter: 1 });
    const count = (op: string) => storage.calls.filter((call) => call.op === op).length;
    const closeWindow = createCloseHandler({ currentSession: () => null, flushAllDocs: () => persistence.flush() }, vi.fn());
    storage.failNext('compact', code);
    doc.getText('t').insert(0, 'x');
    await vi.advanceTimersByTimeAsync(300);
    expect(persistence.status).toMatchObject({ state: 'error', errorCode: code });
    expect(persistence.hasUnsavedChanges).toBe(false);
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(count('compact')).toBe(1);
    expect(await closeWindow()).toBe('close');

    doc.getText('t').insert(1, 'y');
    await vi.advanceTimersByTimeAsync(300);
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect([count('append'), count('compact')]).toEqual([2, compactions]);
    expect(storedText(storage, 'project')).toBe('xy');
    expect(persistence.status.state).toBe('saved');
    expect(await closeWindow()).toBe('close');
  });

  // A peer's update over the log's 16 MiB (its text of many megabytes) once stopped saving: every
  // later append carried it and was refused.
  it.each([
    ['', false],
    [', with a filter that refuses local updates', true],
  ])('stores an update too large for the log with the state, and appends what follows%s', async (_how, filtered) => {
    const storage = new MemoryYStorage();
    const doc = new Y.Doc();
    const { persistence } = await YDocPersistence.attach(doc, { storage, projectId: project, docName: 'project' });
    const service = Symbol('service');
    if (filtered) {
      persistence.acceptOnly((origin) => origin === service);
      doc.getText('local').insert(0, 'refused');
    }
    const remote = new Y.Doc();
    const huge = 'x'.repeat(17 * 1024 * 1024);
    remote.getText('t').insert(0, huge);
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(remote), service);
    const flushed = persistence.flush();
    await vi.runAllTimersAsync();
    await flushed;
    const before = Y.encodeStateVector(remote);
    remote.getText('t').insert(0, 'later ');
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(remote, before), service);
    await persistence.flush();
    expect(persistence.status.state).toBe('saved');
    expect(storedText(storage, 'project') === `later ${huge}`).toBe(true);
    expect(storage.readBack(project, 'project').getText('local').toString()).toBe('');
    expect(storage.calls.map((call) => call.op)).toEqual(filtered ? ['load', 'load', 'compact', 'append'] : ['load', 'compact', 'append']);
  }, 30_000);

  // A member lowered to "read" who typed, then raised again or cut off: what it typed from then
  // on was stored but never loaded again, each change waiting for the refused ones before it.
  it('stores the document whole once a filter that refused changes is lifted, so that what follows loads', async () => {
    const storage = new MemoryYStorage();
    const doc = new Y.Doc();
    const { persistence } = await YDocPersistence.attach(doc, { storage, projectId: project, docName: 'document:d' });
    persistence.acceptOnly((origin) => origin === Symbol.for('service'));
    const text = doc.getText('t');
    text.insert(0, 'refused');
    // As the sync takes a refused change back.
    text.delete(0, text.length);
    await persistence.flush();
    expect(storage.calls.filter((call) => call.op !== 'load')).toEqual([]);
    persistence.acceptOnly(null);
    text.insert(0, 'typed after');
    await persistence.flush();
    expect(storage.readBack(project, 'document:d').getText('t').toString()).toBe('typed after');
    text.insert(0, 'and more, ');
    await persistence.flush();
    expect(storage.readBack(project, 'document:d').getText('t').toString()).toBe('and more, typed after');
  });

  it('with a filter that refuses local updates compacts the stored data, not the document', async () => {
    const storage = new MemoryYStorage();
    const seed = new Y.Doc();
    seed.getText('t').insert(0, 'stored');
    storage.stored(project, 'structure').state = Y.encodeStateAsUpdate(seed);
    const doc = new Y.Doc();
    const { persistence } = await YDocPersistence.attach(doc, { storage, projectId: project, docName: 'structure', compactAfter: 1 });
    const service = Symbol('service');
    persistence.acceptOnly((origin) => origin === service);
    doc.getText('t').insert(0, 'local ');
    // The service's change comes from another client, as over the sync connection.
    const remote = new Y.Doc();
    Y.applyUpdate(remote, Y.encodeStateAsUpdate(seed));
    const before = Y.encodeStateVector(remote);
    remote.getText('t').insert(6, '!');
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(remote, before), service);
    expect(doc.getText('t').toString()).toBe('local stored!');
    await persistence.flush();
    expect(storedText(storage, 'structure')).toBe('stored!');
    expect(storage.stored(project, 'structure').updates).toEqual([]);
  });
});

describe('YDocPersistence over a damaged stored state', () => {
  /** A state holding "Anfang", then three updates appending " eins", " zwei", " drei". */
  function storedLog(storage: MemoryYStorage) {
    const doc = seedDoc('Anfang');
    const stored = storage.stored(project, 'project');
    stored.state = Y.encodeStateAsUpdate(doc);
    for (const word of [' eins', ' zwei', ' drei']) {
      const before = Y.encodeStateVector(doc);
      doc.getText('t').insert(doc.getText('t').length, word);
      stored.lastSeq += 1;
      stored.updates.push({ seq: stored.lastSeq, update: Y.encodeStateAsUpdate(doc, before) });
    }
    return stored;
  }
  const cut = (bytes: Uint8Array) => bytes.slice(0, bytes.length - 1);

  it.each([
    ['nothing damaged', () => undefined, 'Anfang eins zwei drei', null],
    // Yjs places a writer's changes only in order: what the same writer wrote after a lost row waits.
    ['a cut row among good ones', (stored: ReturnType<typeof storedLog>) => (stored.updates[1]!.update = cut(stored.updates[1]!.update)), 'Anfang eins', { state: false, updates: 1 }],
    ['a cut copy of a row among good ones', (stored: ReturnType<typeof storedLog>) => stored.updates.splice(1, 0, { seq: 0, update: cut(stored.updates[0]!.update) }), 'Anfang eins zwei drei', { state: false, updates: 1 }],
    ['an empty row', (stored: ReturnType<typeof storedLog>) => (stored.updates[2]!.update = new Uint8Array()), 'Anfang eins zwei', { state: false, updates: 1 }],
    ['a row of other bytes', (stored: ReturnType<typeof storedLog>) => (stored.updates[0]!.update = new TextEncoder().encode('kein Update')), 'Anfang', { state: false, updates: 1 }],
    ['a cut state', (stored: ReturnType<typeof storedLog>) => (stored.state = cut(stored.state!)), '', { state: true, updates: 0 }],
  ] as const)('loads what decodes of %s, and counts the rest', async (_name, damage, text, expected) => {
    const storage = new MemoryYStorage();
    const stored = storedLog(storage);
    damage(stored);
    const given = new Y.Doc();
    const { doc, damage: found } = await YDocPersistence.attach(given, { storage, projectId: project, docName: 'project' });
    expect([doc.getText('t').toString(), found]).toEqual([text, expected]);
    // A part that went into the given document half-way leaves it behind.
    expect(doc === given).toBe(expected === null);
  });

  it('writes nothing over a damaged state until it is rewritten, then the state alone', async () => {
    const storage = new MemoryYStorage();
    const stored = storedLog(storage);
    stored.updates[1]!.update = cut(stored.updates[1]!.update);
    const before = { state: stored.state, updates: stored.updates.map((entry) => entry.update) };
    const { persistence, doc } = await YDocPersistence.attach(new Y.Doc(), { storage, projectId: project, docName: 'project', compactAfter: 1 });
    doc.getText('t').insert(0, '» ');
    await vi.advanceTimersByTimeAsync(400);
    expect(persistence.status).toMatchObject({ state: 'error', errorCode: 'invalid_input' });
    await expect(persistence.flush()).rejects.toThrow(damagedRefusal);
    expect({ state: stored.state, updates: stored.updates.map((entry) => entry.update) }).toEqual(before);
    expect(storage.calls.map((call) => call.op)).toEqual(['load']);

    await persistence.rewrite();
    expect(stored.updates).toEqual([]);
    expect(storedText(storage, 'project')).toBe('» Anfang eins');
    doc.getText('t').insert(doc.getText('t').length, '!');
    await persistence.close();
    expect(storedText(storage, 'project')).toBe('» Anfang eins!');
  });

  it('drops the changes to a damaged document at its close and writes nothing', async () => {
    const storage = new MemoryYStorage();
    const stored = storedLog(storage);
    stored.state = cut(stored.state!);
    const { persistence, doc } = await YDocPersistence.attach(new Y.Doc(), { storage, projectId: project, docName: 'project' });
    doc.getText('t').insert(0, 'neu');
    await persistence.close();
    expect(storage.calls.map((call) => call.op)).toEqual(['load']);
  });
});

describe('opening a damaged document through the registry', () => {
  it('refuses it to every opener but one that takes it damaged, and then to none once it was rewritten', async () => {
    const storage = new MemoryYStorage();
    const stored = storage.stored(project, 'project');
    stored.state = Y.encodeStateAsUpdate(seedDoc('Anfang'));
    stored.updates.push({ seq: 1, update: new TextEncoder().encode('kaputt') });
    stored.lastSeq = 1;
    await expect(openYDoc(storage, project, 'project')).rejects.toThrow(damagedRefusal);
    const taken = await openYDoc(storage, project, 'project', { acceptDamaged: true });
    expect([taken.doc.getText('t').toString(), taken.damage]).toEqual(['Anfang', { state: false, updates: 1 }]);
    await expect(openYDoc(storage, project, 'project')).rejects.toThrow(damagedRefusal);
    await taken.rewrite();
    const later = await openYDoc(storage, project, 'project');
    expect([later.doc === taken.doc, later.damage, stored.updates]).toEqual([true, null, []]);
    later.release();
    taken.release();
    await vi.advanceTimersByTimeAsync(3500);
    expect(storedText(storage, 'project')).toBe('Anfang');
  });
});

describe('YDocPersistence on a full disk', () => {
  it('keeps a first fill it cannot store in the queue and stores it once there is room; a final refusal fails', async () => {
    const storage = new MemoryYStorage();
    storage.failNext('compact', 'storage');
    storage.failNext('append', 'storage');
    const { persistence, doc } = await YDocPersistence.attach(new Y.Doc(), { storage, projectId: project, docName: 'project' });
    await persistence.initialize((filled) => filled.getText('t').insert(0, 'gefüllt'));
    expect(doc.getText('t').toString()).toBe('gefüllt');
    expect(persistence.hasUnsavedChanges).toBe(true);
    await vi.advanceTimersByTimeAsync(400);
    expect(persistence.status).toMatchObject({ state: 'error', errorCode: 'storage' });
    await vi.advanceTimersByTimeAsync(3000);
    expect(persistence.status.state).toBe('saved');
    expect(storedText(storage, 'project')).toBe('gefüllt');

    const other = new MemoryYStorage();
    other.failNext('compact', 'invalid_input');
    const { persistence: refused } = await YDocPersistence.attach(new Y.Doc(), { storage: other, projectId: project, docName: 'project' });
    await expect(refused.initialize((filled) => filled.getText('t').insert(0, 'x'))).rejects.toThrow('compact refused');
  });
});

describe('document registry', () => {
  it('initializes a new document once, through a compaction at seq 0', async () => {
    const storage = new MemoryYStorage();
    const handle = await openYDoc(storage, project, 'document:d1');
    expect(handle.isNew).toBe(true);
    const fill = vi.fn((doc: Y.Doc) => doc.getText('t').insert(0, 'first'));
    await Promise.all([handle.initialize(fill), handle.initialize(fill)]);
    await handle.initialize(fill);
    expect(fill).toHaveBeenCalledTimes(1);
    expect(handle.isNew).toBe(false);
    expect(storage.calls.filter((c) => c.op === 'compact')).toEqual([{ op: 'compact', docName: 'document:d1', throughSeq: 0 }]);
    handle.release();
  });

  it.each<[string, (doc: Y.Doc) => void]>([
    ['a screenplay', (doc) => seedScreenplayDoc(doc, script([el('scene_heading', 'INT. HALL - DAY'), el('action', 'Rain.'), el('character', 'ANNA'), el('dialogue', 'Hi.')]))],
    ['text inserted and partly deleted', (doc) => {
      doc.getText('t').insert(0, 'first second');
      doc.getText('t').delete(0, 6);
    }],
    ['several transactions', (doc) => {
      doc.getMap('m').set('a', 1);
      doc.transact(() => doc.getMap('m').set('b', [1, 2]));
      doc.getXmlFragment('x').insert(0, [new Y.XmlElement('p')]);
    }],
    ['nothing', () => undefined],
  ])('stores the whole state of a new document filled with %s', async (_name, fill) => {
    const storage = new MemoryYStorage();
    const handle = await openYDoc(storage, project, 'document:d1');
    await handle.initialize(fill);
    expect(storage.stored(project, 'document:d1').state).toEqual(Y.encodeStateAsUpdate(handle.doc));
    handle.release();
  });

  it('stores the merged state when the document held something before the fill', async () => {
    const storage = new MemoryYStorage();
    const handle = await openYDoc(storage, project, 'document:d1');
    Y.applyUpdate(handle.doc, Y.encodeStateAsUpdate(seedDoc('before ')));
    await handle.initialize((doc) => doc.getText('t').insert(7, 'after'));
    expect(storedText(storage, 'document:d1')).toBe('before after');
    handle.release();
  });

  it('keeps the Y.Doc when re-acquired within 3 s and closes it after', async () => {
    const storage = new MemoryYStorage();
    const first = await openYDoc(storage, project, 'project');
    first.doc.getText('t').insert(0, 'kept');
    first.release();
    await vi.advanceTimersByTimeAsync(2999);
    const second = await openYDoc(storage, project, 'project');
    expect(second.doc).toBe(first.doc);
    expect(storage.calls.filter((c) => c.op === 'load')).toHaveLength(1);
    second.release();
    await vi.advanceTimersByTimeAsync(3000);
    expect(yDocState(storage, project, 'project')).toEqual({ doc: null, error: null });
    expect(storedText(storage, 'project')).toBe('kept');
    expect(storage.stored(project, 'project').updates).toEqual([]);
  });

  it('closes at once, storing everything, when the last user asks for it; another user keeps it open', async () => {
    const storage = new MemoryYStorage();
    const reader = await openYDoc(storage, project, 'project');
    const editor = await openYDoc(storage, project, 'project');
    reader.doc.getText('t').insert(0, 'swept');
    reader.release({ closeNow: true });
    await vi.advanceTimersByTimeAsync(10);
    expect(yDocState(storage, project, 'project').doc).toBe(editor.doc);
    editor.release({ closeNow: true });
    await vi.advanceTimersByTimeAsync(10);
    expect(yDocState(storage, project, 'project')).toEqual({ doc: null, error: null });
    expect(storedText(storage, 'project')).toBe('swept');
  });

  it('loads a re-acquired key only after its close has stored everything', async () => {
    const storage = new MemoryYStorage();
    const first = await openYDoc(storage, project, 'project');
    first.doc.getText('t').insert(0, 'abc');
    let open: () => void = () => undefined;
    first.release();
    storage.gate = new Promise((resolve) => (open = resolve));
    await vi.advanceTimersByTimeAsync(3000);
    const next = openYDoc(storage, project, 'project');
    storage.gate = null;
    open();
    const second = await next;
    expect(second.doc).not.toBe(first.doc);
    expect(second.doc.getText('t').toString()).toBe('abc');
    second.release();
  });

  it('a failed close keeps the document and its changes until a flush stores them', async () => {
    const storage = new MemoryYStorage();
    const first = await openYDoc(storage, project, 'project');
    storage.failNext('append', 'invalid_input', 2);
    first.doc.getText('t').insert(0, 'precious');
    first.release();
    await vi.advanceTimersByTimeAsync(3000);
    expect(console.error).toHaveBeenCalledWith('The project data could not be stored.', expect.anything());
    expect(yDocState(storage, project, 'project').doc).toBe(first.doc);
    expect(first.doc.getText('t').toString()).toBe('precious');
    await flushAllYDocs();
    expect(storedText(storage, 'project')).toBe('precious');
    await vi.advanceTimersByTimeAsync(30000);
    expect(yDocState(storage, project, 'project').doc).toBeNull();
  });

  it('a failed close hands its changes to a newer entry of the key', async () => {
    const storage = new MemoryYStorage();
    const first = await openYDoc(storage, project, 'project');
    first.doc.getText('t').insert(0, 'carried');
    storage.failNext('append', 'invalid_input');
    let open: () => void = () => undefined;
    storage.gate = new Promise((resolve) => (open = resolve));
    first.release();
    await vi.advanceTimersByTimeAsync(3000);
    const next = openYDoc(storage, project, 'project');
    storage.gate = null;
    open();
    const second = await next;
    expect(second.doc.getText('t').toString()).toBe('carried');
    await flushYDoc(storage, project, 'project');
    expect(storedText(storage, 'project')).toBe('carried');
    second.release();
  });

  it('discarding the last use drops unsaved changes', async () => {
    const storage = new MemoryYStorage();
    const handle = await openYDoc(storage, project, 'document:d2');
    storage.failNext('append', 'invalid_input');
    handle.doc.getText('t').insert(0, 'refused');
    await vi.advanceTimersByTimeAsync(300);
    handle.release({ discard: true });
    await vi.advanceTimersByTimeAsync(3000);
    expect(storage.calls.map((c) => c.op)).toEqual(['load', 'append']);
    expect(yDocState(storage, project, 'document:d2').doc).toBeNull();
    await flushAllYDocs();
    expect(storedText(storage, 'document:d2')).toBe('');
  });

  it('a failed load rejects openYDoc and shows the error to subscribers', async () => {
    const storage = new MemoryYStorage();
    storage.failNext('load', 'invalid_project_file');
    const listener = vi.fn();
    const release = acquireYDoc(storage, project, 'project', listener);
    await expect(openYDoc(storage, project, 'project')).rejects.toThrow('load refused');
    expect(yDocState(storage, project, 'project')).toEqual({ doc: null, error: 'load refused' });
    expect(listener).toHaveBeenCalled();
    release();
  });
});
