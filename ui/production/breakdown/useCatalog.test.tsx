// @vitest-environment jsdom
import { act, useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { projectDocName, withProjectDoc } from '../../documents/projectDoc';
import { renderWithStorage } from '../../app/testSupport';
import { elementsMapName, findOrCreateElement } from './catalog';
import { useCatalog, type Catalog } from './useCatalog';

let seen: Catalog | null = null;
function Probe({ projectId }: { projectId: string | null }) {
  const catalog = useCatalog(projectId);
  useEffect(() => {
    seen = catalog;
  });
  return null;
}

const mountProbe = (storage: MemoryYStorage, projectId: string | null) => renderWithStorage(storage, <Probe projectId={projectId} />);

function seeded(storage: MemoryYStorage, projectId: string) {
  const seed = new Y.Doc();
  const koffer = findOrCreateElement(seed, 'props', 'Koffer')!;
  storage.stored(projectId, projectDocName).state = Y.encodeStateAsUpdate(seed);
  return koffer;
}

beforeEach(() => {
  vi.useFakeTimers();
  seen = null;
});
afterEach(async () => {
  await vi.runAllTimersAsync();
  vi.useRealTimers();
});

describe('useCatalog', () => {
  it('knows nothing and writes nothing while no document is open', async () => {
    const storage = new MemoryYStorage();
    const view = await mountProbe(storage, null);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(seen!.elements).toBeNull();
    expect(seen!.lookup.elements).toEqual([]);
    expect(seen!.lookup.byName('props', 'Koffer')).toBeNull();
    expect(seen!.findOrCreate('props', 'Koffer')).toEqual({ id: null, refused: 'notOpen' });
    expect(seen!.merge('a', 'b')).toBe(false);
    expect(storage.calls).toEqual([]);
    await view.unmount();
  });

  it('follows changes of nested fields and writes through the open document', async () => {
    const storage = new MemoryYStorage();
    const koffer = seeded(storage, 'p1');
    const view = await mountProbe(storage, 'p1');
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(seen!.lookup.byName('props', 'koffer')?.id).toBe(koffer);

    // A change inside an element's own map, as a collaborator's rename arrives.
    await act(() =>
      withProjectDoc(storage, 'p1', (doc) => {
        (doc.getMap(elementsMapName).get(koffer) as Y.Map<unknown>).set('name', 'Reisekoffer');
      }),
    );
    expect(seen!.elements!.map((element) => element.name)).toEqual(['Reisekoffer']);
    expect(seen!.lookup.byName('props', 'reisekoffer')?.id).toBe(koffer);

    let tasche: string | null = null;
    act(() => {
      tasche = seen!.findOrCreate('props', 'Tasche').id;
    });
    expect(seen!.lookup.byId(tasche!)?.name).toBe('Tasche');
    act(() => seen!.update(tasche!, { name: 'Beutel', notes: 'rot' }));
    act(() => {
      expect(seen!.merge(tasche!, koffer)).toBe(true);
    });
    expect(seen!.lookup.elements.map((element) => element.id)).toEqual([koffer]);
    expect(seen!.lookup.byName('props', 'Tasche')?.id).toBe(koffer);
    act(() => seen!.remove(koffer));
    expect(seen!.elements).toEqual([]);
    expect(seen!.lookup.byId(tasche!)).toBeNull();
    await view.unmount();
  });

  it('shows a failed open as the error with the empty lookup', async () => {
    const storage = new MemoryYStorage();
    storage.failNext('load', 'invalid_project_file');
    const view = await mountProbe(storage, 'p1');
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(seen!.error).toBe('load refused');
    expect(seen!.elements).toBeNull();
    expect(seen!.lookup.elements).toEqual([]);
    await view.unmount();
  });
});
