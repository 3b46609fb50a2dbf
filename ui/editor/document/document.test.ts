import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { createContent, elementText, serializeContent } from '../../screenplay/content';
import type { ScreenplayContent, ScriptElement } from '../../screenplay/contentSchema';
import { StorageError } from '../../shell/errors';
import type { CreateSnapshotInput, DocumentContent, SaveDocumentInput, SnapshotInfo } from '../../shell/records';
import { yDocState } from '../../documents/documentRegistry';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { screenplayFromYDoc, seedElementsInTasks, seedScreenplayDoc } from '../sharedDoc';
import { diskFullCode, diskFullText, type SaveStatus } from '../../documents/saveScheduler';
import { contentJsonLimitMegabytes, loadScreenplay, releaseLoaded } from './loader';
import { ContentWriter, ProjectionSaver, invalidContentPrefix, rejectedContentMessage } from '../../documents/projectionSaver';

const content: ScreenplayContent = {
  ...createContent('Nacht', 'de', 'screenplay-a4'),
  elements: [
    { id: 'h1', type: 'scene_heading', content: [{ text: 'INT. HAUS – NACHT' }] },
    { id: 'a1', type: 'action', content: [{ text: 'Stille.' }] },
  ],
};

/** The stored document rows of the back end, with revisions, over the in-memory Yjs store. */
class FakeStorage extends MemoryYStorage {
  revision = 7;
  contentJson = serializeContent(content);
  saves: SaveDocumentInput[] = [];
  saveFailures: string[] = [];
  /** Versions kept, each with the content JSON it holds. */
  snapshots: { input: CreateSnapshotInput; contentJson: string }[] = [];
  snapshotFailure: string | null = null;
  /** What the project file held of the script each time it was kept aside. */
  keptAside: { contentJson: string; state: Uint8Array | null; updates: Uint8Array[] }[] = [];
  keepFailure: string | null = null;

  keepDocumentAside = vi.fn(async (): Promise<string> => {
    if (this.keepFailure !== null) throw new StorageError('storage', this.keepFailure);
    const stored = this.stored('p', 'document:d');
    this.keptAside.push({ contentJson: this.contentJson, state: stored.state, updates: stored.updates.map((entry) => entry.update) });
    return `kept-aside/p-v3-${this.keptAside.length}.bak`;
  });

  createSnapshot = vi.fn(async (input: CreateSnapshotInput): Promise<SnapshotInfo> => {
    if (this.snapshotFailure !== null) throw new StorageError(this.snapshotFailure as 'storage', this.snapshotFailure);
    this.snapshots.push({ input, contentJson: this.contentJson });
    return { id: `v${this.snapshots.length}`, documentId: input.documentId, kind: input.kind, label: input.label, revision: this.revision, createdAt: 0, byteSize: this.contentJson.length };
  });

  loadDocument = vi.fn(async (_projectId: string, id: string): Promise<DocumentContent> => ({
    id,
    kind: 'screenplay',
    title: 'Nacht',
    revision: this.revision,
    contentJson: this.contentJson,
    contentVersion: 1,
    updatedAt: 0,
  }) as DocumentContent);

  saveDocument = vi.fn(async (input: SaveDocumentInput) => {
    this.saves.push(input);
    const failure = this.saveFailures.shift();
    if (failure !== undefined) throw new StorageError(failure as 'storage', failure);
    if (input.baseRevision !== this.revision) throw new StorageError('revision_conflict', 'conflict');
    this.revision += 1;
    this.contentJson = input.contentJson;
    return { revision: this.revision, savedAt: 0, snapshotCreated: false };
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(async () => {
  await vi.runAllTimersAsync();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('loading a screenplay', () => {
  it('seeds a new shared document from the stored content and reads it back', async () => {
    const storage = new FakeStorage();
    const result = await loadScreenplay(storage, 'p', 'd', () => undefined);
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(serializeContent(result.loaded.document)).toBe(serializeContent(content));
    expect([result.loaded.revision, result.loaded.projectionStale]).toEqual([7, false]);
    releaseLoaded(result.loaded);
    await vi.advanceTimersByTimeAsync(3500);
    expect(storage.readBack('p', 'document:d').getXmlFragment('screenplay').length).toBe(2);
  });

  it('lets a shared document that holds content win over the stored JSON', async () => {
    const storage = new FakeStorage();
    const stored = new Y.Doc();
    seedScreenplayDoc(stored, { ...content, elements: [{ id: 'x', type: 'note', content: [{ text: 'Neuer' }] }] });
    storage.stored('p', 'document:d').state = Y.encodeStateAsUpdate(stored);
    const result = await loadScreenplay(storage, 'p', 'd', () => undefined);
    expect(result.ok && [result.loaded.document.elements.map((e) => e.id), result.loaded.projectionStale]).toEqual([['x'], true]);
    if (result.ok) releaseLoaded(result.loaded);
  });

  it('asks for the content, the shared document and the comments side by side', async () => {
    const storage = new FakeStorage();
    let open: () => void = () => undefined;
    storage.gate = new Promise((resolve) => (open = resolve));
    const loading = loadScreenplay(storage, 'p', 'd', () => undefined);
    await vi.advanceTimersByTimeAsync(0);
    expect([storage.loadDocument.mock.calls.length, storage.calls.map((call) => `${call.op} ${call.docName}`)]).toEqual([1, ['load document:d', 'load comments:d']]);
    open();
    const result = await loading;
    expect(result.ok).toBe(true);
    if (result.ok) releaseLoaded(result.loaded);
  });

  it.each([
    ['the text the last save wrote', (value: ScreenplayContent) => serializeContent(value), false],
    ['the same content in other spacing', (value: ScreenplayContent) => JSON.stringify(value, null, 2), false],
    ['another content', (value: ScreenplayContent) => serializeContent({ ...value, elements: value.elements.slice(0, 1) }), true],
  ])('takes a stored shared document over %s as stale: %s', async (_name, text, stale) => {
    const storage = new FakeStorage();
    const stored = new Y.Doc();
    seedScreenplayDoc(stored, content);
    storage.stored('p', 'document:d').state = Y.encodeStateAsUpdate(stored);
    storage.contentJson = text(content);
    const result = await loadScreenplay(storage, 'p', 'd', () => undefined);
    expect(result.ok && [serializeContent(result.loaded.document), result.loaded.projectionStale]).toEqual([serializeContent(content), stale]);
    if (result.ok) releaseLoaded(result.loaded);
  });

  const heading = content.elements[0]!;
  const action = (id: string, text: string) => ({ id, type: 'action' as const, content: [{ text }] });
  it.each([
    ['words typed into the JSON alone', true, [heading, action('a1', 'Stille. BBACK4 OB1')], [heading, action('a1', 'Stille.')]],
    ['an element the shared document lacks', true, [heading, action('a1', 'Stille.'), action('a2', 'OB20')], [heading, action('a1', 'Stille.')]],
    ['a word the shared document rewrote', true, [heading, action('a1', 'Stille.')], [heading, action('a1', 'Lärm.')]],
    ['text added to the shared document', false, [heading, action('a1', 'Stille.')], [heading, action('a1', 'Stille. Dann ein Schritt.'), action('a2', 'Tür.')]],
    ['an element split and the scenes moved in the shared document', false, [heading, action('a1', 'Stille. Dann ein Schritt.')], [action('a1', 'Dann ein Schritt.'), action('a2', 'Stille.'), heading]],
  ])('opens a stored JSON with %s, kept as a version first: %s', async (_name, kept, storedElements, sharedElements) => {
    const storage = new FakeStorage();
    storage.contentJson = serializeContent({ ...content, elements: storedElements });
    const shared = new Y.Doc();
    seedScreenplayDoc(shared, { ...content, elements: sharedElements });
    storage.stored('p', 'document:d').state = Y.encodeStateAsUpdate(shared);
    const result = await loadScreenplay(storage, 'p', 'd', () => undefined, () => false, 'Beim Öffnen aufbewahrt');
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect([result.loaded.document.elements, result.loaded.projectionStale]).toEqual([sharedElements, true]);
    // The version holds the JSON as it was, with every word of it.
    expect(storage.snapshots).toEqual(kept ? [{ input: { projectId: 'p', documentId: 'd', kind: 'manual', label: 'Beim Öffnen aufbewahrt' }, contentJson: serializeContent({ ...content, elements: storedElements }) }] : []);
    expect(result.loaded.storedTextKept?.id ?? null).toBe(kept ? 'v1' : null);
    releaseLoaded(result.loaded);
  });

  const failLoadOf = (storage: FakeStorage, docName: string) => {
    const load = storage.loadYDoc.bind(storage);
    storage.loadYDoc = async (projectId, name) => {
      if (name === docName) throw new StorageError('storage', 'refused');
      return load(projectId, name);
    };
  };

  it.each([
    ['the content', (s: FakeStorage) => void s.loadDocument.mockRejectedValueOnce(new Error('gone'))],
    ['the shared document', (s: FakeStorage) => failLoadOf(s, 'document:d')],
    ['the comments', (s: FakeStorage) => failLoadOf(s, 'comments:d')],
  ])('lets go of everything it acquired when reading %s fails', async (_name, prepare) => {
    const storage = new FakeStorage();
    prepare(storage);
    expect(await loadScreenplay(storage, 'p', 'd', () => undefined)).toEqual({ ok: false, code: 'storage' });
    await vi.advanceTimersByTimeAsync(3500);
    expect([yDocState(storage, 'p', 'document:d').doc, yDocState(storage, 'p', 'comments:d').doc]).toEqual([null, null]);
    expect(storage.calls.filter((call) => call.op !== 'load')).toEqual([]);
  });

  it.each([
    ['unreadable JSON', (s: FakeStorage) => (s.contentJson = '{'), 'invalid_json'],
    ['a newer shared document', (s: FakeStorage) => {
      const doc = new Y.Doc();
      seedScreenplayDoc(doc, content);
      doc.getMap('formatVersion').set('version', 2);
      s.stored('p', 'document:d').state = Y.encodeStateAsUpdate(doc);
    }, 'unsupported_version'],
    ['a failing back end', (s: FakeStorage) => s.loadDocument.mockRejectedValueOnce(new Error('gone')), 'storage'],
    ['a JSON with words its shared document lacks that cannot be kept as a version', (s: FakeStorage) => {
      const doc = new Y.Doc();
      seedScreenplayDoc(doc, { ...content, elements: content.elements.slice(0, 1) });
      s.stored('p', 'document:d').state = Y.encodeStateAsUpdate(doc);
      s.snapshotFailure = 'storage';
    }, 'storage'],
  ])('refuses %s with its code and writes nothing back', async (_name, prepare, code) => {
    const storage = new FakeStorage();
    prepare(storage);
    const before = storage.stored('p', 'document:d').state;
    expect(await loadScreenplay(storage, 'p', 'd', () => undefined)).toEqual({ ok: false, code });
    await vi.advanceTimersByTimeAsync(3500);
    expect(storage.calls.filter((call) => call.op !== 'load')).toEqual([]);
    expect(storage.stored('p', 'document:d').state).toBe(before);
  });
});

const later: ScriptElement[] = [
  { id: 'a2', type: 'action', content: [{ text: 'Schritte im Flur.' }] },
  { id: 'a3', type: 'action', content: [{ text: 'Eine Tür knarrt.' }] },
];

/**
 * A script stored whole: the state of its first two elements, then one update of the log for
 * each later element; the content JSON was last saved before the last update.
 */
async function storeScript(storage: FakeStorage): Promise<void> {
  const doc = new Y.Doc();
  seedScreenplayDoc(doc, content);
  const stored = storage.stored('p', 'document:d');
  stored.state = Y.encodeStateAsUpdate(doc);
  for (const element of later) {
    const [made] = (await seedElementsInTasks({ ...content, elements: [element] }, async () => undefined)) ?? [];
    const updates: Uint8Array[] = [];
    const take = (update: Uint8Array) => updates.push(update);
    doc.on('update', take);
    const fragment = doc.getXmlFragment('screenplay');
    fragment.insert(fragment.length, [made!]);
    doc.off('update', take);
    stored.lastSeq += 1;
    stored.updates.push({ seq: stored.lastSeq, update: updates[0]! });
    if (element.id === 'a2') storage.contentJson = serializeContent({ ...content, elements: [...content.elements, element] });
  }
}

const cut = (bytes: Uint8Array) => bytes.slice(0, Math.floor(bytes.length / 2));
const storedBytes = (storage: FakeStorage) => {
  const stored = storage.stored('p', 'document:d');
  return { contentJson: storage.contentJson, state: stored.state, updates: stored.updates.map((entry) => entry.update) };
};
/** A content JSON of `json`'s script with one line more, longer than a load parses. */
const longerThanParsed = (json: string) => {
  const long = JSON.parse(json) as ScreenplayContent;
  return serializeContent({ ...long, elements: [...long.elements, { id: 'big', type: 'action', content: [{ text: 'x'.repeat(contentJsonLimitMegabytes * 1024 * 1024) }] }] });
};
const textOf = (document: ScreenplayContent) => document.elements.map((element) => `${element.id}:${elementText(element)}`);
const allIds = ['h1', 'a1', 'a2', 'a3'];
const jsonIds = ['h1', 'a1', 'a2'];

describe('opening a script one of whose stored copies is damaged', () => {
  const damagedContent = (text: (json: string) => string) => (storage: FakeStorage) => (storage.contentJson = text(storage.contentJson));
  const stored = (storage: FakeStorage) => storage.stored('p', 'document:d');
  const badRowAmongGood = (storage: FakeStorage) => {
    const { updates } = stored(storage);
    updates.splice(1, 0, { seq: 0, update: cut(updates[0]!.update) });
    updates.forEach((entry, index) => (entry.seq = index + 1));
    stored(storage).lastSeq = updates.length;
  };
  it.each([
    ['a cut content JSON', damagedContent((json) => json.slice(0, 40)), allIds, 'content'],
    ['an empty content JSON', damagedContent(() => ''), allIds, 'content'],
    ['a content JSON of the wrong shape', damagedContent(() => '{"formatVersion":1,"elements":"keine"}'), allIds, 'content'],
    ['a content JSON that is no object', damagedContent(() => '[1,2]'), allIds, 'content'],
    ['a cut shared state', (storage: FakeStorage) => (stored(storage).state = cut(stored(storage).state!)), jsonIds, 'shared'],
    ['a shared state of other bytes', (storage: FakeStorage) => (stored(storage).state = new TextEncoder().encode('kein Dokument')), jsonIds, 'shared'],
    ['one bad row among good updates', badRowAmongGood, allIds, 'shared'],
    // Both copies damaged, the shared state whole: what of the shared document decodes is the script.
    ['an empty content JSON and one bad row among good updates', (storage: FakeStorage) => (damagedContent(() => '')(storage), badRowAmongGood(storage)), allIds, 'content'],
    [
      'a content JSON of the wrong shape and one bad row among good updates',
      (storage: FakeStorage) => (damagedContent(() => '{"formatVersion":1,"elements":"keine"}')(storage), badRowAmongGood(storage)),
      allIds,
      'content',
    ],
    ['comments of other bytes', (storage: FakeStorage) => (storage.stored('p', 'comments:d').state = new TextEncoder().encode('kein Kommentar')), allIds, 'comments'],
  ] as const)('opens from what is whole with %s, keeps the damaged bytes first and writes the copies anew', async (_name, damage, ids, copy) => {
    const storage = new FakeStorage();
    await storeScript(storage);
    damage(storage);
    const before = storedBytes(storage);
    const result = await loadScreenplay(storage, 'p', 'd', () => undefined);
    expect(result.ok ? null : result.code).toBeNull();
    if (!result.ok) return;
    expect(textOf(result.loaded.document).map((line) => line.split(':')[0])).toEqual(ids);
    expect(textOf(result.loaded.document)).toContain('a2:Schritte im Flur.');
    expect(result.loaded.damagedKept).toEqual({ copy, file: 'kept-aside/p-v3-1.bak' });
    // Kept as they were, before anything was written.
    expect(storage.keptAside).toEqual([before]);
    // A content JSON that is not the opened text is written anew by the view's saver.
    expect(result.loaded.projectionStale).toBe(serializeContent(result.loaded.document) !== before.contentJson);
    if (copy === 'content') expect(result.loaded.projectionStale).toBe(true);
    releaseLoaded(result.loaded);
    await vi.advanceTimersByTimeAsync(3500);
    const after = stored(storage);
    const decodes = (bytes: Uint8Array | null) => {
      try {
        if (bytes !== null) Y.decodeUpdate(bytes);
        return true;
      } catch {
        return false;
      }
    };
    if (![before.state, ...before.updates].every(decodes)) {
      // One state that decodes, the log folded into it.
      expect(after.updates).toEqual([]);
      expect(() => Y.decodeUpdate(after.state!)).not.toThrow();
    }
    if (copy === 'comments') expect(() => Y.decodeUpdate(storage.stored('p', 'comments:d').state!)).not.toThrow();
    const reread = screenplayFromYDoc(storage.readBack('p', 'document:d'), content.meta);
    expect(reread.ok && reread.content.elements.map((element) => element.id)).toEqual(ids);
    // Once the saver wrote the opened text, a second opening finds nothing damaged.
    if (result.loaded.projectionStale) storage.contentJson = serializeContent(result.loaded.document);
    const again = await loadScreenplay(storage, 'p', 'd', () => undefined);
    expect(again.ok && [again.loaded.damagedKept, textOf(again.loaded.document)]).toEqual([null, textOf(result.loaded.document)]);
    if (again.ok) releaseLoaded(again.loaded);
  });

  it.each([
    ['a cut content JSON and a cut shared state', 'invalid_json', (storage: FakeStorage) => {
      storage.contentJson = storage.contentJson.slice(0, 40);
      stored(storage).state = cut(stored(storage).state!);
    }],
    ['an empty content JSON and a log without a state none of whose rows decodes', 'invalid_json', (storage: FakeStorage) => {
      storage.contentJson = '';
      stored(storage).state = null;
      for (const entry of stored(storage).updates) entry.update = cut(entry.update);
    }],
    ['a cut content JSON of a script never opened', 'invalid_json', (storage: FakeStorage) => {
      storage.docs.clear();
      storage.contentJson = storage.contentJson.slice(0, 40);
    }],
    ['a damaged shared state whose copy cannot be kept', 'storage', (storage: FakeStorage) => {
      stored(storage).state = cut(stored(storage).state!);
      storage.keepFailure = 'Speicherfehler';
    }],
    ['a content JSON longer than a load parses of a script never opened', 'too_large', (storage: FakeStorage) => {
      storage.docs.clear();
      storage.contentJson = longerThanParsed(storage.contentJson);
    }],
    ['a content JSON longer than a load parses beside a cut shared state', 'too_large', (storage: FakeStorage) => {
      storage.contentJson = longerThanParsed(storage.contentJson);
      stored(storage).state = cut(stored(storage).state!);
    }],
    ['a content JSON of a newer program longer than a load parses', 'unsupported_version', (storage: FakeStorage) => {
      storage.contentJson = JSON.stringify({ ...JSON.parse(longerThanParsed(storage.contentJson)), formatVersion: 2 });
      storage.stored('p', 'document:d').updates = [];
    }],
    ['a content JSON of a newer program', 'unsupported_version', (storage: FakeStorage) => {
      storage.contentJson = JSON.stringify({ ...JSON.parse(storage.contentJson), formatVersion: 9 });
      // A log the closing would fold otherwise.
      storage.stored('p', 'document:d').updates = [];
    }],
  ] as const)('fails with %s as before and writes nothing', async (_name, code, damage) => {
    const storage = new FakeStorage();
    await storeScript(storage);
    damage(storage);
    const before = storedBytes(storage);
    const result = await loadScreenplay(storage, 'p', 'd', () => undefined);
    expect(result.ok ? 'opened' : result.code).toBe(code);
    await vi.advanceTimersByTimeAsync(3500);
    expect(storedBytes(storage)).toEqual(before);
    expect(storage.calls.filter((call) => call.op !== 'load')).toEqual([]);
    expect(storage.saves).toEqual([]);
  });
});

describe('opening a script longer than a load parses', () => {
  // Some 1,250 lines of 8 KB: a content JSON of 10 MB, as long lines typed or pasted make it.
  const words = 'Regen schlägt an die Scheiben, und Anna wartet. ';
  const lines = Array.from({ length: 1250 }, (_, i) => ({ id: `l${i}`, type: 'action' as const, content: [{ text: `Zeile ${i}: ${words.repeat(170)}` }] }));
  const long: ScreenplayContent = { ...content, elements: [content.elements[0]!, ...lines] };
  const sharedState = (() => {
    const doc = new Y.Doc();
    seedScreenplayDoc(doc, long);
    return Y.encodeStateAsUpdate(doc);
  })();
  const withLines = (elements: ScriptElement[]) => serializeContent({ ...long, elements });
  const added: ScriptElement = { id: 'extra', type: 'action', content: [{ text: 'OB20 Nachtrag, nur im JSON.' }] };

  it.each([
    ['the JSON its last save wrote', () => serializeContent(long), false, false],
    ['a JSON a save behind, without the last line', () => withLines(long.elements.slice(0, -1)), true, false],
    ['a JSON with a line the shared document lacks', () => withLines([...long.elements, added]), true, true],
  ])('opens from its shared document beside %s', async (_name, json, stale, kept) => {
    const storage = new FakeStorage();
    storage.contentJson = json();
    expect(storage.contentJson.length).toBeGreaterThan(contentJsonLimitMegabytes * 1024 * 1024);
    storage.stored('p', 'document:d').state = sharedState;
    const result = await loadScreenplay(storage, 'p', 'd', () => undefined, () => false, 'Beim Öffnen aufbewahrt');
    expect(result.ok ? null : result.code).toBeNull();
    if (!result.ok) return;
    expect(serializeContent(result.loaded.document) === serializeContent(long)).toBe(true);
    expect(result.loaded.projectionStale).toBe(stale);
    expect(storage.snapshots.map((snapshot) => snapshot.contentJson === storage.contentJson)).toEqual(kept ? [true] : []);
    expect(result.loaded.storedTextKept?.label ?? null).toBe(kept ? 'Beim Öffnen aufbewahrt' : null);
    releaseLoaded(result.loaded);
  });

  it('opens again what its view saved after the script grew past that length', async () => {
    const storage = new FakeStorage();
    const first = await loadScreenplay(storage, 'p', 'd', () => undefined);
    if (!first.ok) throw new Error(first.code);
    // The script grows in its shared document, and the view's saver writes its content JSON.
    const doc = first.loaded.screenplay.doc;
    const elements = (await seedElementsInTasks({ ...long, elements: lines }, async () => undefined)) ?? [];
    doc.transact(() => doc.getXmlFragment('screenplay').insert(2, elements));
    const saver = new ProjectionSaver({
      storage,
      projectId: 'p',
      documentId: 'd',
      revision: first.loaded.revision,
      shared: first.loaded.screenplay.persistence,
      source: {
        rejected: () => false,
        content: () => {
          const read = screenplayFromYDoc(doc, content.meta);
          return read.ok ? read.content : null;
        },
        snapshotIntervalMs: () => 0,
      },
    });
    saver.markDirty();
    const flushed = saver.flush();
    await vi.advanceTimersByTimeAsync(11000);
    await flushed;
    releaseLoaded(first.loaded);
    await vi.advanceTimersByTimeAsync(3500);
    expect(storage.contentJson.length).toBeGreaterThan(contentJsonLimitMegabytes * 1024 * 1024);
    const again = await loadScreenplay(storage, 'p', 'd', () => undefined);
    expect(again.ok ? null : again.code).toBeNull();
    if (!again.ok) return;
    expect(again.loaded.document.elements.map((element) => element.id)).toEqual(['h1', 'a1', ...lines.map((line) => line.id)]);
    expect([again.loaded.projectionStale, again.loaded.storedTextKept]).toEqual([false, null]);
    releaseLoaded(again.loaded);
  });
});

describe('opening a script on a full disk', () => {
  const diskFull = `Speicherfehler: ${diskFullText}`;

  it('reads a script never opened from its content JSON and stores its shared document once there is room', async () => {
    const storage = new FakeStorage();
    storage.failNext('compact', 'storage', 1, diskFull);
    storage.failNext('append', 'storage', 2, diskFull);
    const statuses: SaveStatus[] = [];
    const result = await loadScreenplay(storage, 'p', 'd', (status) => statuses.push(status));
    expect(result.ok ? textOf(result.loaded.document) : result.code).toEqual(['h1:INT. HAUS – NACHT', 'a1:Stille.']);
    if (!result.ok) return;
    await vi.advanceTimersByTimeAsync(1000);
    expect(statuses.at(-1)).toMatchObject({ state: 'error', errorCode: diskFullCode });
    expect(storage.stored('p', 'document:d')).toMatchObject({ state: null, updates: [] });
    // The retries go on; once one gets through, the shared document is stored whole.
    await vi.advanceTimersByTimeAsync(10000);
    expect(statuses.at(-1)?.state).toBe('saved');
    const reread = screenplayFromYDoc(storage.readBack('p', 'document:d'), content.meta);
    expect(reread.ok && reread.content.elements.map((element) => element.id)).toEqual(['h1', 'a1']);
    releaseLoaded(result.loaded);
  });
});

describe('writing the content JSON of successive contents', () => {
  const heading = content.elements[0]!;
  const withMeta: ScreenplayContent = { ...content, meta: { ...content.meta, scriptFormat: 'comic', revisions: { rounds: [{ round: 1, date: '2026-01-02' }], tracking: true } } };

  it('writes the same text as the whole serialisation while elements are reused and replaced', () => {
    const writer = new ContentWriter();
    const steps: ScreenplayContent[] = [
      content,
      { ...content, elements: [heading, { id: 'a1', type: 'action', content: [{ text: 'Stille. Dann ein Schritt.' }] }] },
      { ...withMeta, elements: [heading, { id: 'a2', type: 'action', content: [{ text: 'Tür "auf"\n', marks: ['bold'] }], revised: 1 }, { id: 'pb', type: 'page_break' }] },
      { ...content, elements: [] },
    ];
    for (const step of steps) expect(writer.write(step)).toEqual({ ok: true, json: serializeContent(step) });
  });

  it('writes in tasks the same text as at once, a long content in several and a reused one in one', async () => {
    const long: ScreenplayContent = { ...content, elements: Array.from({ length: 300 }, (_, index) => ({ id: `a${index}`, type: 'action', content: [{ text: `Zeile "${index}".` }] })) };
    const writer = new ContentWriter();
    const between = vi.fn(() => Promise.resolve());
    expect(await writer.writeInTasks(long, { between, taskMs: 0 })).toEqual({ ok: true, json: serializeContent(long) });
    expect(between.mock.calls.length).toBeGreaterThanOrEqual(5);
    between.mockClear();
    // The elements are known now: the next write looks them up in one task.
    const edited = { ...long, elements: [...long.elements.slice(0, 299), { id: 'a299', type: 'action', content: [{ text: 'Anders.' }] }] } as ScreenplayContent;
    expect(await writer.writeInTasks(edited, { between, taskMs: 60_000 })).toEqual({ ok: true, json: serializeContent(edited) });
    expect(between).not.toHaveBeenCalled();
    const broken = { ...long, elements: [...long.elements, { id: 'b', type: 'action', content: [{ text: 1 }] }] } as unknown as ScreenplayContent;
    const refused = await writer.writeInTasks(broken, { between, taskMs: 0 });
    expect(refused.ok === false && refused.message).toContain('elements[300]');
  });

  it.each([
    ['a wrong format version', { ...content, formatVersion: 2 }, 'formatVersion'],
    ['an unknown key beside the elements', { ...content, extra: true }, 'extra'],
    ['a broken meta', { ...content, meta: { ...content.meta, language: 'xx' } }, 'language'],
    ['a broken element after checked ones', { ...content, elements: [...content.elements, { id: 'b', type: 'action', content: [{ text: 1 }] }] }, 'elements[2]'],
    ['an element of an unknown type', { ...content, elements: [{ id: 'u', type: 'song' }] }, 'elements[0]'],
  ])('refuses %s, and again on the next write', (_name, broken, named) => {
    const writer = new ContentWriter();
    expect(writer.write(content).ok).toBe(true);
    for (let attempt = 0; attempt < 2; attempt += 1) {
      const written = writer.write(broken as unknown as ScreenplayContent);
      expect(written.ok).toBe(false);
      expect(written.ok === false && written.message).toContain(named);
    }
  });
});

describe('the content JSON saver', () => {
  function saver(storage: FakeStorage, current: () => ScreenplayContent | null = () => content, rejected = false) {
    return new ProjectionSaver({
      storage,
      projectId: 'p',
      documentId: 'd',
      revision: storage.revision,
      source: { rejected: () => rejected, content: current, snapshotIntervalMs: () => 0 },
    });
  }

  it('saves a second after the last change with the summary and the base revision', async () => {
    const storage = new FakeStorage();
    const projection = saver(storage);
    projection.markDirty();
    await vi.advanceTimersByTimeAsync(999);
    expect(storage.saves).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(storage.saves[0]).toMatchObject({ baseRevision: 7, contentVersion: 1, autoSnapshotIntervalMs: 0, summary: { sceneCount: 1 } });
    expect(projection.revision).toBe(8);
    expect(projection.lastSaved).toMatchObject({ revision: 8, summary: storage.saves[0]!.summary });
  });

  it.each([
    ['the summary the source worked out', { sceneCount: 9, wordCount: 90, pageEstimate: 3, characterCount: 4 }, { sceneCount: 9, pageEstimate: 3 }],
    ["the content's own summary when the source has none", null, { sceneCount: 1 }],
  ])('saves %s', async (_name, given, expected) => {
    const storage = new FakeStorage();
    const projection = new ProjectionSaver({
      storage,
      projectId: 'p',
      documentId: 'd',
      revision: storage.revision,
      source: { rejected: () => false, content: () => content, snapshotIntervalMs: () => 0, summary: () => given },
    });
    projection.markDirty();
    await projection.flush();
    expect(storage.saves[0]!.summary).toMatchObject(expected);
  });

  it('absorbs one conflict with one reload, fails on a second and saves again on the next flush', async () => {
    const storage = new FakeStorage();
    const projection = saver(storage);
    storage.revision = 20;
    projection.markDirty();
    await projection.flush();
    expect(storage.saves.map((save) => save.baseRevision)).toEqual([7, 20]);
    expect(storage.loadDocument).toHaveBeenCalledTimes(1);

    storage.revision = 40;
    storage.saveFailures.push('revision_conflict', 'revision_conflict');
    projection.markDirty();
    await expect(projection.flush()).rejects.toMatchObject({ code: 'revision_conflict' });
    await vi.advanceTimersByTimeAsync(60000);
    expect(storage.saves).toHaveLength(4);
    await projection.flush();
    expect(storage.saves.map((save) => save.baseRevision).slice(4)).toEqual([21, 40]);
    expect(storage.revision).toBe(41);
  });

  it.each([
    ['a rejected editor content', () => content, true, rejectedContentMessage],
    ['an invalid content', () => ({ ...content, formatVersion: 2 }) as unknown as ScreenplayContent, false, invalidContentPrefix],
  ])('refuses to save %s', async (_name, current, rejected, message) => {
    const storage = new FakeStorage();
    const projection = saver(storage, current, rejected);
    projection.markDirty();
    await expect(projection.flush()).rejects.toMatchObject({ code: 'invalid_input', message: expect.stringContaining(message) });
    expect(storage.saves).toHaveLength(0);
  });

  // A write that reached the JSON and not the shared document's store is dropped by the next opening.
  it.each([
    ['for a while', 'storage', 2],
    ['for good', 'invalid_input', 1],
  ] as const)('holds the JSON back while the shared document cannot be stored %s', async (_name, code, failures) => {
    const storage = new FakeStorage();
    const loading = await loadScreenplay(storage, 'p', 'd', () => undefined);
    if (!loading.ok) throw new Error('not loaded');
    const { screenplay } = loading.loaded;
    const read = () => {
      const result = screenplayFromYDoc(screenplay.doc, content.meta);
      if (!result.ok) throw new Error(result.code);
      return result.content;
    };
    const projection = new ProjectionSaver({
      storage,
      projectId: 'p',
      documentId: 'd',
      revision: storage.revision,
      source: { rejected: () => false, content: read, snapshotIntervalMs: () => 0 },
      shared: screenplay.persistence,
    });
    const storedWords = () => storage.readBack('p', 'document:d').getXmlFragment('screenplay').toString();
    await screenplay.persistence.flush();
    storage.failNext('append', code, failures);
    (((screenplay.doc.getXmlFragment('screenplay').get(1) as Y.XmlElement).get(0)) as Y.XmlText).insert(7, ' OB1');
    projection.markDirty();
    await expect(projection.flush()).rejects.toMatchObject({ code });
    // Whatever the retries do meanwhile, the JSON never holds the words before the store does.
    const held: boolean[][] = [];
    for (let waited = 0; waited < 40_000; waited += 250) {
      held.push([storage.contentJson.includes('OB1'), storedWords().includes('OB1')]);
      await vi.advanceTimersByTimeAsync(250);
    }
    expect(held.filter(([json, stored]) => json && !stored)).toEqual([]);
    expect(held[0]).toEqual([false, false]);
    await projection.flush();
    expect([storedWords().includes('OB1'), storage.contentJson.includes('OB1')]).toEqual([true, true]);
    releaseLoaded(loading.loaded);
  });

  it("writes a long script's first save in tasks of its own, every element in it", async () => {
    const long: ScreenplayContent = { ...content, elements: Array.from({ length: 400 }, (_, index) => ({ id: `a${index}`, type: 'action', content: [{ text: `Zeile ${index}.` }] })) };
    // A clock that runs 4 ms a look: each task of the write ends after a few batches.
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += 4));
    const storage = new FakeStorage();
    const projection = saver(storage, () => long);
    let tasks = 0;
    let saving = true;
    const counting = (async () => {
      while (saving) {
        await new Promise<void>((resolve) => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => {
            channel.port1.close();
            resolve();
          };
          channel.port2.postMessage(null);
        });
        tasks += 1;
      }
    })();
    let tasksBeforeSend = -1;
    storage.saveDocument.mockImplementationOnce(async (input) => {
      tasksBeforeSend = tasks;
      storage.contentJson = input.contentJson;
      storage.revision += 1;
      return { revision: storage.revision, savedAt: 0, snapshotCreated: false };
    });
    projection.markDirty();
    await projection.flush();
    saving = false;
    await counting;
    expect(tasksBeforeSend).toBeGreaterThanOrEqual(3);
    expect(storage.contentJson).toBe(serializeContent(long));
  });

  it('saves nothing before the editor has a document', async () => {
    const storage = new FakeStorage();
    const projection = saver(storage, () => null);
    projection.markDirty();
    await projection.flush();
    expect(storage.saves).toHaveLength(0);
  });
});
