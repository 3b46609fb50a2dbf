import { describe, expect, it, vi } from 'vitest';
import { createCloseHandler, retrySave, type FlushableSession } from './closeGuard';

function session(unsaved: boolean, flush: () => Promise<void> = async () => undefined) {
  return { hasUnsavedChanges: vi.fn(() => unsaved), flush: vi.fn(flush) } satisfies FlushableSession;
}

function deps(current: FlushableSession | null, flushAllDocs: () => Promise<void> = async () => undefined) {
  return { currentSession: () => current, flushAllDocs: vi.fn(flushAllDocs), log: { error: vi.fn() } };
}

describe('closing the main window', () => {
  it('flushes a session with unsaved changes and every document, then closes', async () => {
    const open = session(true);
    const d = deps(open);
    const dialog = vi.fn();
    expect(await createCloseHandler(d, dialog)()).toBe('close');
    expect(open.flush).toHaveBeenCalledTimes(1);
    expect(d.flushAllDocs).toHaveBeenCalledTimes(1);
    expect(dialog).not.toHaveBeenCalled();
  });

  it('does not flush a session without unsaved changes', async () => {
    const open = session(false);
    expect(await createCloseHandler(deps(open), vi.fn())()).toBe('close');
    expect(open.flush).not.toHaveBeenCalled();
  });

  it('closes without an open screenplay once the documents are flushed', async () => {
    const d = deps(null);
    expect(await createCloseHandler(d, vi.fn())()).toBe('close');
    expect(d.flushAllDocs).toHaveBeenCalledTimes(1);
  });

  it.each<[string, FlushableSession | null, () => Promise<void>]>([
    ['the session fails to save', session(true, async () => Promise.reject(new Error('disk full'))), async () => undefined],
    ['a document fails to save', session(false), async () => Promise.reject(new Error('ydoc'))],
  ])('keeps the window and opens the dialog when %s', async (_name, current, flushAllDocs) => {
    const d = deps(current, flushAllDocs);
    const dialog = vi.fn();
    expect(await createCloseHandler(d, dialog)()).toBe('keep');
    expect(dialog).toHaveBeenCalledTimes(1);
    expect(d.log.error).toHaveBeenCalledWith('Saving before close failed.', expect.any(Error));
  });

  it('retry flushes the session even when it reports no unsaved changes', async () => {
    const open = session(false);
    const d = deps(open);
    expect(await retrySave(d)).toBe(true);
    expect(open.flush).toHaveBeenCalledTimes(1);
    expect(d.flushAllDocs).toHaveBeenCalledTimes(1);
  });

  it('a failed retry answers false and logs it', async () => {
    const d = deps(session(true, async () => Promise.reject(new Error('still full'))));
    expect(await retrySave(d)).toBe(false);
    expect(d.log.error).toHaveBeenCalledWith('Retrying the save failed.', expect.any(Error));
  });
});
