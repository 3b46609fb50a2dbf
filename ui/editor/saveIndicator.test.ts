// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { saveIndication } from './saveIndicator';
import { createOpenScreenplay } from './openScreenplay';
import { createDocumentViewStore } from './documentViewStore';
import { testEditor } from './testing/harness';
import { createContent } from '../screenplay/content';
import { diskFullText, initialSaveStatus, SaveScheduler, type SaveState, type SaveStatus } from '../documents/saveScheduler';
import { StorageError } from '../shell/errors';
import { combinedSaveStatus, savingOffCode, savingOffMessage, ScreenplaySaveStatus } from '../documents/screenplaySaveStatus';

const at = (state: SaveState, lastSavedAt: number | null = 100, errorCode: string | null = null): SaveStatus => ({ state, lastSavedAt, errorCode });

describe('the save status of an open screenplay', () => {
  it('is pending while the log waits, shows either save failing, and saving off above all', () => {
    const cases: [string, SaveStatus, SaveStatus, boolean, SaveStatus][] = [
      ['both saved', at('saved'), at('saved', 50), false, at('saved')],
      ['the log waits', at('dirty'), at('saved'), false, at('dirty')],
      ['the log saves', at('saving'), at('dirty'), false, at('saving')],
      ['only the content JSON waits: the script is stored', at('saved'), at('saving'), false, at('saved')],
      ['only the content JSON has unsaved changes', at('saved'), at('dirty'), false, at('saved')],
      ['the log fails', at('error', 100, 'storage'), at('saved'), false, at('error', 100, 'storage')],
      ['the content JSON fails', at('saved'), at('error', 20, 'invalid_input'), false, at('error', 100, 'invalid_input')],
      ['saving off while both saved', at('saved'), at('saved'), true, at('error', 100, savingOffCode)],
      ['saving off while the log still stores', at('saving'), at('dirty'), true, at('error', 100, savingOffCode)],
    ];
    for (const [name, shared, projection, off, expected] of cases) expect([name, combinedSaveStatus(shared, projection, off)]).toEqual([name, expected]);
  });

  it('says saved after every save of the log while a peer types steadily', async () => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
    try {
      const published: { at: number; status: SaveStatus }[] = [];
      const status = new ScreenplaySaveStatus((next) => published.push({ at: Date.now(), status: next }));
      // Each save takes 20 ms, as a command round trip does.
      const save = () => new Promise<void>((done) => setTimeout(done, 20));
      // The two saves with the timing the editor gives them: the log's and the content JSON's.
      const log = new SaveScheduler({ save, idleDelayMs: 300, maxDelayMs: 2000, onStatus: (next) => status.setShared(next) });
      const content = new SaveScheduler({ save, onStatus: (next) => status.setProjection(next) });
      const logSaves: number[] = [];
      status.setShared(initialSaveStatus);
      // A peer's key every 150 ms for 25 s reaches both.
      for (let at = 0; at < 25_000; at += 150) {
        log.markDirty();
        content.markDirty();
        const before = log.status.lastSavedAt;
        await vi.advanceTimersByTimeAsync(150);
        if (log.status.lastSavedAt !== before) logSaves.push(log.status.lastSavedAt!);
      }
      expect(logSaves.length).toBeGreaterThanOrEqual(11);
      const saved = published.filter(({ status: next }) => next.state === 'saved' && next.lastSavedAt !== null).map(({ at }) => at);
      // Every save of the log shows as saved, the content JSON pending or not.
      for (const at of logSaves) expect(saved).toContain(at);
      const shown = published.map(({ status: next }) => saveIndication(next, false));
      expect(shown.some((indication) => !indication.pending && indication.text === 'savedAt')).toBe(true);
      // Once the peer stops, the status is saved as soon as the log is, before the content JSON.
      await vi.advanceTimersByTimeAsync(320);
      expect(log.hasUnsavedChanges).toBe(false);
      expect(content.hasUnsavedChanges).toBe(true);
      expect(saveIndication(status.current, false)).toEqual({ tone: 'calm', text: 'savedAt', pending: false });
      log.dispose();
      content.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  it('says the disk is full when a save found no room, and keeps trying', async () => {
    vi.useFakeTimers();
    try {
      const statuses: SaveStatus[] = [];
      let room = false;
      const failures = [
        new StorageError('storage', `Speicherfehler: ${diskFullText}`),
        new StorageError('storage', 'SQLite: disk I/O error'),
      ];
      let failure = failures[0]!;
      const scheduler = new SaveScheduler({
        save: async () => {
          if (!room) throw failure;
        },
        onStatus: (next) => statuses.push(next),
        isRetryable: () => true,
        idleDelayMs: 10,
      });
      scheduler.markDirty();
      await vi.advanceTimersByTimeAsync(20);
      expect(saveIndication(statuses.at(-1)!, false)).toMatchObject({ tone: 'error', text: 'diskFull' });
      failure = failures[1]!;
      await vi.advanceTimersByTimeAsync(2500);
      expect(saveIndication(statuses.at(-1)!, false).text).toBe('error');
      room = true;
      await vi.advanceTimersByTimeAsync(5000);
      expect(saveIndication(statuses.at(-1)!, false)).toMatchObject({ tone: 'calm', pending: false });
      scheduler.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  it('never says saved once saving is off, whatever the log reports after', () => {
    const published: SaveStatus[] = [];
    const status = new ScreenplaySaveStatus((next) => published.push(next));
    status.setShared(at('saved', 1));
    status.stopSaving();
    status.setShared(at('saving', 1));
    status.setShared(at('saved', 2));
    status.setProjection(at('saved', 3));
    expect(published.map((next) => saveIndication(next, false).text)).toEqual(['savedAt', 'off', 'off', 'off', 'off']);
    expect(saveIndication(status.current, true)).toEqual({ tone: 'error', text: 'off', pending: false });
  });

  it('makes the session unsaved and its flush fail once saving is off, after the log was flushed', async () => {
    let off = false;
    const flushed: string[] = [];
    const editor = testEditor([['action', 'Rain.']]);
    const session = createOpenScreenplay({
      documentId: 'd1',
      editor,
      store: createDocumentViewStore(createContent('T', 'en', 'screenplay-us-letter').meta),
      ydoc: new Y.Doc(),
      persistence: { hasUnsavedChanges: false, flush: async () => void flushed.push('log') } as never,
      saver: { hasUnsavedChanges: false, flush: async () => void flushed.push('content') } as never,
      savingOff: () => off,
    });
    expect(session.hasUnsavedChanges()).toBe(false);
    await session.flush();
    off = true;
    expect(session.hasUnsavedChanges()).toBe(true);
    await expect(session.flush()).rejects.toThrow(savingOffMessage);
    await expect(session.createSnapshot('x')).rejects.toThrow(savingOffMessage);
    expect(flushed).toEqual(['log', 'content', 'log', 'content', 'log', 'content']);
  });
});
