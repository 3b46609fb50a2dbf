// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakePlatform, frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import { MemoryYStorage } from '../../editor/persistence/memoryYStorage';
import { withProjectDoc } from '../../editor/persistence/projectDoc';
import type { StorageAdapter } from '../../shell/storageAdapter';
import type { BoardScript } from '../board';
import { addContact, setContactRoles } from '../contacts';
import { editSchedule, readLabor, readSchedule, sceneKey, setLaborSettings } from '../schedule';
import { StripboardView } from '../schedule/StripboardView';
import './register';

vi.mock('../../shell/stubs/projectAccess', () => ({ useProjectAccess: () => ({ role: null, canEdit: true, canComment: true }) }));

const scene = (id: string, characters: string[]) =>
  ({ id, number: id, heading: { prefix: 'INNEN', setting: 'interior', location: 'KÜCHE', time: 'TAG', timeCategory: 'day' }, eighths: 8, characters, meta: undefined, tags: [] }) as never;
const scripts: BoardScript[] = [
  {
    documentId: 'doc1',
    documentPart: 'doc1',
    mark: '',
    index: { scenes: [scene('1', ['MIA']), scene('2', [])], characters: [{ name: 'MIA', cueCount: 1, sceneCount: 1, dialogueWords: 3, firstSceneId: '1', lastSceneId: '1' }] },
  },
];

let view: Rendered | null = null;
let storage: MemoryYStorage;

/** One shooting day holding scene 1, with a crew contact and a cast contact playing MIA. */
async function mount() {
  storage = new MemoryYStorage();
  await withProjectDoc(storage, 'p1', (doc) => {
    editSchedule(doc, [sceneKey('doc1', '1'), sceneKey('doc1', '2')], { kind: 'addDay', after: sceneKey('doc1', '1'), id: 'day:one' });
    addContact(doc, 'Kim', 'camera');
    setContactRoles(doc, addContact(doc, 'Mia', 'cast')!, ['MIA']);
  });
  const harness = await frameHarness({ storage: storage as unknown as StorageAdapter, platform: fakePlatform() });
  view = await render(harness.wrap(<StripboardView projectId="p1" scripts={scripts} projectTitle="Film" language="de" formatProfile="screenplay-a4" onOpenScene={() => undefined} />));
  await settle();
}

const button = (label: string) => [...document.querySelectorAll<HTMLButtonElement>('button')].find((node) => node.textContent === label || node.getAttribute('aria-label') === label);
const press = async (label: string) => {
  const node = button(label);
  expect(node, label).toBeDefined();
  await act(async () => node!.click());
  await settle();
};
const field = (label: string) => {
  const node = [...document.querySelectorAll<HTMLInputElement>('[role="dialog"] label')].find((candidate) => candidate.textContent === label)?.querySelector('input');
  expect(node, label).toBeTruthy();
  return node!;
};
/** Types into a field and leaves it, as the commit on leaving wants. */
async function type(input: HTMLInputElement, text: string) {
  await act(async () => {
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(async () => input.blur());
  await settle();
}
const text = (testId: string) => document.querySelector(`[data-testid="${testId}"]`)?.textContent ?? null;
const dialogText = () => document.querySelector('[role="dialog"]')?.textContent ?? '';
const stored = () => withProjectDoc(storage, 'p1', (doc) => ({ labor: readLabor(doc), schedule: readSchedule(doc) }));

afterEach(async () => {
  await view?.unmount();
  view = null;
});

describe('the working-time dialog and the schedule notes', () => {
  it('shows the note of a long day at the day break and in the summary, and drops it under TV FFS', async () => {
    await mount();
    expect([text('schedule-notes'), text('day-notes')]).toEqual([null, null]);
    await press('Arbeitszeit');
    expect(dialogText()).toContain('Tag 1Drehschluss fehlt · Keine Zeiten für Mia (MIA), Kim');
    await type(field('Drehbeginn 1'), '07:00');
    await type(field('Drehschluss 1'), '7 pm');
    const { schedule, labor } = await stored();
    expect([schedule.days['day:one']?.generalCall, labor.wraps['day:one']]).toEqual(['07:00', '7 pm']);
    expect(dialogText()).not.toContain('nach Mitternacht');
    expect(dialogText()).toContain('Tag 1Keine Zeiten für Mia (MIA)');
    await press('Schließen');

    expect(text('day-notes')).toBe('1 Hinweis');
    expect(document.querySelector('[data-testid="day-notes"]')?.getAttribute('data-serious')).toBe('true');
    expect(text('schedule-notes')).toMatch(/^1 Hinweis zum DrehplanTag 1Warnung: Kim Arbeitszeit 11 Std\. 15 Min\. \(höchstens 10 Std\.\) · § 3 ArbZG/u);
    expect(text('schedule-notes')).toContain('Hinweise aus Regeln und Angaben im Projekt, keine Rechtsberatung.');

    await act(() => withProjectDoc(storage, 'p1', (doc) => setLaborSettings(doc, { ruleset: 'tvffs' })));
    await settle();
    expect([text('schedule-notes'), text('day-notes')]).toEqual([null, null]);
  });

  it.each<[string, string, number, string]>([
    ['letters store nothing', 'abc', 45, 'Geht von der Arbeitszeit ab.'],
    ['a short break', '30', 30, 'Kürzer als 45 Min.: Für Tage mit mehr als 9 Std. Arbeit reicht das nicht.'],
    ['an emptied field', '', 45, 'Geht von der Arbeitszeit ab.'],
  ])('takes the break per day: %s', async (_case, typed, pause, hint) => {
    await mount();
    await press('Arbeitszeit');
    await type(field('Pause je Drehtag in Minuten'), '60');
    await type(field('Pause je Drehtag in Minuten'), typed);
    expect((await stored()).labor.pause).toBe(typed === 'abc' ? 60 : pause);
    expect(dialogText()).toContain(typed === 'abc' ? 'Geht von der Arbeitszeit ab.' : hint);
  });

  it('opens a minor’s panel once a child’s date of birth is entered', async () => {
    await mount();
    await press('Arbeitszeit');
    expect(document.querySelector('[data-testid="minor-panel"]')).toBeNull();
    const birth = document.querySelector<HTMLInputElement>('input[aria-label="Geburtsdatum, Mia · MIA"]')!;
    const year = new Date().getFullYear() - 8;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(birth, `${year}-01-01`);
      birth.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await settle();
    const panel = document.querySelector('[data-testid="minor-panel"]');
    expect(panel?.textContent).toContain('Mia · MIA · 8 Jahre');
    expect(panel?.textContent).toContain('Regeln für Kinder: nur mit Bewilligung');
    expect(['Erlaubte Zeit am Set', 'Erlaubt ab', 'Erlaubt bis'].map((label) => [field(label).placeholder, field(label).disabled])).toEqual([
      ['3 Std.', true],
      ['08:00', true],
      ['22:00', true],
    ]);
    expect(dialogText()).toContain('Keine Zeit am Set für Mia (MIA)');
  });
});
