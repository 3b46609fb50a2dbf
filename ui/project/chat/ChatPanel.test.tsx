// @vitest-environment jsdom
import { act, type ReactNode } from 'react';
import { Tab, TabList, TabPanel, Tabs } from 'react-aria-components';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { frameHarness, render, settle, settleUntil, type Rendered } from '../../app/testSupport';
import { chatDocName, yDocState } from '../../documents/documentRegistry';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import type { Language } from '../../i18n/textService';
import type { SyncStatus } from '../../documents/workspaceStore';
import type { StorageAdapter } from '../../shell/storageAdapter';
import { pressKey, typeText } from '../../shell/testing/fields';
import { addChatMessage, deleteChatMessage, readChatMessages } from './chatDoc';
import { ChatPanel } from './ChatPanel';
import { ChatTabLabel } from './ChatTabLabel';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
  document.body.innerHTML = '';
});

const me = { id: 'u1', name: 'Ada', email: 'ada@example.invalid' };
let project = 0;

/** A chat with `count` messages of Bea (and own ones where `own` says so), a minute apart. */
function seeded(count: number, own: (i: number) => boolean = () => false): Y.Doc {
  const doc = new Y.Doc();
  for (let i = 0; i < count; i += 1) {
    const mine = own(i);
    addChatMessage(doc, { id: `m${String(i).padStart(4, '0')}`, authorId: mine ? me.id : 'u2', author: mine ? 'Ada' : 'Bea', text: `Nachricht ${i}`, createdAt: 1_700_000_000_000 + i * 60_000, mentions: [] });
  }
  return doc;
}

type Mount = { seed?: Y.Doc; hold?: boolean; fail?: boolean; sync?: SyncStatus; language?: Language; children?: (projectId: string) => ReactNode };

async function mount(options: Mount = {}) {
  // A project of its own per test, so read marks of earlier tests do not apply.
  const projectId = `p${(project += 1)}`;
  const storage = new MemoryYStorage();
  if (options.seed) storage.stored(projectId, chatDocName(projectId)).state = Y.encodeStateAsUpdate(options.seed);
  if (options.hold) storage.gate = new Promise(() => undefined);
  if (options.fail) storage.failNext('load', 'storage');
  const harness = await frameHarness({ storage: storage as unknown as StorageAdapter, status: { user: me, expired: false }, ...(options.language ? { language: options.language } : {}) });
  act(() => harness.stores.workspace.setState({ status: 'ready', projectId, cloudTeamId: 'crew', syncStatus: options.sync ?? null } as never));
  view = await render(harness.wrap(options.children ? options.children(projectId) : <ChatPanel projectId={projectId} />));
  await settle();
  const doc = () => yDocState(storage, projectId, chatDocName(projectId)).doc!;
  return { storage, harness, doc, projectId, rerender: (node: ReactNode) => view!.rerender(harness.wrap(node)) };
}

const composer = () => document.querySelector<HTMLTextAreaElement>('textarea')!;
const buttonNamed = (name: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === name || b.getAttribute('aria-label') === name);
const press = (name: string) => act(async () => buttonNamed(name)!.click());
const items = () => [...document.querySelectorAll('li')];
const texts = () => items().map((item) => item.querySelector('p:last-of-type')?.textContent);
const hint = () => document.querySelectorAll('p')[document.querySelectorAll('p').length - 1]!.textContent;

describe('ChatPanel states', () => {
  it('while the document loads, the composer is read-only and Send disabled', async () => {
    await mount({ hold: true });
    expect(document.body.textContent).toContain('Der Chat wird geöffnet …');
    expect(composer().readOnly).toBe(true);
    expect(buttonNamed('Senden')!.disabled).toBe(true);
  });

  it('a registry error shows that the chat cannot be opened', async () => {
    await mount({ fail: true });
    await settleUntil(() => document.body.textContent!.includes('nicht öffnen'));
    expect(document.body.textContent).toContain('Der Chat lässt sich gerade nicht öffnen.');
    expect(buttonNamed('Senden')!.disabled).toBe(true);
  });

  it.each([
    ['an empty chat', undefined, 'Noch keine Nachrichten. Hier besprecht ihr euch im Team; schreiben kann jedes Mitglied.', false],
    ['offline', { state: 'offline', pending: 1, quotaExceeded: false }, 'Ohne Verbindung. Was du schreibst, geht hinaus, sobald sie wieder steht.', true],
  ])('%s', async (_name, sync, shown, alsoList) => {
    await mount({ sync, seed: alsoList ? seeded(2) : undefined });
    expect(document.body.textContent).toContain(shown);
    expect(document.querySelector('ul[aria-label="Nachrichten im Chat"]') !== null).toBe(alsoList);
  });

  it('lists the messages oldest first with own, edited and deleted marks, offering changes only on live own ones', async () => {
    const seed = seeded(4, (i) => i >= 2);
    const entry = seed.getMap('messages').get('m0000') as Y.Map<unknown>;
    entry.set('author', '');
    entry.set('text', 'Hallo @Ada und <b>fett</b>');
    entry.set('mentions', [{ userId: 'u1', name: 'Ada' }]);
    (seed.getMap('messages').get('m0002') as Y.Map<unknown>).set('editedAt', 1_700_000_300_000);
    deleteChatMessage(seed, 'm0003', me.id);
    await mount({ seed });
    const list = items();
    expect(list).toHaveLength(4);
    expect(list[0]!.textContent).toMatch(/^Ohne Namen · /);
    expect(list[0]!.querySelector('b')).toBeNull();
    expect([...list[0]!.querySelectorAll('p:last-of-type span')].map((span) => span.textContent)).toEqual(['Hallo ', '@Ada', ' und <b>fett</b>']);
    expect(list.map((item) => item.hasAttribute('data-own'))).toEqual([false, false, true, true]);
    const edited = list[2]!.querySelector('[data-chat-edited]')!;
    expect(edited.getAttribute('title')).toMatch(/^bearbeitet /);
    expect(edited.textContent).toBe(`bearbeitet${edited.getAttribute('title')}`);
    expect(texts()[3]).toBe('Nachricht gelöscht');
    expect(list.map((item) => item.querySelector('[aria-label="Nachricht bearbeiten"]') !== null)).toEqual([false, false, true, false]);
    expect(list.map((item) => item.querySelector('[aria-label="Nachricht löschen"]') !== null)).toEqual([false, false, true, false]);
  });

  it('shows the last 100 and reveals 100 earlier ones per press', async () => {
    await mount({ seed: seeded(250) });
    expect(items()).toHaveLength(100);
    expect(texts()[0]).toBe('Nachricht 150');
    await press('100 ältere Nachrichten zeigen');
    expect(items()).toHaveLength(200);
    await press('50 ältere Nachrichten zeigen');
    expect(items()).toHaveLength(250);
    expect(texts()[0]).toBe('Nachricht 0');
    expect(buttonNamed('50 ältere Nachrichten zeigen')).toBeUndefined();
  });
});

describe('ChatPanel composer', () => {
  it('Enter sends and empties the composer; Shift+Enter is left to the field', async () => {
    const { doc } = await mount();
    await typeText(composer(), '  Drehbeginn @Bea  ');
    expect(await pressKey(composer(), 'Enter', { shiftKey: true })).toBe(false);
    expect(readChatMessages(doc())).toHaveLength(0);
    expect(await pressKey(composer(), 'Enter')).toBe(true);
    const [sent] = readChatMessages(doc());
    expect(sent).toMatchObject({ authorId: 'u1', author: 'Ada', text: 'Drehbeginn @Bea', deleted: false, mentions: [] });
    expect(sent!.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(composer().value).toBe('');
    expect(texts()).toEqual(['Drehbeginn @Bea']);
  });

  it.each([
    ['stored in the project file', null, false, '', ['Drehbeginn'], null],
    ['refused by the project file', 'invalid_input', false, 'Drehbeginn', [], 'Nicht gesendet: append refused'],
    ['refused for now (busy file)', 'storage', false, 'Drehbeginn', [], 'Nicht gesendet: append refused'],
    ['typed before the panel was rebuilt', null, true, '', ['Drehbeginn'], null],
  ] as const)('a message %s is delivered or stays in the composer with the reason', async (_name, refusal, rebuilt, left, stored, alert) => {
    const { doc, storage, projectId, rerender } = await mount();
    await typeText(composer(), 'Drehbeginn');
    if (rebuilt) {
      // Another tab, then the chat again: a new panel.
      await rerender(<p>anderswo</p>);
      await rerender(<ChatPanel projectId={projectId} />);
      expect(composer().value).toBe('Drehbeginn');
    }
    if (refusal !== null) storage.failNext('append', refusal);
    await pressKey(composer(), 'Enter');
    await settleUntil(() => composer().value === left && (alert === null || document.querySelector('[role="alert"]') !== null));
    await settle();
    expect(composer().value).toBe(left);
    expect(document.querySelector('[role="alert"]')?.textContent ?? null).toBe(alert);
    expect(readChatMessages(storage.readBack(projectId, chatDocName(projectId))).map((message) => message.text)).toEqual(stored);
    expect(readChatMessages(doc()).map((message) => message.text)).toEqual(stored);
  });

  it('white space alone sends nothing and leaves Send disabled', async () => {
    const { doc } = await mount();
    await typeText(composer(), ' \n ');
    expect(buttonNamed('Senden')!.disabled).toBe(true);
    await pressKey(composer(), 'Enter');
    expect(readChatMessages(doc())).toHaveLength(0);
  });

  it.each([
    [1799, 'Enter sendet · Umschalt+Enter für eine neue Zeile'],
    [1800, 'Noch 200 Zeichen'],
    [1999, 'Noch 1 Zeichen'],
    [2500, 'Noch 0 Zeichen'],
  ])('with %i characters the hint reads "%s"', async (length, expected) => {
    await mount();
    await typeText(composer(), 'x'.repeat(length));
    expect(composer().value).toHaveLength(Math.min(length, 2000));
    expect(hint()).toBe(expected);
  });
});

describe('ChatPanel edit form', () => {
  const setUp = async () => {
    const mounted = await mount({ seed: seeded(3, (i) => i > 0) });
    await press('Nachricht bearbeiten');
    const field = () => document.querySelector<HTMLTextAreaElement>('li textarea')!;
    return { ...mounted, field };
  };

  it('opens at the end of the text; Enter saves and gives the focus back to the composer', async () => {
    const { doc, field } = await setUp();
    expect(document.activeElement).toBe(field());
    expect(field().selectionStart).toBe('Nachricht 1'.length);
    await typeText(field(), 'Geändert');
    await pressKey(field(), 'Enter');
    expect(readChatMessages(doc())[1]).toMatchObject({ text: 'Geändert' });
    expect(readChatMessages(doc())[1]!.editedAt).toBeGreaterThan(0);
    expect(document.querySelector('li textarea')).toBeNull();
    expect(document.activeElement).toBe(composer());
  });

  it('Escape cancels, giving the focus back to the composer', async () => {
    const { doc, field } = await setUp();
    await typeText(field(), 'verworfen');
    await pressKey(field(), 'Escape');
    expect(document.querySelector('li textarea')).toBeNull();
    expect(readChatMessages(doc())[1]!.text).toBe('Nachricht 1');
    expect(document.activeElement).toBe(composer());
  });

  it('an empty text saves nothing and leaves the form open', async () => {
    const { doc, field } = await setUp();
    await typeText(field(), '   ');
    expect(buttonNamed('Speichern')!.disabled).toBe(true);
    await pressKey(field(), 'Enter');
    expect(document.querySelector('li textarea')).not.toBeNull();
    expect(readChatMessages(doc())[1]!.text).toBe('Nachricht 1');
  });

  it('edit on another message moves the form there and drops the change', async () => {
    const { doc, field } = await setUp();
    await typeText(field(), 'halb fertig');
    const other = items()[2]!.querySelector<HTMLButtonElement>('[aria-label="Nachricht bearbeiten"]')!;
    await act(async () => other.click());
    expect(document.querySelectorAll('li textarea')).toHaveLength(1);
    expect(items()[2]!.querySelector('textarea')!.value).toBe('Nachricht 2');
    expect(texts()[1]).toBe('Nachricht 1');
    expect(readChatMessages(doc())[1]!.text).toBe('Nachricht 1');
  });

  it('closes when the message is deleted meanwhile', async () => {
    const { doc } = await setUp();
    act(() => void deleteChatMessage(doc(), 'm0001', me.id));
    expect(document.querySelector('li textarea')).toBeNull();
    expect(texts()[1]).toBe('Nachricht gelöscht');
  });
});

describe('ChatPanel opened from its tab', () => {
  const tabs = (projectId: string) => (
    <Tabs defaultSelectedKey="scene">
      <TabList aria-label="Inspektor">
        <Tab id="scene">Szene</Tab>
        <Tab id="chat">Chat</Tab>
      </TabList>
      <TabPanel id="scene">Szene</TabPanel>
      <TabPanel id="chat">
        <ChatPanel projectId={projectId} />
      </TabPanel>
    </Tabs>
  );
  const tab = (name: string) => [...document.querySelectorAll<HTMLElement>('[role="tab"]')].find((each) => each.textContent === name)!;
  const click = (element: HTMLElement) =>
    act(async () => {
      for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup']) {
        const Event = type.startsWith('pointer') && typeof PointerEvent !== 'undefined' ? PointerEvent : MouseEvent;
        element.dispatchEvent(new Event(type, { bubbles: true, cancelable: true, detail: 1, button: 0, ...(type.startsWith('pointer') ? { pointerType: 'mouse' } : {}) } as PointerEventInit));
        if (type === 'mousedown') element.focus();
      }
      element.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, detail: 1, button: 0 }));
    });

  it.each([
    ['a click', true],
    ['the keyboard', false],
  ])('reached by %s, the composer has the focus: %s', async (how, focused) => {
    await mount({ children: tabs });
    if (how === 'a click') await click(tab('Chat'));
    else {
      act(() => tab('Szene').focus());
      await pressKey(tab('Szene'), 'ArrowRight');
    }
    await settleUntil(() => composer() !== null && !composer().readOnly);
    await settle();
    expect(tab('Chat').getAttribute('aria-selected')).toBe('true');
    expect(document.activeElement === composer()).toBe(focused);
    if (!focused) expect(document.activeElement).toBe(tab('Chat'));
  });
});

describe('ChatTabLabel', () => {
  const label = () => document.querySelector('[data-chat-label]')!;

  it.each([
    [0, 'Chat', null],
    [3, 'Chat · 3', 'Chat, 3 ungelesene Nachrichten'],
    [1, 'Chat · 1', 'Chat, 1 ungelesene Nachricht'],
    [99, 'Chat · 99', 'Chat, 99 ungelesene Nachrichten'],
    [100, 'Chat · 99+', 'Chat, 100 ungelesene Nachrichten'],
  ])('with %i unread messages reads "%s"', async (count, visible, spoken) => {
    await mount({ seed: seeded(count), children: (projectId) => <ChatTabLabel projectId={projectId} /> });
    await settleUntil(() => label().textContent !== 'Chat' || count === 0);
    expect(label().querySelector('[aria-hidden]')?.textContent ?? label().textContent).toBe(visible);
    expect(label().querySelector('[aria-hidden] + span')?.textContent ?? null).toBe(spoken);
  });

  it('counts a peer message, and nothing once the panel showed it', async () => {
    const { doc, projectId, rerender } = await mount({ seed: seeded(2, (i) => i === 0), children: (id) => <ChatTabLabel projectId={id} /> });
    expect(label().textContent).toContain('Chat · 1');
    act(() => void addChatMessage(doc(), { id: 'z1', authorId: 'u2', author: 'Bea', text: 'Neu', createdAt: 1_800_000_000_000, mentions: [] }));
    expect(label().textContent).toContain('Chat · 2');
    await rerender(
      <>
        <ChatTabLabel projectId={projectId} />
        <ChatPanel projectId={projectId} />
      </>,
    );
    expect(label().textContent).toBe('Chat');
  });
});
