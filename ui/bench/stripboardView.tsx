/**
 * The stripboard's first render for a generated script of 300 scenes, mounted as the schedule tab
 * mounts it over a project document in memory, split like the card board's samples; and a board
 * left mounted for a drag with real mouse moves, whose frame times the page records.
 */
import { StrictMode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { I18nProvider } from 'react-aria-components';
import { I18nextProvider } from 'react-i18next';
import { AppProvider } from '../app/AppProvider';
import { normalizeSettings } from '../app/settings';
import { createStores, type Services } from '../app/stores';
import { MemoryYStorage } from '../editor/persistence/memoryYStorage';
import { createTextService, type TextService } from '../i18n/textService';
import type { BoardScript } from '../production/board';
import { StripboardView } from '../production/schedule/StripboardView';
import { indexContent } from '../screenplay/sceneIndex';
import type { StorageAdapter } from '../shell/storageAdapter';
import { applyTheme } from '../shell/theme';
import { afterNextFrame, services, type CardsResult, type CardsSample } from './cardsView';
import { generateScript } from './generatedScript';

function mount(container: HTMLElement, texts: TextService, scripts: BoardScript[]): Root {
  // The schedule reads and writes its own project document; the rest of the host stays fake.
  const own: Services = { ...services(), storage: new MemoryYStorage() as unknown as StorageAdapter };
  const stores = createStores(own, normalizeSettings({}, window.innerWidth), { user: { id: 'u1', name: 'Ada', email: 'ada@example.invalid' }, expired: false });
  const root = createRoot(container);
  root.render(
    <StrictMode>
      <I18nextProvider i18n={texts}>
        <I18nProvider locale="de-DE">
          <AppProvider services={own} stores={stores}>
            <StripboardView projectId="p" scripts={scripts} projectTitle="Bench" language="en" formatProfile="screenplay-us-letter" onOpenScene={() => undefined} />
          </AppProvider>
        </I18nProvider>
      </I18nextProvider>
    </StrictMode>,
  );
  return root;
}

function fixture(scenes: number): { scripts: BoardScript[]; pages: number } {
  const index = indexContent(generateScript(150, scenes));
  return { scripts: [{ documentId: 'bench', documentPart: 'bench', mark: '', index }], pages: index.pagination.pageCount };
}

const stripCount = (container: HTMLElement) => container.querySelectorAll('[data-kind="scene"]').length;

export async function stripboardFirstRender(rounds: { warmup: number; samples: number }, scenes: number): Promise<CardsResult> {
  document.documentElement.lang = 'de';
  applyTheme('light');
  const texts = await createTextService('de');
  const { scripts, pages } = fixture(scenes);
  const samples: CardsSample[] = [];
  for (let i = 0; i < rounds.warmup + rounds.samples; i += 1) {
    const container = document.createElement('div');
    container.style.cssText = 'position:fixed;inset:0;display:flex;flex-direction:column';
    document.body.append(container);
    window.gc?.();
    await afterNextFrame();
    const committed = new Promise<number>((resolve) => {
      const observer = new MutationObserver(() => {
        if (stripCount(container) < scenes) return;
        observer.disconnect();
        resolve(performance.now());
      });
      observer.observe(container, { childList: true, subtree: true });
    });
    const start = performance.now();
    const root = mount(container, texts, scripts);
    const commit = await committed;
    void container.getBoundingClientRect().height;
    void document.body.offsetHeight;
    const layout = performance.now();
    const frame = await afterNextFrame();
    root.unmount();
    container.remove();
    if (i >= rounds.warmup) samples.push({ commit: commit - start, layout: layout - start, frame: frame - start });
    else await document.fonts.ready;
  }
  return { pages, scenes, samples };
}

let dragBoard: { root: Root; container: HTMLElement } | null = null;
let frameTimes: number[] = [];
let watching = false;

/** Mounts a board of `scenes` strips and leaves it for the drag; answers when every strip is there. */
export async function stripboardDragOpen(scenes: number): Promise<void> {
  const texts = await createTextService('de');
  const container = document.createElement('div');
  container.style.cssText = 'position:fixed;inset:0;display:flex;flex-direction:column';
  document.body.append(container);
  const root = mount(container, texts, fixture(scenes).scripts);
  while (stripCount(container) < scenes) await afterNextFrame();
  dragBoard = { root, container };
}

/** Starts recording the time between painted frames. */
export function stripboardFramesStart(): void {
  frameTimes = [];
  watching = true;
  let last = performance.now();
  const tick = (now: number) => {
    if (!watching) return;
    frameTimes.push(now - last);
    last = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

export function stripboardFramesStop(): number[] {
  watching = false;
  return frameTimes.splice(0);
}

export function stripboardDragClose(): void {
  dragBoard?.root.unmount();
  dragBoard?.container.remove();
  dragBoard = null;
}
