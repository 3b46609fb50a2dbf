// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { fakePlatform, frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import type { AvailableUpdate, PlatformAdapter } from '../platformAdapter';
import { StorageError } from '../errors';
import { requiredUpdateDialog, UpdateNotice } from './UpdateNotice';
import { updateCheckInterval } from './installState';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
  document.body.innerHTML = '';
  vi.useRealTimers();
});

/** A platform whose update check answers from a queue; the last answer repeats. */
function scripted(answers: (AvailableUpdate | null)[], overrides: Partial<PlatformAdapter> = {}) {
  const queue = [...answers];
  return fakePlatform({
    checkForUpdate: vi.fn(async () => (queue.length > 1 ? queue.shift()! : (queue[0] ?? null))),
    ...overrides,
  });
}

async function mount(platform: PlatformAdapter, session: { hasUnsavedChanges(): boolean; flush(): Promise<void> } | null = null) {
  const harness = await frameHarness({ platform });
  if (session) harness.stores.workspace.setState({ session });
  view = await render(harness.wrap(<UpdateNotice />));
  await settle();
  return harness;
}

const online = async () => {
  act(() => {
    window.dispatchEvent(new Event('online'));
  });
  await settle();
};

const button = (name: string) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent === name) as HTMLButtonElement | undefined;

const press = async (name: string) => {
  const target = button(name);
  expect(target, name).toBeDefined();
  act(() => {
    target!.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, pointerType: 'mouse' }));
    target!.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerType: 'mouse' }));
    target!.click();
  });
  await settle();
};

const optional = (version: string): AvailableUpdate => ({ version, notes: null, required: false });
const required = (version: string): AvailableUpdate => ({ version, notes: null, required: true });
const statusOf = () => document.querySelector('[role="status"]')?.textContent ?? null;

describe('UpdateNotice', () => {
  it('checks nothing and shows nothing outside the desktop host', async () => {
    const platform = scripted([optional('2.0.0')]);
    (platform as { kind: string }).kind = 'web';
    await mount(platform);
    await online();
    expect(platform.checkForUpdate).not.toHaveBeenCalled();
    expect(document.querySelector('aside')).toBeNull();
  });

  it('shows an optional release and keeps it when a later check answers null', async () => {
    const platform = scripted([optional('2.0.0'), null]);
    await mount(platform);
    expect(document.querySelector('aside[aria-label="Update"]')).not.toBeNull();
    expect(statusOf()).toBe('Quillhaven 2.0.0 ist da.');
    await online();
    expect(platform.checkForUpdate).toHaveBeenCalledTimes(2);
    expect(statusOf()).toBe('Quillhaven 2.0.0 ist da.');
  });

  it('checks again every six hours', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const platform = scripted([null, optional('2.1.0')]);
    await mount(platform);
    expect(document.querySelector('aside')).toBeNull();
    act(() => {
      vi.advanceTimersByTime(updateCheckInterval - 1);
    });
    expect(platform.checkForUpdate).toHaveBeenCalledTimes(1);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    await settle();
    expect(statusOf()).toBe('Quillhaven 2.1.0 ist da.');
  });

  it('“Später” hides the notice through checks of the same version; a new version shows again', async () => {
    const platform = scripted([optional('2.0.0'), optional('2.0.0'), optional('2.0.1')]);
    await mount(platform);
    await press('Später');
    expect(document.querySelector('aside')).toBeNull();
    await online();
    expect(document.querySelector('aside')).toBeNull();
    await online();
    expect(statusOf()).toBe('Quillhaven 2.0.1 ist da.');
  });

  it('installs after saving, shows the progress and reports a failure with the adapter’s message', async () => {
    let report: (payload: unknown) => void = () => undefined;
    let fail: (e: unknown) => void = () => undefined;
    const platform = scripted([optional('2.0.0')], {
      installUpdate: vi.fn(
        (onProgress: (payload: unknown) => void) =>
          new Promise<void>((_resolve, reject) => {
            report = onProgress;
            fail = reject;
          }),
      ),
    });
    const order: string[] = [];
    await mount(platform, {
      hasUnsavedChanges: () => true,
      flush: async () => void order.push('saved'),
    });
    await press('Jetzt aktualisieren');
    expect(order).toEqual(['saved']);
    expect(statusOf()).toBe('Das Update wird geladen …');
    expect(button('Später')).toBeUndefined();
    act(() => report({ downloaded: 500, total: 1000 }));
    expect(statusOf()).toBe('Das Update wird geladen … 50 %');
    act(() => report({ downloaded: 999, total: 1000 }));
    expect(statusOf()).toBe('Das Update wird installiert. Quillhaven startet gleich neu.');
    act(() => fail(new StorageError('internal', 'Unbekannter Fehler')));
    await settle();
    expect(statusOf()).toBe('Das Update hat nicht geklappt: Unbekannter Fehler');
    expect(button('Jetzt aktualisieren')).toBeDefined();
  });

  it('does not install when saving fails', async () => {
    const platform = scripted([optional('2.0.0')]);
    await mount(platform, {
      hasUnsavedChanges: () => true,
      flush: async () => {
        throw new StorageError('storage', 'Speicherfehler: voll');
      },
    });
    await press('Jetzt aktualisieren');
    expect(platform.installUpdate).not.toHaveBeenCalled();
    expect(statusOf()).toBe('Das Update hat nicht geklappt: Speicherfehler: voll');
  });
});

describe('RequiredUpdateDialog', () => {
  // As in the program, where the dialog's code is fetched once the first view is shown.
  beforeAll(() => requiredUpdateDialog.load());

  it('cannot be closed, says the work is saved once it is, and offers the website only after a failure', async () => {
    const platform = scripted([required('3.0.0')], {
      installUpdate: vi.fn(async () => {
        throw new StorageError('not_found', 'Es ist kein Update geladen.');
      }),
    });
    await mount(platform);
    const dialog = document.querySelector('[role="alertdialog"]') as HTMLElement;
    expect(dialog).not.toBeNull();
    expect(dialog.textContent).toContain(
      'Quillhaven 3.0.0 ist da. Diese Version lässt sich nicht mehr verwenden. Deine Arbeit ist gespeichert.',
    );
    expect(statusOf()).toBeNull();
    expect(button('Von der Website laden')).toBeUndefined();
    act(() => {
      dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    await settle();
    expect(document.querySelector('[role="alertdialog"]')).not.toBeNull();

    await press('Jetzt aktualisieren');
    expect(statusOf()).toBe('Das Update hat nicht geklappt: Es ist kein Update geladen.');
    await press('Von der Website laden');
    expect(platform.openUpdateDownload).toHaveBeenCalledTimes(1);
    expect(button('Erneut versuchen')).toBeDefined();
  });

  it('says the work could not be saved when the early save failed', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const platform = scripted([required('3.0.0')]);
    await mount(platform, {
      hasUnsavedChanges: () => true,
      flush: async () => {
        throw new Error('disk full');
      },
    });
    const text = document.querySelector('[role="alertdialog"]')?.textContent ?? '';
    expect(text).toContain('Deine Arbeit konnte nicht gespeichert werden.');
    expect(text).not.toContain('Deine Arbeit ist gespeichert.');
    expect(console.error).toHaveBeenCalledWith('Saving before the required update failed.', expect.any(Error));
  });

  it('switches between notice and dialog when required changes for the same version, starting afresh', async () => {
    const platform = scripted([optional('2.0.0'), required('2.0.0')]);
    await mount(platform);
    await press('Später');
    await online();
    expect(document.querySelector('[role="alertdialog"]')).not.toBeNull();
    expect(statusOf()).toBeNull();
    expect(button('Jetzt aktualisieren')).toBeDefined();
  });
});
