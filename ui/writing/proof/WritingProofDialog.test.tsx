// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakePlatform, frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import { createContent, serializeContent } from '../../screenplay/content';
import { ServerError } from '../../shell/errors';
import type { SaveFileRequest } from '../../shell/platformAdapter';
import type { SnapshotInfo } from '../../shell/records';
import type { StampTracking } from '../stampTracking';
import type { ProofService, StampRequest } from './proofService';
import type { Proof, ProofSummary } from './records';
import { WritingProofDialog } from './WritingProofDialog';

let view: Rendered | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const key = 'p1/d1';
const content = { ...createContent('Nacht <i>zug</i>', 'de', 'screenplay-a4'), elements: [{ id: 'e1', type: 'action', content: [{ text: 'Es regnet.' }] } as never] };
const summary: ProofSummary = {
  id: 'pr1',
  projectId: 'p1',
  documentId: 'd1',
  url: 'https://proof.example.invalid/p/<b>pr1</b>',
  title: '<script>x</script>',
  author: null,
  createdAt: '2026-05-02T08:00:00Z',
  stampCount: 1,
};
const page: Proof = { ...summary, stamps: [] } as unknown as Proof;

const press = async (node: Element | undefined | null) => {
  expect(node).toBeTruthy();
  await act(async () => (node as HTMLElement).click());
  await settle();
};
const button = (text: string) => [...document.querySelectorAll('button')].find((node) => node.textContent === text);

async function mount(
  options: { stamping?: boolean; signedIn?: boolean; stamp?: (request: StampRequest) => Promise<unknown>; project?: { title: string; documentTitle: string; episodeTitle?: string } } = {},
) {
  const versions: SnapshotInfo[] = [];
  const stamps: StampTracking = options.stamping === false ? {} : { [key]: { since: 1, seen: 1, last: null, waiting: [] } };
  const proof = {
    stamp: vi.fn(options.stamp ?? (async () => ({}))),
    stamps: vi.fn(async () => []),
    list: vi.fn(async () => [summary]),
    create: vi.fn(async (_request: { title: string | null }) => page),
    load: vi.fn(async () => page),
    withdraw: vi.fn(async () => undefined),
  };
  const saveFile = vi.fn(async (request: SaveFileRequest) => ({ saved: true as const, fileName: request.suggestedName }));
  const openLink = vi.fn(async () => undefined);
  const harness = await frameHarness({
    proof: proof as unknown as ProofService,
    platform: fakePlatform({ saveFile, openLink }),
    settings: { 'proof.stamps': stamps },
    status: options.signedIn === false ? { user: null, expired: false } : undefined,
  });
  const storage = harness.services.storage as unknown as Record<string, unknown>;
  storage.listSnapshots = vi.fn(async () => versions);
  storage.loadSnapshot = vi.fn(async () => ({ info: versions[0], contentJson: serializeContent(content), contentVersion: 1 }));
  const session = {
    documentId: 'd1',
    flush: vi.fn(async () => undefined),
    hasUnsavedChanges: () => false,
    getDocument: () => content,
    createSnapshot: vi.fn(async (label: string) => {
      versions.push({ id: `v${versions.length + 1}`, documentId: 'd1', kind: 'manual', label, revision: 1, createdAt: Date.now(), byteSize: 1 });
    }),
  };
  harness.stores.workspace.setState({ projectId: 'p1' });
  if (options.project)
    harness.stores.workspace.setState({
      manifest: {
        id: 'p1',
        title: options.project.title,
        documents: [{ id: 'd1', title: options.project.documentTitle }],
        seasons: options.project.episodeTitle === undefined ? [] : [{ id: 's1', number: 1, title: '', episodes: [{ id: 'ep1', number: 1, title: options.project.episodeTitle, documentId: 'd1' }] }],
        trash: [],
      } as never,
    });
  harness.stores.workspace.getState().registerSession(session as never);
  harness.stores.workspace.getState().setProofDialog(true);
  view = await render(harness.wrap(<WritingProofDialog />));
  await settle();
  return { proof, saveFile, openLink, session, settings: harness.stores.settings, text: () => document.body.textContent ?? '' };
}

describe('the writing proof dialog', () => {
  it('keeps a version, stamps it, creates the page with the title and saves its report', async () => {
    const m = await mount();
    const titleBox = [...document.querySelectorAll('label')].find((label) => label.textContent?.startsWith('Titel zeigen'))!.querySelector('input')!;
    await act(async () => titleBox.click());
    await press(button('Nachweis erstellen'));
    // The report's fonts load on first use: on a busy machine that takes a while.
    await vi.waitFor(() => expect(m.saveFile).toHaveBeenCalled(), { timeout: 15_000 });
    expect(m.session.createSnapshot).toHaveBeenCalledWith('Schreibnachweis');
    expect(m.proof.stamp).toHaveBeenCalledTimes(1);
    expect(m.proof.create).toHaveBeenCalledWith({ projectId: 'p1', documentId: 'd1', title: 'Nacht <i>zug</i>', showName: false });
    await settle();
    expect(m.text()).toContain('Nachweis erstellt. Die Adresse steht unten und im PDF.');
    // The report is named after the title the service answered, made safe as a file name.
    expect(m.text()).toContain('Gespeichert: Schreibnachweis scriptxscript.pdf');
  });

  it('names the script by the project’s title now when its title page still reads the title it was made with', async () => {
    const m = await mount({ project: { title: 'Pilot Night', documentTitle: 'Nacht <i>zug</i>' } });
    const label = [...document.querySelectorAll('label')].find((node) => node.textContent?.startsWith('Titel zeigen'))!;
    expect(label.textContent).toBe('Titel zeigen: Pilot Night');
    await act(async () => label.querySelector('input')!.click());
    // The service keeps the title the page was made with.
    m.proof.create.mockImplementation(async (request) => ({ ...page, title: request.title }));
    await press(button('Nachweis erstellen'));
    await vi.waitFor(() => expect(m.saveFile).toHaveBeenCalled(), { timeout: 15_000 });
    expect(m.proof.create).toHaveBeenCalledWith({ projectId: 'p1', documentId: 'd1', title: 'Pilot Night', showName: false });
    expect(m.saveFile.mock.calls[0]![0].suggestedName).toBe('Schreibnachweis Pilot Night.pdf');
  });

  it('names an episode’s script by the episode’s title now, after the episode was renamed', async () => {
    // Renaming the episode renamed its document as well; the title page still reads what the script was made with.
    const m = await mount({ project: { title: 'Die Fähre', documentTitle: 'Pilot Night', episodeTitle: 'Pilot Night' } });
    const label = [...document.querySelectorAll('label')].find((node) => node.textContent?.startsWith('Titel zeigen'))!;
    expect(label.textContent).toBe('Titel zeigen: Pilot Night');
    await act(async () => label.querySelector('input')!.click());
    m.proof.create.mockImplementation(async (request) => ({ ...page, title: request.title }));
    await press(button('Nachweis erstellen'));
    await vi.waitFor(() => expect(m.saveFile).toHaveBeenCalled(), { timeout: 15_000 });
    expect(m.proof.create).toHaveBeenCalledWith({ projectId: 'p1', documentId: 'd1', title: 'Pilot Night', showName: false });
    expect(m.saveFile.mock.calls[0]![0].suggestedName).toBe('Schreibnachweis Pilot Night.pdf');
  });

  it('stops before the page when the new version’s stamp must wait', async () => {
    const m = await mount({ stamp: async () => Promise.reject(new ServerError('unavailable', 'weg')) });
    await press(button('Nachweis erstellen'));
    await vi.waitFor(() => expect(m.text()).toContain('Der Zeitstempel der neuen Fassung konnte nicht gesendet werden. Er wartet; versuch es gleich noch einmal.'), { timeout: 5000 });
    expect(m.proof.create).not.toHaveBeenCalled();
    expect(m.settings.getState().settings['proof.stamps'][key]!.waiting).toHaveLength(1);
  });

  it.each([
    ['stamping off', { stamping: false }, 'Schalte zuerst die Zeitstempel für dieses Drehbuch ein.'],
    ['signed out', { signedIn: false }, 'Für einen Nachweis musst du angemeldet und online sein.'],
  ])('with %s the create button is disabled and says why', async (_name, options, hint) => {
    const m = await mount(options);
    expect(button('Nachweis erstellen')!.hasAttribute('disabled') || button('Nachweis erstellen')!.getAttribute('data-disabled') === 'true').toBe(true);
    expect(m.text()).toContain(hint);
  });

  it('lists the pages with the service’s texts as text, opens one and withdraws it after the confirmation', async () => {
    const m = await mount();
    expect(m.text()).toContain('https://proof.example.invalid/p/<b>pr1</b>');
    expect(document.querySelector('b')).toBeNull();
    expect(m.text()).toContain('1 Zeitstempel · zeigt Titel');
    await press(button('Öffnen'));
    expect(m.openLink).toHaveBeenCalledWith('https://proof.example.invalid/p/<b>pr1</b>');
    await press(button('Zurückziehen'));
    expect(m.text()).toContain('Die Seite https://proof.example.invalid/p/<b>pr1</b> gilt danach nicht mehr');
    const confirm = [...document.querySelectorAll('[role="alertdialog"] button')].find((node) => node.textContent === 'Zurückziehen');
    await press(confirm);
    expect(m.proof.withdraw).toHaveBeenCalledWith('pr1');
    expect(m.proof.list).toHaveBeenCalledTimes(2);
  });

  it('shows a not-found withdrawal in its words', async () => {
    const m = await mount();
    m.proof.withdraw.mockRejectedValueOnce(new ServerError('not_found', 'Das gibt es auf dem Server nicht (mehr).'));
    await press(button('Zurückziehen'));
    await press([...document.querySelectorAll('[role="alertdialog"] button')].find((node) => node.textContent === 'Zurückziehen'));
    expect(m.text()).toContain('Diesen Nachweis gibt es auf dem Server nicht mehr.');
  });
});
