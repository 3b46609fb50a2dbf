import { describe, expect, it } from 'vitest';
import { deferred } from '../testing/records';
import { saveBeforeUpdate } from './saveBeforeUpdate';

describe('saveBeforeUpdate', () => {
  it('flushes a session with changes and every document at once', async () => {
    const order: string[] = [];
    const session = deferred();
    const docs = deferred();
    const saving = saveBeforeUpdate({
      session: () => ({
        hasUnsavedChanges: () => true,
        flush: () => (order.push('session'), session.promise),
      }),
      flushAllDocs: () => (order.push('docs'), docs.promise),
    });
    expect(order).toEqual(['session', 'docs']);
    session.resolve();
    docs.resolve();
    await expect(saving).resolves.toBeUndefined();
  });

  it('leaves a session without changes alone', async () => {
    let flushed = false;
    await saveBeforeUpdate({
      session: () => ({ hasUnsavedChanges: () => false, flush: async () => void (flushed = true) }),
      flushAllDocs: async () => undefined,
    });
    expect(flushed).toBe(false);
  });

  it('waits for both and fails with the failure that came first', async () => {
    const session = deferred();
    const docs = deferred();
    let settled = false;
    const saving = saveBeforeUpdate({
      session: () => ({ hasUnsavedChanges: () => true, flush: () => session.promise }),
      flushAllDocs: () => docs.promise,
    }).finally(() => (settled = true));
    docs.reject(new Error('documents'));
    await Promise.resolve();
    session.reject(new Error('session'));
    await expect(saving).rejects.toThrow('documents');
    expect(settled).toBe(true);
  });

  it('fails when a flush throws before it returns a promise', async () => {
    await expect(
      saveBeforeUpdate({
        session: () => ({
          hasUnsavedChanges: () => true,
          flush: () => {
            throw new Error('at once');
          },
        }),
        flushAllDocs: async () => undefined,
      }),
    ).rejects.toThrow('at once');
  });
});
