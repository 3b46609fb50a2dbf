/**
 * Rendering in jsdom for component tests: with act, and a way to let pending promises and the
 * renders they cause finish.
 */
import { act, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// jsdom has no CSS.escape, which the overlays use to look up a meta element by name.
const cssScope = globalThis as { CSS?: { escape?: (value: string) => string } };
cssScope.CSS ??= {};
cssScope.CSS.escape ??= (value: string) => value.replace(/[^\w-]/g, (char) => `\\${char}`);

// jsdom lays nothing out and has no ResizeObserver, which the workspace's panels register with.
const observerScope = globalThis as { ResizeObserver?: unknown };
observerScope.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};

export type Rendered = {
  container: HTMLElement;
  rerender(element: ReactNode): Promise<void>;
  unmount(): Promise<void>;
};

export async function render(element: ReactNode): Promise<Rendered> {
  const container = document.createElement('div');
  document.body.append(container);
  const root = createRoot(container);
  await act(async () => root.render(element));
  return {
    container,
    rerender: async (next) => act(async () => root.render(next)),
    unmount: async () => {
      await act(async () => root.unmount());
      container.remove();
    },
  };
}

/** Lets pending promises and the renders they cause finish. */
export async function settle(rounds = 3): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
}

/**
 * Settles until `done` holds or `ms` have passed: for work whose length depends on the machine
 * (code loaded on first use, a worker's read), which a fixed number of rounds would misjudge.
 */
export async function settleUntil(done: () => boolean, ms = 15_000): Promise<void> {
  const end = Date.now() + ms;
  while (!done() && Date.now() < end) await settle();
}

