// @vitest-environment jsdom
import { act, useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { withProjectDoc } from '../../documents/projectDoc';
import { renderWithStorage } from '../../app/testSupport';
import { scheduleEntries, setDayField, setPersonalCall } from './schedule';
import { useLabor, usePersonalCalls, useSchedule, type LaborAccess, type PersonalCallAccess, type ScheduleAccess } from './useSchedule';

let seen: { schedule: ScheduleAccess; labor: LaborAccess; calls: PersonalCallAccess } | null = null;
function Probe({ projectId }: { projectId: string | null }) {
  const schedule = useSchedule(projectId);
  const labor = useLabor(projectId);
  const calls = usePersonalCalls(projectId);
  useEffect(() => {
    seen = { schedule, labor, calls };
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

describe('schedule access', () => {
  it('reads nothing and writes nothing while no document is open', async () => {
    const storage = new MemoryYStorage();
    const view = await renderWithStorage(storage, <Probe projectId={null} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    act(() => {
      seen!.schedule.edit([], { kind: 'addDay', id: 'day:d1' });
      seen!.schedule.setSettings({ startDate: '2026-10-17' });
      seen!.labor.setWrap('day:d1', '19:00');
      seen!.calls.set('day:d1', 'c1', 'call', '6:00');
    });
    expect([seen!.schedule.data, seen!.labor.data, seen!.calls.calls, storage.calls]).toEqual([null, null, null, []]);
    await view.unmount();
  });

  it('follows the stored entries, nested day fields included, and writes through the open document', async () => {
    const storage = new MemoryYStorage();
    const view = await renderWithStorage(storage, <Probe projectId="p1" />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(seen!.schedule.data).toMatchObject({ order: [], startDate: null, workDays: [1, 2, 3, 4, 5] });

    act(() => seen!.schedule.edit(['s:a:1', 's:a:2'], { kind: 'addDay', id: 'day:d1', after: 's:a:1' }));
    act(() => seen!.schedule.setSettings({ startDate: '2026-10-17', workDays: [6, 0] }));
    expect(seen!.schedule.data).toMatchObject({ order: ['s:a:1', 'day:d1', 's:a:2'], startDate: '2026-10-17', workDays: [0, 6] });

    // A collaborator's change inside the day's own map.
    await act(() => withProjectDoc(storage, 'p1', (doc) => setDayField(doc, 'day:d1', 'weather', 'Regen')));
    expect(seen!.schedule.data!.days['day:d1']!.weather).toBe('Regen');
    await act(() =>
      withProjectDoc(storage, 'p1', (doc) => {
        setPersonalCall(doc, 'day:d1', 'c1', 'call', '6:00');
        (doc.getMap(scheduleEntries.personalCalls).get('day:d1/c1') as Y.Map<unknown>).set('pickup', '5:15');
      }),
    );
    expect(seen!.calls.calls).toEqual({ 'day:d1': { c1: { call: '6:00', pickup: '5:15', pickupPlace: '', note: '' } } });

    act(() => seen!.labor.setSettings({ state: 'BY', pause: 30 }));
    act(() => seen!.labor.setPerson('c1', 'school', true));
    expect(seen!.labor.data).toMatchObject({ state: 'BY', pause: 30, people: { c1: { school: true } } });
    act(() => seen!.schedule.edit(seen!.schedule.data!.order, { kind: 'removeDay', id: 'day:d1' }));
    expect([seen!.schedule.data!.order, seen!.schedule.data!.days, seen!.calls.calls]).toEqual([['s:a:1', 's:a:2'], {}, {}]);
    await view.unmount();
  });
});
