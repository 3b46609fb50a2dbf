/**
 * The stripboard's first render for a generated script of 300 or 600 scenes, mounted as the schedule tab
 * mounts it over a project document in memory, split like the card board's samples; and a board
 * left mounted for a drag with real mouse moves, whose frame times the page records.
 */
import type { Root } from 'react-dom/client';
import type { Services } from '../shell/services';
import { MemoryYStorage } from '../documents/memoryYStorage';
import { createTextService, type TextService } from '../i18n/textService';
import type { BoardScript } from '../production/schedule/board';
import { StripboardView } from '../production/schedule/StripboardView';
import { indexContent } from '../screenplay/sceneIndex';
import type { StorageAdapter } from '../shell/storageAdapter';
import { applyTheme } from '../shell/theme';
import { afterNextFrame, firstRenderSamples, renderView, services, signedInStores, type CardsResult } from './cardsView';
import { generateScript } from '../screenplay/testing/generatedScript';

/** A round's services and stores, and the mount of a stripboard over them. */
function prepare(texts: TextService, scripts: BoardScript[]): (container: HTMLElement) => Root {
  // The schedule reads and writes its own project document; the rest of the host stays fake.
  const own: Services = { ...services(), storage: new MemoryYStorage() as unknown as StorageAdapter };
  const stores = signedInStores(own);
  return (container) =>
    renderView(
      container,
      texts,
      own,
      stores,
      <StripboardView projectId="p" scripts={scripts} projectTitle="Bench" language="en" formatProfile="screenplay-us-letter" onOpenScene={() => undefined} />,
    );
}

function fixture(scenes: number): { scripts: BoardScript[]; pages: number } {
  const index = indexContent(generateScript(150, scenes));
  return { scripts: [{ documentId: 'bench', documentPart: 'bench', mark: '', index }], pages: index.pagination.pageCount };
}

/**
 * The board is drawn when its rows fill the window below the header, or every strip is there: the
 * list draws only the rows in view.
 */
function drawn(container: HTMLElement, scenes: number): boolean {
  const strips = container.querySelectorAll('[data-kind="scene"]');
  const last = strips[strips.length - 1];
  if (last === undefined) return false;
  return strips.length >= scenes || last.getBoundingClientRect().bottom >= window.innerHeight;
}

export async function stripboardFirstRender(rounds: { warmup: number; samples: number }, scenes: number): Promise<CardsResult> {
  document.documentElement.lang = 'de';
  applyTheme('light');
  const texts = await createTextService('de');
  const { scripts, pages } = fixture(scenes);
  const samples = await firstRenderSamples(rounds, (container) => drawn(container, scenes), () => prepare(texts, scripts));
  return { pages, scenes, samples };
}

let dragBoard: { root: Root; container: HTMLElement } | null = null;
let frameTimes: number[] = [];
let watching = false;

/** Mounts a board of `scenes` strips and leaves it for the drag; answers when the rows in view are drawn. */
export async function stripboardDragOpen(scenes: number): Promise<void> {
  const texts = await createTextService('de');
  const container = document.createElement('div');
  container.style.cssText = 'position:fixed;inset:0;display:flex;flex-direction:column';
  document.body.append(container);
  const root = prepare(texts, fixture(scenes).scripts)(container);
  while (!drawn(container, scenes)) await afterNextFrame();
  dragBoard = { root, container };
}

/** Starts recording the time between painted frames. */
export function stripboardFramesStart(): void {
  frameTimes = [];
  watching = true;
  let last: number | null = null;
  const tick = (now: number) => {
    if (!watching) return;
    if (last !== null) frameTimes.push(now - last);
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
