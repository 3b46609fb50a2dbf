// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.doUnmock('../editor/workspace/WorkspaceRoute');
  vi.resetModules();
});

describe('the workspace chunk', () => {
  it('is fetched once, and again after a fetch that failed', async () => {
    let fetches = 0;
    vi.doMock('../editor/workspace/WorkspaceRoute', () => {
      fetches += 1;
      if (fetches === 1) throw new Error('offline');
      return { WorkspaceRoute: () => null };
    });
    const { loadWorkspace } = await import('./workspaceLoader');
    await expect(loadWorkspace()).rejects.toThrow();
    vi.resetModules();
    const again = loadWorkspace();
    expect(loadWorkspace()).toBe(again);
    await expect(again).resolves.toHaveProperty('WorkspaceRoute');
    expect(fetches).toBe(2);
  });

  it('is prefetched in an idle moment, and not once cancelled', async () => {
    const idle: (() => void)[] = [];
    const cancelled: number[] = [];
    vi.stubGlobal('requestIdleCallback', (callback: () => void) => idle.push(callback));
    vi.stubGlobal('cancelIdleCallback', (handle: number) => cancelled.push(handle));
    let fetches = 0;
    vi.doMock('../editor/workspace/WorkspaceRoute', () => {
      fetches += 1;
      return { WorkspaceRoute: () => null };
    });
    const { loadWorkspace, prefetchWorkspace } = await import('./workspaceLoader');
    const cancel = prefetchWorkspace();
    expect(fetches).toBe(0);
    cancel();
    expect(cancelled).toEqual([1]);
    prefetchWorkspace();
    idle[1]!();
    await loadWorkspace();
    expect(fetches).toBe(1);
  });
});
