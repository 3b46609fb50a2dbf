// @vitest-environment jsdom
import { act } from 'react';
import { I18nextProvider } from 'react-i18next';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { AccountStoreProvider } from '../account/AccountContext';
import { StorageError } from '../shell/errors';
import { createTextService } from '../i18n/textService';
import { AppProvider } from '../app/AppProvider';
import { createUnavailableCloud } from '../cloud/cloudService';
import { createStores } from '../app/stores';
import { type Services } from '../shell/services';
import { fakeAccount, fakePlatform, render, settle, settleUntil, stubMatchMedia, type Rendered } from '../app/testSupport';
import { normalizeSettings } from '../app/settings';
import { createContent, parseContent } from '../screenplay/content';
import type { CreateProjectInput, ProjectStructure } from '../shell/records';
import { replyRecords } from '../shell/replyRecords';
import { createStorageAdapter } from '../shell/storageAdapter';
import { fakeBridge, type FakeHost } from '../shell/testing/fakeBridge';
import type { PlatformAdapter } from '../shell/platformAdapter';
import { todayIso } from '../screenplay/revisions';
import { importProjectInput } from '../import/importedInputs';
import { importedCounts } from '../screenplay/contentCounts';
import { importSummary } from './importParts';
import { LibraryView } from './LibraryView';

beforeAll(stubMatchMedia);
afterAll(() => vi.restoreAllMocks());
// The adapter fetches its reply records with its first call; with them in, the library lists
// within the mount's settling, as it does once the program has loaded them.
beforeAll(() => replyRecords.load());

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

const created: ProjectStructure = {
  id: 'n',
  title: 'Imported',
  kind: 'feature',
  logline: '',
  createdAt: 1,
  updatedAt: 2,
  primaryDocumentId: 'd1',
  documents: [{ id: 'd1', kind: 'screenplay', title: 'Imported', revision: 1, updatedAt: 5, summary: { sceneCount: 0, wordCount: 0, pageEstimate: 0, characterCount: 0 } }],
  seasons: [],
  trash: [],
  cloudOwnerId: null,
};

async function mount(openFile: PlatformAdapter['openFile'], setup: (host: FakeHost) => void = () => undefined, tracking = true, language: 'de' | 'en' = 'de') {
  const { host, bridge } = fakeBridge();
  host.reply('app_info', { version: '1', libraryDir: '/l', projectsDir: '/p', legacyLibraryPending: false });
  host.reply('library_list_projects', []);
  setup(host);
  const status = { user: { id: 'u1', name: 'Ada', email: 'ada@example.invalid' }, expired: false };
  const services = {
    storage: createStorageAdapter(bridge),
    platform: fakePlatform({ openFile }),
    account: fakeAccount(status),
    // The library asks for the cloud overview: an account with nothing in the cloud.
    cloud: { ...createUnavailableCloud(), available: true, overview: async () => ({ limit: 5, owned: 0, usedBytes: 0, quotaBytes: 0, projects: [], teams: [] }) },
    server: { available: true, language: () => 'de' },
  } as unknown as Services;
  const stores = createStores(services, { ...normalizeSettings({}, 1440), 'proof.tracking': tracking }, status);
  const texts = await createTextService(language);
  const router = createMemoryRouter(
    [
      { path: '/', element: <LibraryView /> },
      { path: '/project/:projectId/:documentId', element: <p>editor</p> },
    ],
    { initialEntries: ['/'] },
  );
  view = await render(
    <I18nextProvider i18n={texts}>
      <AppProvider services={services} stores={stores}>
        <AccountStoreProvider store={stores.account}>
          <RouterProvider router={router} />
        </AccountStoreProvider>
      </AppProvider>
    </I18nextProvider>,
  );
  await settle();
  return { host, router, stores };
}

const press = async (label: string, root: ParentNode = document) => {
  const button = [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === label);
  if (!button) throw new Error(`no button ${label}`);
  await act(async () => button.click());
  await settle();
};
/** Settles until the dialog's read has ended (the readers load with the first read). */
const untilRead = async () => {
  const ended = () => document.querySelector('[role="dialog"] [data-testid="import-found"], [role="dialog"] [role="alert"]') !== null;
  await settleUntil(ended);
};
const emptyState = () => document.querySelector('[data-testid="library-empty"]')!;
const file = (fileName: string, text: string) => async () => ({ fileName, data: new TextEncoder().encode(text) });

const fountain = 'Title: Die Reise\n\nINNEN. KÜCHE - NACHT\n\nAna und Ben sitzen.\n\nANA\nNicht jetzt.\n\nBEN\nDoch. /* gestrichen */';

describe('importing a project from the library', () => {
  it('reads a Fountain file, shows what it found and creates a film of it', async () => {
    const { host, router, stores } = await mount(file('die_reise.fountain', fountain), (host) => host.reply('project_create', created));
    await press('Importieren', emptyState());
    await untilRead();
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.textContent).toContain('Aus „die_reise.fountain“');
    expect(dialog.querySelector('[data-testid="import-found"]')?.textContent).toBe('1 Szene · 2 Figuren · etwa 1 Seite');
    expect([...dialog.querySelectorAll('[data-testid="import-warning"]')].map((p) => p.textContent)).toEqual([
      'Auskommentierter Text (/* … */) gehört in Fountain nicht zum Drehbuch und wurde nicht übernommen.',
    ]);
    expect((dialog.querySelector('input') as HTMLInputElement).value).toBe('Die Reise');
    await press('Importieren', dialog);
    const input = host.calls.find((c) => c.cmd === 'project_create')?.args.input as CreateProjectInput;
    expect(input).toMatchObject({ title: 'Die Reise', kind: 'feature', structure: { type: 'film', documentKey: 'main' } });
    const content = parseContent(input.documents[0]!.contentJson);
    expect(content.ok && content.document.meta).toMatchObject({ language: 'de', formatProfile: 'screenplay-a4' });
    expect(content.ok && content.document.elements.map((e) => e.type)).toEqual(['scene_heading', 'action', 'character', 'dialogue', 'character', 'dialogue']);
    expect(router.state.location.pathname).toBe('/project/n/d1');
    expect(stores.settings.getState().settings['proof.record']).toEqual({ 'n/d1': { [todayIso()]: [0, 0, 0, 0, 62, 0] } });
  });

  it('creates the project on the paper the file names, not the one of its language', async () => {
    const fdx =
      '<FinalDraft><PageLayout><PageSize Height="11.69" Width="8.26"/></PageLayout><Content>' +
      '<Paragraph Type="Scene Heading"><Text>INT. KITCHEN - NIGHT</Text></Paragraph>' +
      '<Paragraph Type="Action"><Text>The rain and the night. You see the door.</Text></Paragraph></Content></FinalDraft>';
    const { host } = await mount(file('draft.fdx', fdx), (host) => host.reply('project_create', created));
    await press('Importieren', emptyState());
    await untilRead();
    await press('Importieren', document.querySelector('[role="dialog"]')!);
    const input = host.calls.find((c) => c.cmd === 'project_create')?.args.input as CreateProjectInput;
    const content = parseContent(input.documents[0]!.contentJson);
    expect(content.ok && content.document.meta).toMatchObject({ language: 'en', formatProfile: 'screenplay-a4' });
  });

  it('shows that the chosen file is being read while the host hands it over', async () => {
    let handOver: (file: { fileName: string; data: Uint8Array }) => void = () => undefined;
    await mount(() => new Promise((resolve) => (handOver = resolve)));
    await press('Importieren', emptyState());
    expect(document.querySelector('[data-testid="import-reading"]')?.textContent).toBe('Wird gelesen …');
    const button = [...emptyState().querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Importieren')!;
    expect(button.disabled).toBe(true);
    await act(async () => handOver({ fileName: 'a.fountain', data: new TextEncoder().encode(fountain) }));
    await untilRead();
    expect(document.querySelector('[data-testid="import-reading"]')).toBeNull();
    expect(document.querySelector('[role="dialog"] [data-testid="import-found"]')).not.toBeNull();
  });

  it('records no imported text while tracking is off', async () => {
    const { stores } = await mount(file('a.fountain', fountain), (host) => host.reply('project_create', created), false);
    await press('Importieren', emptyState());
    await press('Importieren', document.querySelector('[role="dialog"]')!);
    expect(stores.settings.getState().settings['proof.record']).toEqual({});
  });

  it.each<[string, PlatformAdapter['openFile'], string]>([
    ['a file without a reader', file('notes.odt', 'x'), '„notes.odt“ kann nicht importiert werden. Möglich sind Final-Draft-, Celtx-, Word-, Fountain-, PDF- und Textdateien.'],
    ['a failing file dialog', async () => Promise.reject(new Error('kaputt')), 'Die Datei konnte nicht geöffnet werden: kaputt'],
    [
      'a file the host refuses as too large',
      async () => Promise.reject(Object.assign(new Error('Die Datei ist größer als 25 MB.'), { code: 'invalid_input' })),
      'Die Datei konnte nicht geöffnet werden: Die Datei ist größer als 25 MB.',
    ],
    ['a file of more elements than a script holds', file('lang.fountain', 'Regen.\n\n'.repeat(30_001)), '„lang.fountain“ ergibt mehr Drehbuchelemente, als sich einlesen lassen (höchstens 30.000).'],
  ])('%s is refused in the import dialog, naming why', async (_name, openFile, refusal) => {
    const { host } = await mount(openFile);
    await press('Importieren', emptyState());
    await untilRead();
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.querySelector('[role="alert"]')?.textContent).toBe(refusal);
    expect([...document.querySelectorAll('[role="alert"]')].filter((alert) => !dialog.contains(alert))).toEqual([]);
    await press('Importieren', dialog);
    expect(host.commandsCalled()).not.toContain('project_create');
  });

  it('words the host\'s refusal in the interface\'s language', async () => {
    const tooLarge = async () => Promise.reject(new StorageError('invalid_input', 'Die Datei ist größer als 25 MB.'));
    await mount(tooLarge, () => undefined, true, 'en');
    await press('Import', emptyState());
    await untilRead();
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.querySelector('[role="alert"]')?.textContent).toBe('The file could not be opened: The file is larger than 25 MB.');
  });

  it.each([
    ['kaputt.fdx', '<FinalDraft><Content>', '„kaputt.fdx“ ließ sich nicht als Drehbuch lesen. Die Datei ist beschädigt oder hat ein anderes Format.'],
    ['bombe.fdx', '<!DOCTYPE x [<!ENTITY a "b">]><FinalDraft><Content/></FinalDraft>', '„bombe.fdx“ ließ sich nicht als Drehbuch lesen. Die Datei ist beschädigt oder hat ein anderes Format.'],
  ])('%s is refused as unreadable and cannot be imported', async (name, text, message) => {
    const { host } = await mount(file(name, text));
    await press('Importieren', emptyState());
    await untilRead();
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.querySelector('[role="alert"]')?.textContent).toBe(message);
    const submit = [...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Importieren')!;
    expect(submit.disabled || submit.getAttribute('aria-disabled') === 'true' || submit.hasAttribute('data-disabled')).toBe(true);
    await press('Importieren', dialog);
    expect(host.commandsCalled()).not.toContain('project_create');
  });

  it('keeps a failed creation in the dialog with the message', async () => {
    const { host } = await mount(file('a.fountain', fountain), (host) => host.fail('project_create', { code: 'storage', message: 'Kein Platz' }));
    await press('Importieren', emptyState());
    await untilRead();
    const dialog = document.querySelector('[role="dialog"]')!;
    await press('Importieren', dialog);
    expect(dialog.querySelector('[role="alert"]')?.textContent).toBe('Das Projekt konnte nicht angelegt werden: Kein Platz');
    expect(host.commandsCalled().filter((c) => c === 'project_create')).toHaveLength(1);
  });
});

describe('the input of an imported project', () => {
  const titled = (title: string) => {
    const content = createContent(title, 'en', 'screenplay-us-letter');
    return content;
  };
  const episodeLabels = ['Folge 1', 'Folge 2', 'Folge 3'];

  it('makes one season with an episode per script; untitled scripts are numbered', () => {
    const result = { document: titled(''), warnings: [], parts: [{ title: 'Pilot', document: titled('') }, { title: '', document: titled('') }, { title: 'Ende', document: titled('Eigener Titel') }] };
    const input = importProjectInput(result, { title: 'Serie', kind: 'series', language: 'de', format: 'screenplay-a4', episodeLabels });
    expect(input.documents.map((d) => [d.key, d.title])).toEqual([['s1e1', 'Pilot'], ['s1e2', 'Folge 2'], ['s1e3', 'Ende']]);
    const pages = input.documents.map((d) => {
      const parsed = parseContent(d.contentJson);
      return parsed.ok ? [parsed.document.meta.titlePage.title, parsed.document.meta.language, parsed.document.meta.formatProfile] : null;
    });
    expect(pages).toEqual([['Pilot', 'de', 'screenplay-a4'], ['Folge 2', 'de', 'screenplay-a4'], ['Eigener Titel', 'de', 'screenplay-a4']]);
    const season = { id: 's', number: 1, title: '', episodes: [1, 2, 3].map((n) => ({ id: `e${n}`, number: n, title: '', documentId: `doc${n}` })) };
    const withText = { ...input, documents: input.documents.map((d, i) => (i === 1 ? { ...d, contentJson: d.contentJson.replace('"content":[]', '"content":[{"text":"Hallo"}]') } : d)) };
    expect([...importedCounts(withText, { ...created, primaryDocumentId: null, seasons: [season] })]).toEqual([['doc1', 0], ['doc2', 5], ['doc3', 0]]);
  });

  it('keeps a film title page title the file gave, whatever the project is called', () => {
    const input = importProjectInput({ document: titled('Aus der Datei'), warnings: [] }, { title: 'Anders', kind: 'short', language: 'en', format: 'screenplay-us-letter', episodeLabels });
    const parsed = parseContent(input.documents[0]!.contentJson);
    expect([input.title, input.kind, parsed.ok && parsed.document.meta.titlePage.title]).toEqual(['Anders', 'short', 'Aus der Datei']);
  });

  it('never counts fewer than one page', () => {
    expect(importSummary({ document: titled(''), warnings: [] })).toEqual({ scenes: 1, characters: 0, pages: 1 });
  });
});
