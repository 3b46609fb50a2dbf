// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { withProjectDoc } from '../../documents/projectDoc';
import type { StorageAdapter } from '../../shell/storageAdapter';
import type { TeamService } from '../../sendouts/teamService';
import type { BoardScript } from '../schedule/board';
import { addContact } from '../contacts/contacts';
import { editSchedule, sceneKey } from '../schedule/schedule';
import { editTasks, orderTasks, readTasks, taskLimits, tasksMapName, type TaskAction } from './tasks';
import { TasksView, taskDragType } from './TasksView';
import { dateField, typeDate } from '../testing/dateInputs';

const access = vi.hoisted(() => ({ canEdit: true }));
vi.mock('../../cloud/useProjectAccess', () => ({ useProjectAccess: () => ({ role: null, canEdit: access.canEdit, canComment: true }) }));

const scene = (id: string, headingText: string) =>
  ({ id, number: id, headingText, heading: { prefix: 'INT', setting: 'interior', location: headingText, time: 'TAG', timeCategory: 'day' }, eighths: 8, characters: [], meta: undefined, tags: [] }) as never;
// The open draft "draft2" belongs to the screenplay whose drafts share the anchor "anchor".
const scripts: BoardScript[] = [{ documentId: 'draft2', documentPart: 'anchor', mark: '', index: { scenes: [scene('1', 'INT. KÜCHE – TAG'), scene('2', 'EXT. HAFEN – NACHT')], characters: [] } }];

let view: Rendered | null = null;
let storage: MemoryYStorage;
const calls = { scene: vi.fn(), schedule: vi.fn(), character: vi.fn() };
const author = { id: 'u1', name: 'Ada' };
const add = (id: string, status: 'open' | 'doing' | 'done', title: string, fields: object = {}): TaskAction => ({ kind: 'add', id, status, fields: { title, ...fields }, createdBy: author, createdAt: 1 });

async function seed(fill: (doc: Y.Doc) => void = () => undefined) {
  storage = new MemoryYStorage();
  await withProjectDoc(storage, 'p1', (doc) => {
    addContact(doc, 'Ben Roth', 'camera');
    editSchedule(doc, [sceneKey('anchor', '1'), sceneKey('anchor', '2')], { kind: 'addDay', id: 'day:a', after: sceneKey('anchor', '1') });
    fill(doc);
  });
}

const ada = { id: 'u1', name: 'Ada', email: 'ada@example.org', avatarUrl: null } as never;
const crew = (): TeamService => ({
  send: vi.fn(),
  sendouts: vi.fn(async () => []),
  withdraw: vi.fn(async () => undefined),
  teamMembers: vi.fn(async () => [
    { id: 'u1', name: 'Ada' },
    { id: 'u2', name: 'Bea Berg' },
  ]),
  notifyMentions: vi.fn(async () => undefined),
});

/** Mounts the view; with `team` the project belongs to the team "crew" and Ada is signed in. */
async function mount(options: { team?: TeamService } = {}) {
  const harness = await frameHarness({
    storage: storage as unknown as StorageAdapter,
    ...(options.team ? { team: options.team, status: { user: ada, expired: false } } : {}),
  });
  if (options.team) act(() => harness.stores.workspace.setState({ cloudTeamId: 'crew' }));
  view = await render(
    harness.wrap(
      <TasksView projectId="p1" scripts={scripts} characters={['ANNA']} onOpenScene={calls.scene} onShowSchedule={calls.schedule} onShowCharacter={calls.character} />,
    ),
  );
  await settle();
  await settle();
}

const stored = () => withProjectDoc(storage, 'p1', (doc) => orderTasks(readTasks(doc)));
const lanes = async () => {
  const tasks = await stored();
  return Object.fromEntries(['open', 'doing', 'done'].map((status) => [status, tasks.filter((task) => task.status === status).map((task) => task.title)]));
};
const shownLane = (status: string) => [...document.querySelectorAll(`[data-status="${status}"] [data-task]`)].map((card) => card.querySelector('span')?.textContent);
const button = (label: string, within: ParentNode = document) =>
  [...within.querySelectorAll<HTMLButtonElement>('button')].find((node) => node.textContent === label || node.getAttribute('aria-label') === label);
const dialog = () => document.querySelector<HTMLElement>('[role="dialog"], [role="alertdialog"]');
const press = async (node: Element | undefined | null) => {
  expect(node, 'the control is there').toBeTruthy();
  await act(async () => (node as HTMLElement).click());
  await settle();
};
const type = async (label: string, text: string) => {
  const named = [...dialog()!.querySelectorAll('label')].find((node) => node.textContent === label);
  const field = named?.querySelector('input, textarea') ?? named?.parentElement?.querySelector('input, textarea');
  expect(field, `the field ${label}`).toBeTruthy();
  await act(async () => {
    const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(prototype, 'value')!.set!.call(field, text);
    field!.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await settle();
};
/** Opens the select labelled `label` and picks the option `option`. */
const choose = async (label: string, option: string) => {
  // A select's label is no <label> element: it names the button beside it.
  const named = [...dialog()!.querySelectorAll('label, span')].find((node) => node.textContent === label && node.parentElement?.querySelector(':scope > button'));
  await press(named?.parentElement?.querySelector(':scope > button'));
  await press([...document.querySelectorAll('[role="option"]')].find((node) => node.textContent === option));
};
const key = async (node: Element | undefined, name: string) => {
  await act(async () => void node!.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true })));
  await settle();
};
const handle = (title: string) => button(`„${title}“ verschieben`);
const card = (title: string) => [...document.querySelectorAll<HTMLElement>('[data-task]')].find((node) => node.querySelector('span')?.textContent === title)!;

/** A drag with a data transfer of our own: jsdom has none. */
function drag(type: string, target: Element, data: Map<string, string>, clientY = 0) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.assign(event, {
    clientY,
    dataTransfer: { types: [...data.keys()], setData: (format: string, value: string) => data.set(format, value), getData: (format: string) => data.get(format) ?? '', dropEffect: 'none', effectAllowed: 'all' },
  });
  target.dispatchEvent(event);
  return event;
}
async function dragOnto(from: Element, onto: Element, clientY = 0) {
  const data = new Map<string, string>();
  await act(async () => void drag('dragstart', from, data));
  await act(async () => void drag('dragover', onto, data, clientY));
  await act(async () => void drag('drop', onto, data, clientY));
  await settle();
  return data;
}

beforeEach(() => {
  access.canEdit = true;
  for (const call of Object.values(calls)) call.mockClear();
});
afterEach(async () => {
  await view?.unmount();
  view = null;
});

// Each test renders the board with its dialogs in jsdom, the limit test 2000 cards: seconds each on a busy machine.
describe('the tasks board', { timeout: 60_000 }, () => {
  it('adds a task through the dialog with an assignee, a due date and a scene, and asks for a title first', async () => {
    await seed();
    await mount();
    expect(document.querySelector('[data-status="open"]')?.textContent).toContain('Keine Aufgaben. Zieh eine hierher.');
    await press(button('Aufgabe'));
    expect(dialog()?.querySelector('h2')?.textContent).toBe('Neue Aufgabe');
    await press(button('Anlegen'));
    expect(dialog()?.textContent).toContain('Bitte gib der Aufgabe einen Titel.');
    expect(await stored()).toEqual([]);

    await type('Titel', '  Drehgenehmigung holen ');
    await typeDate(dateField('Fällig am', dialog()!), '2020-01-02');
    await choose('Zuständig', 'Ben Roth · Kamera');
    await choose('Bezug', 'Szene');
    await choose('Szene', '2 · EXT. HAFEN – NACHT');
    await press(button('Anlegen'));
    expect(dialog()).toBeNull();
    const [task] = await stored();
    const ben = (await withProjectDoc(storage, 'p1', (doc) => [...doc.getMap('contacts').keys()]))[0];
    expect(task).toMatchObject({ title: 'Drehgenehmigung holen', status: 'open', due: '2020-01-02', assignee: { kind: 'contact', id: ben }, link: { kind: 'scene', documentId: 'anchor', sceneId: '2' }, createdBy: author });
    expect(card('Drehgenehmigung holen').textContent).toBe('Drehgenehmigung holenBen Rothüberfällig seit Do., 02.01.2020Szene 2');
    expect(card('Drehgenehmigung holen').dataset.overdue).toBe('true');
    expect(document.querySelector('[data-testid="tasks-facts"]')?.textContent).toBe('1 Aufgabe · 1 überfällig');
  });

  it('moves cards by keyboard within and across lanes, each move one undo step', async () => {
    await seed((doc) => editTasks(doc, [add('a', 'open', 'A'), add('b', 'open', 'B'), add('c', 'doing', 'C')], 'seed'));
    await mount();
    await key(handle('B'), 'ArrowUp');
    expect(shownLane('open')).toEqual(['B', 'A']);
    expect(document.activeElement).toBe(handle('B'));
    await key(handle('B'), 'ArrowRight');
    expect(await lanes()).toEqual({ open: ['A'], doing: ['C', 'B'], done: [] });
    expect(document.activeElement).toBe(handle('B'));
    await press(button('Rückgängig'));
    expect(await lanes()).toEqual({ open: ['B', 'A'], doing: ['C'], done: [] });
    await press(button('Rückgängig'));
    expect(shownLane('open')).toEqual(['A', 'B']);
    // The seed was not this view's edit: nothing further to undo.
    expect(button('Rückgängig')?.disabled).toBe(true);
    await press(button('Wiederholen'));
    await press(button('Wiederholen'));
    expect(await lanes()).toEqual({ open: ['A'], doing: ['C', 'B'], done: [] });
  });

  it('moves a dragged card before or after another card and to the end of an empty lane', async () => {
    await seed((doc) => editTasks(doc, [add('a', 'open', 'A'), add('b', 'doing', 'B'), add('c', 'doing', 'C')], 'seed'));
    await mount();
    const data = await dragOnto(card('A'), card('C'), -1);
    expect(data.get(taskDragType)).toBe('a');
    expect(data.get('text/plain')).toBe('A');
    expect(await lanes()).toEqual({ open: [], doing: ['B', 'A', 'C'], done: [] });
    await dragOnto(card('B'), document.querySelector('[data-status="done"]')!);
    expect(await lanes()).toEqual({ open: [], doing: ['A', 'C'], done: ['B'] });
    expect(shownLane('done')).toEqual(['B']);
    await press(button('Rückgängig'));
    expect(await lanes()).toEqual({ open: [], doing: ['B', 'A', 'C'], done: [] });
  });

  it('ignores a drag of another kind', async () => {
    await seed((doc) => editTasks(doc, [add('a', 'open', 'A')], 'seed'));
    await mount();
    const data = new Map([['text/plain', 'a']]);
    const lane = document.querySelector('[data-status="done"]')!;
    const over = await act(async () => drag('dragover', lane, data));
    await act(async () => void drag('drop', lane, data));
    expect(over.defaultPrevented).toBe(false);
    expect(await lanes()).toEqual({ open: ['A'], doing: [], done: [] });
  });

  it('saves only a changed status as a move to the end of the new lane, and deletes with undo', async () => {
    await seed((doc) => editTasks(doc, [add('a', 'open', 'A', { notes: 'Notiz', due: '2099-01-01' }), add('b', 'done', 'B')], 'seed'));
    await mount();
    await press(card('A').querySelector('button:last-child'));
    expect(dialog()?.textContent).toContain('Angelegt von Ada');
    await choose('Stand', 'Erledigt');
    await press(button('Speichern'));
    expect(await lanes()).toEqual({ open: [], doing: [], done: ['B', 'A'] });

    const before = (await stored()).find((task) => task.id === 'a');
    await press(card('A').querySelector('button:last-child'));
    await press(button('Löschen …'));
    expect(dialog()?.textContent).toContain('„A“ wird gelöscht.');
    await press(button('Löschen', dialog()!));
    expect(await lanes()).toEqual({ open: [], doing: [], done: ['B'] });
    await press(button('Rückgängig'));
    expect((await stored()).find((task) => task.id === 'a')).toEqual(before);
  });

  it('keeps the dialog open with a notice when the map holds 2000 entries, a stray one among them', async () => {
    await seed((doc) => {
      editTasks(doc, Array.from({ length: taskLimits.tasks - 1 }, (_, i) => add(`t${i}`, 'done', `T${i}`)), 'seed');
      doc.getMap(tasksMapName).set('stray', 'not a task');
    });
    await mount();
    await press(button('Neue Aufgabe in „Offen“'));
    await type('Titel', 'Zu viel');
    await press(button('Anlegen'));
    expect(dialog()?.querySelector('[role="alert"]')?.textContent).toBe('Höchstens 2000 Aufgaben je Projekt.');
    expect((await stored()).length).toBe(taskLimits.tasks - 1);
  });

  it.each<[string, object, string, () => void]>([
    ['a scene opens the open draft', { link: { kind: 'scene', documentId: 'anchor', sceneId: '1' } }, 'Zur Szene', () => expect(calls.scene).toHaveBeenCalledWith('draft2', '1')],
    ['a day shows the schedule', { link: { kind: 'day', id: 'day:a' } }, 'Zum Drehplan', () => expect(calls.schedule).toHaveBeenCalledOnce()],
    ['a character shows it', { link: { kind: 'character', name: 'ANNA' } }, 'Zur Figur', () => expect(calls.character).toHaveBeenCalledWith('ANNA')],
  ])('follows a link: %s, saving the dialog first', async (_, fields, label, check) => {
    await seed((doc) => editTasks(doc, [add('a', 'open', 'A', fields)], 'seed'));
    await mount();
    await press(card('A').querySelector('button:last-child'));
    await type('Titel', 'A2');
    await press(button(label));
    check();
    expect(dialog()).toBeNull();
    expect((await stored())[0]?.title).toBe('A2');
  });

  it('shows a deleted scene and a deleted contact faded, and keeps them when other fields are saved', async () => {
    await seed((doc) => editTasks(doc, [add('a', 'open', 'A', { link: { kind: 'scene', documentId: 'anchor', sceneId: '9' }, assignee: { kind: 'contact', id: 'gone' } })], 'seed'));
    await mount();
    expect(card('A').textContent).toBe('AUnbekanntSzene gelöscht');
    expect(card('A').querySelector('[data-gone]')?.textContent).toBe('Szene gelöscht');
    await press(card('A').querySelector('button:last-child'));
    expect(button('Zur Szene')).toBeUndefined();
    await type('Notizen', 'neu');
    await press(button('Speichern'));
    expect((await stored())[0]).toMatchObject({ notes: 'neu', assignee: { kind: 'contact', id: 'gone' }, link: { kind: 'scene', sceneId: '9' } });
  });

  it('lets a reader look but not change', async () => {
    access.canEdit = false;
    await seed((doc) => editTasks(doc, [add('a', 'open', 'A')], 'seed'));
    await mount();
    expect([button('Aufgabe')?.disabled, handle('A')?.disabled, card('A').draggable]).toEqual([true, true, false]);
    expect(document.querySelector('[data-status="doing"]')?.textContent).toContain('Keine Aufgaben.');
    await press(card('A').querySelector('button:last-child'));
    expect(dialog()?.textContent).toContain('Du darfst die Aufgaben ansehen, aber nicht ändern.');
    expect([button('Speichern'), button('Löschen …'), button('Schließen')?.textContent]).toEqual([undefined, undefined, 'Schließen']);
  });
});

describe('the tasks list', { timeout: 60_000 }, () => {
  it('filters the tasks and tells an empty list from one that matches nothing', async () => {
    await seed((doc) =>
      editTasks(doc, [add('a', 'open', 'Alt', { due: '2020-01-01' }), add('b', 'done', 'Fertig', { due: '2020-01-01' }), add('c', 'doing', 'Neu')], 'seed'),
    );
    await mount();
    await press([...document.querySelectorAll('[role="radio"]')].find((node) => node.textContent === 'Liste'));
    const rows = () => [...document.querySelectorAll('tbody tr')].map((row) => [...row.querySelectorAll('td')].map((cell) => cell.textContent));
    expect(rows()).toEqual([
      ['Offen', 'Alt', '—', 'überfällig seit Mi., 01.01.2020', '—'],
      ['In Arbeit', 'Neu', '—', '—', '—'],
      ['Erledigt', 'Fertig', '—', 'bis Mi., 01.01.2020', '—'],
    ]);
    // No team: "Only mine" is not offered.
    expect(document.body.textContent).not.toContain('Nur meine');
    const check = async (label: string) => press([...document.querySelectorAll('label')].find((node) => node.textContent === label)?.querySelector('input'));
    await check('Nur überfällige');
    expect(rows().map((row) => row[1])).toEqual(['Alt']);
    await check('Erledigte ausblenden');
    await check('Nur überfällige');
    expect(rows().map((row) => row[1])).toEqual(['Alt', 'Neu']);
    await act(() => withProjectDoc(storage, 'p1', (doc) => void doc.getMap(tasksMapName).clear()));
    await settle();
    expect(document.body.textContent).toContain('Noch keine Aufgaben.');
  });

  it("offers the project's team as assignees and filters the user's own tasks", async () => {
    await seed((doc) =>
      editTasks(
        doc,
        [add('a', 'open', 'Meine', { assignee: { kind: 'member', id: 'u1', name: 'Ada' } }), add('b', 'open', 'Beas', { assignee: { kind: 'member', id: 'u2', name: 'Bea' } })],
        'seed',
      ),
    );
    const team = crew();
    await mount({ team });
    await settle();
    expect(team.teamMembers).toHaveBeenCalledWith('crew');
    await press(button('Aufgabe'));
    await choose('Zuständig', 'Bea Berg · Team');
    await type('Titel', 'Dritte');
    await press(button('Anlegen'));
    expect((await stored()).find((task) => task.title === 'Dritte')?.assignee).toEqual({ kind: 'member', id: 'u2', name: 'Bea Berg' });

    await press([...document.querySelectorAll('[role="radio"]')].find((node) => node.textContent === 'Liste'));
    const titles = () => [...document.querySelectorAll('tbody tr')].map((row) => row.querySelectorAll('td')[1]?.textContent);
    // The loaded name wins over the one stored with the task.
    expect(document.querySelector('tbody')?.textContent).toContain('Bea Berg');
    await press([...document.querySelectorAll('label')].find((node) => node.textContent === 'Nur meine')?.querySelector('input'));
    expect(titles()).toEqual(['Meine']);
  });
});
