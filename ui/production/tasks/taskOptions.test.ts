import { beforeAll, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createTextService } from '../../i18n/textService';
import type { Contact } from '../contacts/contacts';
import {
  assigneeFilterKeys,
  assigneeOptions,
  filterTasks,
  linkTargets,
  nameOf,
  noFilters,
  resolveLink,
  savedActions,
  type AssigneeSource,
  type TaskDraft,
  type Translate,
} from './taskOptions';
import { editTasks, readTasks, type Task } from './tasks';

let t: Translate;
beforeAll(async () => {
  const service = await createTextService('de');
  t = service.t.bind(service) as unknown as Translate;
});

const contact = (id: string, name: string, department: Contact['department'] = 'camera'): Contact => ({ id, name, department, job: '', phone: '', email: '', notes: '', roles: [] });
const contacts = [contact('c1', 'Ada Kern'), contact('c2', '  ', 'cast')];
const user = { id: 'u1', name: 'Mara' };
const task = (id: string, patch: Partial<Task> = {}): Task => ({
  id,
  title: id,
  notes: '',
  status: 'open',
  position: 'i',
  assignee: null,
  due: null,
  link: null,
  createdBy: { id: '', name: '' },
  createdAt: 0,
  ...patch,
});

describe('whom a task can be assigned to', () => {
  it.each<[string, AssigneeSource, string[]]>([
    ['no team: nobody and the contacts', { user, team: null, contacts }, ['none', 'contact:c1', 'contact:c2']],
    ['a team while signed in: the user first, then the other members', { user, team: [user, { id: 'u2', name: 'Jo' }], contacts: [] }, ['none', 'member:u1', 'member:u2']],
    ['a team without a signed-in user offers no members', { user: null, team: [{ id: 'u2', name: 'Jo' }], contacts: [] }, ['none']],
  ])('%s', (_, source, keys) => {
    expect(assigneeOptions(source, t).map((option) => option.key)).toEqual(keys);
  });

  it('labels contacts with name and department and members by their role', () => {
    const labels = assigneeOptions({ user, team: [{ id: 'u2', name: 'Jo' }], contacts }, t).map((option) => option.label);
    expect(labels).toEqual(['Niemand', 'Mara (du)', 'Jo · Team', 'Ada Kern · Kamera', 'Ohne Namen · Besetzung']);
  });

  it.each<[string, Task['assignee'], AssigneeSource, string | null]>([
    ['nobody', null, { user, team: null, contacts }, null],
    ['a contact', { kind: 'contact', id: 'c1' }, { user, team: null, contacts }, 'Ada Kern'],
    ['a deleted contact', { kind: 'contact', id: 'gone' }, { user, team: null, contacts }, 'Unbekannt'],
    ['the signed-in user over the stored name', { kind: 'member', id: 'u1', name: 'Alt' }, { user, team: null, contacts }, 'Mara'],
    ['a loaded member over the stored name', { kind: 'member', id: 'u2', name: 'Alt' }, { user, team: [{ id: 'u2', name: 'Jo' }], contacts }, 'Jo'],
    ['a member not loaded keeps the stored name', { kind: 'member', id: 'u3', name: 'Kai' }, { user: null, team: null, contacts }, 'Kai'],
    ['a member without a name', { kind: 'member', id: 'u3', name: '' }, { user: null, team: null, contacts }, 'Unbekannt'],
  ])('names %s', (_, assignee, source, name) => {
    expect(nameOf(assignee, source, t)).toBe(name);
  });
});

describe('what a task can be about', () => {
  const scripts = [
    { documentId: 'draft2', documentPart: 'anchor', mark: '', scenes: [{ id: 's1', number: '1', headingText: 'INT. KÜCHE – TAG' }, { id: 's2', number: '2', headingText: ' ' }] },
    { documentId: 'ep2', documentPart: 'ep2', mark: '2', scenes: [{ id: 's9', number: '4', headingText: 'EXT. HAFEN – NACHT' }] },
  ];
  const days = [
    { day: 1, breakId: 'day:a', date: null },
    { day: 2, breakId: 'day:b', date: '2026-03-06' },
  ];
  const targets = () => linkTargets(scripts, days, ['ANNA', ' ANNA ', '', 'BEN'], t, (date) => `[${date}]`);

  it('links the scenes of a draft to the anchor its drafts share and numbers them with the mark', () => {
    expect(targets().scene.map((target) => [target.link, target.label, target.short, target.documentId])).toEqual([
      [{ kind: 'scene', documentId: 'anchor', sceneId: 's1' }, '1 · INT. KÜCHE – TAG', 'Szene 1', 'draft2'],
      [{ kind: 'scene', documentId: 'anchor', sceneId: 's2' }, '2 · Szene ohne Überschrift', 'Szene 2', 'draft2'],
      [{ kind: 'scene', documentId: 'ep2', sceneId: 's9' }, '2.4 · EXT. HAFEN – NACHT', 'Szene 2.4', 'ep2'],
    ]);
  });

  it('offers the shooting days with their date and each character once', () => {
    expect(targets().day.map((target) => target.label)).toEqual(['Drehtag 1', 'Drehtag 2 · [2026-03-06]']);
    expect(targets().character.map((target) => target.label)).toEqual(['ANNA', 'BEN']);
  });

  it.each<[string, Task['link'] & object, { text: string; found: boolean }]>([
    ['a scene', { kind: 'scene', documentId: 'anchor', sceneId: 's1' }, { text: 'Szene 1', found: true }],
    ['a deleted scene', { kind: 'scene', documentId: 'anchor', sceneId: 'gone' }, { text: 'Szene gelöscht', found: false }],
    ['a day', { kind: 'day', id: 'day:b' }, { text: 'Drehtag 2', found: true }],
    ['a deleted day', { kind: 'day', id: 'day:z' }, { text: 'Drehtag gelöscht', found: false }],
    ['a character no longer in the script', { kind: 'character', name: 'CLARA' }, { text: 'CLARA', found: true }],
  ])('resolves %s', (_, link, expected) => {
    expect(resolveLink(link, targets(), t)).toMatchObject(expected);
  });
});

describe('the list filters', () => {
  const today = '2026-05-10';
  const tasks = [
    task('late', { due: '2026-05-09', assignee: { kind: 'member', id: 'u1', name: 'Mara' } }),
    task('today', { due: '2026-05-10', assignee: { kind: 'contact', id: 'c1' } }),
    task('lateDone', { due: '2026-05-01', status: 'done' }),
    task('plain', { status: 'doing' }),
  ];
  it.each<[string, Partial<typeof noFilters>, string[]]>([
    ['none', {}, ['late', 'today', 'lateDone', 'plain']],
    ['only mine', { mine: true }, ['late']],
    ['only overdue: not today, not done', { overdue: true }, ['late']],
    ['hide done', { hideDone: true }, ['late', 'today', 'plain']],
    ['one contact', { assignee: 'contact:c1' }, ['today']],
    ['nobody, hiding done', { assignee: 'none', hideDone: true }, ['plain']],
  ])('%s', (_, filters, ids) => {
    expect(filterTasks(tasks, { ...noFilters, ...filters }, today, 'u1').map((each) => each.id)).toEqual(ids);
  });

  it('offers nobody, the assignees some task has, and the chosen key', () => {
    const options = assigneeOptions({ user, team: null, contacts }, t);
    expect(assigneeFilterKeys(tasks, options, null)).toEqual(['none', 'contact:c1']);
    expect(assigneeFilterKeys(tasks, options, 'member:u1')).toEqual(['none', 'contact:c1', 'member:u1']);
  });
});

describe('the actions of a saved dialog', () => {
  const draft = (patch: Partial<TaskDraft> = {}): TaskDraft => ({ title: 'Drehort', notes: '', status: 'open', due: '', assignee: null, link: null, ...patch });

  it('makes a new task one add with trimmed texts and the author', () => {
    expect(savedActions(null, draft({ title: '  Drehort ', notes: ' n ', status: 'doing', due: '2026-06-01' }), 'n1', user)).toEqual([
      { kind: 'add', id: 'n1', status: 'doing', fields: { title: 'Drehort', notes: 'n', assignee: null, due: '2026-06-01', link: null }, createdBy: user },
    ]);
  });

  it.each<[string, Partial<TaskDraft>, object]>([
    ['nothing changed', {}, {}],
    ['only spaces around the title', { title: ' Drehort ' }, {}],
    ['the same link as a fresh object', { link: { kind: 'day', id: 'day:a' } }, {}],
    ['the assignee and the due date', { assignee: { kind: 'contact', id: 'c1' }, due: '' }, { assignee: { kind: 'contact', id: 'c1' }, due: null }],
    ['the link removed', { link: null, title: 'Neu' }, { link: null, title: 'Neu' }],
  ])('sends only what changed: %s', (_, patch, fields) => {
    const stored = task('t1', { title: 'Drehort', due: '2026-06-01', link: { kind: 'day', id: 'day:a' } });
    const base = draft({ due: '2026-06-01', link: { kind: 'day', id: 'day:a' } });
    expect(savedActions(stored, { ...base, ...patch }, 'unused', user)).toEqual([{ kind: 'update', id: 't1', fields }]);
  });

  it('turns a changed status into a move to the end of the new lane, undone as one step', () => {
    const doc = new Y.Doc();
    const origin = Symbol('test');
    editTasks(doc, [0, 1].map((i) => ({ kind: 'add', id: `d${i}`, status: 'done', fields: { title: `d${i}` }, createdBy: user })), origin);
    editTasks(doc, { kind: 'add', id: 't1', status: 'open', fields: { title: 'Drehort' }, createdBy: user }, origin);
    const undo = new Y.UndoManager(doc.getMap('tasks'), { trackedOrigins: new Set([origin]), captureTimeout: 0 });
    const before = readTasks(doc).find((each) => each.id === 't1')!;
    editTasks(doc, savedActions(before, draft({ status: 'done' }), 'unused', user), origin);
    const done = readTasks(doc).filter((each) => each.status === 'done').sort((a, b) => (a.position < b.position ? -1 : 1));
    expect(done.map((each) => each.id)).toEqual(['d0', 'd1', 't1']);
    undo.undo();
    expect(readTasks(doc).find((each) => each.id === 't1')).toEqual(before);
  });
});
