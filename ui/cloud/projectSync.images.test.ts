import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { yDocState } from '../documents/documentRegistry';
import { imageIdsOf, missingHoldMs, ProjectSync, type CloudSyncStatus } from './projectSync';
import type { SyncAssetsResult } from './records';
import { FakeProjectFile, openWorkspace, seriesManifest } from './testing/projectFile';
import { QuietWebSocket } from './testing/standIn';

const film = '3b9f0c1d-2e4a-4b6c-9d8e-7f6a5b4c3d2e';
const hex = (seed: number, length = 64) => Array.from({ length }, (_, at) => '0123456789abcdef'[(seed * 7 + at * 3) % 16]).join('');

describe('image ids of a document', () => {
  it.each([
    ['a run of 64', [hex(1)], [hex(1)]],
    ['a run of 65', [hex(2, 65)], []],
    ['a run of 63', [hex(3, 63)], []],
    ['upper case', [hex(4).toUpperCase()], []],
    ['two ids in one text, apart', [`${hex(5)} und ${hex(6)}`], [hex(5), hex(6)]],
    ['one id named twice', [hex(7), `asset:${hex(7)}`], [hex(7)]],
  ])('%s', (_name, texts, expected) => {
    const doc = new Y.Doc();
    texts.forEach((text, at) => doc.getMap('meta').set(`k${at}`, text));
    expect([...imageIdsOf(doc)].sort()).toEqual([...expected].sort());
  });
});

describe('image sync', () => {
  const running: ProjectSync[] = [];
  afterEach(async () => {
    await Promise.all(running.splice(0).map((sync) => sync.stop()));
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  /** An instance whose connection exists but never reaches a service; the image sync only needs it to exist. */
  async function device(answer: (wanted: string[]) => Partial<SyncAssetsResult> | Promise<never>) {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const file = new FakeProjectFile(seriesManifest(film, 'Nachtzug', []));
    const workspace = await openWorkspace(file);
    let clock = 1_000_000;
    const statuses: CloudSyncStatus[] = [];
    const onAssets = vi.fn();
    const syncAssets = vi.fn(async ({ wanted }: { wanted: string[] }) => ({ uploaded: 0, downloaded: [], missing: [], quotaExceeded: false, ...(await answer(wanted)) }));
    const sync = new ProjectSync({
      storage: file,
      workspace,
      cloud: { ticket: () => new Promise<string>(() => undefined), deleteDocument: vi.fn(), syncAssets },
      projectId: film,
      syncUrl: 'ws://127.0.0.1:9/sync',
      network: 'on',
      reconnectDelayMs: 60_000,
      WebSocketPolyfill: QuietWebSocket,
      role: () => null,
      chat: () => false,
      onStatus: (status) => statuses.push(status),
      onAssets,
      assetDelayMs: 100,
      now: () => clock,
    });
    running.push(sync);
    await sync.start();
    const project = yDocState(file, film, 'project').doc as Y.Doc;
    /** A local change of the project document naming the ids, then the timer's run. */
    const refer = async (ids: string[]) => {
      project.getMap('boards').set(`b${project.getMap('boards').size}`, ids.join(' '));
      await vi.advanceTimersByTimeAsync(100);
    };
    return { syncAssets, onAssets, statuses, refer, setClock: (at: number) => (clock = at) };
  }

  it('asks for 5001 ids as 5000 and 1, merging the answers', async () => {
    const ids = Array.from({ length: 5001 }, (_, at) => at.toString(16).padStart(64, '0'));
    const a = await device((wanted) => ({ downloaded: wanted.slice(0, 1), quotaExceeded: wanted.length === 1 }));
    await a.refer(ids);
    expect(a.syncAssets.mock.calls.map(([input]) => input.wanted.length)).toEqual([5000, 1]);
    expect(new Set(a.syncAssets.mock.calls.flatMap(([input]) => input.wanted))).toEqual(new Set(ids));
    expect(a.onAssets).toHaveBeenCalledTimes(1);
    expect(a.onAssets.mock.calls[0]?.[0]).toHaveLength(2);
    expect(a.statuses.at(-1)?.quotaExceeded).toBe(true);
  });

  it('stops at the first failed slice and tells of it', async () => {
    const ids = Array.from({ length: 10_001 }, (_, at) => at.toString(16).padStart(64, '0'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    let calls = 0;
    const a = await device(() => (++calls === 2 ? Promise.reject(new Error('refused')) : {}));
    await a.refer(ids);
    expect(a.syncAssets).toHaveBeenCalledTimes(2);
    expect(warn).toHaveBeenCalledWith('Images could not be synced; next time.', expect.any(Error));
  });

  it.each([
    [missingHoldMs, false],
    [missingHoldMs + 1, true],
  ])('an image reported missing at t is asked for again at t + %i: %s', async (later, asked) => {
    const id = hex(9);
    const a = await device((wanted) => ({ missing: wanted.filter((x) => x === id) }));
    a.setClock(2_000_000);
    await a.refer([id]);
    expect(a.syncAssets.mock.calls[0]?.[0].wanted).toEqual([id]);
    a.setClock(2_000_000 + later);
    await a.refer([id]);
    expect(a.syncAssets.mock.calls[1]?.[0].wanted).toEqual(asked ? [id] : []);
  });
});
