// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { revisedScript, titledScript } from '../screenplay/layout/fixtures';
import { StorageError } from '../shell/errors';
import type { SaveFileRequest } from '../shell/platformAdapter';
import type { AccountStatus } from '../account/records';
import { fakePlatform, frameHarness, render, settle, type Rendered } from '../app/testSupport';
import { ExportMenu, type ExportScript } from './ExportMenu';
import { exportSections, type ExportSectionContext } from './menuSections';
import { exportFormats, pdfFormat } from './registry';

let view: Rendered | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const byText = (text: string) =>
  [...document.querySelectorAll<HTMLElement>('button, [role="menuitem"], label, [role="radio"]')].find((node) =>
    node.textContent?.includes(text),
  );
const press = async (node: HTMLElement | undefined) => {
  expect(node).toBeDefined();
  await act(async () => node!.click());
  await settle();
};
const type = async (label: string, value: string) => {
  const input = [...document.querySelectorAll<HTMLInputElement>('input')].find((node) => node.labels?.[0]?.textContent?.startsWith(label));
  expect(input).toBeDefined();
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(input, value);
    input!.dispatchEvent(new Event('input', { bubbles: true }));
  });
};

async function mount(content = titledScript, manifest?: unknown) {
  const requests: SaveFileRequest[] = [];
  const platform = fakePlatform({
    saveFile: vi.fn(async (request: SaveFileRequest) => {
      requests.push(request);
      return { saved: true as const, fileName: `Fall.${request.type.extensions[0]}` };
    }),
  });
  const harness = await frameHarness({ platform });
  if (manifest)
    act(() => {
      harness.stores.workspace.setState({ projectId: 'p1', manifest: manifest as never });
      harness.stores.workspace.getState().registerSession({ documentId: 'd1' } as never);
    });
  const script: ExportScript = { content: () => content, headerFooter: () => null };
  built = vi.spyOn(script, 'content');
  view = await render(harness.wrap(<ExportMenu script={script} sceneNumbers creator="Quillhaven" />));
  return requests;
}
// The open script's content, built from the whole editor each time it is asked for.
let built: ReturnType<typeof vi.fn>;

describe('export menu', () => {
  it.each([
    ['a film renamed since its title page was made', { id: 'p1', title: 'Die letzte Fähre', documents: [{ id: 'd1', title: 'The Last Ferry' }], seasons: [], trash: [] }, 'Die letzte Fähre.fountain'],
    [
      'an episode renamed since its title page was made',
      { id: 'p1', title: 'Fähren', documents: [{ id: 'd1', title: 'Pilot Night' }], seasons: [{ id: 's1', number: 1, title: '', episodes: [{ id: 'ep1', number: 1, title: 'Pilot Night', documentId: 'd1' }] }], trash: [] },
      'Pilot Night.fountain',
    ],
  ])('names the exported file of %s after its title in the project now', async (_name, manifest, expected) => {
    const requests = await mount(titledScript, manifest);
    await press(byText('Exportieren'));
    await press(byText('Fountain'));
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    expect(requests[0]!.suggestedName).toBe(expected);
  });

  it('exports a format at once and shows the written file', async () => {
    const requests = await mount();
    await press(byText('Exportieren'));
    expect(byText('Reiner Text mit Seitenlayout')).toBeDefined();
    expect(built).not.toHaveBeenCalled();
    await press(byText('Fountain'));
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    expect(requests[0]).toMatchObject({ title: 'Drehbuch exportieren', suggestedName: 'The Last Ferry.fountain', type: { name: 'Fountain', extensions: ['fountain'] } });
    const status = document.querySelector('[role="status"]')!;
    await vi.waitFor(() => expect(status.textContent).toBe('Exportiert: Fall.fountain'));
    expect(status.getAttribute('data-kind')).toBe('done');
  });

  it.each<[language: 'de' | 'en', shown: string]>([
    ['de', 'Export fehlgeschlagen: Die Datei Fall.fountain gibt es schon. Bitte wähle einen anderen Namen.'],
    ['en', 'Export failed: The file Fall.fountain already exists. Please choose another name.'],
  ])('words a refused save in the interface’s language (%s)', async (language, shown) => {
    // As the desktop adapter answers the file command's refusal.
    const refusal = new StorageError('invalid_input', 'Die Datei Fall.fountain gibt es schon. Bitte wähle einen anderen Namen.');
    const platform = fakePlatform({ saveFile: vi.fn(async () => Promise.reject(refusal)) });
    const harness = await frameHarness({ platform, language });
    const script: ExportScript = { content: () => titledScript, headerFooter: () => null };
    view = await render(harness.wrap(<ExportMenu script={script} sceneNumbers creator="Quillhaven" />));
    await press(byText(language === 'de' ? 'Exportieren' : 'Export'));
    await press(byText('Fountain'));
    const status = document.querySelector('[role="status"]')!;
    await vi.waitFor(() => expect(status.textContent).toBe(shown));
    expect(status.getAttribute('data-kind')).toBe('failed');
  });

  it.each<[language: 'de' | 'en', backEnd: string, shown: string]>([
    ['en', 'Speicherfehler: Dateisystem: Der Dateiname ist zu lang (höchstens 255 Byte).', 'Export failed: Storage error: File system: The file name is too long (at most 255 bytes).'],
    ['de', 'Speicherfehler: Dateisystem: Der Dateiname ist zu lang (höchstens 255 Byte).', 'Export fehlgeschlagen: Speicherfehler: Dateisystem: Der Dateiname ist zu lang (höchstens 255 Byte).'],
    [
      'en',
      'Speicherfehler: Der Speicherplatz auf diesem Gerät ist voll. Gib Platz frei und versuch es dann noch einmal.',
      'Export failed: Storage error: This device has no space left. Free up some space and try again.',
    ],
  ])('words a failed write in the interface’s language (%s): %s', async (language, backEnd, shown) => {
    const failure = new StorageError('storage', backEnd);
    const platform = fakePlatform({ saveFile: vi.fn(async () => Promise.reject(failure)) });
    const harness = await frameHarness({ platform, language });
    const script: ExportScript = { content: () => titledScript, headerFooter: () => null };
    view = await render(harness.wrap(<ExportMenu script={script} sceneNumbers creator="Quillhaven" />));
    await press(byText(language === 'de' ? 'Exportieren' : 'Export'));
    await press(byText('Fountain'));
    const status = document.querySelector('[role="status"]')!;
    await vi.waitFor(() => expect(status.textContent).toBe(shown));
  });

  it('checks the PDF options only after the first save and then exports', async () => {
    // The rendering itself is checked on real files elsewhere; here the options must reach it.
    const render = vi.spyOn(pdfFormat, 'render').mockResolvedValue(Uint8Array.of(37, 80, 68, 70));
    const requests = await mount(revisedScript);
    await press(byText('Exportieren'));
    await press(byText('Zum Drucken und Weitergeben'));
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain('Als PDF');
    await press(byText('Ausgewählte'));
    await press(byText('Mit Passwort schützen')?.querySelector('input') ?? undefined);
    expect(document.body.textContent).not.toContain('Bitte gib ein Passwort ein.');
    await press(byText('Als PDF speichern'));
    expect(document.body.textContent).toContain('Bitte nenne mindestens eine Szene.');
    await type('Welche Szenen', '1, 9');
    expect(document.body.textContent).toContain('Diese Szenen gibt es nicht: 9');
    await type('Welche Szenen', '1');
    expect(document.body.textContent).toContain('Bitte gib ein Passwort ein.');
    await type('Passwort', 'geheim!');
    await type('Passwort wiederholen', 'geheim?');
    expect(document.body.textContent).toContain('Die beiden Passwörter stimmen nicht überein.');
    expect(requests).toHaveLength(0);
    await type('Passwort wiederholen', 'geheim!');
    await press(byText('Als PDF speichern'));
    await vi.waitFor(() => expect(document.querySelector('[role="status"]')?.textContent).not.toBe('Wird exportiert …'), { timeout: 10_000 });
    expect(document.querySelector('[role="status"]')?.textContent).toBe('Exportiert: Fall.pdf');
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(render).toHaveBeenCalledTimes(1);
    expect(render.mock.calls[0]![1]).toMatchObject({
      sceneNumbers: true,
      revisionColors: true,
      scenes: ['h1'],
      password: 'geheim!',
      creator: 'Quillhaven',
      headerFooter: null,
    });
    expect(render.mock.calls[0]![1]).not.toHaveProperty('watermark');
    expect(requests[0]).toMatchObject({ suggestedName: 'Drehbuch.pdf', type: { name: 'PDF', extensions: ['pdf'] }, data: Uint8Array.of(37, 80, 68, 70) });
    render.mockRestore();
  });

  it.each([
    ["the open project's stored pictures", undefined, [['p1', 'a1']]],
    ["the script's own loader first", vi.fn(async () => ({ mime: 'image/jpeg', data: Uint8Array.of(9) })), []],
  ])('renders the PDF with %s', async (_name, own, asked) => {
    const renderPdf = vi.spyOn(pdfFormat, 'render').mockResolvedValue(Uint8Array.of(37, 80, 68, 70));
    const harness = await frameHarness({ platform: fakePlatform({ saveFile: vi.fn(async () => ({ saved: true as const, fileName: 'Fall.pdf' })) }) });
    const loadAsset = vi.fn(async () => ({ mime: 'image/png' as const, data: Uint8Array.of(1, 2) }));
    Object.assign(harness.services.storage, { loadAsset });
    const script: ExportScript = { content: () => titledScript, headerFooter: () => null, loadImage: own };
    view = await render(harness.wrap(<ExportMenu script={script} sceneNumbers creator="Quillhaven" projectId="p1" />));
    await press(byText('Exportieren'));
    await press(byText('Zum Drucken und Weitergeben'));
    await press(byText('Als PDF speichern'));
    await vi.waitFor(() => expect(renderPdf).toHaveBeenCalledTimes(1));
    const image = await renderPdf.mock.calls[0]![1].loadImage?.('a1');
    expect(image).toEqual(own === undefined ? { mime: 'image/png', data: Uint8Array.of(1, 2) } : { mime: 'image/jpeg', data: Uint8Array.of(9) });
    expect(loadAsset.mock.calls).toEqual(asked);
    renderPdf.mockRestore();
  });
});

describe('the sending section', () => {
  async function mountSending(status?: AccountStatus) {
    const requests: unknown[] = [];
    const team = {
      send: vi.fn(async (request: unknown) => {
        requests.push(request);
        return { id: 's', kind: 'approval' as const, projectId: 'p1', title: 't', createdAt: '', expiresAt: '', withdrawn: false, recipients: [] };
      }),
      sendouts: vi.fn(async () => []),
      withdraw: vi.fn(async () => undefined),
      teamMembers: vi.fn(async () => []),
      notifyMentions: vi.fn(async () => undefined),
    };
    const harness = await frameHarness({ team, status });
    const script: ExportScript = { content: () => titledScript, headerFooter: () => null };
    view = await render(harness.wrap(<ExportMenu script={script} sceneNumbers creator="Quillhaven" projectId="p1" scriptTitle="Projekt" />));
    return { harness, requests };
  }
  const item = (label: string) => [...document.querySelectorAll<HTMLElement>('[role="menuitem"]')].find((node) => node.textContent?.startsWith(label));

  it('is disabled with the hint while signed out', async () => {
    await mountSending({ user: null, expired: false });
    await press(byText('Exportieren'));
    for (const label of ['Zur Freigabe senden …', 'Freigaben …', 'Coverage anfordern …']) {
      expect(item(label)?.getAttribute('aria-disabled'), label).toBe('true');
      expect(item(label)?.textContent).toContain('Dafür brauchst du ein Quillhaven-Konto.');
    }
  });

  it('sends for approval, shows the notice and clears the open dialog', async () => {
    vi.spyOn(pdfFormat, 'render').mockResolvedValue(Uint8Array.of(37, 80, 68, 70));
    const { harness, requests } = await mountSending();
    await press(byText('Exportieren'));
    expect(item('Zur Freigabe senden …')?.textContent).toContain('Das PDF per Mail, mit Freigeben oder Ablehnen, ohne Konto');
    await press(item('Zur Freigabe senden …'));
    expect(harness.stores.ui.getState().sendouts).toBe('send');
    await vi.waitFor(() => expect(document.querySelector('input[name="title"]')).not.toBeNull(), { timeout: 10_000 });
    expect(document.querySelector<HTMLInputElement>('input[name="title"]')!.value).toBe('The Last Ferry');
    await type('E-Mail', 'ada@example.de');
    await press([...document.querySelectorAll<HTMLButtonElement>('button')].find((node) => node.textContent === 'Senden'));
    await vi.waitFor(() => expect(document.querySelector('[role="status"]')?.textContent).toBe('An 1 Person zur Freigabe gesendet.'), { timeout: 10_000 });
    expect(requests).toHaveLength(1);
    expect(harness.stores.ui.getState().sendouts).toBeNull();
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    vi.restoreAllMocks();
  });

  it('titles a send-out with the project’s title now while the title page reads the title the script was made with', async () => {
    const { harness } = await mountSending();
    for (const [documentTitle, expected] of [
      ['The Last Ferry', 'Projekt'],
      ['Draft one', 'The Last Ferry'],
    ] as const) {
      act(() => {
        harness.stores.workspace.setState({ manifest: { id: 'p1', title: 'Projekt', documents: [{ id: 'd1', title: documentTitle }] } as never });
        harness.stores.workspace.getState().registerSession({ documentId: 'd1' } as never);
        harness.stores.ui.getState().openSendouts('send');
      });
      await vi.waitFor(() => expect(document.querySelector('input[name="title"]')).not.toBeNull(), { timeout: 10_000 });
      expect([documentTitle, document.querySelector<HTMLInputElement>('input[name="title"]')!.value]).toEqual([documentTitle, expected]);
      act(() => harness.stores.ui.getState().closeSendouts());
      await vi.waitFor(() => expect(document.querySelector('input[name="title"]')).toBeNull());
    }
  });

  it('opens the approvals from the store and clears it when the menu goes away', async () => {
    const { harness } = await mountSending();
    act(() => harness.stores.ui.getState().openSendouts('list'));
    await vi.waitFor(() => expect(document.querySelector('[role="dialog"]')?.textContent).toContain('Freigaben'), { timeout: 10_000 });
    await view?.unmount();
    view = undefined;
    expect(harness.stores.ui.getState().sendouts).toBeNull();
  });
});

describe("the menu's sections", () => {
  /** Runs `check` with the table holding `fill` alone, then puts the composition root's sections back. */
  async function withSections(fill: typeof exportSections, check: () => Promise<void>) {
    const held = { ...exportSections };
    for (const slot of Object.keys(exportSections)) delete exportSections[slot as keyof typeof exportSections];
    Object.assign(exportSections, fill);
    try {
      await check();
    } finally {
      Object.assign(exportSections, held);
    }
  }
  const sections = () => [...document.querySelectorAll('[role="menu"] section')].map((section) => [section.querySelector('header')?.textContent, [...section.querySelectorAll('[role="menuitem"]')].map((item) => item.textContent)]);

  it('offers the formats alone while the table is empty', async () => {
    await withSections({}, async () => {
      await mount();
      await press(byText('Exportieren'));
      const shown = sections();
      expect(shown.map(([title]) => title)).toEqual(['Formate']);
      expect(shown[0]![1]).toHaveLength(exportFormats.length);
    });
  });

  it("draws the sections after the formats in the slots' order, runs a chosen entry and shows its dialogs beside the menu", async () => {
    const seen: ExportSectionContext[] = [];
    const chosen = vi.fn();
    await withSections(
      {
        sendouts: () => ({ title: 'Senden', entries: [{ id: 'b', label: 'Bote', description: 'zu Fuß', disabled: true, choose: chosen }], dialogs: null }),
        reports: (context) => {
          seen.push(context);
          return {
            title: 'Listen',
            entries: [{ id: 'a', label: 'Alle Rollen', description: 'nach Auftritten', choose: () => context.announce(`Liste für ${context.titleOf(context.script!.content())}`) }],
            dialogs: <p data-testid="section-dialog">{context.projectId}</p>,
          };
        },
      },
      async () => {
        const harness = await frameHarness();
        const script: ExportScript = { content: () => titledScript, headerFooter: () => null };
        view = await render(harness.wrap(<ExportMenu script={script} sceneNumbers creator="Quillhaven" projectId="p1" scriptTitle="Projekt" />));
        expect(document.querySelector('[data-testid="section-dialog"]')?.textContent).toBe('p1');
        expect(seen.at(-1)).toMatchObject({ script, projectId: 'p1', scriptTitle: 'Projekt', sceneNumbers: true, creator: 'Quillhaven' });
        await press(byText('Exportieren'));
        expect(sections().slice(1)).toEqual([
          ['Listen', ['Alle Rollennach Auftritten']],
          ['Senden', ['Botezu Fuß']],
        ]);
        expect(byText('Bote')?.getAttribute('aria-disabled')).toBe('true');
        await press(byText('Alle Rollen'));
        await vi.waitFor(() => expect(document.querySelector('[role="status"]')?.textContent).toBe('Liste für The Last Ferry'));
        expect(chosen).not.toHaveBeenCalled();
      },
    );
  });
});
