// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakePlatform, frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { withProjectDoc } from '../../documents/projectDoc';
import type { ParsedHeading } from '../../screenplay/headings';
import type { SaveFileRequest } from '../../shell/platformAdapter';
import type { StorageAdapter } from '../../shell/storageAdapter';
import type { BoardScript } from './board';
import { readSchedule, setDayField } from './schedule';
import { StripboardView } from './StripboardView';
import { dateField } from '../testing/dateInputs';

const access = vi.hoisted(() => ({ canEdit: true }));
vi.mock('../../cloud/useProjectAccess', () => ({ useProjectAccess: () => ({ role: null, canEdit: access.canEdit, canComment: true }) }));

const heading = (location: string, setting: ParsedHeading['setting'], timeCategory: ParsedHeading['timeCategory']): ParsedHeading => ({
  prefix: setting === 'exterior' ? 'AUSSEN' : 'INNEN',
  setting,
  location,
  time: timeCategory === 'night' ? 'NACHT' : 'TAG',
  timeCategory,
});
const scene = (id: string, location: string, characters: string[], setting: ParsedHeading['setting'] = 'interior', time: ParsedHeading['timeCategory'] = 'day') =>
  ({ id, number: id, heading: heading(location, setting, time), eighths: 8, characters, meta: undefined, tags: [] }) as never;
const scripts: BoardScript[] = [
  {
    documentId: 'doc1',
    documentPart: 'doc1',
    mark: '',
    index: {
      scenes: [scene('1', 'KÜCHE', ['ANNA']), scene('2', 'HAFEN', ['ANNA', 'BEN'], 'exterior', 'night'), scene('3', 'FLUR', ['BEN'])],
      characters: [
        { name: 'ANNA', cueCount: 4, sceneCount: 2, dialogueWords: 10, firstSceneId: '1', lastSceneId: '2' },
        { name: 'BEN', cueCount: 2, sceneCount: 2, dialogueWords: 5, firstSceneId: '2', lastSceneId: '3' },
      ],
    },
  },
];

let view: Rendered | null = null;
let storage: MemoryYStorage;
const saved: SaveFileRequest[] = [];
const opened: [string, string][] = [];

async function mount(boardScripts: BoardScript[] = scripts) {
  storage = new MemoryYStorage();
  const platform = fakePlatform({
    saveFile: vi.fn(async (request: SaveFileRequest) => {
      saved.push(request);
      return { saved: true as const, fileName: request.suggestedName };
    }),
  });
  const harness = await frameHarness({ storage: storage as unknown as StorageAdapter, platform });
  view = await render(
    harness.wrap(
      <StripboardView
        projectId="p1"
        scripts={boardScripts}
        projectTitle="Film"
        language="de"
        formatProfile="screenplay-a4"
        onOpenScene={(documentId, sceneId) => opened.push([documentId, sceneId])}
      />,
    ),
  );
  await settle();
}

const button = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find((node) => node.textContent === label || node.getAttribute('aria-label') === label);
const press = async (node: Element | undefined) => {
  expect(node, 'the control is there').toBeDefined();
  await act(async () => (node as HTMLElement).click());
  await settle();
};
const Pointer = (globalThis.PointerEvent ?? MouseEvent) as typeof PointerEvent;
/** A mouse click as a pointer makes it: on a list row it selects, where a virtual click would act. */
const click = async (node: HTMLElement, detail = 1) => {
  await act(async () => {
    const init = { bubbles: true, cancelable: true, pointerType: 'mouse', pointerId: 1, button: 0, detail, clientX: 5, clientY: 5 };
    node.dispatchEvent(new Pointer('pointerdown', init));
    node.dispatchEvent(new MouseEvent('mousedown', init));
    node.dispatchEvent(new Pointer('pointerup', init));
    node.dispatchEvent(new MouseEvent('mouseup', init));
    node.dispatchEvent(new MouseEvent('click', init));
  });
  await settle();
};
const facts = () => document.querySelector('[data-testid="schedule-facts"]')?.textContent;
const rows = () => [...document.querySelectorAll<HTMLElement>('[role="row"]')].map((row) => `${row.dataset.kind}:${row.textContent}`);

beforeEach(() => {
  access.canEdit = true;
  saved.length = 0;
  opened.length = 0;
});
afterEach(async () => {
  await view?.unmount();
  view = null;
});

describe('the stripboard', () => {
  it('cuts days, asks before removing a day with stored data, and keeps banners', async () => {
    await mount();
    expect(facts()).toBe('0 Drehtage · 0 Szenen eingeplant · 3 nicht eingeplant');
    expect(document.body.textContent).toContain('Markier den letzten Streifen eines Drehtags');
    const strips = document.querySelectorAll<HTMLElement>('[data-kind="scene"]');
    expect([...strips].map((strip) => strip.dataset.color)).toEqual(['white', 'green', 'white']);

    // Selecting the second strip and adding a day closes the day there.
    await click(strips[1]!);
    await press(button('Neuer Drehtag'));
    expect(facts()).toBe('1 Drehtag · 2 Szenen eingeplant · 1 nicht eingeplant');
    expect(rows()[2]).toMatch(/^day:Ende Drehtag 1.*2 Szenen · 2 Seiten/u);
    expect(document.body.textContent).toContain('Nicht eingeplant · 1 Szene');

    await act(() =>
      withProjectDoc(storage, 'p1', (doc) => {
        const day = readSchedule(doc).order.find((key) => key.startsWith('day:'))!;
        setDayField(doc, day, 'notes', 'Regen');
      }),
    );
    await settle();
    await press(button('Drehtag 1 entfernen'));
    const question = document.querySelector('[role="alertdialog"]');
    expect(question?.textContent).toContain('Drehtag 1 entfernen? Dispo-Angaben, persönliche Zeiten und Drehschluss dieses Tages werden gelöscht.');
    await press(button('Abbrechen'));
    expect(facts()).toBe('1 Drehtag · 2 Szenen eingeplant · 1 nicht eingeplant');
    await press(button('Drehtag 1 entfernen'));
    await press(button('Entfernen'));
    expect(facts()).toBe('0 Drehtage · 0 Szenen eingeplant · 3 nicht eingeplant');

    // The selection outlives the removal; a day without stored data goes at once.
    await press(button('Neuer Drehtag'));
    expect(facts()).toBe('1 Drehtag · 2 Szenen eingeplant · 1 nicht eingeplant');
    await press(button('Drehtag 1 entfernen'));
    expect([document.querySelector('[role="alertdialog"]'), facts()]).toEqual([null, '0 Drehtage · 0 Szenen eingeplant · 3 nicht eingeplant']);

    await press(button('Banner'));
    const field = document.querySelector<HTMLInputElement>('[role="dialog"] input')!;
    expect(document.activeElement).toBe(field);
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, '  Mittagspause ');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await press(button('Speichern'));
    // Behind the selected strip, as the day break before it.
    expect(rows()[2]).toBe('banner:Mittagspause');
    expect(button('Banner „Mittagspause“ entfernen')).toBeDefined();
    expect(document.querySelector('[data-testid="cast-legend"]')?.textContent).toBe('Besetzung1 ANNA2 BEN');
  });

  it('exports the schedule as CSV with its status and opens a strip’s scene', async () => {
    await mount();
    await press(button('Als Tabelle (CSV)'));
    expect(saved.map((request) => [request.title, request.suggestedName, request.type.name])).toEqual([['Drehplan', 'Film – Drehplan.csv', 'Tabelle (CSV)']]);
    const text = new TextDecoder().decode(saved[0]!.data);
    expect(text).toContain('offen;2;AUSSEN;HAFEN;NACHT;1;1, 2;');
    expect(document.querySelector('[role="status"]')?.textContent).toBe('Gespeichert: Film – Drehplan.csv');
    expect(button('Day out of Days')?.disabled).toBe(true);

    const strip = document.querySelectorAll<HTMLElement>('[data-kind="scene"]')[2]!;
    await click(strip);
    await click(strip, 2);
    await act(async () => strip.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, detail: 2 })));
    await settle();
    expect(opened).toEqual([['doc1', '3']]);
  });

  it('draws only the rows in view of a long board, one bar apart', async () => {
    // The list measures its viewport; the test environment has none unless it is given one.
    const sized = (name: 'clientHeight' | 'clientWidth', value: number) => Object.defineProperty(HTMLElement.prototype, name, { configurable: true, get: () => value });
    vi.stubEnv('VIRT_ON', '1');
    sized('clientHeight', 600);
    sized('clientWidth', 900);
    try {
      const many = Array.from({ length: 600 }, (_, i) => scene(String(i + 1), `ORT ${i + 1}`, ['ANNA']));
      await mount([{ ...scripts[0]!, index: { ...scripts[0]!.index, scenes: many } }]);
      expect(facts()).toBe('0 Drehtage · 0 Szenen eingeplant · 600 nicht eingeplant');
      const drawn = [...document.querySelectorAll<HTMLElement>('[data-kind="scene"]')];
      expect(drawn.length).toBeGreaterThan(10);
      expect(drawn.length).toBeLessThan(60);
      expect(drawn[0]?.textContent).toContain('ORT 1');
      // Rows stand at fixed steps of the layout (30 pixels and a gap of 2), none measured.
      const tops = drawn.slice(0, 3).map((row) => row.parentElement?.style.top);
      expect(tops).toEqual(['0px', '32px', '64px']);
    } finally {
      delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
      delete (HTMLElement.prototype as { clientWidth?: number }).clientWidth;
      vi.unstubAllEnvs();
    }
  });

  it('lets a read-only user see and export but not change anything', async () => {
    access.canEdit = false;
    await mount();
    expect(document.querySelectorAll('[data-kind="scene"]')).toHaveLength(3);
    expect(document.querySelector('[slot="drag"]')).toBeNull();
    expect([button('Neuer Drehtag')?.disabled, button('Banner')?.disabled, button('Als PDF speichern')?.disabled]).toEqual([true, true, false]);
    expect(dateField('Drehbeginn am').closest('[data-readonly]')).not.toBeNull();
    const weekdays = [...document.querySelectorAll<HTMLButtonElement>('[role="group"][aria-label="Drehtage"] button')];
    expect(weekdays.map((day) => [day.textContent, day.getAttribute('aria-pressed'), day.disabled])).toEqual([
      ['Mo', 'true', true],
      ['Di', 'true', true],
      ['Mi', 'true', true],
      ['Do', 'true', true],
      ['Fr', 'true', true],
      ['Sa', 'false', true],
      ['So', 'false', true],
    ]);
  });
});
