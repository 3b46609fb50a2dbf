// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import type { StorageAdapter } from '../../shell/storageAdapter';
import { ScheduleView } from './ScheduleView';
import '../register';
import { scheduleSlots, type CalendarViewProps } from './slots';

let view: Rendered | null = null;
// Importing the view registers the calendar; each case sets what it needs.
beforeEach(() => {
  scheduleSlots.calendar = null;
});
afterEach(async () => {
  await view?.unmount();
  view = null;
  scheduleSlots.calendar = null;
});

function Calendar({ projectTitle, switcher }: CalendarViewProps) {
  return (
    <div data-testid="calendar">
      {projectTitle}
      {switcher}
    </div>
  );
}

async function mount(mode: 'board' | 'calendar') {
  const harness = await frameHarness({ storage: new MemoryYStorage() as unknown as StorageAdapter, settings: { 'schedule.mode': mode } });
  view = await render(
    harness.wrap(<ScheduleView projectId="p1" scripts={[]} projectTitle="Film" language="de" formatProfile="screenplay-a4" onOpenScene={() => undefined} />),
  );
  await settle();
}

const shown = () => ({
  calendar: document.querySelector('[data-testid="calendar"]')?.textContent ?? null,
  stripboard: document.querySelector('#stripboard-title')?.textContent ?? null,
  switcher: document.querySelector('[data-testid="calendar"], section')?.querySelector('button[aria-haspopup="listbox"]') !== null,
});

describe('the schedule view', () => {
  it('shows the stripboard alone while no calendar is registered, whatever the setting', async () => {
    await mount('calendar');
    expect(shown()).toEqual({ calendar: null, stripboard: 'Drehplan', switcher: false });
  });

  it.each([
    ['calendar', { calendar: expect.stringContaining('Film'), stripboard: null, switcher: true }],
    ['board', { calendar: null, stripboard: 'Drehplan', switcher: true }],
  ] as const)('with a calendar registered shows the mode %s with the choice', async (mode, expected) => {
    scheduleSlots.calendar = Calendar;
    await mount(mode);
    expect(shown()).toEqual(expected);
  });
});
