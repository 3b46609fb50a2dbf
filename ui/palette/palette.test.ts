// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStore } from 'zustand/vanilla';
import { frameHarness } from '../app/testSupport';
import type { Stores } from '../shell/services';
import { createTextService, type TextService } from '../i18n/textService';
import type { OpenDocument, OpenDocumentFields } from '../documents/openDocument';
import type { ScreenplayContent, ScriptElement, ScriptFormat } from '../screenplay/contentSchema';
import { indexContent } from '../screenplay/sceneIndex';
import { formatCommand, type ModifierNames } from '../shell/shortcuts/shortcuts';
import { projectStructure } from '../shell/testing/records';
import type { ActiveUndo } from '../shell/undo';
import { folderTabs } from '../documents/folderTabs';
import { entryMatches, filterGroups, foldText, queryTerms } from './filter';
import { buildPalette, runEntry, type PaletteContext } from './groups';
import '../app/palette';
import type { PaletteEntry, PaletteGroup } from './types';

const names: ModifierNames = { mod: 'Strg', shift: 'Umschalt', alt: 'Alt' };

describe('filtering', () => {
  it.each([
    { query: '', terms: [] },
    { query: '   ', terms: [] },
    { query: ' szene  12 ', terms: ['szene', '12'] },
    { query: 'a\tb', terms: ['a\tb'] },
  ])('cuts "$query" into terms', ({ query, terms }) => {
    expect(queryTerms(query)).toEqual(terms);
  });

  it.each([
    { label: '12  INT. KÜCHE – NACHT', keywords: 'Szene', query: 'kuche', shown: true },
    { label: '12  INT. KÜCHE – NACHT', keywords: 'Szene', query: 'szene 12', shown: true },
    { label: '12  INT. KÜCHE – NACHT', keywords: 'Szene', query: 'nacht küche', shown: true },
    { label: '12  INT. KÜCHE – NACHT', keywords: 'Szene', query: 'szene 13', shown: false },
    { label: '12  INT. KÜCHE – NACHT', query: 'szene', shown: false },
    { label: 'Größer', query: 'grosser', shown: true },
    { label: 'Größer', query: 'GRÖSSER', shown: true },
    { label: 'Ansicht: Café', query: 'cafe', shown: true },
    { label: 'Ansicht: Cafe', query: 'café', shown: true },
    { label: 'Encyclopædia', query: 'encyclopaedia', shown: true },
    { label: 'Fokusmodus', query: 'modus fokus', shown: true },
    { label: 'Fokusmodus', query: 'fokus-modus', shown: false },
    { label: 'Hell oder dunkel', query: 'hell  dunkel', shown: true },
    { label: 'Hell oder dunkel', query: '', shown: true },
  ])('"$query" in "$label": $shown', ({ label, keywords, query, shown }) => {
    expect(entryMatches({ label, keywords }, queryTerms(query), 'de')).toBe(shown);
  });

  it('folds as a base-strength collation compares', () => {
    const collator = new Intl.Collator('de', { sensitivity: 'base' });
    const pairs = [
      ['Küche', 'kuche'],
      ['straße', 'STRASSE'],
      ['Crème brûlée', 'creme brulee'],
      ['Ærø', 'aero'],
      ['Łódź', 'lodz'],
      ['Ğ', 'g'],
      ['a', 'b'],
      ['ö', 'oe'],
      ['1', '2'],
    ] as const;
    for (const [a, b] of pairs) expect(foldText(a, 'de') === foldText(b, 'de'), `${a} ~ ${b}`).toBe(collator.compare(a, b) === 0);
  });

  it('drops groups left without entries and keeps the order of the rest', () => {
    const entry = (id: string, label: string): PaletteEntry => ({ id, label, action: { kind: 'now', run: () => undefined } });
    const groups: PaletteGroup[] = [
      { id: 'go', title: 'Gehe zu', entries: [entry('library', 'Zur Bibliothek')] },
      { id: 'commands', title: 'Befehle', entries: [entry('a', 'Größer'), entry('b', 'Kleiner'), entry('c', 'Normale Größe')] },
    ];
    expect(filterGroups(groups, 'größe', 'de').map((group) => [group.id, group.entries.map((shown) => shown.id)])).toEqual([['commands', ['a', 'c']]]);
    expect(filterGroups(groups, 'nichts', 'de')).toEqual([]);
    expect(filterGroups(groups, '', 'de')).toEqual(groups);
  });
});

let counter = 0;
const element = (type: ScriptElement['type'], text: string): ScriptElement => {
  counter += 1;
  return { id: `el-${counter}`, type, content: [{ text }] } as ScriptElement;
};

function content(scriptFormat: ScriptFormat = 'screenplay'): ScreenplayContent {
  counter = 0;
  const elements: ScriptElement[] = [];
  for (let scene = 1; scene <= 12; scene += 1) {
    elements.push(element('scene_heading', scene === 12 ? 'INT. KÜCHE – NACHT' : scene === 3 ? '' : `EXT. STRASSE ${scene} – TAG`));
    elements.push(element('action', 'Regen.'));
  }
  return {
    formatVersion: 1,
    meta: { titlePage: { title: '', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4', scriptFormat },
    elements,
  };
}

type FakeSession = OpenDocument & { setElementType: ReturnType<typeof vi.fn>; goToScene: ReturnType<typeof vi.fn>; focus: ReturnType<typeof vi.fn> };

function fakeSession(documentId: string, scriptFormat: ScriptFormat = 'screenplay'): FakeSession {
  const document = content(scriptFormat);
  const store = createStore<OpenDocumentFields>()(() => ({ index: indexContent(document), activeSceneId: null, current: null, currentPage: 1, meta: document.meta }));
  return {
    documentId,
    store,
    flush: vi.fn(async () => undefined),
    hasUnsavedChanges: () => false,
    focus: vi.fn(),
    goToScene: vi.fn(),
    setElementType: vi.fn(),
    insertPageBreak: vi.fn(),
  } as never;
}

let stores: Stores;
let texts: TextService;
beforeEach(async () => {
  stores = (await frameHarness()).stores;
  texts = await createTextService('de');
});
afterEach(() => vi.unstubAllGlobals());

function contextOf(query = '', extra: Partial<PaletteContext> = {}, canEdit = true): PaletteContext {
  return {
    stores,
    commandContext: { stores, access: { role: canEdit ? null : 'read', canEdit, canComment: canEdit } },
    t: (key, options) => texts.t(key, options ?? {}),
    query,
    shortcut: (id) => formatCommand(id, names, false),
    activeUndo: null,
    ...extra,
  };
}

const series = projectStructure('p1', {
  title: 'Nachtzug',
  kind: 'series',
  documents: [
    { id: 'd1', title: 'Pilot', revision: 1, updatedAt: 1, summary: { sceneCount: 1, wordCount: 1, pageEstimate: 1, characterCount: 0 } },
    { id: 'd2', title: 'Zwei', revision: 1, updatedAt: 1, summary: { sceneCount: 1, wordCount: 1, pageEstimate: 1, characterCount: 0 } },
  ] as never,
  primaryDocumentId: null,
  seasons: [
    {
      id: 's1',
      number: 1,
      title: '',
      episodes: [
        { id: 'e1', number: 1, title: 'Pilot', documentId: 'd1' },
        { id: 'e2', number: 2, title: '', documentId: 'd2' },
      ],
    },
  ] as never,
});

function openProject(session: OpenDocument | null) {
  stores.workspace.setState({ status: 'ready', projectId: 'p1', manifest: series, session });
}

const ids = (groups: PaletteGroup[]) => Object.fromEntries(groups.map((group) => [group.title, group.entries.map((entry) => entry.id)]));
const entryOf = (groups: PaletteGroup[], id: string) => groups.flatMap((group) => group.entries).find((entry) => entry.id === id);

describe('the groups of the moment', () => {
  it('offers the library projects and the always enabled commands without an open project', () => {
    stores.library.setState({ projects: [{ id: 'a', title: 'Alpha' }, { id: 'b', title: 'Beta' }] as never });
    const groups = buildPalette(contextOf('ab'));
    expect(ids(groups)).toEqual({
      'Gehe zu': ['project:a', 'project:b'],
      Befehle: ['command:app.save', 'command:app.toggleTheme', 'command:app.nextRegion', 'command:app.previousRegion', 'import'],
    });
    expect(entryOf(groups, 'project:b')?.label).toBe('Projekt öffnen: Beta');
    expect(entryOf(groups, 'command:app.toggleTheme')).toMatchObject({ label: 'Hell oder dunkel', shortcut: 'Strg+Umschalt+L' });
  });

  it('goes to the chat tab only while the open project has a chat', () => {
    openProject(fakeSession('d1'));
    const chatEntry = () => entryOf(buildPalette(contextOf('ab')), 'folder:chat');
    expect(chatEntry()).toBeUndefined();
    stores.workspace.setState({ cloudTeamId: 't1' });
    expect(chatEntry()).toMatchObject({ label: 'Projektordner: Chat', action: { kind: 'navigate', to: '/project/p1?tab=chat' } });
    const user = stores.account.getState().user;
    stores.account.setState({ user: null });
    expect(chatEntry()).toBeUndefined();
    stores.account.setState({ user });
    stores.workspace.setState({ cloudTeamId: null });
  });

  it('offers every group of an open screenplay in the display order', () => {
    openProject(fakeSession('d1'));
    const groups = buildPalette(contextOf('ab'));
    expect(groups.map((group) => group.title)).toEqual(['Suchen', 'Gehe zu', 'Schreiben', 'Dialog-Tuner', 'Schreibhilfen', 'Kosten je Szene', 'Befehle', 'Szenen']);
    const all = ids(groups);
    expect(all['Gehe zu']).toEqual([...folderTabs.map((tab) => `folder:${tab.id}`), 'script:d2', 'library']);
    expect(entryOf(groups, 'folder:overview')).toMatchObject({
      label: 'Projektordner: Übersicht',
      action: { kind: 'navigate', to: '/project/p1?tab=overview' },
    });
    // A tab with words of its own is found by them, not only by the shared folder words.
    const green = entryOf(groups, 'folder:green')!;
    expect(green).toMatchObject({ label: 'Projektordner: Nachhaltigkeit', action: { kind: 'navigate', to: '/project/p1?tab=green' } });
    expect(entryMatches(green, queryTerms('co2 bilanz'), 'de')).toBe(true);
    expect(entryOf(groups, 'script:d2')?.label).toBe('Öffnen: Folge 2');
    expect(all['Befehle']).toEqual([
      'command:app.projectSearch',
      'command:app.find',
      'command:app.replace',
      'command:app.goToScene',
      'command:app.save',
      'command:app.addComment',
      'command:app.tagElement',
      'command:app.toggleNavigator',
      'command:app.toggleInspector',
      'command:app.toggleFocusMode',
      'command:app.toggleTheme',
      'command:app.zoomIn',
      'command:app.zoomOut',
      'command:app.zoomReset',
      'command:app.nextRegion',
      'command:app.previousRegion',
    ]);
    expect(all['Szenen']).toHaveLength(12);
    expect(entryOf(groups, 'scene:el-5')?.label).toBe('3  Szene ohne Überschrift');
    expect(entryOf(groups, 'editor:spelling')?.label).toBe('Rechtschreibung nicht prüfen');
    expect(entryOf(groups, 'editor:revisions')).toBeUndefined();
  });

  it.each([
    { query: 'a', search: false },
    { query: ' a ', search: false },
    { query: 'ab', search: true },
    { query: ' Regen ', search: true },
  ])('offers the project search for "$query": $search', ({ query, search }) => {
    openProject(fakeSession('d1'));
    const entry = entryOf(buildPalette(contextOf(query)), 'search:project');
    expect(entry !== undefined).toBe(search);
    if (search) expect(entry?.label).toBe(`„${query.trim()}“ im ganzen Projekt suchen`);
  });

  it.each([
    { query: 'exp', first: /^export:/ },
    { query: 'kommentar', first: /^command:app\.addComment$/ },
    { query: 'fokus', first: /^command:app\.toggleFocusMode$/ },
    { query: 'küche', first: /^scene:/ },
    { query: 'xyzzy', first: /^search:project$/ },
  ])('puts the entries that match "$query" before the project search', ({ query, first }) => {
    openProject(Object.assign(fakeSession('d1'), { getDocument: () => content() }));
    const shown = filterGroups(buildPalette(contextOf(query)), query, 'de');
    const entries = shown.flatMap((group) => group.entries.map((entry) => entry.id));
    expect(entries[0]).toMatch(first);
    expect(entries.at(-1)).toBe('search:project');
  });

  it('leaves out the writing group without edit rights', () => {
    openProject(fakeSession('d1'));
    const groups = buildPalette(contextOf('', {}, false));
    expect(groups.map((group) => group.title)).toEqual(['Gehe zu', 'Dialog-Tuner', 'Schreibhilfen', 'Kosten je Szene', 'Befehle', 'Szenen']);
    expect(entryOf(groups, 'command:app.replace')).toBeUndefined();
    expect(entryOf(groups, 'command:app.find')).toBeDefined();
  });

  it.each<{ format: ScriptFormat; expected: [string, string | undefined][] }>([
    {
      format: 'screenplay',
      expected: [
        ['scene_heading', 'Strg+1'],
        ['action', 'Strg+2'],
        ['character', 'Strg+3'],
        ['parenthetical', 'Strg+4'],
        ['dialogue', 'Strg+5'],
        ['transition', 'Strg+6'],
        ['shot', 'Strg+7'],
        ['centered', 'Strg+8'],
        ['lyrics', 'Strg+9'],
      ],
    },
    {
      format: 'interactive',
      expected: [
        ['scene_heading', 'Strg+1'],
        ['action', 'Strg+2'],
        ['character', 'Strg+3'],
        ['parenthetical', 'Strg+4'],
        ['dialogue', 'Strg+5'],
        ['transition', 'Strg+6'],
        ['choice', 'Strg+7'],
        ['shot', 'Strg+8'],
        ['centered', 'Strg+9'],
        ['lyrics', undefined],
      ],
    },
    {
      format: 'audio',
      expected: [
        ['scene_heading', 'Strg+1'],
        ['sound', 'Strg+2'],
        ['music', 'Strg+3'],
        ['character', 'Strg+4'],
        ['parenthetical', 'Strg+5'],
        ['dialogue', 'Strg+6'],
        ['action', 'Strg+7'],
        ['transition', 'Strg+8'],
      ],
    },
  ])('gives the $format elements the shortcuts of the slots by position', ({ format, expected }) => {
    openProject(fakeSession('d1', format));
    const writing = buildPalette(contextOf()).find((group) => group.id === 'editing');
    const elements = writing?.entries.filter((entry) => entry.id.startsWith('element:')) ?? [];
    expect(elements.map((entry) => [entry.id.slice('element:'.length), entry.shortcut])).toEqual(expected);
    expect(elements[0]?.label).toBe('Element: Szenenüberschrift');
  });

  it('finds scene 12 by its keywords and its heading without accents', () => {
    openProject(fakeSession('d1'));
    const groups = buildPalette(contextOf());
    expect(ids(filterGroups(groups, 'szene 12', 'de'))).toEqual({ Szenen: ['scene:el-23'] });
    expect(ids(filterGroups(groups, 'kuche', 'de'))).toEqual({ Szenen: ['scene:el-23'] });
  });

  it('offers the undo of another view while that view is shown', () => {
    openProject(fakeSession('d1'));
    const undo: ActiveUndo = {
      state: { canUndo: true, canRedo: false, undo: vi.fn(), redo: vi.fn() },
      names: { group: 'Karten', undo: 'Karte zurück', redo: 'Karte wieder' },
    };
    expect(buildPalette(contextOf('', { activeUndo: undo })).some((group) => group.title === 'Karten')).toBe(false);
    stores.workspace.setState({ view: 'cards' });
    const groups = buildPalette(contextOf('', { activeUndo: undo }));
    expect(ids(groups)['Karten']).toEqual(['viewUndo:undo']);
    expect(entryOf(groups, 'viewUndo:undo')?.shortcut).toBe('Strg+Z');
    expect(entryOf(groups, 'view:script')?.label).toBe('Ansicht: Drehbuch');
  });

  it.each([
    { name: 'a side draft', open: 'x1', canEdit: true, entries: ['drafts:main', 'drafts:open:d1', 'drafts:open:x2'] },
    { name: 'a side draft, read only', open: 'x1', canEdit: false, entries: ['drafts:open:d1', 'drafts:open:x2'] },
    { name: 'the main draft', open: 'd1', canEdit: true, entries: ['drafts:open:x1', 'drafts:open:x2'] },
    { name: 'a script without drafts', open: 'd2', canEdit: true, entries: undefined },
  ])('offers the drafts of $name', ({ open, canEdit, entries }) => {
    const draft = (documentId: string, name: string) => ({ documentId, anchorId: 'd1', name, title: 'Pilot', createdAt: 1, revision: 1, updatedAt: 1, summary: null });
    const drafts = [draft('d1', 'Entwurf 1'), draft('x1', ' Variante '), draft('x2', '  ')];
    stores.workspace.setState({ status: 'ready', projectId: 'p1', manifest: { ...series, drafts } as never, session: fakeSession(open) });
    const groups = buildPalette(contextOf('', {}, canEdit));
    expect(ids(groups)['Entwürfe']).toEqual(entries);
    if (open === 'x1') {
      expect(entryOf(groups, 'drafts:open:d1')?.label).toBe('Entwurf öffnen: Entwurf 1');
      expect(entryOf(groups, 'drafts:open:x2')?.label).toBe('Entwurf öffnen: Entwurf ohne Namen');
      expect(entryOf(groups, 'drafts:open:x2')?.action).toEqual({ kind: 'navigate', to: '/project/p1/x2' });
    }
  });

  it('promotes the open draft through the store and logs a refusal', async () => {
    const draft = (documentId: string, name: string) => ({ documentId, anchorId: 'd1', name, title: 'Pilot', createdAt: 1, revision: 1, updatedAt: 1, summary: null });
    stores.workspace.setState({ status: 'ready', projectId: 'p1', manifest: { ...series, drafts: [draft('d1', 'A'), draft('x1', 'B')] } as never, session: fakeSession('x1') });
    const promote = vi.fn(async () => Promise.reject(new Error('refused')));
    stores.workspace.setState({ promoteDraft: promote } as never);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const entry = entryOf(buildPalette(contextOf()), 'drafts:main');
    if (entry?.action.kind !== 'later') throw new Error('a later action');
    entry.action.run();
    await vi.waitFor(() => expect(logged).toHaveBeenCalledWith('The draft could not become the main draft.', expect.any(Error)));
    expect(promote).toHaveBeenCalledWith('x1');
    logged.mockRestore();
  });

  it('asks the workspace for an export or the versions, leaving focus mode first', () => {
    const session = Object.assign(fakeSession('d1'), { getDocument: () => content() });
    openProject(session);
    stores.workspace.getState().setFocusMode(true);
    const groups = buildPalette(contextOf());
    expect(ids(groups)['Befehle']?.slice(-6)).toEqual(['export:pdf', 'export:fdx', 'export:docx', 'export:fountain', 'export:txt', 'versions']);
    expect(entryOf(groups, 'export:fdx')?.label).toBe('Exportieren als Final Draft …');
    expect(entryOf(groups, 'import')).toBeUndefined();
    const run = (id: string) => {
      const action = entryOf(groups, id)?.action;
      if (action?.kind !== 'later') throw new Error('a later action');
      action.run();
    };
    run('export:fountain');
    expect(stores.workspace.getState().focusMode).toBe(false);
    expect(stores.ui.getState().toolRequest).toEqual({ kind: 'export', format: 'fountain' });
    run('versions');
    expect(stores.ui.getState().toolRequest).toEqual({ kind: 'versions' });
  });

  it('marks revisions and starts rounds through the shared document', async () => {
    const { Doc } = await import('yjs');
    const session = fakeSession('d1');
    const doc = new Doc();
    Object.assign(session, { doc });
    openProject(session);
    const on = entryOf(buildPalette(contextOf()), 'editor:revisions');
    expect(on?.label).toBe('Änderungen markieren');
    if (on?.action.kind !== 'later') throw new Error('a later action');
    on.action.run();
    const written = doc.getMap('meta').get('revisions') as { rounds: unknown[]; tracking: boolean };
    expect(written.tracking).toBe(true);
    expect(written.rounds).toHaveLength(1);
  });
});

describe('the scene cost entry', () => {
  it('hides the cost in the inspector while it is shown and shows it again', () => {
    openProject(fakeSession('d1'));
    stores.settings.getState().set('sceneCost.inspector', true);
    const shown = entryOf(buildPalette(contextOf('kosten')), 'sceneCost:inspector')!;
    expect(shown.label).toBe('Kosten je Szene im Inspector ausblenden');
    (shown.action as { run(): void }).run();
    expect(stores.settings.getState().settings['sceneCost.inspector']).toBe(false);
    const hidden = entryOf(buildPalette(contextOf('budget')), 'sceneCost:inspector')!;
    expect(hidden.label).toBe('Kosten je Szene im Inspector zeigen');
    (hidden.action as { run(): void }).run();
    expect(stores.settings.getState().settings['sceneCost.inspector']).toBe(true);
  });

  it('is not offered without an open screenplay', () => {
    openProject(null);
    expect(entryOf(buildPalette(contextOf('kosten')), 'sceneCost:inspector')).toBeUndefined();
  });
});

describe('running an entry', () => {
  function environment(flush: () => Promise<unknown> = async () => undefined) {
    const log: string[] = [];
    const frames: (() => void)[] = [];
    return {
      log,
      frames,
      env: {
        closePalette: () => log.push('close'),
        nextFrame: (run: () => void) => frames.push(run),
        flush: async () => {
          log.push('flush');
          return flush();
        },
        navigate: (to: string) => log.push(`navigate ${to}`),
        focusEditor: () => log.push('focus'),
      },
    };
  }

  it.each([
    { kind: 'now', entry: { kind: 'now' as const }, immediately: ['run'], afterFrame: ['run'] },
    { kind: 'later', entry: { kind: 'later' as const }, immediately: ['close'], afterFrame: ['close', 'run'] },
    { kind: 'later with focus', entry: { kind: 'later' as const, focus: true }, immediately: ['close'], afterFrame: ['close', 'run', 'focus'] },
  ])('$kind', async ({ entry, immediately, afterFrame }) => {
    const { log, frames, env } = environment();
    await runEntry({ id: 'x', label: 'x', action: { ...entry, run: () => log.push('run') } }, env);
    expect(log).toEqual(immediately);
    for (const frame of frames) frame();
    expect(log).toEqual(afterFrame);
  });

  it.each([
    { name: 'a saved session', flush: async () => undefined },
    { name: 'a failed flush', flush: async () => Promise.reject(new Error('disk full')) },
  ])('navigates after flushing, with $name', async ({ flush }) => {
    const { log, env } = environment(flush);
    await runEntry({ id: 'library', label: 'x', action: { kind: 'navigate', to: '/', before: async () => log.push('before') } }, env);
    expect(log).toEqual(['close', 'flush', 'before', 'navigate /']);
  });

  it('opens the project search with the typed query and closes the palette', async () => {
    openProject(fakeSession('d1'));
    stores.ui.getState().setPalette(true);
    const entry = entryOf(buildPalette(contextOf(' Koffer ')), 'search:project');
    const { env } = environment();
    await runEntry(entry!, env);
    expect(stores.ui.getState()).toMatchObject({ palette: false, projectSearch: 'Koffer' });
  });

  it('goes to a scene in the script view and focuses the editor', async () => {
    const session = fakeSession('d1');
    openProject(session);
    stores.workspace.setState({ view: 'cards' });
    const { frames, env, log } = environment();
    await runEntry(entryOf(buildPalette(contextOf()), 'scene:el-23')!, env);
    for (const frame of frames) frame();
    expect(session.goToScene).toHaveBeenCalledWith('el-23');
    expect(stores.workspace.getState().view).toBe('script');
    expect(log).toEqual(['close', 'focus']);
  });
});

describe('the sending group', () => {
  it.each([
    ['a screenplay open, allowed to send', true, true, ['sendouts:send', 'sendouts:list', 'coverage:request', 'coverage:forms']],
    ['a screenplay open, not allowed', true, false, undefined],
    ['no screenplay, allowed', false, true, undefined],
  ])('%s', (_name, open, canSend, expected) => {
    openProject(open ? fakeSession('d1') : null);
    expect(ids(buildPalette(contextOf('', { canSend })))['Versand']).toEqual(expected);
  });

  it('offers the changed pages once the screenplay has a round', () => {
    const session = fakeSession('d1');
    const state = session.store!.getState();
    session.store!.setState({ meta: { ...state.meta, revisions: { rounds: [{ round: 1, date: '2026-12-01' }], tracking: true } } });
    openProject(session);
    const groups = buildPalette(contextOf('', { canSend: true }));
    expect(ids(groups)['Versand']).toEqual(['sendouts:send', 'sendouts:list', 'coverage:request', 'coverage:forms', 'revisionMail:open']);
    (entryOf(groups, 'revisionMail:open')!.action as { run(): void }).run();
    expect(stores.ui.getState().sendouts).toBe('revisionPages');
  });

  it('opens the dialog in the export menu and leaves focus mode', () => {
    openProject(fakeSession('d1'));
    stores.workspace.getState().setFocusMode(true);
    const entry = entryOf(buildPalette(contextOf('leser', { canSend: true })), 'coverage:request')!;
    expect(entry.label).toBe('Coverage anfordern');
    (entry.action as { run(): void }).run();
    expect(stores.ui.getState().sendouts).toBe('coverage');
    expect(stores.workspace.getState().focusMode).toBe(false);
  });
});
