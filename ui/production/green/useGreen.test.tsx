// @vitest-environment jsdom
import { act, useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { withProjectDoc } from '../../documents/projectDoc';
import { renderWithStorage } from '../../app/testSupport';
import { useGreen, type GreenAccess } from './useGreen';

let seen: GreenAccess | null = null;
function Probe({ projectId }: { projectId: string | null }) {
  const green = useGreen(projectId);
  useEffect(() => {
    seen = green;
  });
  return null;
}

beforeEach(() => {
  vi.useFakeTimers();
  seen = null;
});
afterEach(async () => {
  await vi.runAllTimersAsync();
  vi.useRealTimers();
});

describe('green access', () => {
  it('reads nothing and writes nothing while no document is open', async () => {
    const storage = new MemoryYStorage();
    const view = await renderWithStorage(storage, <Probe projectId={null} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    act(() => seen!.apply({ kind: 'estimate', gridKwh: 5 }));
    expect([seen!.data, seen!.undoManager, storage.calls]).toEqual([null, null, []]);
    await view.unmount();
  });

  it('follows the stored maps, nested rows included, and undoes only its own edits', async () => {
    const storage = new MemoryYStorage();
    const view = await renderWithStorage(storage, <Probe projectId="p1" />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(seen!.data!.settings).toEqual({ funded: true, edition: '2025-09' });

    act(() => seen!.apply([{ kind: 'addTrip', id: 't1', createdAt: 1 }, { kind: 'estimate', gridKwh: 500 }]));
    expect(seen!.data!.estimate.trips.map((trip) => trip.id)).toEqual(['t1']);
    expect(seen!.data!.estimate.fields.gridKwh).toBe(500);

    // A collaborator's change inside the trip's own map.
    await act(() =>
      withProjectDoc(storage, 'p1', (doc) => {
        (doc.getMap('greenTrips').get('t1') as { set: (key: string, value: unknown) => void }).set('km', 120);
      }),
    );
    expect(seen!.data!.estimate.trips[0]!.km).toBe(120);

    act(() => seen!.undoManager!.undo());
    expect(seen!.data!.estimate.trips).toEqual([]);
    expect(seen!.data!.estimate.fields.gridKwh).toBe(0);
    await view.unmount();
  });
});
