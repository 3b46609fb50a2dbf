// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { saveIndication } from '../saveIndicator';
import { createDocumentSession } from '../session';
import { createDocumentSessionStore } from '../sessionStore';
import { testEditor } from '../testing/harness';
import { createContent } from '../../screenplay/content';
import type { SaveState, SaveStatus } from './saveScheduler';
import { combinedSaveStatus, savingOffCode, savingOffMessage, ScreenplaySaveStatus } from './screenplaySaveStatus';

const at = (state: SaveState, lastSavedAt: number | null = 100, errorCode: string | null = null): SaveStatus => ({ state, lastSavedAt, errorCode });

describe('the save status of an open screenplay', () => {
  it('shows either save failing, pending while either waits, and saving off above all', () => {
    const cases: [string, SaveStatus, SaveStatus, boolean, SaveStatus][] = [
      ['both saved', at('saved'), at('saved', 50), false, at('saved')],
      ['the log waits', at('dirty'), at('saved'), false, at('dirty')],
      ['the content JSON waits', at('saved'), at('saving'), false, at('saving')],
      ['the log fails', at('error', 100, 'storage'), at('saved'), false, at('error', 100, 'storage')],
      ['the content JSON fails', at('saved'), at('error', 20, 'invalid_input'), false, at('error', 100, 'invalid_input')],
      ['saving off while both saved', at('saved'), at('saved'), true, at('error', 100, savingOffCode)],
      ['saving off while the log still stores', at('saving'), at('dirty'), true, at('error', 100, savingOffCode)],
    ];
    for (const [name, shared, projection, off, expected] of cases) expect([name, combinedSaveStatus(shared, projection, off)]).toEqual([name, expected]);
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
    const session = createDocumentSession({
      documentId: 'd1',
      editor,
      store: createDocumentSessionStore(createContent('T', 'en', 'screenplay-us-letter').meta),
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
