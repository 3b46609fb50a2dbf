// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import { serializeContent } from '../../screenplay/content';
import { element, script } from '../../screenplay/layout/fixtures';
import type { SnapshotInfo } from '../../shell/records';
import { VersionsDialog, type VersionsDialogProps } from './VersionsDialog';

let view: Rendered | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const earlier = script([element('h1', 'scene_heading', 'INT. KÜCHE - TAG'), element('a1', 'action', 'Hallo Welt')]);
const now = script([element('h1', 'scene_heading', 'INT. KÜCHE - TAG'), element('a1', 'action', 'Hallo schöne Welt'), element('a2', 'action', 'Neu.')]);
const day = new Date(2026, 11, 16, 9, 5).getTime();
const info = (id: string, createdAt: number, label = ''): SnapshotInfo => ({ id, documentId: 'd1', kind: 'manual', label, revision: 1, createdAt, byteSize: 1 });

const press = async (node: Element | undefined | null) => {
  expect(node).toBeTruthy();
  await act(async () => (node as HTMLElement).click());
  await settle();
};
/** Settles until the check holds: loading a version reads, parses and hashes asynchronously. */
const until = async (check: () => boolean) => {
  for (let i = 0; i < 100 && !check(); i++) await settle(1);
  expect(check()).toBe(true);
};
const byText = (selector: string, text: string) => [...document.querySelectorAll(selector)].find((node) => node.textContent?.includes(text));

async function mount(overrides: Partial<VersionsDialogProps> = {}) {
  const props: VersionsDialogProps = {
    getDocument: () => now,
    listVersions: vi.fn(async () => [info('v1', day - 3_600_000, 'Erste'), info('v2', day, 'Zweite')]),
    readVersion: vi.fn(async (id: string) => ({ info: info(id, day), contentJson: serializeContent(id === 'broken' ? now : earlier).replace(id === 'broken' ? '{' : '', ''), contentVersion: 1 })),
    keepVersion: vi.fn(async () => undefined),
    restoreVersion: vi.fn(async () => undefined),
    canEdit: true,
    shortName: (type) => ({ action: 'Handlung', scene_heading: 'Szene' })[type as string] ?? type,
    onClose: vi.fn(),
    onRestored: vi.fn(),
    ...overrides,
  };
  const harness = await frameHarness();
  view = await render(harness.wrap(<VersionsDialog {...props} />));
  await settle();
  return props;
}

describe('versions dialog', () => {
  it('shows a chosen version with its totals and compares it with the current state', async () => {
    vi.useFakeTimers({ now: day + 60_000, toFake: ['Date'] });
    await mount();
    const options = [...document.querySelectorAll('[role="option"]')].map((node) => node.textContent);
    expect(options[0]).toContain('Zweite');
    expect(options[1]).toContain('Erste');
    await press(byText('[role="option"]', 'Erste'));
    await until(() => document.querySelector('pre') !== null);
    expect(document.querySelector('pre')?.textContent).toBe('INT. KÜCHE - TAG\n\nHallo Welt\n');
    expect(document.body.textContent).toContain('1 Szene · 1 Seite · 5 Wörter (jetzt 7 Wörter)');
    await press(byText('[role="radio"]', 'Vergleichen'));
    expect(document.body.textContent).toContain('1 geändert · 1 neu');
    const inserted = [...document.querySelectorAll('ins')].map((node) => node.textContent);
    expect(inserted).toEqual(['neu: schöne ', 'neu: Neu.']);
    expect(byText('[data-kind="added"]', 'Neu.')?.textContent).toContain('Handlung · neu');
    vi.useRealTimers();
  });

  it('keeps the current state with the trimmed note and restores a loaded version', async () => {
    const props = await mount();
    const note = document.querySelector<HTMLInputElement>('input')!;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(note, '  vor dem Umbau ');
      note.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await press(byText('button', 'Festhalten'));
    expect(props.keepVersion).toHaveBeenCalledWith('vor dem Umbau');
    expect(props.listVersions).toHaveBeenCalledTimes(2);
    const restore = byText('button', 'Diese Fassung wiederherstellen') as HTMLButtonElement;
    expect(restore.disabled).toBe(true);
    await press(byText('[role="option"]', 'Zweite'));
    await until(() => !(byText('button', 'Diese Fassung wiederherstellen') as HTMLButtonElement).disabled);
    await press(byText('button', 'Diese Fassung wiederherstellen'));
    expect(props.restoreVersion).toHaveBeenCalledWith('v2');
    expect(props.onClose).toHaveBeenCalled();
    expect(props.onRestored).toHaveBeenCalled();
  });

  it('shows failures in the dialog and offers no restore without edit rights', async () => {
    await mount({
      listVersions: vi.fn(async () => [info('broken', day)]),
      canEdit: false,
      restoreVersion: vi.fn(async () => Promise.reject(new Error('nie'))),
    });
    await press(byText('[role="option"]', 'festgehalten'));
    await until(() => document.querySelector('[role="alert"]') !== null);
    expect(document.querySelector('[role="alert"]')?.textContent).toBe('Das hat nicht geklappt: invalid_json');
    expect((byText('button', 'Diese Fassung wiederherstellen') as HTMLButtonElement).disabled).toBe(true);
    await view?.unmount();
    await mount({ listVersions: vi.fn(async () => Promise.reject(new Error('Speicherfehler: weg'))) });
    await until(() => document.querySelector('[role="alert"]') !== null);
    expect(document.querySelector('[role="alert"]')?.textContent).toBe('Das hat nicht geklappt: Speicherfehler: weg');
    view = undefined;
  });
});
