// @vitest-environment jsdom
import { act, Profiler, useEffect } from 'react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import * as Y from 'yjs';
import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, settleUntil, type Harness } from '../../app/testSupport';
import { useStores } from '../../shell/services';
import { createContent, createElement } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { indexContent } from '../../screenplay/sceneIndex';
import { readHeaderFooter } from '../../documents/headerFooterDoc';
import { HeaderFooterDialog } from './HeaderFooterDialog';
import type { OpenDocument as DocumentSession, OpenDocumentFields as DocumentSessionFields } from '../../documents/openDocument';
import { projectViews } from './views';
import { inspectorSlots, workspaceSlots } from './slots';
import { WorkspaceView, type DocumentViewProps } from './WorkspaceView';
import '../../app/workspace';
import { formatEighths } from '../../screenplay/pageMeasures';
import { filterScenes } from './sceneSearch';

// Passed through, counted: each scene row formats its length once per drawing.
vi.mock('../../screenplay/pageMeasures', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../screenplay/pageMeasures')>();
  return { ...real, formatEighths: vi.fn(real.formatEighths) };
});
// Passed through, counted: the list's items are found anew only when they change.
vi.mock('./sceneSearch', async (importOriginal) => {
  const real = await importOriginal<typeof import('./sceneSearch')>();
  return { ...real, filterScenes: vi.fn(real.filterScenes) };
});

const summary = { sceneCount: 0, wordCount: 0, pageEstimate: 0, characterCount: 0 };
const structure = {
  id: 'p1',
  title: 'Nachtzug',
  kind: 'feature',
  logline: '',
  createdAt: 0,
  updatedAt: 0,
  primaryDocumentId: null,
  documents: [
    { id: 'old', kind: 'screenplay', title: '', revision: 1, updatedAt: 10, summary },
    { id: 'new', kind: 'screenplay', title: '', revision: 1, updatedAt: 20, summary },
  ],
  seasons: [],
  trash: [],
  cloudOwnerId: null,
};

function screenplay() {
  const content = createContent('Nachtzug', 'de', 'screenplay-a4');
  const element = (type: string, text: string, extra: object = {}) => ({ ...createElement(type as 'action', text), ...extra }) as ScriptElement;
  content.elements = [
    element('scene_heading', 'INT. KÜCHE – NACHT', { scene: { synopsis: 'Anna kocht' } }),
    element('character', 'ANNA'),
    element('dialogue', 'Hallo.'),
    element('scene_heading', 'EXT. STRASSE – TAG'),
    element('action', 'Regen.'),
    element('scene_heading', 'INT. CAFÉ – ABEND'),
  ];
  return content;
}

let harness: Harness;
let session: DocumentSession & { goToScene: ReturnType<typeof vi.fn>; moveScene: ReturnType<typeof vi.fn>; updateSceneMeta: ReturnType<typeof vi.fn> };
let views: string[];
/** The workspace's commits since the test began, by their phase. */
let commits: string[];

function FakeDocumentView({ documentId }: DocumentViewProps) {
  const { workspace } = useStores();
  useEffect(() => {
    views.push(documentId);
    session.documentId = documentId;
    return workspace.getState().registerSession(session);
  }, [workspace, documentId]);
  return <div data-region="editor" tabIndex={-1} data-testid="document-view" />;
}

beforeEach(async () => {
  harness = await frameHarness();
  vi.mocked(harness.services.storage.openProject).mockResolvedValue(structure as never);
  const content = screenplay();
  const index = indexContent(content);
  const store = createStore<DocumentSessionFields>(() => ({ index, activeSceneId: index.scenes[0]!.id, current: null, currentPage: 1, meta: content.meta }));
  session = {
    documentId: '',
    flush: vi.fn(async () => undefined),
    hasUnsavedChanges: () => false,
    store,
    doc: new Y.Doc(),
    focus: vi.fn(),
    goToScene: vi.fn(),
    openSearch: vi.fn(),
    moveScene: vi.fn(),
    updateSceneMeta: vi.fn(),
  } as never;
  views = [];
  commits = [];
  vi.stubGlobal('requestAnimationFrame', (run: FrameRequestCallback) => setTimeout(() => run(0), 0) as unknown as number);
  vi.stubGlobal('cancelAnimationFrame', (id: number) => clearTimeout(id));
});
afterEach(() => {
  document.body.innerHTML = '';
  vi.unstubAllGlobals();
});

async function mount(path: string, View: (props: DocumentViewProps) => React.ReactNode = FakeDocumentView) {
  const router = createMemoryRouter([{ path: '/project/:projectId/:documentId?', element: <WorkspaceView DocumentView={View} /> }], {
    initialEntries: [path],
  });
  const rendered = await render(
    <Profiler id="workspace" onRender={(_id, phase) => commits.push(phase)}>
      {harness.wrap(<RouterProvider router={router} />)}
    </Profiler>,
  );
  await settle(6);
  return { ...rendered, router };
}

const rows = (container: HTMLElement) => [...container.querySelectorAll('[role="row"]')].map((row) => row.textContent);

describe('workspace', () => {
  it('replaces an unknown document with the one edited last, hands over scene and find once, and names the window', async () => {
    const { router } = await mount('/project/p1/gone?scene=s9&find=Regen');
    await settle(6);
    expect(router.state.location.pathname).toBe('/project/p1/new');
    expect(router.state.location.search).toBe('');
    expect(views.at(-1)).toBe('new');
    expect(session.goToScene).toHaveBeenCalledWith('s9');
    expect(session.openSearch).toHaveBeenCalledWith('find', 'Regen');
    expect(harness.services.platform.setWindowTitle).toHaveBeenLastCalledWith('Nachtzug – Quillhaven');
  });

  it('lists the scenes, finds them, jumps to the first match and offers dragging only while not searching', async () => {
    const { container } = await mount('/project/p1/new');
    expect(rows(container)).toHaveLength(3);
    expect(container.querySelector('[data-testid="scene-count"]')?.textContent).toBe('3');
    expect(container.querySelectorAll('[data-drag-handle]')).toHaveLength(3);
    const field = container.querySelector<HTMLInputElement>('#scene-search')!;
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(field, 'strasse');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(rows(container)).toHaveLength(1);
    expect(container.querySelector('[data-testid="scene-count"]')?.textContent).toBe('1 von 3');
    expect(container.querySelectorAll('[data-drag-handle]')).toHaveLength(0);
    await act(async () => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    const index = session.store!.getState().index;
    expect(session.goToScene).toHaveBeenCalledWith(index.scenes[1]!.id);
  });

  it('places the rows of a long list by their heights and reaches its last row by the keys', async () => {
    const content = screenplay();
    content.elements = Array.from({ length: 120 }, (_, i) => [
      createElement('scene_heading', `INT. ZIMMER ${i + 1} – TAG`),
      createElement('action', 'Regen.'),
    ]).flat();
    content.elements.forEach((element, i) => {
      if (i % 6 === 0) Object.assign(element, { scene: { synopsis: 'Anna wartet' } });
    });
    const index = indexContent(content);
    const { container } = await mount('/project/p1/new');
    await act(async () => session.store!.setState({ index, activeSceneId: index.scenes[0]!.id }));
    await settle(4);
    const drawn = () => [...container.querySelectorAll<HTMLElement>('[data-region="navigator"] [role="row"]')];
    // Every row stands where the heights before it put it: a row with a synopsis is taller.
    const tops = drawn().map((row) => [row.dataset.sceneId, parseFloat(row.parentElement!.style.top), parseFloat(row.parentElement!.style.height)] as const);
    let y = 0;
    index.scenes.slice(0, tops.length).forEach((scene, i) => {
      const height = scene.meta?.synopsis ? 62 : 46;
      expect(tops[i]).toEqual([scene.id, y, height]);
      y += height + 1;
    });
    // End moves the focus to the last row, drawn for it; Enter jumps to its scene.
    const last = index.scenes.at(-1)!;
    drawn()[0]!.focus();
    await act(async () => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true })));
    await settle(2);
    expect(document.activeElement?.closest<HTMLElement>('[role="row"]')?.dataset.sceneId).toBe(last.id);
    await act(async () => {
      const row = document.activeElement!;
      row.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      row.dispatchEvent(new KeyboardEvent('keyup', { key: 'Enter', bubbles: true }));
    });
    expect(session.goToScene).toHaveBeenLastCalledWith(last.id);
  });

  it('reorders scenes by dragging a row onto either half of another and by Alt+Arrow on a handle', async () => {
    const { container } = await mount('/project/p1/new');
    const [first, second, third] = session.store!.getState().index.scenes.map((scene) => scene.id);
    const row = (id: string) => container.querySelector<HTMLElement>(`[data-region="navigator"] [role="row"][data-scene-id="${id}"]`)!;
    const drag = (type: string, target: Element, clientY = 0) => {
      const event = new Event(type, { bubbles: true, cancelable: true });
      const data = new Map<string, string>();
      Object.assign(event, { clientY, dataTransfer: { setData: (kind: string, text: string) => data.set(kind, text), getData: (kind: string) => data.get(kind) ?? '', dropEffect: 'none', effectAllowed: 'all' } });
      target.dispatchEvent(event);
      return { event, data };
    };
    for (const id of [first!, second!, third!]) row(id).getBoundingClientRect = () => ({ top: 100, height: 40, bottom: 140, left: 0, right: 200, width: 200, x: 0, y: 100, toJSON: () => '' });

    // [dragged, target, pointer height over the target's top, the place asked for]
    const drops: [string, string, number, 'before' | 'after'][] = [
      [third!, first!, 5, 'before'],
      [first!, third!, 30, 'after'],
      [second!, first!, 21, 'after'],
    ];
    for (const [dragged, target, y, place] of drops) {
      session.moveScene.mockClear();
      const started = drag('dragstart', row(dragged).querySelector('[data-drag-handle]') ?? row(dragged));
      expect(started.data.get('text/plain')).toBe(dragged);
      expect(row(dragged).getAttribute('draggable')).toBe('true');
      const over = drag('dragover', row(target).firstElementChild!, 100 + y);
      expect(over.event.defaultPrevented).toBe(true);
      expect(row(target).dataset.dropTarget).toBe(place);
      drag('drop', row(target), 100 + y);
      drag('dragend', row(dragged));
      expect(session.moveScene.mock.calls).toEqual([[dragged, target, place]]);
      expect(container.querySelectorAll('[data-drop-target], [data-dragging]')).toHaveLength(0);
    }
    // A row dropped onto itself stays.
    session.moveScene.mockClear();
    drag('dragstart', row(second!));
    drag('dragover', row(second!), 110);
    drag('drop', row(second!), 110);
    expect(session.moveScene).not.toHaveBeenCalled();

    // [scene, keys, on its handle or its row, the move asked for]; the first scene goes no
    // higher, the last no lower, and a plain arrow moves the focus, not the scene.
    const keys: [string, KeyboardEventInit, 'handle' | 'row', [string, string, string] | null][] = [
      [second!, { key: 'ArrowUp', altKey: true }, 'handle', [second!, first!, 'before']],
      [second!, { key: 'ArrowDown', altKey: true }, 'handle', [second!, third!, 'after']],
      [third!, { key: 'ArrowUp', altKey: true }, 'row', [third!, second!, 'before']],
      [first!, { key: 'ArrowUp', altKey: true }, 'handle', null],
      [third!, { key: 'ArrowDown', altKey: true }, 'handle', null],
      [second!, { key: 'ArrowDown' }, 'handle', null],
    ];
    for (const [id, key, on, move] of keys) {
      session.moveScene.mockClear();
      const target = on === 'handle' ? row(id).querySelector<HTMLElement>('[data-drag-handle]')! : row(id);
      await act(async () => target.dispatchEvent(new KeyboardEvent('keydown', { ...key, bubbles: true, cancelable: true })));
      expect(session.moveScene.mock.calls, `${key.altKey ? 'Alt+' : ''}${key.key} on the ${on}`).toEqual(move === null ? [] : [move]);
    }

    // While searching nothing drags.
    const field = container.querySelector<HTMLInputElement>('#scene-search')!;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, 'a');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const shown = container.querySelector<HTMLElement>('[data-region="navigator"] [role="row"]')!;
    expect(shown.hasAttribute('draggable')).toBe(false);
    session.moveScene.mockClear();
    const refused = drag('dragstart', shown);
    drag('drop', shown);
    expect(refused.data.size).toBe(0);
    expect(session.moveScene).not.toHaveBeenCalled();
  });

  it('draws only the rows of the scenes a republished index changed, with their new figures, and of the scenes the caret left and entered', async () => {
    const content = screenplay();
    content.elements = Array.from({ length: 40 }, (_, i) => [createElement('scene_heading', `INT. ZIMMER ${i + 1} – TAG`), createElement('action', 'Anna wartet.')]).flat();
    const index = indexContent(content);
    const { container } = await mount('/project/p1/new');
    await act(async () => session.store!.setState({ index, activeSceneId: index.scenes[0]!.id }));
    expect(rows(container)).toHaveLength(40);
    // As typing in one scene republishes it: its words and start page change, its bands do not;
    // an element added moves every later scene's element positions. Words and positions show in
    // no row: the list keeps its items then.
    const cases: [string, (scene: (typeof index.scenes)[number], i: number) => object | null, boolean][] = [
      ['words', (scene, i) => (i === 20 ? { wordCount: scene.wordCount + 3 } : null), false],
      ['element positions', (scene, i) => (i >= 20 ? { elementIndex: scene.elementIndex + 1, elementCount: scene.elementCount + 1 } : null), false],
      ['start page', (_, i) => (i === 20 ? { page: 9 } : null), true],
    ];
    for (const [what, change, drawn] of cases) {
      const scenes = session.store!.getState().index.scenes;
      vi.mocked(formatEighths).mockClear();
      vi.mocked(filterScenes).mockClear();
      const next = scenes.map((scene, i) => {
        const changed = change(scene, i);
        return changed === null ? scene : { ...scene, ...changed };
      });
      await act(async () => session.store!.setState({ index: { ...session.store!.getState().index, scenes: next } }));
      expect(vi.mocked(formatEighths).mock.calls.length, what).toBeLessThan(5);
      expect(vi.mocked(filterScenes).mock.calls.length > 0, what).toBe(drawn);
    }
    const row = container.querySelector(`[data-scene-id="${index.scenes[20]!.id}"]`)!;
    expect(row.querySelector('[title="Beginnt auf Seite 9"]')).not.toBeNull();

    // The caret moving into another scene marks that row and unmarks the one it left, no other.
    vi.mocked(formatEighths).mockClear();
    await act(async () => session.store!.setState({ activeSceneId: index.scenes[30]!.id }));
    expect(vi.mocked(formatEighths).mock.calls.length).toBeLessThan(5);
    expect([...container.querySelectorAll('[data-current]')].map((marked) => marked.getAttribute('data-scene-id'))).toEqual([index.scenes[30]!.id]);

    // The input turning from pointer to keyboard and back (the first key after a click, the
    // first click after keys) changes nothing in the list's rows nor beside them on the page.
    const editor = container.querySelector<HTMLElement>('[data-testid="document-view"]')!;
    const list = container.querySelector('[data-region="navigator"] [role="grid"]')!;
    for (const [what, input] of [
      ['key', () => editor.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }))],
      ['pointer', () => editor.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, pointerType: 'mouse' }))],
      ['key after the pointer', () => editor.dispatchEvent(new KeyboardEvent('keydown', { key: 'b', bubbles: true }))],
    ] as const) {
      const changes: string[] = [];
      const note = (records: MutationRecord[]) => changes.push(...records.map((record) => `${record.type} ${record.attributeName ?? ''} ${(record.target as Element).id}`));
      const inList = new MutationObserver(note);
      const onPage = new MutationObserver(note);
      inList.observe(list, { subtree: true, childList: true, attributes: true, characterData: true });
      onPage.observe(document.body, { childList: true });
      await act(async () => input());
      await settle(2);
      inList.disconnect();
      onPage.disconnect();
      expect(changes, what).toEqual([]);
    }
  });

  it('shows the scene at the cursor with its form and the document figures', async () => {
    const { container } = await mount('/project/p1/new');
    const inspector = container.querySelector('[data-region="inspector"]')!;
    expect(inspector.textContent).toContain('Szene 1');
    expect(inspector.textContent).toContain('INT. KÜCHE – NACHT');
    expect(inspector.querySelector('textarea')?.value).toBe('Anna kocht');
    expect(inspector.querySelector('[data-testid="document-figures"]')?.textContent).toContain('1 von 1');
    const synopsis = inspector.querySelector('textarea')!;
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
      setter.call(synopsis, 'Anna kocht Suppe');
      synopsis.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(session.updateSceneMeta).toHaveBeenCalledWith(session.store!.getState().index.scenes[0]!.id, { synopsis: 'Anna kocht Suppe' });
    // The scene republished after a pause in typing (new words) and after its fields changed: the
    // facts and the form each follow what changed in them.
    const republish = (changes: object) =>
      act(async () => {
        const held = session.store!.getState().index;
        session.store!.setState({ index: { ...held, scenes: held.scenes.map((scene, i) => (i === 0 ? { ...scene, ...changes } : scene)) } });
      });
    await republish({ wordCount: 1234 });
    expect(inspector.textContent).toContain('1.234');
    expect(synopsis.value).toBe('Anna kocht');
    await republish({ meta: { synopsis: 'Anna kocht Suppe', status: 'done' } });
    expect(synopsis.value).toBe('Anna kocht Suppe');
    expect(inspector.textContent).toContain('Fertig');
    await act(async () => session.store!.setState({ activeSceneId: null }));
    expect(inspector.textContent).toContain('Der Cursor steht vor der ersten Szene.');
  });

  it('tells, while a loaded script is still drawn and its session not there yet, that it is being opened, and shows its scenes and figures with the session', async () => {
    // As a long script's editor: loaded and shown, its session registered after its last slice.
    let finishOpening = () => {};
    function SlicedDocumentView({ documentId, onLoaded }: DocumentViewProps) {
      const { workspace } = useStores();
      useEffect(() => {
        onLoaded?.(session.store!.getState().meta);
        let unregister = () => {};
        finishOpening = () => {
          session.documentId = documentId;
          unregister = workspace.getState().registerSession(session);
        };
        return () => unregister();
      }, [workspace, documentId, onLoaded]);
      return <div data-region="editor" tabIndex={-1} data-testid="document-view" />;
    }
    const { container } = await mount('/project/p1/new', SlicedDocumentView);
    const navigator = () => container.querySelector('[data-region="navigator"]')!;
    const inspector = () => container.querySelector('[data-region="inspector"]')!;
    await settleUntil(() => inspector().textContent !== '');
    for (const panel of [navigator(), inspector()]) {
      expect(panel.querySelector('[role="status"]')?.textContent).toBe('Dokument wird geladen …');
      expect(panel.textContent).not.toContain('Noch keine Szenen');
      expect(panel.textContent).not.toContain('Der Cursor steht vor der ersten Szene.');
    }
    expect(container.querySelector('[data-testid="scene-count"]')?.textContent).toBe('');
    expect(inspector().querySelector('[data-testid="document-figures"]')).toBeNull();
    await act(async () => finishOpening());
    await settleUntil(() => rows(container).length === 3);
    expect(rows(container)).toHaveLength(3);
    expect(container.querySelector('[data-testid="scene-count"]')?.textContent).toBe('3');
    const figures = inspector().querySelector('[data-testid="document-figures"]')?.textContent ?? '';
    expect(figures).toContain('Szenen3');
    for (const panel of [navigator(), inspector()]) expect(panel.querySelector('[role="status"]')).toBeNull();
  });

  it('hides the top bar and both panels in focus mode', async () => {
    const { container } = await mount('/project/p1/new');
    expect(container.querySelector('[data-region="toolbar"]')).not.toBeNull();
    await act(async () => harness.stores.workspace.getState().setFocusMode(true));
    expect(container.querySelector('[data-region="toolbar"]')).toBeNull();
    expect(container.querySelector('[data-region="navigator"]')?.hasAttribute('inert')).toBe(true);
    expect(container.textContent).toContain('Fokusmodus verlassen');
  });

  it('names the element at the caret on the toolbar button, which opens the element menu there', async () => {
    const openElementMenu = vi.fn(() => true);
    Object.assign(session, { openElementMenu });
    const { container } = await mount('/project/p1/new');
    const button = container.querySelector<HTMLButtonElement>('[data-testid="element-menu-button"]')!;
    expect(button.disabled).toBe(true);
    expect(button.getAttribute('aria-label')).toBe('Elementtyp: –');
    await act(async () => session.store!.setState({ current: { type: 'dialogue', id: 'e3' } }));
    expect(button.disabled).toBe(false);
    expect(button.textContent).toBe('Dialog');
    expect(button.getAttribute('aria-label')).toBe('Elementtyp: Dialog');
    await act(async () => button.click());
    await settle(2);
    expect(session.focus).toHaveBeenCalled();
    expect(openElementMenu).toHaveBeenCalledTimes(1);
  });
});

describe('the view of a script', () => {
  it('opens a script whose format does not offer the last view in its script view, and keeps a view it offers', async () => {
    const formats: Record<string, 'interactive' | 'screenplay'> = { old: 'interactive', new: 'screenplay' };
    function FormatView(props: DocumentViewProps) {
      const { documentId } = props;
      useEffect(() => {
        const meta = session.store!.getState().meta;
        session.store!.setState({ meta: { ...meta, scriptFormat: formats[documentId] } });
      }, [documentId]);
      return <FakeDocumentView {...props} />;
    }
    projectViews.branches = () => <div data-testid="branch-map" />;
    projectViews.beats = () => <div data-testid="beat-board" />;
    try {
      const { container, router, unmount } = await mount('/project/p1/old', FormatView);
      const shown = () => ({
        view: harness.stores.workspace.getState().view,
        branchMap: container.querySelector('[data-testid="branch-map"]') !== null,
        beats: container.querySelector('[data-testid="beat-board"]') !== null,
        editorHidden: container.querySelector('[data-testid="document-view"]')!.closest('[hidden]') !== null,
      });
      await act(async () => harness.stores.workspace.getState().setView('branches'));
      expect(shown()).toEqual({ view: 'branches', branchMap: true, beats: false, editorHidden: true });
      await act(async () => router.navigate('/project/p1/new'));
      await settle(6);
      expect(shown()).toEqual({ view: 'script', branchMap: false, beats: false, editorHidden: false });
      await act(async () => harness.stores.workspace.getState().setView('beats'));
      await act(async () => router.navigate('/project/p1/old'));
      await settle(6);
      expect(shown()).toEqual({ view: 'beats', branchMap: false, beats: true, editorHidden: true });
      await unmount();
    } finally {
      delete projectViews.branches;
      delete projectViews.beats;
    }
  });
});

describe("the workspace's places", () => {
  /** Runs `check` with the places holding `fill` (every place empty without it), then puts the composition root's back. */
  async function withPlaces(fill: Partial<typeof workspaceSlots & typeof inspectorSlots>, check: () => Promise<void>) {
    const held = { ...workspaceSlots, ...inspectorSlots };
    Object.assign(workspaceSlots, { crumbTools: [], tools: [], lateTools: [], editorBanners: [], parts: [] }, pick(fill, Object.keys(workspaceSlots)));
    Object.assign(inspectorSlots, { sceneSections: [], tabs: [] }, pick(fill, Object.keys(inspectorSlots)));
    try {
      await check();
    } finally {
      Object.assign(workspaceSlots, pick(held, Object.keys(workspaceSlots)));
      Object.assign(inspectorSlots, pick(held, Object.keys(inspectorSlots)));
    }
  }
  const pick = (from: object, keys: string[]) => Object.fromEntries(Object.entries(from).filter(([key]) => keys.includes(key)));
  const placed = (container: HTMLElement) =>
    [...container.querySelectorAll<HTMLElement>('[data-placed]')].map((node) => `${node.dataset.placed} ${node.closest('[data-region]')?.getAttribute('data-region') ?? '-'} ${node.textContent}`);

  it('draws what fills each place where it belongs, with what the place hands it', async () => {
    // The tab's own state says whether it is offered.
    const offered = createStore(() => true);
    const useNotes = () => (useStore(offered) ? { icon: null, text: 'Notizen', count: '', panel: <p data-placed="panel">Notizen der Szene</p> } : null);
    await withPlaces(
      {
        crumbTools: [({ documentId }) => <span data-placed="crumb">{documentId}</span>],
        tools: [({ structure }) => <span data-placed="tool">{structure.title}</span>],
        lateTools: [({ session }) => <span data-placed="late">{session?.documentId}</span>],
        editorBanners: [({ documentId }) => <p data-placed="banner">{documentId}</p>],
        parts: [({ projectId }) => <div data-placed="part">{projectId}</div>],
        sceneSections: [({ scene, canEdit }) => <section data-placed="section">{`${scene.headingText} ${canEdit}`}</section>],
        tabs: [{ id: 'notes', useTab: useNotes }],
      },
      async () => {
        const { container } = await mount('/project/p1/new');
        expect(placed(container)).toEqual([
          'crumb toolbar new',
          'tool toolbar Nachtzug',
          'late toolbar new',
          'banner - new',
          'section inspector INT. KÜCHE – NACHT true',
          'part - p1',
        ]);
        // The scene's sections stand between its form and its facts.
        const section = container.querySelector('[data-placed="section"]')!;
        expect(section.previousElementSibling?.querySelector('textarea')).not.toBeNull();
        expect(section.nextElementSibling?.tagName).toBe('DL');
        const tabs = [...container.querySelectorAll('[data-region="inspector"] [role="tab"]')].map((tab) => tab.textContent);
        expect(tabs).toEqual(['Szene', 'Kommentare', 'Vorschläge', 'Notizen']);
        await act(async () => harness.stores.workspace.getState().setInspectorTab('notes'));
        expect(container.querySelector('[data-region="inspector"] [data-placed="panel"]')?.textContent).toBe('Notizen der Szene');
        // A tab whose hook offers nothing goes, and the inspector falls back to the scene.
        await act(async () => offered.setState(false, true));
        expect([...container.querySelectorAll('[data-region="inspector"] [role="tab"]')].map((tab) => tab.textContent)).toEqual(['Szene', 'Kommentare', 'Vorschläge']);
        expect(container.querySelector('[data-region="inspector"]')?.textContent).toContain('INT. KÜCHE – NACHT');
      },
    );
  });

  it('shows nothing in an empty place, and a tab it does not have stays unoffered', async () => {
    await withPlaces({}, async () => {
      harness.stores.workspace.getState().setInspectorTab('chat');
      const { container } = await mount('/project/p1/new');
      expect(container.querySelector('[data-region="toolbar"]')).not.toBeNull();
      expect(container.querySelector('[data-region="toolbar"]')?.textContent).not.toContain('Exportieren');
      expect(container.querySelector('[data-testid="breakdown-section"]')).toBeNull();
      expect([...container.querySelectorAll('[data-region="inspector"] [role="tab"]')].map((tab) => tab.textContent)).toEqual(['Szene', 'Kommentare', 'Vorschläge']);
      expect(container.querySelector('[data-region="inspector"] [role="tab"][aria-selected="true"]')?.textContent).toBe('Szene');
      const form = container.querySelector('[data-region="inspector"] textarea')!.closest('div')!;
      expect(form.nextElementSibling?.tagName).toBe('DL');
    });
  });
});

describe('the panels around the editor', () => {
  const drawn = (within: HTMLElement) => ['navigator', 'inspector'].map((region) => (within.querySelector(`aside[data-region="${region}"]`)?.childElementCount ?? 0) > 0);
  const loadedMeta = { language: 'de', formatProfile: 'screenplay-a4' } as const;

  // A view that reports its script loaded (its editor made) in its first effect, one whose load
  // never ends, and the workspace of a project without a script to show.
  it.each([
    ['a script whose editor is shown', 'the frame after the editor', 'loads', '/project/p1/new'],
    ['a script whose load does not end', 'the wait for the editor', 'hangs', '/project/p1/new'],
    ['a project without a script', 'the first frame', 'loads', '/project/empty'],
  ] as const)('for %s are drawn after %s, one after the other, the regions standing at their places before', async (_name, _after, view, path) => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (run: FrameRequestCallback) => frames.push(run));
    const drawFrames = async () => {
      const due = frames.splice(0);
      await act(async () => due.forEach((run) => run(performance.now())));
      await settle(3);
    };
    vi.mocked(harness.services.storage.openProject).mockImplementation(async (projectId: string) =>
      (projectId === 'empty' ? { ...structure, id: 'empty', documents: [] } : structure) as never,
    );
    let shownAt = 0;
    function OpeningView({ onLoaded }: DocumentViewProps) {
      useEffect(() => {
        if (view === 'hangs') return;
        shownAt = performance.now();
        onLoaded?.(loadedMeta);
      }, [onLoaded]);
      return <div data-region="editor" data-testid="document-view" />;
    }
    const started = performance.now();
    // What stands after each commit: the panels come one after the other.
    const seen: string[] = [];
    const watch = new MutationObserver(() => {
      const now = String(drawn(document.body));
      if (seen.at(-1) !== now) seen.push(now);
    });
    watch.observe(document.body, { subtree: true, childList: true });
    const { container } = await mount(path, OpeningView);
    // Until a frame is drawn only the workspace and the editor stand, the regions empty at their places.
    expect(container.querySelector('aside[data-region="navigator"]')).not.toBeNull();
    expect(container.querySelector('aside[data-region="inspector"]')).not.toBeNull();
    expect(drawn(container)).toEqual([false, false]);
    if (view === 'loads' && path === '/project/p1/new') expect(shownAt).toBeGreaterThan(0);
    await drawFrames();
    if (view === 'hangs') {
      // Without the editor the panels wait, then stand all the same.
      expect(drawn(container)).toEqual([false, false]);
      for (const end = Date.now() + 5_000; !drawn(container).every(Boolean) && Date.now() < end; ) await drawFrames();
      expect(performance.now() - started).toBeGreaterThan(1_000);
    }
    await settleUntil(() => drawn(container).every(Boolean), 2_000);
    expect(drawn(container)).toEqual([true, true]);
    expect(container.querySelector('[data-region="navigator"]')?.textContent).toContain('Szenen');
    watch.disconnect();
    expect(seen.slice(-2)).toEqual(['true,false', 'true,true']);
  });

  it('stay drawn while the next script of the project loads', async () => {
    function SlowView({ documentId, onLoaded }: DocumentViewProps) {
      useEffect(() => {
        if (documentId === 'new') onLoaded?.({ language: 'de', formatProfile: 'screenplay-a4' });
      }, [documentId, onLoaded]);
      return <div data-region="editor" data-testid="document-view" />;
    }
    const { container, router } = await mount('/project/p1/new', SlowView);
    await settleUntil(() => container.querySelector('aside[data-region="navigator"]')!.childElementCount > 0, 2_000);
    await act(async () => router.navigate('/project/p1/old'));
    await settle(3);
    expect(router.state.location.pathname).toBe('/project/p1/old');
    expect(container.querySelector('aside[data-region="navigator"]')!.childElementCount).toBeGreaterThan(0);
  });
});

describe('header and footer dialog', () => {
  it('stores a German field label as the field, writes nothing for an unchanged draft and removes the setting for the standard', async () => {
    harness.stores.workspace.getState().registerSession(session);
    const onClose = vi.fn();
    const { container, unmount } = await render(harness.wrap(<HeaderFooterDialog onClose={onClose} />));
    const left = document.querySelector<HTMLInputElement>('[data-testid="hf-header.left"]')!;
    expect(document.activeElement).toBe(left);
    expect(document.querySelector<HTMLInputElement>('[data-testid="hf-header.right"]')!.value).toBe('{Revision}   {Seite}.');
    expect(document.querySelector('[data-testid="hf-preview"]')?.textContent).toBe(`${' '.repeat(58)}2.\n…`);
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(left, '{ titel } – {Kapitel}');
      left.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const apply = [...document.querySelectorAll('button')].find((button) => button.textContent === 'Übernehmen')!;
    await act(async () => apply.click());
    expect(readHeaderFooter(session.doc!)?.header).toEqual({ left: '{title} – {Kapitel}', center: '', right: '{revision}   {page}.' });
    await unmount();
    container.remove();

    let updates = 0;
    session.doc!.on('update', () => (updates += 1));
    const again = await render(harness.wrap(<HeaderFooterDialog onClose={onClose} />));
    const applyAgain = [...document.querySelectorAll('button')].find((button) => button.textContent === 'Übernehmen')!;
    await act(async () => applyAgain.click());
    expect(updates).toBe(0);
    await again.unmount();

    const third = await render(harness.wrap(<HeaderFooterDialog onClose={onClose} />));
    const standard = [...document.querySelectorAll('button')].find((button) => button.textContent === 'Standard')!;
    await act(async () => standard.click());
    await act(async () => [...document.querySelectorAll('button')].find((button) => button.textContent === 'Übernehmen')!.click());
    expect([...session.doc!.getMap('headerFooter').keys()]).toEqual([]);
    await third.unmount();
  });
});

describe('the page canvas around the document view', () => {
  const letter = { language: 'en', formatProfile: 'screenplay-us-letter' } as const;
  // The session's script is on A4 (59 lines), the loaded one on US Letter (55 lines).
  it.each([
    ['the default geometry while nothing is loaded', null, false, '59'],
    ["the loaded script's geometry before its session exists", letter, false, '55'],
    ["the session's geometry once it exists", letter, true, '59'],
  ])('takes %s', async (_name, loaded, registers, lines) => {
    function LoadingView({ documentId, onLoaded }: DocumentViewProps) {
      const { workspace } = useStores();
      useEffect(() => {
        if (loaded !== null) onLoaded?.(loaded);
        if (!registers) return;
        session.documentId = documentId;
        return workspace.getState().registerSession(session);
      }, [workspace, documentId, onLoaded]);
      return <div data-region="editor" />;
    }
    const { container } = await mount('/project/p1/new', LoadingView);
    expect(container.querySelector<HTMLElement>('[data-page-geometry]')?.style.getPropertyValue('--page-lines')).toBe(lines);
  });
});
