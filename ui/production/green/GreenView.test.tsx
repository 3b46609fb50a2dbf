// @vitest-environment jsdom
import { act } from 'react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { fakePlatform, frameHarness, render, settle, stubMatchMedia, type Rendered } from '../../app/testSupport';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { projectDocName, withProjectDoc } from '../../documents/projectDoc';
import type { SaveFileRequest } from '../../shell/platformAdapter';
import { addContact } from '../contacts/contacts';
import { applyGreenEdits, readGreenData, type GreenEdit } from './greenData';
import { GreenView } from './GreenView';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

async function show(edits: GreenEdit[], route = '/', { role = null, seed }: { role?: string | null; seed?: (doc: Y.Doc) => void } = {}) {
  stubMatchMedia();
  const storage = new MemoryYStorage();
  const doc = new Y.Doc();
  applyGreenEdits(doc, edits);
  seed?.(doc);
  storage.stored('p1', projectDocName).state = Y.encodeStateAsUpdate(doc);
  const saved: SaveFileRequest[] = [];
  const platform = fakePlatform({
    saveFile: vi.fn(async (request: SaveFileRequest) => {
      saved.push(request);
      return { saved: true as const, fileName: request.suggestedName };
    }),
  });
  const harness = await frameHarness({ storage: storage as never, platform, language: 'de' });
  harness.stores.workspace.setState({ cloudRole: role });
  view = await render(
    <MemoryRouter initialEntries={[route]}>
      {harness.wrap(<GreenView projectId="p1" scripts={[]} projectTitle="Hafenstadt" language="de" formatProfile="screenplay-a4" />)}
    </MemoryRouter>,
  );
  await settle(8);
  const stored = () => withProjectDoc(storage, 'p1', (open) => readGreenData(open));
  return { container: view.container, saved, stored };
}

async function press(element: Element) {
  await act(async () => {
    element.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, pointerType: 'mouse', button: 0 }));
    element.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerType: 'mouse', button: 0 }));
    (element as HTMLElement).click();
  });
  await settle();
}

async function type(field: HTMLInputElement | HTMLTextAreaElement, text: string) {
  await act(async () => {
    field.focus();
  });
  await act(async () => {
    const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(prototype, 'value')!.set!.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(async () => {
    field.blur();
  });
  await settle(4);
}

const byLabel = <T extends HTMLElement = HTMLElement>(root: ParentNode, label: string) => root.querySelector<T>(`[aria-label="${label}"]`)!;
const button = (root: ParentNode, text: string) => [...root.querySelectorAll('button')].find((candidate) => candidate.textContent?.trim() === text)!;
const field = (root: ParentNode, label: string) =>
  [...root.querySelectorAll('label')].find((candidate) => candidate.querySelector('span')?.textContent === label)!.querySelector<HTMLInputElement | HTMLTextAreaElement>('input, textarea')!;
/** Laying out a paper takes real time: waits until the save dialog has been asked that often. */
async function savedCount(saved: readonly SaveFileRequest[], count: number) {
  await vi.waitFor(() => expect(saved.length).toBe(count), { timeout: 20_000, interval: 50 });
  await settle(4);
}
const facts = (root: ParentNode) => root.querySelector('[data-testid="green-facts"]')!.textContent;

describe('the green view', () => {
  it('ticks a requirement, shows it in the facts and undoes and redoes the tick', async () => {
    const { container, stored } = await show([]);
    expect(facts(container)).toBe('0 von 25 Muss-Vorgaben erfüllt · CO₂-Schätzung 0,00 t');
    const box = byLabel<HTMLInputElement>(container, 'I.1 erfüllt');
    await press(box);
    expect([box.checked, facts(container)]).toEqual([true, '1 von 25 Muss-Vorgaben erfüllt · CO₂-Schätzung 0,00 t']);
    expect((await stored()).standards['I.1']!.status).toBe('met');

    await press(byLabel(container, 'Rückgängig'));
    expect([box.checked, (await stored()).standards['I.1']!.status]).toEqual([false, 'open']);
    await press(byLabel(container, 'Wiederholen'));
    expect([box.checked, (await stored()).standards['I.1']!.status]).toEqual([true, 'met']);
  });

  it('shows a missing reason in the problems, selects its requirement, and drops the problem once a reason is written', async () => {
    const { container, stored } = await show([
      { kind: 'requirement', id: 'II.4', status: 'exception' },
      { kind: 'requirement', id: 'II.1', status: 'exception', reason: 'Kein Anschluss am Motiv' },
    ]);
    const problems = container.querySelector('[data-testid="green-problems"]')!;
    expect([...problems.querySelectorAll('li')].map((item) => item.textContent)).toEqual(['II.4: Die Begründung fehlt.']);
    expect(problems.textContent).toContain('1 Hinweis');
    // The warning marks only the row whose requirement has the problem.
    const warned = [...container.querySelectorAll('[role="option"]')].filter((row) => row.textContent?.includes('Hinweis')).map((row) => row.getAttribute('data-id'));
    expect(warned).toEqual(['II.4']);

    await press(problems.querySelector('button')!);
    const detail = container.querySelector('[data-testid="green-requirement"]')!;
    expect(detail.querySelector('p')!.textContent).toMatch(/^II\.4 · Muss-Vorgabe · II\. Energieeinsatz und Energienutzung$/u);
    expect(detail.textContent).toContain('II.4: Die Begründung fehlt.');

    await type(field(detail, 'Begründung'), '  Dreh an einem Tag  ');
    expect((await stored()).standards['II.4']!.reason).toBe('Dreh an einem Tag');
    expect(container.querySelector('[data-testid="green-problems"]')).toBeNull();
    expect(container.querySelector('[data-testid="green-requirement"]')!.textContent).not.toContain('Die Begründung fehlt');
  });

  it('ticking a requirement with an exception sets it met and unticking opens it, never back to the exception', async () => {
    const { container, stored } = await show([{ kind: 'requirement', id: 'II.1', status: 'exception', reason: 'Kein Anschluss' }]);
    const box = byLabel<HTMLInputElement>(container, 'II.1 erfüllt');
    await press(box);
    expect((await stored()).standards['II.1']).toMatchObject({ status: 'met', reason: 'Kein Anschluss' });
    await press(box);
    expect((await stored()).standards['II.1']!.status).toBe('open');
  });

  it('opens the estimate from the query, reads German numbers into the stored inputs and follows them in the total', async () => {
    const { container, stored } = await show([{ kind: 'addTrip', id: 't1', createdAt: 1, fields: { mode: 'railLong' } }], '/?green=estimate');
    const estimate = container.querySelector('[data-testid="green-estimate"]')!;
    await type(field(estimate, 'km von Reise 1'), '1.500');
    await type(field(estimate, 'Personen von Reise 1'), '12,5');
    const trip = (await stored()).estimate.trips[0]!;
    expect([trip.km, trip.count]).toEqual([1500, 13]);
    // Letters and signs write nothing; the field shows the stored value again.
    const km = field(estimate, 'km von Reise 1');
    await type(km, '-3');
    expect([km.value, (await stored()).estimate.trips[0]!.km]).toEqual(['1.500', 1500]);

    await press(button(estimate, 'Generator'));
    await type(field(estimate, 'Liter von Generator 1'), '1.000,5');
    expect((await stored()).estimate.generators[0]!.litres).toBe(1000.5);
    expect(container.querySelector('[data-testid="green-total"]')!.textContent).not.toContain(' 0,00 t');

    await type(field(estimate, 'Vegetarisch (%)'), '60');
    await type(field(estimate, 'Vegan (%)'), '60');
    const catering = container.querySelector('[data-testid="green-catering"]')!.textContent;
    expect(catering).toMatch(/^Mischkost 0 %\./u);
    expect(catering).toContain('mehr als 100 %');

    await press(byLabel(container, 'Rückgängig'));
    expect((await stored()).estimate.fields.veganShare).toBe(0);
  });

  it('clearing an overridden basis returns to the project value, clearing another field writes 0', async () => {
    const { container, stored } = await show([{ kind: 'estimate', days: 10, roomNights: 40 }], '/?green=estimate');
    const estimate = container.querySelector('[data-testid="green-estimate"]')!;
    expect(estimate.textContent).toContain('Wert aus dem Projekt nehmen');
    await type(field(estimate, 'Drehtage'), ' ');
    await type(field(estimate, 'Zimmernächte'), '');
    const fields = (await stored()).estimate.fields;
    expect([fields.days, fields.roomNights]).toEqual([null, 0]);
    expect(estimate.textContent).not.toContain('Wert aus dem Projekt nehmen');
    expect(container.querySelector('[data-testid="green-per-day"]')!.textContent).toBe('Ohne Drehtage keine Angabe je Drehtag.');
  });

  it('saves the paper of the shown part as a PDF and names the part on the button', { timeout: 60_000 }, async () => {
    const { container, saved } = await show([{ kind: 'requirement', id: 'I.3', status: 'exception' }]);
    await press(byLabel(container, 'Stand der ökologischen Standards als PDF speichern'));
    await savedCount(saved, 1);
    expect(saved.map((request) => request.suggestedName)).toEqual(['Hafenstadt – Ökologische Standards.pdf']);
    expect(new TextDecoder().decode(saved[0]!.data.slice(0, 5))).toBe('%PDF-');
    expect(container.querySelector('[role="status"]')!.textContent).toContain('Hafenstadt – Ökologische Standards.pdf');

    await press([...container.querySelectorAll('[role="radio"]')].find((segment) => segment.textContent === 'CO₂-Schätzung')!);
    expect(container.querySelector('[data-testid="green-estimate"]')).not.toBeNull();
    expect(container.querySelector('[role="status"]')!.textContent).toBe('');
    await press(byLabel(container, 'CO₂-Schätzung als PDF speichern'));
    await savedCount(saved, 2);
    expect(saved.map((request) => request.suggestedName)).toEqual(['Hafenstadt – Ökologische Standards.pdf', 'Hafenstadt – CO₂-Schätzung.pdf']);
  });

  it('labels the number fields of the tables for assistive technology only, the fields outside them on screen', async () => {
    const { container } = await show(
      [
        { kind: 'addTrip', id: 't1', createdAt: 1, fields: { mode: 'railLong' } },
        { kind: 'addGenerator', id: 'g1', createdAt: 1 },
      ],
      '/?green=estimate',
    );
    const estimate = container.querySelector('[data-testid="green-estimate"]')!;
    const labelOf = (text: string) => [...estimate.querySelectorAll('label > span')].find((span) => span.textContent === text)!;
    for (const hidden of ['km von Reise 1', 'Personen von Reise 1', 'Fahrten von Reise 1', 'Liter von Generator 1'])
      expect([hidden, labelOf(hidden).className]).toEqual([hidden, 'visually-hidden']);
    for (const shown of ['Zimmernächte', 'Vegan (%)']) expect(labelOf(shown).className).not.toBe('visually-hidden');
    // The hidden label still names its input.
    expect(labelOf('km von Reise 1').parentElement!.querySelector('input')).toBe(field(estimate, 'km von Reise 1'));
  });

  it('shows a read-only project as it is, changes nothing and still saves its paper', async () => {
    const { container, stored, saved } = await show(
      [
        { kind: 'requirement', id: 'II.4', status: 'exception', reason: 'Dreh an einem Tag' },
        { kind: 'addTrip', id: 't1', createdAt: 1, fields: { mode: 'railLong', km: 100 } },
      ],
      '/',
      { role: 'read' },
    );
    const box = byLabel<HTMLInputElement>(container, 'I.1 erfüllt');
    expect([box.disabled, byLabel<HTMLButtonElement>(container, 'Rückgängig').disabled]).toEqual([true, true]);
    await press(box);
    await press(container.querySelector('[role="option"][data-id="II.4"]')!);
    const detail = container.querySelector('[data-testid="green-requirement"]')!;
    expect(field(detail, 'Begründung').readOnly).toBe(true);
    expect(field(detail, 'Begründung').value).toBe('Dreh an einem Tag');
    await type(field(detail, 'Begründung'), 'Anders');
    await press(container.querySelector('[role="radio"][data-value="estimate"]')!);
    const estimate = container.querySelector('[data-testid="green-estimate"]')!;
    const km = field(estimate, 'km von Reise 1');
    expect(km.readOnly).toBe(true);
    await type(km, '200');
    expect([...estimate.querySelectorAll('button')].filter((each) => !each.disabled && /Reise|Generator/u.test(each.textContent ?? '')).map((each) => each.textContent)).toEqual([]);
    const data = await stored();
    expect([data.standards['I.1']!.status, data.standards['II.4']!.reason, data.estimate.trips[0]!.km]).toEqual(['open', 'Dreh an einem Tag', 100]);
    const save = byLabel<HTMLButtonElement>(container, 'CO₂-Schätzung als PDF speichern');
    expect(save.disabled).toBe(false);
    await press(save);
    await savedCount(saved, 1);
  });

  it('names the responsible contact, and one deleted since as unknown until another is chosen', async () => {
    const { container } = await show([{ kind: 'requirement', id: 'I.3', contact: 'gone' }], '/', {
      seed: (doc) => {
        addContact(doc, 'Anna Berg', 'production');
      },
    });
    await press(container.querySelector('[role="option"][data-id="I.3"]')!);
    const detail = () => container.querySelector('[data-testid="green-requirement"]')!;
    const choice = () =>
      [...detail().querySelectorAll('button')].find((each) => (each.getAttribute('aria-labelledby') ?? '').split(' ').some((id) => document.getElementById(id)?.textContent === 'Zuständig'))!;
    const popupOptions = () => [...document.querySelectorAll('[role="listbox"]:not([aria-labelledby^="green-list"]) [role="option"]')];
    expect(choice().textContent).toContain('Unbekannt');
    await press(choice());
    const options = popupOptions().map((option) => option.textContent);
    expect(options).toEqual(['Niemand', 'Anna Berg · Produktion', 'Unbekannt']);
    await press(popupOptions().find((option) => option.textContent === 'Anna Berg · Produktion')!);
    expect(choice().textContent).toContain('Anna Berg · Produktion');
  });

  it('selects a requirement by typing its id in a list', async () => {
    const { container } = await show([]);
    const list = container.querySelector('[role="listbox"][aria-labelledby="green-list-must"]')!;
    const typeKeys = async (keys: string) => {
      for (const key of keys)
        await act(async () => {
          (document.activeElement ?? list).dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
        });
      await settle();
    };
    const selected = () => container.querySelector('[role="option"][aria-selected="true"]')?.getAttribute('data-id');
    await act(async () => {
      list.querySelector<HTMLElement>('[role="option"]')!.focus();
    });
    await typeKeys('II.4');
    expect([selected(), document.activeElement?.getAttribute('data-id')]).toEqual(['II.4', 'II.4']);
    expect(container.querySelector('[data-testid="green-requirement"]')!.textContent).toContain('Ökostrom in der Postproduktion');
    // A typed text that names no row leaves the selection where it is.
    await typeKeys('x');
    expect(selected()).toBe('II.4');
  });
});

