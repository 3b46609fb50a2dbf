// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { fakePlatform, frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { withProjectDoc } from '../../documents/projectDoc';
import type { ParsedHeading } from '../../screenplay/headings';
import type { SaveFileRequest } from '../../shell/platformAdapter';
import type { StorageAdapter } from '../../shell/storageAdapter';
import type { BoardScript } from '../schedule/board';
import { editSchedule, sceneKey, setDayField } from '../schedule/schedule';
import { calendarEventsMapName, calendarLimits, readCalendarEvents, writeCalendarEvent, type CalendarEventFields } from './events';
import { ProductionCalendar } from './ProductionCalendar';

const access = vi.hoisted(() => ({ canEdit: true }));
vi.mock('../../cloud/useProjectAccess', () => ({ useProjectAccess: () => ({ role: null, canEdit: access.canEdit, canComment: true }) }));

const heading = (location: string): ParsedHeading => ({ prefix: 'INT', setting: 'interior', location, time: 'TAG', timeCategory: 'day' });
const scene = (id: string, location: string) => ({ id, number: id, heading: heading(location), eighths: 5, characters: [], meta: undefined, tags: [] }) as never;
const scripts: BoardScript[] = [{ documentId: 'doc1', documentPart: 'doc1', mark: '', index: { scenes: [scene('1', 'KÜCHE'), scene('2', 'HAFEN'), scene('3', 'FLUR')], characters: [] } }];
const keys = ['1', '2', '3'].map((id) => sceneKey('doc1', id));

const fields = (patch: Partial<CalendarEventFields>): CalendarEventFields => ({
  title: 'Termin',
  kind: 'meeting',
  date: '2026-03-06',
  endDate: '2026-03-06',
  start: '',
  end: '',
  place: '',
  notes: '',
  ...patch,
});

let view: Rendered | null = null;
let storage: MemoryYStorage;
const saved: SaveFileRequest[] = [];

/** Day 1 stays undated, day 2 is set to Friday 6 March 2026 with a general call. */
async function seed(extra: (doc: Y.Doc) => void = () => undefined) {
  storage = new MemoryYStorage();
  await withProjectDoc(storage, 'p1', (doc) => {
    editSchedule(doc, keys, { kind: 'addDay', id: 'day:a', after: keys[0]! });
    editSchedule(doc, [keys[0]!, 'day:a', keys[1]!, keys[2]!], { kind: 'addDay', id: 'day:b', after: keys[1]! });
    setDayField(doc, 'day:b', 'date', '2026-03-06');
    setDayField(doc, 'day:b', 'generalCall', '07:00');
    extra(doc);
  });
}

async function mount() {
  const platform = fakePlatform({
    saveFile: vi.fn(async (request: SaveFileRequest) => {
      saved.push(request);
      return { saved: true as const, fileName: request.suggestedName };
    }),
  });
  const harness = await frameHarness({ storage: storage as unknown as StorageAdapter, platform });
  view = await render(harness.wrap(<ProductionCalendar projectId="p1" scripts={scripts} projectTitle="Film" switcher={null} />));
  await settle();
  await settle();
}

const stored = () => withProjectDoc(storage, 'p1', (doc) => readCalendarEvents(doc));
const button = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find((node) => node.textContent === label || node.getAttribute('aria-label') === label);
const press = async (node: Element | undefined) => {
  expect(node, 'the control is there').toBeDefined();
  await act(async () => (node as HTMLElement).click());
  await settle();
};
const type = async (label: string, text: string) => {
  const dialog = document.querySelector('[role="dialog"]')!;
  // A label either wraps its field or sits beside it.
  const named = [...dialog.querySelectorAll('label')].find((node) => node.textContent === label);
  const field = named?.querySelector('input, textarea') ?? named?.parentElement?.querySelector('input, textarea');
  expect(field, `the field ${label}`).toBeTruthy();
  await act(async () => {
    const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(prototype, 'value')!.set!.call(field, text);
    field!.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await settle();
};
const text = (id: string) => document.querySelector(`[data-testid="${id}"]`)?.textContent;
const cell = (date: string) => document.querySelector<HTMLElement>(`[data-date="${date}"]`);

beforeEach(() => {
  access.canEdit = true;
  saved.length = 0;
});
afterEach(async () => {
  await view?.unmount();
  view = null;
});

describe('the production calendar', () => {
  it('opens at the first dated shooting day and shows its calls, scenes and the undated hint', async () => {
    await seed();
    await mount();
    expect(text('calendar-month')).toBe('März 2026');
    expect(text('calendar-facts')).toBe('1 Drehtag mit Datum · 0 Termine');
    expect(document.body.textContent).toContain('Drehtage ohne Datum stehen nicht im Kalender. Im Streifenplan „Drehbeginn am“ setzen.');
    expect(cell('2026-03-06')?.dataset.selected).toBe('true');
    expect(cell('2026-03-06')?.textContent).toBe('6Drehtag 2');
    // Monday first in German; the grid starts with the last days of February.
    expect(cell('2026-02-23')?.dataset.outside).toBe('true');
    const panel = text('calendar-day');
    expect(panel).toContain('Freitag, 6. März 2026');
    expect(panel).toContain('Drehtag 2 von 2 · 5/8');
    expect(panel).toContain('Drehbeginn: 07:00');
    expect(panel).toContain('2 INT. HAFEN – TAG');
  });

  it('adds, changes and deletes an event through the dialog', async () => {
    await seed();
    await mount();
    await press(button('Termin'));
    expect(document.querySelector('[role="dialog"] h2')?.textContent).toBe('Neuer Termin');
    expect(button('Speichern')?.disabled).toBe(true);
    await type('Titel', '  Leseprobe ');
    await press(document.querySelector('[role="dialog"] [role="switch"], [role="dialog"] input[type="checkbox"]') ?? undefined);
    await type('Von', '9:30');
    expect(button('Speichern')?.disabled).toBe(true);
    await type('Von', '22:00');
    await type('Bis', '02:00');
    await type('Ort', 'Probebühne');
    await press(button('Speichern'));
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(await stored()).toEqual([expect.objectContaining({ title: 'Leseprobe', date: '2026-03-06', endDate: '2026-03-06', start: '22:00', end: '02:00', place: 'Probebühne', kind: 'meeting' })]);
    expect(text('calendar-facts')).toBe('1 Drehtag mit Datum · 1 Termin');
    expect(text('calendar-day')).toContain('22:00–02:00 · Besprechung · Probebühne');
    // A shooting day leaves room for one event in its cell.
    expect(cell('2026-03-06')?.textContent).toBe('6Drehtag 222:00 Leseprobe');

    await press(button('„Leseprobe“ ändern'));
    expect(document.querySelector('[role="dialog"] h2')?.textContent).toBe('Termin ändern');
    await type('Titel', 'Stellprobe');
    await press(button('Speichern'));
    expect((await stored()).map((event) => event.title)).toEqual(['Stellprobe']);

    await press(button('„Stellprobe“ löschen'));
    expect(await stored()).toEqual([]);
    expect(text('calendar-day')).not.toContain('Termine an diesem Tag');
  });

  it('shows a several-day event in each of its cells and counts what does not fit', async () => {
    await seed((doc) => {
      writeCalendarEvent(doc, 'block', fields({ title: 'Bau', kind: 'prep', date: '2026-03-04', endDate: '2026-03-08' }));
      writeCalendarEvent(doc, 'b', fields({ title: 'B', start: '10:00' }));
      writeCalendarEvent(doc, 'c', fields({ title: 'C', start: '11:00' }));
    });
    await mount();
    expect(['2026-03-03', '2026-03-04', '2026-03-08', '2026-03-09'].map((date) => cell(date)?.textContent?.includes('Bau'))).toEqual([false, true, true, false]);
    expect(cell('2026-03-06')?.textContent).toBe('6Drehtag 2Bau+ 2 weitere');
    expect(cell('2026-03-07')?.textContent).toBe('7Bau');
    expect(text('calendar-day')).toContain('ganztägig · Vorbereitung · bis Sonntag, 8. März 2026');
  });

  it('keeps the dialog open with a notice when the map is full, and still edits a stored event', async () => {
    await seed((doc) => {
      doc.transact(() => {
        for (let i = 1; i < calendarLimits.events; i++) writeCalendarEvent(doc, `e${i}`, fields({ date: '2026-01-01', endDate: '2026-01-01' }));
      });
      writeCalendarEvent(doc, 'e0', fields({ title: 'Erster', date: '2026-03-06' }));
    });
    await mount();
    await press(button('Termin an diesem Tag'));
    await type('Titel', 'Zu viel');
    await press(button('Speichern'));
    expect(document.querySelector('[role="dialog"] [role="alert"]')?.textContent).toBe('Höchstens 2000 Termine je Projekt.');
    const events = await stored();
    expect([events.length, events.some((event) => event.title === 'Zu viel')]).toEqual([calendarLimits.events, false]);
    await press(button('Abbrechen'));
    await press(button('„Erster“ ändern'));
    await type('Titel', 'Geändert');
    await press(button('Speichern'));
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect((await stored()).find((event) => event.id === 'e0')?.title).toBe('Geändert');
  });

  it('exports the calendar as an .ics file and reports where it went', async () => {
    await seed((doc) => writeCalendarEvent(doc, 'e1', fields({ title: 'Kostümprobe', kind: 'rehearsal', start: '09:30', end: '11:00' })));
    await mount();
    await press(button('Als Kalender (.ics) …'));
    expect(saved.map((request) => [request.title, request.suggestedName, request.type])).toEqual([['Als Kalender (.ics) …', 'Film – Kalender.ics', { name: 'iCalendar', extensions: ['ics'] }]]);
    const file = new TextDecoder().decode(saved[0]!.data);
    expect(file).toContain('\r\nSUMMARY:Drehtag 2 von 2 – Film\r\n');
    expect(file).toContain('\r\nDTSTART:20260306T093000\r\nDTEND:20260306T110000\r\nSUMMARY:Kostümprobe\r\n');
    expect(document.querySelector('[role="status"]')?.textContent).toBe('Gespeichert: Film – Kalender.ics');
  });

  it('shows a read-only user everything but offers no change', async () => {
    access.canEdit = false;
    await seed((doc) => writeCalendarEvent(doc, 'e1', fields({ title: 'Probe' })));
    await mount();
    expect([button('Termin')?.disabled, button('Termin an diesem Tag')?.disabled, button('„Probe“ ändern')?.disabled, button('„Probe“ löschen')?.disabled, button('Als Kalender (.ics) …')?.disabled]).toEqual([
      true,
      true,
      true,
      true,
      false,
    ]);
  });

  it('shows that nothing is planned on an empty date and follows a peer’s new event', async () => {
    await seed();
    await mount();
    await press(cell('2026-03-10')!);
    expect(text('calendar-day')).toContain('An diesem Tag ist nichts geplant.');
    await act(() => withProjectDoc(storage, 'p1', (doc) => void doc.getMap(calendarEventsMapName).set('x', new Y.Map())));
    await act(() => withProjectDoc(storage, 'p1', (doc) => void writeCalendarEvent(doc, 'peer', fields({ title: 'Von Kai', date: '2026-03-10' }))));
    await settle();
    expect(text('calendar-day')).toContain('Von Kai');
  });
});
