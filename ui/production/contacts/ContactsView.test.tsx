// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { frameHarness, render, settle, stubMatchMedia, type Rendered } from '../../app/testSupport';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { projectDocName } from '../../documents/projectDoc';
import { pressKey, typeText } from '../../shell/testing/fields';
import { availabilityMapName } from '../availability/availability';
import { addContact, contactLimits, contactsMapName } from './contacts';
import { ContactsView } from './ContactsView';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

async function show(seed: (doc: Y.Doc) => void, language: 'de' | 'en' = 'de') {
  stubMatchMedia();
  const storage = new MemoryYStorage();
  const doc = new Y.Doc();
  seed(doc);
  storage.stored('p1', projectDocName).state = Y.encodeStateAsUpdate(doc);
  const harness = await frameHarness({ storage: storage as never, language });
  view = await render(harness.wrap(<ContactsView projectId="p1" roles={['ANNA']} />));
  await settle(6);
  return { container: view.container, storage };
}

const text = (container: HTMLElement) => container.textContent ?? '';

describe('the contacts view', () => {
  it('summarises the answers of the contact shown, days in the interface language', async () => {
    const at = Date.parse('2030-05-01T10:00:00Z');
    const { container } = await show((doc) => {
      const id = addContact(doc, 'Jana Kühn', 'cast')!;
      const answers = doc.getMap<unknown>(availabilityMapName);
      answers.set(`${id}/2030-05-11`, { answer: 'no', source: 'link', at });
      answers.set(`${id}/2030-05-10`, { answer: 'no', source: 'link', at });
      answers.set(`${id}/2030-05-12`, { answer: 'yes', source: 'manual', at: at + 1 });
      answers.set(`${id}/note`, { text: 'Nur vormittags', source: 'link', at: at - 1 });
    });
    const section = container.querySelector('[aria-labelledby="contact-availability"]');
    expect(section?.textContent).toContain('Kann nicht: Fr., 10.05.2030, Sa., 11.05.2030');
    expect(section?.textContent).toContain('Kann an 1 weiteren Tag.');
    expect(section?.querySelector('blockquote')?.textContent).toBe('Nur vormittags');
    expect(section?.textContent).toContain('Zuletzt von Hand, 01.05.');
  });

  it('shows no availability for a contact without answers, and the notice when the project is full', async () => {
    const { container } = await show((doc) => {
      const map = doc.getMap<unknown>(contactsMapName);
      for (let i = 0; i < contactLimits.contacts - 1; i++) map.set(`c${i}`, new Y.Map());
      addContact(doc, 'Letzte', 'camera');
    });
    expect(container.querySelector('[aria-labelledby="contact-availability"]')).toBeNull();
    const add = [...container.querySelectorAll('button')].find((button) => button.textContent === 'Kontakt')!;
    await act(async () => add.click());
    const dialog = document.querySelector('[role="dialog"]')!;
    const field = dialog.querySelector('input')!;
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(field, 'Zu viel');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const create = [...dialog.querySelectorAll('button')].find((button) => button.textContent === 'Anlegen')!;
    await act(async () => create.click());
    await settle();
    expect(document.querySelector('[role="dialog"] [role="alert"]')?.textContent).toBe('Höchstens 2000 Kontakte je Projekt.');
    expect(text(container)).not.toContain('Zu viel');
  });

  it("adds the role typed into a cast member's role field on Enter, and a suggestion picked with the arrow keys", async () => {
    const { container } = await show((doc) => void addContact(doc, 'Jana Kühn', 'cast'));
    const field = container.querySelector<HTMLInputElement>('input[role="combobox"]')!;
    const removeButtons = () => [...container.querySelectorAll('button')].map((button) => button.getAttribute('aria-label')).filter((label) => label?.endsWith('entfernen'));
    await typeText(field, 'MARIE');
    await pressKey(field, 'Enter');
    await settle();
    expect(removeButtons()).toEqual(['MARIE entfernen']);
    expect(field.value).toBe('');
    await typeText(field, 'AN');
    await pressKey(field, 'ArrowDown');
    await pressKey(field, 'Enter');
    await settle();
    expect(removeButtons()).toEqual(['MARIE entfernen', 'ANNA entfernen']);
  });
});
