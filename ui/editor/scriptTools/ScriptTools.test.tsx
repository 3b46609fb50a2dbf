// @vitest-environment jsdom
import { act } from 'react';
import * as Y from 'yjs';
import { createStore } from 'zustand/vanilla';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import { serializeContent } from '../../screenplay/content';
import { revisedScript, titledScript } from '../../screenplay/layout/fixtures';
import { indexContent } from '../../screenplay/sceneIndex';
import type { OpenDocumentFields } from '../../documents/openDocument';
import { ScriptTools } from './ScriptTools';

let view: Rendered | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const press = async (node: Element | undefined | null) => {
  expect(node).toBeTruthy();
  await act(async () => (node as HTMLElement).click());
  await settle();
};
const button = (text: string) => [...document.querySelectorAll('button')].find((node) => node.textContent?.includes(text));
const item = (text: string) => [...document.querySelectorAll('[role="menuitem"]')].find((node) => node.textContent?.includes(text));

async function mount(content = titledScript, options: Parameters<typeof frameHarness>[0] = {}) {
  const harness = await frameHarness(options);
  const storage = harness.services.storage as unknown as Record<string, unknown>;
  storage.listSnapshots = vi.fn(async () => [{ id: 'v1', documentId: 'd1', kind: 'auto', label: '', revision: 1, createdAt: Date.now(), byteSize: 1 }]);
  storage.loadSnapshot = vi.fn(async () => ({ info: {}, contentJson: serializeContent(revisedScript), contentVersion: 1 }));
  const doc = new Y.Doc();
  const store = createStore<OpenDocumentFields>(() => ({ index: indexContent(content), activeSceneId: null, current: null, currentPage: 1, meta: content.meta }));
  doc.getMap('meta').observe(() => {
    store.setState({ meta: { ...store.getState().meta, revisions: doc.getMap('meta').get('revisions') as never } });
  });
  storage.createSnapshot = vi.fn(async (input: { kind: string }) => ({ id: `new-${input.kind}` }));
  const calls: string[] = [];
  const getDocument = vi.fn(() => content);
  const session = {
    documentId: 'd1',
    flush: vi.fn(async () => void calls.push('flush')),
    hasUnsavedChanges: () => false,
    doc,
    store,
    getDocument,
    replaceDocument: vi.fn((next: { elements: unknown[] }) => (calls.push(`replace ${next.elements.length}`), true)),
    updateTitlePage: vi.fn((titlePage: { title: string }) => void calls.push(`title ${titlePage.title}`)),
    clearRevisions: vi.fn(() => (calls.push('clear marks'), true)),
  };
  (storage.createSnapshot as ReturnType<typeof vi.fn>).mockImplementation(async (input: { kind: string }) => {
    calls.push(`snapshot ${input.kind}`);
    return { id: `new-${input.kind}` };
  });
  harness.stores.workspace.setState({ projectId: 'p1' });
  harness.stores.workspace.getState().registerSession(session as never);
  view = await render(harness.wrap(<ScriptTools />));
  return { doc, getDocument, storage, session, calls, workspace: harness.stores.workspace, ui: harness.stores.ui };
}

describe('script tools in the toolbar', () => {
  it('writes the revision rounds into the shared document', async () => {
    const { doc, calls } = await mount();
    await press(button('Revision'));
    await press(item('Änderungen markieren'));
    const written = doc.getMap('meta').get('revisions') as { rounds: { round: number }[]; tracking: boolean };
    expect(written.tracking).toBe(true);
    expect(written.rounds.map((round) => round.round)).toEqual([1]);
    expect(button('Rev. Blau')).toBeTruthy();
    await press(button('Rev. Blau'));
    await press(item('Neue Runde: Rosa'));
    expect((doc.getMap('meta').get('revisions') as { rounds: unknown[] }).rounds).toHaveLength(2);
    await press(button('Rev. Rosa'));
    await press(item('Alle Markierungen entfernen'));
    await press([...document.querySelectorAll('button')].find((node) => node.textContent === 'Entfernen'));
    expect(doc.getMap('meta').get('revisions')).toEqual({ rounds: [], tracking: false });
    expect(calls).toEqual(['clear marks']);
  });

  it('keeps a version and restores one with the current state kept first', async () => {
    const { calls, workspace } = await mount();
    await press(button('Fassungen'));
    await press(button('Festhalten'));
    expect(calls).toEqual(['flush', 'snapshot manual']);
    calls.length = 0;
    await press([...document.querySelectorAll('[role="option"]')][0]);
    for (let i = 0; i < 100 && (button('Diese Fassung wiederherstellen') as HTMLButtonElement).disabled; i++) await settle(1);
    await press(button('Diese Fassung wiederherstellen'));
    expect(calls).toEqual(['flush', 'snapshot before_restore', `replace ${revisedScript.elements.length}`, 'title ']);
    expect(workspace.getState().lastSnapshotAt).not.toBeNull();
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });

  it('reads the content only when the versions dialog opens', async () => {
    const { getDocument, storage } = await mount();
    expect(getDocument).not.toHaveBeenCalled();
    await press(button('Fassungen'));
    expect(getDocument).toHaveBeenCalledTimes(1);
    expect(storage.listSnapshots).toHaveBeenCalledWith('p1', 'd1');
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain('automatisch');
  });

  it.each([
    ['signed in with a round', revisedScript, undefined, null],
    ['without a round', titledScript, undefined, 'Noch keine Revisionsrunde'],
    ['signed out', revisedScript, { user: null, expired: false }, 'Dafür brauchst du ein Quillhaven-Konto.'],
  ])('offers the changed pages by mail: %s', async (_name, content, status, disabledBecause) => {
    const { ui } = await mount(content, status === undefined ? {} : { status });
    await press(button('Rev.') ?? button('Revision'));
    const entry = item('Geänderte Seiten verschicken …');
    if (disabledBecause === null) {
      expect(entry?.textContent).toContain('Jeder Person die geänderten Seiten ihrer Szenen, zum Bestätigen');
      await press(entry);
      expect(ui.getState().sendouts).toBe('revisionPages');
    } else {
      expect(entry?.getAttribute('aria-disabled')).toBe('true');
      expect(entry?.textContent).toContain(disabledBecause);
      expect(ui.getState().sendouts).toBeNull();
    }
  });
});
