// @vitest-environment jsdom
import { act } from 'react';
import { I18nextProvider } from 'react-i18next';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { AccountStatus } from '../account/records';
import { CloudError } from '../cloud/cloudError';
import { createUnavailableCloud, type CloudService } from '../cloud/cloudService';
import { downloadCloudProject } from '../cloud/downloadFlow';
import type { CloudOverview } from '../cloud/records';
import { createTextService } from '../i18n/textService';
import { frameHarness, render, settle, stubMatchMedia, type Rendered } from '../app/testSupport';
import type { LibraryEntry, ProjectStructure } from '../shell/records';
import { replyRecords } from '../shell/replyRecords';
import { createStorageAdapter } from '../shell/storageAdapter';
import { fakeBridge, type FakeHost } from '../shell/testing/fakeBridge';
import { documentSummary, libraryEntry, projectStructure } from '../shell/testing/records';
import { LibraryView } from './LibraryView';
import { pageEighths, ProjectCard } from './ProjectCard';
import { ProjectRoute } from '../app/projectRoute';
import { StructureNameDialog } from './StructureNameDialog';
import { createContent, serializeContent } from '../screenplay/content';

// The download's own tests run it against the service stand-in; here it is the library's seam.
vi.mock('../cloud/downloadFlow', () => ({ downloadCloudProject: vi.fn() }));

// jsdom lays nothing out: the card grid, which renders only the cards in view, sees a window of
// 1200 x 800 pixels and cards of 200 x 300, and no media query matches.
beforeAll(() => {
  stubMatchMedia();
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(1200);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(800);
  vi.spyOn(HTMLElement.prototype, 'scrollWidth', 'get').mockReturnValue(200);
  vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockReturnValue(300);
});
afterAll(() => vi.restoreAllMocks());
// The adapter fetches its reply records with its first call; in the program the library's code
// holds them, so they are in before the view's first listing.
beforeAll(() => replyRecords.load());

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

const cardStats = { ...libraryEntry('', '').stats, sceneCount: 4, pageEstimate: 12.3 };
const entry = (id: string, title: string, extra: Partial<LibraryEntry> = {}) => libraryEntry(id, title, { stats: cardStats, ...extra });
const structure = (id: string, documents: ProjectStructure['documents'] = []) => projectStructure(id, { documents });
const summary = documentSummary;

const signedIn: AccountStatus = { user: { id: 'u1', name: 'Ada', email: 'ada@example.invalid' }, expired: false };

async function mount(setup: (host: FakeHost) => void, path = '/', status: AccountStatus = signedIn, cloud?: CloudService) {
  const { host, bridge } = fakeBridge();
  host.reply('app_info', { version: '1', libraryDir: '/l', projectsDir: '/p', legacyLibraryPending: false });
  setup(host);
  const harness = await frameHarness({ status, storage: createStorageAdapter(bridge), ...(cloud ? { cloud } : {}) });
  const router = createMemoryRouter(
    [
      { path: '/', element: <LibraryView /> },
      { path: '/project/:projectId', element: <ProjectRoute /> },
      { path: '/project/:projectId/:documentId', element: <p>editor</p> },
    ],
    { initialEntries: [path] },
  );
  view = await render(harness.wrap(<RouterProvider router={router} />));
  await settle();
  return { host, router, stores: harness.stores, services: harness.services };
}

const buttons = (root: ParentNode = document) => [...root.querySelectorAll('button')].map((b) => b.textContent?.trim());
const press = async (label: string, root: ParentNode = document) => {
  const button = [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === label);
  if (!button) throw new Error(`no button ${label}`);
  await act(async () => button.click());
  await settle();
};
const header = () => document.querySelector('[data-region="topbar"]')!;

async function typeInto(input: HTMLInputElement, text: string) {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('library view', () => {
  it('an empty library shows the empty state with its buttons and none in the header', async () => {
    await mount((host) => host.reply('library_list_projects', []));
    expect(document.querySelector('[data-testid="library-empty"]')).not.toBeNull();
    expect(document.querySelector('[role="grid"]')).toBeNull();
    expect(buttons(header())).not.toContain('Neues Projekt');
    expect(buttons(document.querySelector('[data-testid="library-empty"]')!)).toEqual(['Neues Projekt', 'Beispielprojekt anlegen', 'Importieren']);
  });

  it('a library with the sample hides its button; a missing project cannot be opened', async () => {
    const { router } = await mount((host) =>
      host.reply('library_list_projects', [entry('s', 'Sample Project', { kind: 'series' }), entry('m', 'Weg', { missing: true })]),
    );
    expect(buttons(header())).toEqual(expect.arrayContaining(['Neues Projekt']));
    expect(buttons(header())).not.toContain('Beispielprojekt anlegen');
    const rows = [...document.querySelectorAll('[role="row"]')];
    expect(rows.map((row) => row.textContent)).toEqual([
      expect.stringContaining('Serie · 4 Szenen'),
      expect.stringContaining('Datei nicht gefunden'),
    ]);
    expect(rows[0]?.textContent).toContain('1 Folge');
    expect(rows[1]?.getAttribute('aria-disabled')).toBe('true');
    await act(async () => (rows[1] as HTMLElement).click());
    expect(router.state.location.pathname).toBe('/');
    await act(async () => (rows[0] as HTMLElement).click());
    expect(router.state.location.pathname).toBe('/project/s');
  });

  it('the header holds the account menu; an expired sign-in shows its banner below the header', async () => {
    await mount((host) => host.reply('library_list_projects', []));
    expect(header().querySelector('button[aria-label="Konto: Ada"]')).not.toBeNull();
    expect(document.querySelector('[role="status"]')).toBeNull();
    await view?.unmount();
    await mount((host) => host.reply('library_list_projects', []), '/', { ...signedIn, expired: true });
    const banner = document.querySelector('[role="status"]')!;
    expect(banner.textContent).toContain('Deine Anmeldung auf diesem Gerät ist abgelaufen. Deine Projekte bleiben erhalten.');
    expect(header().contains(banner)).toBe(false);
    expect(buttons(banner)).toEqual(['Neu anmelden']);
  });

  it('a large library puts only the cards in view into the document; the keyboard still reaches the last one', async () => {
    const many = Array.from({ length: 300 }, (_, i) => entry(`p${i}`, `Projekt ${i}`));
    await mount((host) => host.reply('library_list_projects', many));
    const rows = () => [...document.querySelectorAll<HTMLElement>('[role="row"]')];
    expect(rows().length).toBeGreaterThan(0);
    expect(rows().length).toBeLessThan(60);
    expect(document.querySelector('[role="grid"]')?.getAttribute('aria-rowcount')).not.toBe('0');
    await act(async () => rows()[0]!.focus());
    await act(async () => {
      document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', ctrlKey: true, bubbles: true }));
      document.activeElement!.dispatchEvent(new KeyboardEvent('keyup', { key: 'End', ctrlKey: true, bubbles: true }));
    });
    // The grid scrolls the last card into view and focuses it on a later animation frame.
    await vi.waitFor(() => expect(document.activeElement?.textContent).toContain('Projekt 299'), { timeout: 3000 });
  });

  it('shows the load error with the message and no header buttons', async () => {
    await mount((host) => host.fail('library_list_projects', { code: 'storage', message: 'Platte kaputt' }));
    expect(document.querySelector('[role="alert"]')?.textContent).toBe('Die Bibliothek konnte nicht geladen werden. Platte kaputt');
    expect(buttons(header())).not.toContain('Neues Projekt');
  });

  it('creates a film through the dialog and opens its last edited screenplay', async () => {
    const created = structure('n', [
      { id: 'd1', kind: 'screenplay', title: 'A', revision: 1, updatedAt: 5, summary },
      { id: 'd2', kind: 'screenplay', title: 'B', revision: 1, updatedAt: 9, summary },
    ]);
    const { host, router } = await mount((host) => host.reply('library_list_projects', []).reply('project_create', created));
    await press('Neues Projekt', document.querySelector('[data-testid="library-empty"]')!);
    const dialog = document.querySelector('[role="dialog"]')!;
    await press('Projekt anlegen', dialog);
    expect(dialog.textContent).toContain('Bitte gib einen Titel ein.');
    expect(host.commandsCalled()).not.toContain('project_create');
    await typeInto(dialog.querySelector('input')!, '  Nacht   zug ');
    await press('Projekt anlegen', dialog);
    const call = host.calls.find((c) => c.cmd === 'project_create');
    expect(call?.args.input).toMatchObject({ title: 'Nacht zug', kind: 'feature', structure: { type: 'film', documentKey: 'main' } });
    expect(router.state.location.pathname).toBe('/project/n/d2');
  });

  it('keeps a failed creation in the dialog with the message', async () => {
    const { host } = await mount((host) =>
      host.reply('library_list_projects', []).fail('project_create', { code: 'storage', message: 'Kein Platz' }),
    );
    await press('Neues Projekt', document.querySelector('[data-testid="library-empty"]')!);
    const dialog = document.querySelector('[role="dialog"]')!;
    await typeInto(dialog.querySelector('input')!, 'Film');
    await press('Projekt anlegen', dialog);
    expect(dialog.querySelector('[role="alert"]')?.textContent).toBe('Das Projekt konnte nicht angelegt werden: Kein Platz');
    expect(host.commandsCalled().filter((c) => c === 'library_list_projects')).toHaveLength(1);
  });

  it('the first-episode field shows only for series kinds and its text is not sent for a film', async () => {
    const { host } = await mount((host) => host.reply('library_list_projects', []).reply('project_create', structure('n')));
    await press('Neues Projekt', document.querySelector('[data-testid="library-empty"]')!);
    const dialog = document.querySelector('[role="dialog"]')!;
    const radio = (label: string) => [...dialog.querySelectorAll<HTMLElement>('[role="radio"]')].find((segment) => segment.textContent === label)!;
    await act(async () => radio('Serie').click());
    const inputs = () => [...dialog.querySelectorAll('input[type="text"], input:not([type])')] as HTMLInputElement[];
    expect(inputs()).toHaveLength(2);
    await typeInto(inputs()[0]!, 'Lang');
    await typeInto(inputs()[1]!, 'Pilot');
    await act(async () => radio('Spielfilm').click());
    expect(inputs()).toHaveLength(1);
    await press('Projekt anlegen', dialog);
    const input = host.calls.find((c) => c.cmd === 'project_create')?.args.input as { documents: { title: string }[] };
    expect(input.documents.map((d) => d.title)).toEqual(['Lang']);
    expect(JSON.stringify(input)).not.toContain('Pilot');
  });

  it('the segmented choices of the dialog choose the segment an arrow key moves to, as a radio group does', async () => {
    const { host } = await mount((host) => host.reply('library_list_projects', []).reply('project_create', structure('n')));
    await press('Neues Projekt', document.querySelector('[data-testid="library-empty"]')!);
    const dialog = document.querySelector('[role="dialog"]')!;
    const group = (name: string) => [...dialog.querySelectorAll<HTMLElement>('[role="radiogroup"]')].find((each) => each.getAttribute('aria-labelledby') && document.getElementById(each.getAttribute('aria-labelledby')!)?.textContent === name)!;
    const checked = (name: string) => group(name).querySelector('[aria-checked="true"]')?.textContent;
    const arrow = async (name: string, key: string) => {
      const focused = group(name).querySelector<HTMLElement>('[aria-checked="true"]')!;
      await act(async () => focused.focus());
      await act(async () => void (document.activeElement ?? focused).dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })));
      await act(async () => void document.activeElement?.dispatchEvent(new KeyboardEvent('keyup', { key, bubbles: true, cancelable: true })));
    };
    await arrow('Projektart', 'ArrowRight');
    expect(checked('Projektart')).toBe('Kurzfilm');
    await arrow('Projektart', 'ArrowRight');
    await arrow('Projektart', 'ArrowLeft');
    expect(checked('Projektart')).toBe('Kurzfilm');
    expect(checked('Seitenformat')).toBe('A4');
    await arrow('Seitenformat', 'ArrowLeft');
    expect(checked('Seitenformat')).toBe('US Letter');
    await typeInto(dialog.querySelector('input')!, 'Pfeile');
    await press('Projekt anlegen', dialog);
    expect(host.calls.find((c) => c.cmd === 'project_create')?.args.input).toMatchObject({ kind: 'short' });
    expect(JSON.stringify(host.calls.find((c) => c.cmd === 'project_create')?.args.input)).toContain('screenplay-us-letter');
  });

  it('cancel keeps the typed title for the next opening', async () => {
    await mount((host) => host.reply('library_list_projects', []));
    const empty = () => document.querySelector('[data-testid="library-empty"]')!;
    await press('Neues Projekt', empty());
    await typeInto(document.querySelector('[role="dialog"] input')!, 'Entwurf');
    await press('Abbrechen', document.querySelector('[role="dialog"]')!);
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    await press('Neues Projekt', empty());
    expect(document.querySelector<HTMLInputElement>('[role="dialog"] input')?.value).toBe('Entwurf');
  });
});

describe('project card', () => {
  it.each<[number, number]>([
    [0.06, 0],
    [12.3, 98],
    [0.0625, 1],
    [1, 8],
  ])('a page estimate of %s is %s eighths', (pages, eighths) => {
    expect(pageEighths(pages)).toBe(eighths);
  });

  it.each<[Partial<LibraryEntry>, string | null]>([
    [{ stats: { ...entry('x', '').stats, pageEstimate: 0 } }, null],
    [{ stats: { ...entry('x', '').stats, pageEstimate: 0.06 } }, '≈ 0 S.'],
    [{ stats: { ...entry('x', '').stats, pageEstimate: 12.3 } }, '≈ 12 2/8 S.'],
  ])('the sheet foot of %j reads %j', async (extra, foot) => {
    const texts = await createTextService('de');
    view = await render(
      <I18nextProvider i18n={texts}>
        <ProjectCard project={entry('x', 'X', extra)} />
      </I18nextProvider>,
    );
    const sheet = view.container.querySelector('[aria-hidden="true"]:not([data-offset])')!;
    const spans = [...sheet.querySelectorAll('span')].map((s) => s.textContent);
    expect(spans.slice(2)).toEqual(foot === null ? [] : [foot]);
  });

  it.each<[string, Date, string]>([
    ['today', new Date(2026, 5, 10, 8, 5), 'Zuletzt bearbeitet heute, 08:05'],
    ['yesterday', new Date(2026, 5, 9, 9, 30), 'Zuletzt bearbeitet gestern, 09:30'],
    ['a week ago', new Date(2026, 5, 3, 9, 30), 'Zuletzt bearbeitet 3. Juni'],
    ['last year', new Date(2025, 5, 3, 9, 30), 'Zuletzt bearbeitet 3. Juni 2025'],
  ])('a card edited %s shows the time only for today and yesterday', async (_when, edited, line) => {
    const texts = await createTextService('de');
    view = await render(
      <I18nextProvider i18n={texts}>
        <ProjectCard project={entry('x', 'X', { updatedAt: edited.getTime() })} now={new Date(2026, 5, 10, 12, 0).getTime()} />
      </I18nextProvider>,
    );
    const lines = [...view.container.querySelectorAll('p')].map((p) => p.textContent);
    expect(lines.at(-1)).toBe(line);
  });

  it('an edit yesterday at 23:59 reads "gestern, 23:59"', async () => {
    const now = new Date(2026, 2, 10, 9, 0).getTime();
    const edited = new Date(2026, 2, 9, 23, 59).getTime();
    const texts = await createTextService('de');
    view = await render(
      <I18nextProvider i18n={texts}>
        <ProjectCard project={entry('x', 'X', { updatedAt: edited })} now={now} />
      </I18nextProvider>,
    );
    expect(view.container.textContent).toContain('Zuletzt bearbeitet gestern, 23:59');
  });
});

describe('project route', () => {
  it('opens the project and, when leaving fails, stays with retry and discard', async () => {
    const { host, router, stores } = await mount(
      (host) => host.reply('project_open', structure('p')).reply('project_close', null).reply('library_list_projects', []),
      '/project/p',
    );
    expect(document.querySelector('h1')?.textContent).toBe('Nachtzug');
    const flush = vi.fn(async () => {
      throw { code: 'storage', message: 'Platte voll' };
    });
    stores.workspace.getState().registerSession({ flush, hasUnsavedChanges: () => true });
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await press('Zur Bibliothek');
    expect(error).toHaveBeenCalledWith('Closing the project failed.', expect.anything());
    expect(router.state.location.pathname).toBe('/project/p');
    expect(document.querySelector('[role="alert"]')?.textContent).toContain('Platte voll');
    await press('Erneut speichern');
    expect(flush).toHaveBeenCalledTimes(2);
    await press('Trotzdem schließen');
    expect(router.state.location.pathname).toBe('/');
    expect(host.commandsCalled()).toContain('project_close');
    error.mockRestore();
  });

  it('shows the opening failure with its message', async () => {
    await mount((host) => host.fail('project_open', { code: 'not_found', message: 'Projekt fehlt.' }), '/project/q');
    const alert = document.querySelector('[role="alert"]')?.textContent;
    expect(alert).toBe('Das Projekt konnte nicht geöffnet werden.Projekt fehlt.');
  });

  const seriesStructure = (episodes: { id: string; number: number; title: string; documentId: string }[]): ProjectStructure => ({
    ...structure(
      'p',
      episodes.map((episode) => ({ id: episode.documentId, kind: 'screenplay' as const, title: '', revision: 1, updatedAt: episode.number, summary })),
    ),
    title: 'Die Brücke',
    kind: 'series',
    seasons: [{ id: 's1', number: 1, title: '', episodes }],
  });
  const pilot = { id: 'e1', number: 1, title: 'Pilot', documentId: 'd1' };

  it('adds an episode to a season in the language of the last edited screenplay and opens it', async () => {
    const englishPilot = serializeContent(createContent('Die Brücke – Pilot', 'en', 'screenplay-us-letter'));
    const { host, router } = await mount(
      (host) =>
        host
          .reply('project_open', seriesStructure([pilot]))
          .reply('document_load', { id: 'd1', kind: 'screenplay', title: '', revision: 1, contentJson: englishPilot, contentVersion: 1, updatedAt: 1 })
          .reply('project_add_episode', seriesStructure([pilot, { id: 'e2', number: 2, title: 'Flut', documentId: 'd2' }])),
      '/project/p',
    );
    const scripts = document.querySelector('[data-season="1"]')!;
    expect(scripts.querySelector('h3')?.textContent).toBe('Staffel 1');
    expect([...scripts.querySelectorAll('[role="row"]')].map((row) => row.querySelector('[aria-hidden="true"]')?.textContent)).toEqual(['1']);
    expect(scripts.querySelector('[role="row"]')?.textContent).toContain('Pilot');
    const add = scripts.querySelector<HTMLButtonElement>('button[aria-label="Neue Folge in Staffel 1"]')!;
    await act(async () => add.click());
    await settle();
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.querySelector('input')?.getAttribute('placeholder')).toBe('Folge 2');
    await typeInto(dialog.querySelector('input')!, ' Flut ');
    await press('Anlegen', dialog);
    const input = host.calls.find((c) => c.cmd === 'project_add_episode')?.args.input as {
      projectId: string;
      seasonId: string;
      title: string;
      document: { key: string; title: string; contentJson: string };
    };
    expect(input).toMatchObject({ projectId: 'p', seasonId: 's1', title: 'Flut', document: { key: 'episode', title: 'Flut' } });
    expect(JSON.parse(input.document.contentJson).meta).toMatchObject({ language: 'en', formatProfile: 'screenplay-us-letter' });
    expect(JSON.parse(input.document.contentJson).meta.titlePage.title).toBe('Die Brücke – Flut');
    expect(router.state.location.pathname).toBe('/project/p/d2');
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });

  it('lists a series from its structure and gives a new episode the settings of the last edited screenplay', async () => {
    const episodes = [pilot, { id: 'e2', number: 2, title: 'Ebbe', documentId: 'd2' }, { id: 'e3', number: 3, title: '', documentId: 'd3' }];
    const listed = seriesStructure(episodes);
    // The second episode was edited last; the third has 2.5 pages.
    listed.documents = listed.documents.map((document) => ({
      ...document,
      updatedAt: document.id === 'd2' ? 50 : 1,
      summary: { ...summary, sceneCount: 3, pageEstimate: document.id === 'd3' ? 2.5 : 0 },
    }));
    // Only the screenplay edited last is in English.
    const content = (id: string) =>
      serializeContent(id === 'd2' ? createContent('Die Brücke – Ebbe', 'en', 'screenplay-us-letter') : createContent('Die Brücke', 'de', 'screenplay-a4'));
    const { host } = await mount(
      (host) =>
        host
          .reply('project_open', listed)
          .on('document_load', (args) => ({ id: args.documentId, kind: 'screenplay', title: '', revision: 1, contentJson: content(String(args.documentId)), contentVersion: 1, updatedAt: 1 }))
          .reply('project_add_episode', seriesStructure([...episodes, { id: 'e4', number: 4, title: 'Flut', documentId: 'd4' }])),
      '/project/p',
    );
    const entries = [...document.querySelectorAll('[data-season="1"] [role="row"]')];
    expect(entries.map((row) => row.querySelector('[aria-hidden="true"]')?.textContent)).toEqual(['1', '2', '3']);
    expect(entries.map((row) => row.textContent?.slice(1, 6))).toEqual(['Pilot', 'Ebbe3', 'Folge']);
    expect(entries[2]?.textContent).toContain('3 Szenen · ≈ 2 4/8 S.');

    await act(async () => document.querySelector<HTMLButtonElement>('button[aria-label="Neue Folge in Staffel 1"]')!.click());
    await settle();
    const dialog = document.querySelector('[role="dialog"]')!;
    await typeInto(dialog.querySelector('input')!, 'Flut');
    await press('Anlegen', dialog);
    const input = host.calls.find((c) => c.cmd === 'project_add_episode')?.args.input as { document: { contentJson: string } };
    expect(JSON.parse(input.document.contentJson).meta).toMatchObject({ language: 'en', formatProfile: 'screenplay-us-letter' });
  });

  it('a failed new episode stays in the dialog with the message', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await mount(
      (host) =>
        host
          .reply('project_open', seriesStructure([pilot]))
          .fail('document_load', { code: 'not_found', message: 'weg' })
          .fail('project_add_episode', { code: 'storage', message: 'Platte voll' }),
      '/project/p',
    );
    await act(async () => document.querySelector<HTMLButtonElement>('button[aria-label="Neue Folge in Staffel 1"]')!.click());
    await settle();
    const dialog = document.querySelector('[role="dialog"]')!;
    await press('Anlegen', dialog);
    expect(dialog.querySelector('[role="alert"]')?.textContent).toBe('Das hat nicht geklappt: Platte voll');
    expect(document.querySelector('[role="dialog"]')).not.toBeNull();
    warn.mockRestore();
  });
});

describe('structure name dialog', () => {
  it('a required blank name is refused before the handler runs; the values are sent trimmed', async () => {
    const texts = await createTextService('de');
    const onSubmit = vi.fn(async () => undefined);
    view = await render(
      <I18nextProvider i18n={texts}>
        <StructureNameDialog
          heading="Projekt umbenennen"
          field={{ label: 'Titel' }}
          second={{ label: 'Zweites' }}
          required
          submitLabel="Sichern"
          canEdit
          onSubmit={onSubmit}
          onClose={() => undefined}
        />
      </I18nextProvider>,
    );
    const dialog = document.querySelector('[role="dialog"]')!;
    await typeInto(dialog.querySelectorAll('input')[0]!, '   ');
    await press('Sichern', dialog);
    expect(dialog.textContent).toContain('Bitte gib einen Titel ein.');
    expect(onSubmit).not.toHaveBeenCalled();
    await typeInto(dialog.querySelectorAll('input')[0]!, ' Neu ');
    await typeInto(dialog.querySelectorAll('input')[1]!, ' zwei ');
    await press('Sichern', dialog);
    expect(onSubmit).toHaveBeenCalledWith('Neu', 'zwei');
  });
});

describe('the library and the cloud', () => {
  const day = (d: number, h = 10) => new Date(2026, 5, d, h, 0);
  // "Krimi" is a team where the user writes; "own" and "r-own" are personal, "b" is not in the cloud.
  const overview = (extra: Partial<CloudOverview> = {}): CloudOverview => ({
    limit: 5,
    owned: 1,
    usedBytes: 1_572_864,
    quotaBytes: 209_715_200,
    projects: [
      { id: 'a', title: 'Alpha', createdAt: '', updatedAt: day(9).toISOString(), teamId: 'krimi', teamName: 'Krimi', role: 'write' },
      { id: 'own', title: 'Eigen', createdAt: '', updatedAt: day(9).toISOString(), role: 'owner' },
      { id: 'r-team', title: 'Tatort <b>Nord</b>', createdAt: '', updatedAt: day(3).toISOString(), teamId: 'krimi', teamName: 'Krimi', role: 'read' },
      { id: 'r-own', title: 'Skizze', createdAt: '', updatedAt: 'letzten Dienstag', role: 'owner' },
    ],
    teams: [{ id: 'krimi', name: 'Krimi', role: 'write' }],
    ...extra,
  });
  const cloudWith = (load: () => Promise<CloudOverview>): CloudService => ({
    ...createUnavailableCloud(),
    available: true,
    overview: vi.fn(load),
    info: vi.fn(async () => ({ syncUrl: 'ws://127.0.0.1:9/sync' })),
  });
  const local = [entry('a', 'Alpha'), entry('own', 'Eigen'), entry('b', 'Beta')];
  const mountWith = (cloud: CloudService) => mount((host) => host.reply('library_list_projects', local), '/', signedIn, cloud);

  const cards = () => [...document.querySelectorAll<HTMLElement>('[role="row"] [data-project]')].map((card) => card.dataset.project);
  const shelf = () => document.querySelector<HTMLElement>('[data-testid="cloud-shelf"]');
  const shelfRows = () => [...(shelf()?.querySelectorAll<HTMLElement>('li') ?? [])];
  const scopeRadios = () => document.querySelector('[data-region="main"]')!.querySelectorAll<HTMLElement>('[role="radio"]');
  const chooseScope = async (label: string) => {
    const radio = [...scopeRadios()].find((segment) => segment.textContent === label);
    if (!radio) throw new Error(`no scope ${label}`);
    await act(async () => radio.click());
    await settle();
  };

  beforeAll(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(day(10, 12));
  });
  afterAll(() => vi.useRealTimers());
  afterEach(() => vi.mocked(downloadCloudProject).mockReset());

  it('filters the cards and the shelf by team scope and shows the team line, usage and dates', async () => {
    await mountWith(cloudWith(async () => overview()));
    expect([...scopeRadios()].map((segment) => segment.textContent)).toEqual(['Alle', 'Persönlich', 'Krimi']);
    expect(cards()).toEqual(['a', 'own', 'b']);
    const alpha = document.querySelector('[data-project="a"]')!;
    expect(alpha.textContent).toContain('Team „Krimi“ · Schreiben · Zuletzt bearbeitet');
    expect(document.querySelector('[data-project="own"]')!.textContent).not.toContain('Team');

    expect(shelf()?.querySelector('h2')?.textContent).toBe('In der Cloud');
    expect(shelf()?.textContent).toContain('1 von 5 Cloud-Projekten · 1,5 MB von 200 MB belegt');
    expect(shelf()?.textContent).toContain('Diese Projekte aus deiner Cloud sind noch nicht auf diesem Gerät.');
    expect(shelfRows().map((row) => [...row.querySelectorAll('span')].map((span) => span.textContent))).toEqual([
      ['Tatort <b>Nord</b>', 'Team „Krimi“ · Lesen · Zuletzt bearbeitet 3. Juni'],
      // A date the service wrote in a form of its own gets no date line.
      ['Skizze'],
    ]);
    expect(shelf()?.querySelector('b')).toBeNull();

    await chooseScope('Krimi');
    expect(cards()).toEqual(['a']);
    expect(shelfRows().map((row) => row.dataset.cloudProject)).toEqual(['r-team']);
    await chooseScope('Persönlich');
    expect(cards()).toEqual(['own', 'b']);
    expect(shelfRows().map((row) => row.dataset.cloudProject)).toEqual(['r-own']);
  });

  it('without teams shows no scope choice; a team scope whose team has gone counts as all', async () => {
    let answer = overview();
    await mountWith(cloudWith(async () => answer));
    await chooseScope('Krimi');
    expect(cards()).toEqual(['a']);
    answer = overview({ teams: [], projects: overview().projects.filter((project) => !project.teamId) });
    await act(async () => window.dispatchEvent(new Event('focus')));
    await settle();
    expect(scopeRadios()).toHaveLength(0);
    expect(cards()).toEqual(['a', 'own', 'b']);
    expect(document.querySelector('[data-project="a"]')!.textContent).not.toContain('Team');
    expect(shelfRows().map((row) => row.dataset.cloudProject)).toEqual(['r-own']);
  });

  it.each<[string, () => CloudService, string | null]>([
    ['no cloud on this host', () => ({ ...cloudWith(async () => overview()), available: false }), null],
    ['an overview without projects', () => cloudWith(async () => overview({ projects: [], teams: [] })), null],
    ['an unreachable service before any overview', () => cloudWith(async () => Promise.reject(new CloudError('network', 'weg'))), 'Deine Cloud ist gerade nicht erreichbar.'],
  ])('the shelf with %s', async (_, cloud, text) => {
    await mountWith(cloud());
    if (text === null) expect(shelf()).toBeNull();
    else {
      expect(shelf()?.textContent).toContain(text);
      expect(shelf()?.textContent).not.toContain('Cloud-Projekten');
      expect(shelfRows()).toEqual([]);
    }
  });

  it('downloads one project at a time with its progress, then lists it again and opens its folder', async () => {
    const cloud = cloudWith(async () => overview());
    let finish: (structure: ProjectStructure) => void = () => undefined;
    vi.mocked(downloadCloudProject).mockImplementation(async ({ onProgress }) => {
      onProgress?.(0, 3);
      onProgress?.(1, 3);
      return new Promise((resolve) => (finish = resolve));
    });
    const { host, router } = await mountWith(cloud);
    const listings = () => host.commandsCalled().filter((cmd) => cmd === 'library_list_projects').length;
    const before = listings();

    await press('Herunterladen', shelfRows()[0]);
    expect(vi.mocked(downloadCloudProject)).toHaveBeenCalledWith(expect.objectContaining({ cloud, projectId: 'r-team', syncUrl: 'ws://127.0.0.1:9/sync' }));
    const [first, second] = shelfRows().map((row) => row.querySelector('button')!);
    expect(first!.textContent).toBe('Lädt … 1 von 3');
    expect([first, second].map((button) => button!.disabled)).toEqual([true, true]);

    await act(async () => finish(structure('r-team')));
    await settle();
    expect(listings()).toBe(before + 1);
    expect(router.state.location.pathname).toBe('/project/r-team');
  });

  it.each<[string, CloudError, string]>([
    ['no answer', new CloudError('network', 'Die Cloud antwortet gerade nicht.'), 'Herunterladen hat nicht geklappt: Der Quillhaven-Server ist gerade nicht erreichbar. Versuch es später noch einmal.'],
    ['a refusal', new CloudError('not_found', 'Das Projekt ist nicht (mehr) in der Cloud.'), 'Herunterladen hat nicht geklappt: Das Projekt ist nicht (mehr) in der Cloud.'],
  ])('a failed download (%s) shows its alert, clears the progress and opens nothing', async (_, failure, text) => {
    vi.mocked(downloadCloudProject).mockImplementation(async ({ onProgress }) => {
      onProgress?.(0, 2);
      throw failure;
    });
    const { router } = await mountWith(cloudWith(async () => overview()));
    await press('Herunterladen', shelfRows()[1]);
    expect(shelf()?.querySelector('[role="alert"]')?.textContent).toBe(text);
    expect(shelfRows().map((row) => [row.querySelector('button')!.textContent, row.querySelector('button')!.disabled])).toEqual([
      ['Herunterladen', false],
      ['Herunterladen', false],
    ]);
    expect(router.state.location.pathname).toBe('/');

    // The next attempt clears the last failure first.
    vi.mocked(downloadCloudProject).mockImplementation(() => new Promise(() => undefined));
    await press('Herunterladen', shelfRows()[1]);
    expect(shelf()?.querySelector('[role="alert"]')).toBeNull();
  });
});
