// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createTextService } from '../i18n/textService';
import { CloseGuard, closeGuardDialog } from './CloseGuard';
import type { CloseRequestHandler, CloseRequestOptions } from './platformAdapter';
import { answerCloseRequest } from './closeRequest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// jsdom has no CSS.escape, which the dialog library uses to look up meta tags.
globalThis.CSS ??= {} as typeof CSS;
CSS.escape ??= (value: string) => value.replace(/[^\w-]/g, (char) => `\\${char}`);

/** A platform whose close requests the test raises itself, with the real answer rule. */
function fakePlatform() {
  let registered: { handler: CloseRequestHandler; options: CloseRequestOptions } | null = null;
  return {
    forceClose: vi.fn(async () => undefined),
    onCloseRequested: vi.fn((handler: CloseRequestHandler, options: CloseRequestOptions = {}) => {
      registered = { handler, options };
      return () => {
        registered = null;
      };
    }),
    requestClose: () => {
      if (!registered) throw new Error('no close handler registered');
      return answerCloseRequest(registered.handler, 8000, registered.options.onTimeout);
    },
    isRegistered: () => registered !== null,
  };
}

const buttonNamed = (name: string) =>
  [...document.querySelectorAll('button')].find((button) => button.textContent === name) ?? null;

describe('CloseGuard', () => {
  let container: HTMLDivElement;
  let root: Root;
  const log = { error: vi.fn() };

  beforeEach(() => {
    container = document.createElement('div');
    document.body.append(container);
    root = createRoot(container);
    log.error.mockReset();
  });

  afterEach(() => {
    act(() => root.unmount());
    container.remove();
    vi.useRealTimers();
  });

  async function mount(
    platform: ReturnType<typeof fakePlatform>,
    flushAllDocs: () => Promise<void>,
    extra: { unsaved?: () => boolean; onSaved?: (listener: () => void) => () => void } = {},
  ) {
    // As in the program, where the dialog's code is fetched once the first view is shown.
    await closeGuardDialog.load();
    const texts = await createTextService('de');
    const session = { hasUnsavedChanges: extra.unsaved ?? (() => true), flush: vi.fn(async () => undefined) };
    await act(async () => {
      root.render(
        <I18nextProvider i18n={texts}>
          <CloseGuard
            platform={platform}
            currentSession={() => session}
            flushAllDocs={flushAllDocs}
            log={log}
            onSaved={extra.onSaved}
          />
        </I18nextProvider>,
      );
    });
    return session;
  }

  it('lets the window close when everything saved, without a dialog', async () => {
    const platform = fakePlatform();
    await mount(platform, async () => undefined);
    expect(await act(() => platform.requestClose())).toBe('close');
    expect(document.querySelector('[role="alertdialog"]')).toBeNull();
  });

  it('opens the dialog when saving fails; retry saves again and closes', async () => {
    const platform = fakePlatform();
    const flushAllDocs = vi.fn().mockRejectedValueOnce(new Error('ydoc')).mockResolvedValue(undefined);
    const session = await mount(platform, flushAllDocs);
    expect(await act(() => platform.requestClose())).toBe('keep');
    const dialog = document.querySelector('[role="alertdialog"]');
    expect(dialog?.textContent).toContain('Änderungen nicht gespeichert');
    expect(log.error).toHaveBeenCalledWith('Saving before close failed.', expect.any(Error));

    await act(async () => {
      const target = document.querySelector('[role="alertdialog"]') ?? document.body;
      target.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      target.dispatchEvent(new KeyboardEvent('keyup', { key: 'Escape', bubbles: true }));
    });
    expect(document.querySelector('[role="alertdialog"]')).not.toBeNull();

    await act(async () => {
      buttonNamed('Erneut speichern')?.click();
    });
    expect(session.flush).toHaveBeenCalledTimes(2);
    expect(platform.forceClose).toHaveBeenCalledTimes(1);
    expect(document.querySelector('[role="alertdialog"]')).toBeNull();
  });

  it('opens the dialog when the save has not finished after 8000 ms; discard closes at once', async () => {
    vi.useFakeTimers();
    const platform = fakePlatform();
    await mount(platform, () => new Promise(() => undefined));
    let answer: string | undefined;
    void platform.requestClose().then((value) => (answer = value));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(8000);
    });
    expect(answer).toBe('keep');
    expect(document.querySelector('[role="alertdialog"]')?.textContent).toContain('Trotzdem schließen');
    await act(async () => {
      buttonNamed('Trotzdem schließen')?.click();
    });
    expect(platform.forceClose).toHaveBeenCalledTimes(1);
  });

  // The disk was full at the close; then the save lands and the top bar says saved.
  it.each([
    { what: 'the script and every document saved', scriptSaved: true, docsSave: true, dialogStays: false },
    { what: 'a document still fails', scriptSaved: true, docsSave: false, dialogStays: true },
    { what: 'the script still unsaved', scriptSaved: false, docsSave: true, dialogStays: true },
  ])('follows the save while the dialog is open: $what', async ({ scriptSaved, docsSave, dialogStays }) => {
    const platform = fakePlatform();
    let diskFull = true;
    let unsaved = true;
    const flushAllDocs = vi.fn(async () => {
      if (diskFull) throw new Error('disk full');
    });
    const listeners = new Set<() => void>();
    const onSaved = (listener: () => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    };
    await mount(platform, flushAllDocs, { unsaved: () => unsaved, onSaved });
    expect(await act(() => platform.requestClose())).toBe('keep');
    expect(document.querySelector('[role="alertdialog"]')).not.toBeNull();
    expect(listeners.size).toBe(1);

    diskFull = !docsSave;
    unsaved = !scriptSaved;
    await act(async () => {
      for (const listener of listeners) listener();
      // The check's flush settles within the next task.
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(document.querySelector('[role="alertdialog"]') !== null).toBe(dialogStays);
    expect(platform.forceClose).not.toHaveBeenCalled();
    expect(listeners.size).toBe(dialogStays ? 1 : 0);
  });

  it('stays registered for its life and unregisters when unmounted', async () => {
    const platform = fakePlatform();
    await mount(platform, async () => undefined);
    expect(platform.onCloseRequested).toHaveBeenCalledTimes(1);
    act(() => root.unmount());
    expect(platform.isRegistered()).toBe(false);
    root = createRoot(container);
  });
});
