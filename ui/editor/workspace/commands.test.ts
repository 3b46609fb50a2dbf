// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { frameHarness } from '../../app/testSupport';
import type { Stores } from '../../shell/services';
import { dispatchShortcut, type ShortcutEvent } from '../../shell/shortcuts/handler';
import { appCommands, goToSceneSearch, moveRegion, type CommandContext } from './commands';
import { projectViews } from './views';
import type { OpenDocument } from '../../documents/openDocument';

const press = (key: string, init: KeyboardEventInit = {}, target: Element = document.body): ShortcutEvent => {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  Object.defineProperty(event, 'target', { value: target });
  return event;
};

function fakeSession(): OpenDocument & { [K in 'focus' | 'openSearch' | 'createSnapshot' | 'findNext']: ReturnType<typeof vi.fn> } {
  return {
    documentId: 'd1',
    flush: vi.fn(async () => undefined),
    hasUnsavedChanges: () => false,
    focus: vi.fn(),
    openSearch: vi.fn(),
    findNext: vi.fn(),
    createSnapshot: vi.fn(async () => undefined),
  } as never;
}

let stores: Stores;
let context: CommandContext;
beforeEach(async () => {
  stores = (await frameHarness()).stores;
  context = { stores, access: { role: null, canEdit: true, canComment: true } };
  vi.stubGlobal('requestAnimationFrame', (run: FrameRequestCallback) => setTimeout(() => run(0), 0));
});
afterEach(() => {
  document.body.innerHTML = '';
  vi.unstubAllGlobals();
});

const run = (event: ShortcutEvent) => dispatchShortcut(event, appCommands, context, false);
const settings = () => stores.settings.getState().settings;

describe('workspace keys', () => {
  it.each<[string, number, string, KeyboardEventInit, number]>([
    ['Ctrl+= zooms in', 1, '=', { ctrlKey: true }, 1.1],
    ['Ctrl+Shift+= zooms in', 1, '=', { ctrlKey: true, shiftKey: true }, 1.1],
    ['Ctrl++ zooms in', 1.25, '+', { ctrlKey: true, shiftKey: true }, 1.4],
    ['zooming in from 1.6 stays', 1.6, '=', { ctrlKey: true }, 1.6],
    ['a stored 0.75 zooms in to 0.8', 0.75, '=', { ctrlKey: true }, 0.8],
    ['a stored 0.75 cannot zoom out', 0.75, '-', { ctrlKey: true }, 0.75],
    ['Ctrl+- zooms out', 1.1, '-', { ctrlKey: true }, 1],
    ['Ctrl+0 resets', 1.6, '0', { ctrlKey: true }, 1],
  ])('%s', (_name, start, key, init, expected) => {
    stores.workspace.getState().registerSession(fakeSession());
    stores.settings.getState().set('editor.zoom', start);
    run(press(key, init));
    expect(settings()['editor.zoom']).toBe(expected);
  });

  it('leaves the keys of the editor commands alone without a session', () => {
    for (const [key, init] of [['=', { ctrlKey: true }], ['N', { ctrlKey: true, shiftKey: true }], ['f', { ctrlKey: true }], ['g', { ctrlKey: true }]] as const) {
      const event = press(key, init);
      expect(run(event)).toBeNull();
      expect(event.defaultPrevented).toBe(false);
    }
    expect(settings()['layout.navigator.visible']).toBe(true);
  });

  it('saves with Ctrl+S, also in a dialog, but not with Ctrl+Alt+S; Ctrl+F does nothing in a dialog', async () => {
    const session = fakeSession();
    stores.workspace.getState().registerSession(session);
    const dialog = document.body.appendChild(document.createElement('div'));
    dialog.setAttribute('role', 'dialog');
    const inside = dialog.appendChild(document.createElement('input'));
    expect(run(press('s', { ctrlKey: true, altKey: true }))).toBeNull();
    expect(run(press('s', { ctrlKey: true }, inside))).toBe('app.save');
    expect(session.createSnapshot).toHaveBeenCalledTimes(1);
    expect(run(press('f', { ctrlKey: true }, inside))).toBeNull();
    expect(session.openSearch).not.toHaveBeenCalled();
    expect(run(press('f', { ctrlKey: true }))).toBe('app.find');
    expect(session.openSearch).toHaveBeenCalledWith('find');
  });

  it('writes a failed manual save to the console', async () => {
    const session = fakeSession();
    session.createSnapshot.mockRejectedValueOnce(new Error('disk full'));
    stores.workspace.getState().registerSession(session);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    run(press('s', { ctrlKey: true }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(error).toHaveBeenCalledWith('Manual save failed.', expect.any(Error));
    error.mockRestore();
  });

  it('toggles panels and focus mode, and Escape leaves focus mode', () => {
    const session = fakeSession();
    stores.workspace.getState().registerSession(session);
    run(press('N', { ctrlKey: true, shiftKey: true }));
    run(press('I', { ctrlKey: true, shiftKey: true }));
    expect([settings()['layout.navigator.visible'], settings()['layout.inspector.visible']]).toEqual([false, false]);
    run(press('F', { ctrlKey: true, shiftKey: true }));
    expect(stores.workspace.getState().focusMode).toBe(true);
    expect(session.focus).toHaveBeenCalled();
    expect(run(press('Escape'))).toBe('app.exitFocusMode');
    expect(stores.workspace.getState().focusMode).toBe(false);
    expect(run(press('Escape'))).toBeNull();
  });

  it('switches cards and script only with a cards view, and opens the comment on the inspector', () => {
    stores.workspace.getState().registerSession(fakeSession());
    stores.settings.getState().set('layout.inspector.visible', false);
    expect(run(press('K', { ctrlKey: true, shiftKey: true }))).toBeNull();
    projectViews.cards = () => null;
    run(press('K', { ctrlKey: true, shiftKey: true }));
    expect(stores.workspace.getState().view).toBe('cards');
    run(press('K', { ctrlKey: true, shiftKey: true }));
    expect(stores.workspace.getState().view).toBe('script');
    delete projectViews.cards;
    run(press('M', { ctrlKey: true, shiftKey: true }));
    expect(settings()['layout.inspector.visible']).toBe(true);
    expect(stores.workspace.getState()).toMatchObject({ inspectorTab: 'comments', commentRequest: 1 });
    context = { ...context, access: { role: 'read', canEdit: false, canComment: false } };
    expect(run(press('M', { ctrlKey: true, shiftKey: true }))).toBeNull();
    expect(run(press('h', { ctrlKey: true }))).toBeNull();
  });

  it('opens the marking dialog with Ctrl+Shift+E only with a session and the right to edit', () => {
    expect(run(press('E', { ctrlKey: true, shiftKey: true }))).toBeNull();
    stores.workspace.getState().registerSession(fakeSession());
    context = { ...context, access: { role: 'read', canEdit: false, canComment: true } };
    expect(run(press('E', { ctrlKey: true, shiftKey: true }))).toBeNull();
    expect(stores.workspace.getState().tagDialog).toBe(false);
    context = { ...context, access: { role: 'edit', canEdit: true, canComment: true } };
    expect(run(press('E', { ctrlKey: true, shiftKey: true }))).toBe('app.tagElement');
    expect(stores.workspace.getState().tagDialog).toBe(true);
  });

  it('cycles the applied theme between light and dark', () => {
    run(press('L', { ctrlKey: true, shiftKey: true }));
    const first = settings()['appearance.theme'];
    run(press('L', { ctrlKey: true, shiftKey: true }));
    expect([first, settings()['appearance.theme']].sort()).toEqual(['dark', 'light']);
  });
});

function region(name: string, width: number): HTMLElement {
  const element = document.body.appendChild(document.createElement('div'));
  element.dataset.region = name;
  element.tabIndex = -1;
  element.getBoundingClientRect = () => ({ width }) as DOMRect;
  return element;
}

describe('regions and the scene search', () => {
  it('skips a hidden region and enters the editor through its own focus', () => {
    const toolbar = region('toolbar', 900);
    region('navigator', 0);
    const editor = region('editor', 600);
    const inspector = region('inspector', 300);
    const focusEditor = vi.fn(() => editor.focus());
    editor.focus();
    moveRegion(1, focusEditor);
    expect(document.activeElement).toBe(inspector);
    moveRegion(1, focusEditor);
    expect(document.activeElement).toBe(toolbar);
    moveRegion(-1, focusEditor);
    expect(document.activeElement).toBe(inspector);
    moveRegion(-1, focusEditor);
    expect(focusEditor).toHaveBeenCalledTimes(1);
  });

  it('selects the search text when the field is there, and otherwise brings the navigator back first', async () => {
    stores.workspace.getState().setFocusMode(true);
    stores.settings.getState().set('layout.navigator.visible', false);
    goToSceneSearch(stores);
    expect(stores.workspace.getState().focusMode).toBe(false);
    expect(settings()['layout.navigator.visible']).toBe(true);
    const field = document.body.appendChild(document.createElement('input'));
    field.id = 'scene-search';
    field.value = 'küche';
    // The field is focused on a later animation frame, once the navigator is back.
    await vi.waitFor(() => expect(document.activeElement).toBe(field), { timeout: 3000 });
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 5]);
    field.blur();
    goToSceneSearch(stores);
    expect(document.activeElement).toBe(field);
  });
});
