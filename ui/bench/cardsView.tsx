/**
 * The card board's first render for a generated 150-page screenplay: the view mounts into a fresh
 * root with the providers of the interface, reading the index from a document session registered
 * with the workspace store, as in the program. Samples are split at the committed cards, style and
 * layout, and the next painted frame.
 */
import { StrictMode, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { I18nProvider } from 'react-aria-components';
import { I18nextProvider } from 'react-i18next';
import * as Y from 'yjs';
import { AppProvider } from '../app/AppProvider';
import { selectHost } from '../app/selectHost';
import { normalizeSettings } from '../app/settings';
import { createStores } from '../app/stores';
import { type Services, type Stores } from '../shell/services';
import { CardsView } from '../boards/CardsView';
import { createDocumentViewStore } from '../editor/documentViewStore';
import { createTextService, type TextService } from '../i18n/textService';
import { indexContent } from '../screenplay/sceneIndex';
import { createHostBridge } from '../shell/bridge';
import { FakeHost } from '../shell/testing/fakeBridge';
import { applyTheme } from '../shell/theme';
import { generateScript } from '../screenplay/testing/generatedScript';

export type CardsSample = { commit: number; layout: number; frame: number };
export type CardsResult = { pages: number; scenes: number; samples: CardsSample[] };

export const afterNextFrame = () =>
  new Promise<number>((resolve) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now());
      channel.port2.postMessage(null);
    }),
  );

/**
 * First renders into fresh roots: `prepare` makes a round's services and stores outside the timing
 * and answers the mount, which renders into the container; `done` tells when the view's items are
 * all committed. Each sample is split at the commit, style and layout, and the next frame.
 */
export async function firstRenderSamples(
  rounds: { warmup: number; samples: number },
  done: (container: HTMLElement) => boolean,
  prepare: () => (container: HTMLElement) => Root,
): Promise<CardsSample[]> {
  const samples: CardsSample[] = [];
  for (let i = 0; i < rounds.warmup + rounds.samples; i += 1) {
    const mount = prepare();
    const container = document.createElement('div');
    container.style.cssText = 'position:fixed;inset:0;display:flex;flex-direction:column';
    document.body.append(container);
    window.gc?.();
    await afterNextFrame();
    const committed = new Promise<number>((resolve) => {
      const observer = new MutationObserver(() => {
        if (!done(container)) return;
        observer.disconnect();
        resolve(performance.now());
      });
      observer.observe(container, { childList: true, subtree: true });
    });
    const start = performance.now();
    const root = mount(container);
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
  return samples;
}

/** A view inside the interface's providers, as the program mounts it. */
export function withProviders(texts: TextService, own: Services, stores: Stores, view: ReactNode): ReactNode {
  return (
    <StrictMode>
      <I18nextProvider i18n={texts}>
        <I18nProvider locale="de-DE">
          <AppProvider services={own} stores={stores}>
            {view}
          </AppProvider>
        </I18nProvider>
      </I18nextProvider>
    </StrictMode>
  );
}

/** The stores of a signed-in user over `own`, as the interface's root makes them. */
export const signedInStores = (own: Services): Stores =>
  createStores(own, normalizeSettings({}, window.innerWidth), { user: { id: 'u1', name: 'Ada', email: 'ada@example.invalid' }, expired: false });

/** A fresh root in `container` rendering `view` inside the interface's providers. */
export function renderView(container: HTMLElement, texts: TextService, own: Services, stores: Stores, view: ReactNode): Root {
  const root = createRoot(container);
  root.render(withProviders(texts, own, stores, view));
  return root;
}

export function services(): Services {
  const host = new FakeHost();
  const { storage, platform, account, cloud, server } = selectHost(createHostBridge(host), () => 'de');
  return { storage, platform, account, cloud, server };
}

/** `scenes`: a script of that many scenes instead of 150 pages. */
export async function cardsFirstRender(rounds: { warmup: number; samples: number }, scenes?: number): Promise<CardsResult> {
  document.documentElement.lang = 'de';
  applyTheme('light');
  const texts = await createTextService('de');
  const content = generateScript(150, scenes);
  const index = indexContent(content);
  const samples = await firstRenderSamples(rounds, (container) => container.querySelectorAll('article[data-scene-id]').length >= index.scenes.length, () => {
    const own = services();
    const stores = signedInStores(own);
    const store = createDocumentViewStore(content.meta);
    store.setState({ index, activeSceneId: null });
    stores.workspace.getState().registerSession({ documentId: 'bench', store, doc: new Y.Doc(), flush: async () => undefined, hasUnsavedChanges: () => false } as never);
    return (container) => renderView(container, texts, own, stores, <CardsView projectId="p" documentId="bench" onOpenScene={() => undefined} />);
  });
  return { pages: index.pagination.pageCount, scenes: index.scenes.length, samples };
}
