import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { assigneeKey, editTasks, isOverdue, linkKey, orderTasks, readTasks, taskLimits, tasksMapName, taskRoomLeft, type Task, type TaskAction } from './tasks';
import { tasksOrigin, tasksUndoManager } from './useTasks';

/** Stores raw values as a peer might, bypassing the actions. */
function stored(entries: Record<string, unknown>): Y.Doc {
  const doc = new Y.Doc();
  const map = doc.getMap<unknown>(tasksMapName);
  for (const [id, value] of Object.entries(entries)) {
    if (isRecord(value)) {
      const entry = new Y.Map<unknown>();
      for (const [name, field] of Object.entries(value)) entry.set(name, field);
      map.set(id, entry);
    } else map.set(id, value);
  }
  return doc;
}
const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const only = (doc: Y.Doc) => readTasks(doc)[0]!;
const author = { id: 'u1', name: 'Mara' };
const add = (id: string, status: Task['status'] = 'open', title = id): Extract<TaskAction, { kind: 'add' }> => ({ kind: 'add', id, status, fields: { title }, createdBy: author, createdAt: 1000 });
const lanes = (doc: Y.Doc) => Object.fromEntries(['open', 'doing', 'done'].map((status) => [status, orderTasks(readTasks(doc)).filter((task) => task.status === status).map((task) => task.id)]));

describe('reading tasks', () => {
  it.each([
    ['an empty entry', {}, { title: '', notes: '', status: 'open', position: 'i', assignee: null, due: null, link: null, createdBy: { id: '', name: '' }, createdAt: 0 }],
    ['an unknown status and a bad position', { status: 'blocked', position: 'A1' }, { status: 'open', position: 'i' }],
    ['a position ending in 0', { position: 'k0' }, { position: 'i' }],
    ['an over-long position', { position: 'k'.repeat(201) }, { position: 'i' }],
    ['a good position', { status: 'done', position: 'k4z' }, { status: 'done', position: 'k4z' }],
    ['over-long texts', { title: 't'.repeat(301), notes: 'n'.repeat(5001) }, { title: 't'.repeat(300), notes: 'n'.repeat(5000) }],
    ['wrong types', { title: 5, notes: false, createdAt: -3, due: 20260101 }, { title: '', notes: '', createdAt: 0, due: null }],
    ['an invalid due date', { due: '2027-02-29' }, { due: null }],
    ['a valid due date', { due: '2028-02-29' }, { due: '2028-02-29' }],
    ['a member with a long name', { assignee: { kind: 'member', id: 'u7', name: 'N'.repeat(250) } }, { assignee: { kind: 'member', id: 'u7', name: 'N'.repeat(200) } }],
    ['a contact', { assignee: { kind: 'contact', id: 'c1', name: 'ignored' } }, { assignee: { kind: 'contact', id: 'c1' } }],
    ['an assignee with an empty id', { assignee: { kind: 'contact', id: '' } }, { assignee: null }],
    ['an assignee with a long id', { assignee: { kind: 'member', id: 'x'.repeat(201), name: 'A' } }, { assignee: null }],
    ['an assignee of unknown kind', { assignee: { kind: 'robot', id: 'r' } }, { assignee: null }],
    ['a scene link', { link: { kind: 'scene', documentId: 'd', sceneId: 's' } }, { link: { kind: 'scene', documentId: 'd', sceneId: 's' } }],
    ['a scene link without scene', { link: { kind: 'scene', documentId: 'd' } }, { link: null }],
    ['a day link', { link: { kind: 'day', id: 'day:x' } }, { link: { kind: 'day', id: 'day:x' } }],
    ['a character link with blanks', { link: { kind: 'character', name: '  ANNA ' } }, { link: { kind: 'character', name: 'ANNA' } }],
    ['a blank character link', { link: { kind: 'character', name: '   ' } }, { link: null }],
    ['a creator with a long id', { createdBy: { id: 'i'.repeat(201), name: 'Kai' }, createdAt: 17 }, { createdBy: { id: '', name: 'Kai' }, createdAt: 17 }],
  ])('reads %s', (_, value, expected) => {
    expect(only(stored({ t1: value }))).toMatchObject({ id: 't1', ...expected });
  });

  it('skips entries that are no nested map', () => {
    expect(readTasks(stored({ a: 'text', b: 3, c: { title: 'C' } })).map((task) => task.id)).toEqual(['c']);
  });

  it('orders by status, then position, then id, and knows overdue tasks', () => {
    const doc = stored({
      d: { status: 'done', position: 'a' },
      c: { status: 'doing', position: 'k' },
      b: { status: 'open', position: 'k' },
      a: { status: 'open', position: 'k' },
      e: { status: 'open', position: 'c', due: '2026-05-03' },
    });
    const ordered = orderTasks(readTasks(doc));
    expect(ordered.map((task) => task.id)).toEqual(['e', 'a', 'b', 'c', 'd']);
    expect(isOverdue(ordered[0]!, '2026-05-04')).toBe(true);
    expect(isOverdue(ordered[0]!, '2026-05-03')).toBe(false);
    expect(isOverdue({ ...ordered[0]!, status: 'done' }, '2026-05-04')).toBe(false);
  });

  it.each([
    [null, 'none'],
    [{ kind: 'member', id: 'u1', name: 'Mara' }, 'member:u1'],
    [{ kind: 'contact', id: 'c9' }, 'contact:c9'],
  ] as const)('names the assignee %o by %s', (assignee, key) => expect(assigneeKey(assignee)).toBe(key));

  it.each([
    [{ kind: 'scene', documentId: 'd1', sceneId: 's2' }, 'scene:d1:s2'],
    [{ kind: 'day', id: 'day:k' }, 'day:day:k'],
    [{ kind: 'character', name: 'BEN' }, 'character:BEN'],
  ] as const)('names the link %o by %s', (link, key) => expect(linkKey(link)).toBe(key));
});

describe('task actions', () => {
  it('adds tasks at the end of their lane with author and time, and writes fields by the rules', () => {
    const doc = new Y.Doc();
    editTasks(doc, [add('a'), add('b'), add('c', 'doing')], tasksOrigin);
    editTasks(doc, { kind: 'add', id: 'd', status: 'open', fields: { title: '  Drehgenehmigung  ', notes: ' \n ', due: '31.12.2026', link: { kind: 'day', id: 'day:1' } }, createdBy: { id: 'u'.repeat(250), name: 'Mara' } }, tasksOrigin);
    expect(lanes(doc)).toEqual({ open: ['a', 'b', 'd'], doing: ['c'], done: [] });
    const entry = doc.getMap(tasksMapName).get('d') as Y.Map<unknown>;
    expect([...entry.keys()].sort()).toEqual(['createdAt', 'createdBy', 'link', 'position', 'status', 'title']);
    expect(readTasks(doc).find((task) => task.id === 'd')).toMatchObject({ title: 'Drehgenehmigung', due: null, link: { kind: 'day', id: 'day:1' }, createdBy: { id: 'u'.repeat(200), name: 'Mara' } });
    // An add with a known id changes nothing.
    editTasks(doc, add('a', 'done', 'anders'), tasksOrigin);
    expect(readTasks(doc).find((task) => task.id === 'a')).toMatchObject({ status: 'open', title: 'a', createdAt: 1000 });
  });

  it('updates only given fields, removes emptied ones and leaves equal values unwritten', () => {
    const doc = new Y.Doc();
    editTasks(doc, { ...add('a'), fields: { title: 'Kostüm', assignee: { kind: 'contact', id: 'c1' }, due: '2026-06-01' } }, tasksOrigin);
    let changes = 0;
    doc.getMap(tasksMapName).observeDeep(() => changes++);
    editTasks(doc, { kind: 'update', id: 'a', fields: { title: ' Kostüm ', assignee: { kind: 'contact', id: 'c1' } } }, tasksOrigin);
    expect(changes).toBe(0);
    editTasks(doc, { kind: 'update', id: 'a', fields: { due: 'bald', assignee: null, notes: 'Anprobe am Montag' } }, tasksOrigin);
    editTasks(doc, { kind: 'update', id: 'missing', fields: { title: 'X' } }, tasksOrigin);
    expect(readTasks(doc)).toEqual([expect.objectContaining({ id: 'a', title: 'Kostüm', due: null, assignee: null, notes: 'Anprobe am Montag' })]);
    expect((doc.getMap(tasksMapName).get('a') as Y.Map<unknown>).has('due')).toBe(false);
  });

  it.each([
    ['before a task of the same lane', { id: 'c', status: 'open', target: 'a', position: 'before' }, { open: ['c', 'a', 'b'], doing: ['x'], done: [] }],
    ['after a task of the same lane', { id: 'a', status: 'open', target: 'b', position: 'after' }, { open: ['b', 'a', 'c'], doing: ['x'], done: [] }],
    ['into another lane before its task', { id: 'b', status: 'doing', target: 'x', position: 'before' }, { open: ['a', 'c'], doing: ['b', 'x'], done: [] }],
    ['to the end of a lane without target', { id: 'a', status: 'done', target: null, position: 'after' }, { open: ['b', 'c'], doing: ['x'], done: ['a'] }],
    ['to the end when the target is in another lane', { id: 'x', status: 'open', target: 'zz', position: 'before' }, { open: ['a', 'b', 'c', 'x'], doing: [], done: [] }],
  ] as const)('moves %s', (_, move, expected) => {
    const doc = new Y.Doc();
    editTasks(doc, [add('a'), add('b'), add('c'), add('x', 'doing')], tasksOrigin);
    editTasks(doc, { kind: 'move', ...move }, tasksOrigin);
    expect(lanes(doc)).toEqual(expected);
  });

  it('renumbers a lane whose stored keys collide before placing a task between them', () => {
    const doc = stored({ a: { position: 'k' }, b: { position: 'k' }, c: { position: 'k' }, m: { status: 'doing' } });
    editTasks(doc, { kind: 'move', id: 'm', status: 'open', target: 'b', position: 'before' }, tasksOrigin);
    const open = orderTasks(readTasks(doc)).filter((task) => task.status === 'open');
    expect(open.map((task) => task.id)).toEqual(['a', 'm', 'b', 'c']);
    expect(new Set(open.map((task) => task.position)).size).toBe(4);
  });

  it('refuses a new task at 2000 but still edits the stored ones', () => {
    const doc = new Y.Doc();
    editTasks(doc, Array.from({ length: taskLimits.tasks - 1 }, (_, i) => add(`t${i}`)), tasksOrigin);
    expect(taskRoomLeft(doc)).toBe(true);
    editTasks(doc, add('last'), tasksOrigin);
    expect(taskRoomLeft(doc)).toBe(false);
    editTasks(doc, [add('over'), { kind: 'update', id: 't3', fields: { title: 'Geändert' } }], tasksOrigin);
    const tasks = readTasks(doc);
    expect([tasks.length, tasks.some((task) => task.id === 'over'), tasks.find((task) => task.id === 't3')?.title]).toEqual([taskLimits.tasks, false, 'Geändert']);
  });
});

describe('undoing task edits', () => {
  it('undoes and redoes an edit, a drag and a deletion one step each, leaving a peer’s edits alone', () => {
    const doc = new Y.Doc();
    const peer = new Y.Doc();
    const sync = () => {
      Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
      Y.applyUpdate(doc, Y.encodeStateAsUpdate(peer));
    };
    const undo = tasksUndoManager(doc);
    editTasks(doc, [add('a'), add('b')], tasksOrigin);
    editTasks(doc, { kind: 'update', id: 'a', fields: { title: 'Motiv sichern', due: '2026-07-01' } }, tasksOrigin);
    editTasks(doc, { kind: 'move', id: 'a', status: 'doing', target: null, position: 'after' }, tasksOrigin);
    editTasks(doc, { kind: 'delete', id: 'b' }, tasksOrigin);
    sync();
    // The peer adds a task and retitles one; neither is in this user's history.
    editTasks(peer, add('p', 'done', 'Vom Kollegen'), tasksOrigin);
    (peer.getMap(tasksMapName).get('a') as Y.Map<unknown>).set('notes', 'Notiz vom Kollegen');
    sync();
    // Something done without the tasks' origin is not recorded either.
    editTasks(doc, { kind: 'update', id: 'p', fields: { notes: 'geladen' } }, 'load');

    const state = () => ({ lanes: lanes(doc), a: readTasks(doc).find((task) => task.id === 'a') });
    undo.undo();
    expect(state().lanes).toEqual({ open: ['b'], doing: ['a'], done: ['p'] });
    undo.undo();
    expect(state().lanes).toEqual({ open: ['a', 'b'], doing: [], done: ['p'] });
    undo.undo();
    expect(state().a).toMatchObject({ title: 'a', due: null, notes: 'Notiz vom Kollegen' });
    undo.redo();
    undo.redo();
    expect(state().lanes).toEqual({ open: ['b'], doing: ['a'], done: ['p'] });
    expect(state().a).toMatchObject({ title: 'Motiv sichern', due: '2026-07-01', notes: 'Notiz vom Kollegen' });
    undo.redo();
    expect(state().lanes).toEqual({ open: [], doing: ['a'], done: ['p'] });
    expect(readTasks(doc).find((task) => task.id === 'p')?.notes).toBe('geladen');
    expect(undo.redoStack.length).toBe(0);
  });

  it('takes an update and a move of one edit back as one step, restoring status and position', () => {
    const doc = new Y.Doc();
    const undo = tasksUndoManager(doc);
    editTasks(doc, [add('a'), add('b'), add('c', 'done')], tasksOrigin);
    const before = readTasks(doc).find((task) => task.id === 'a');
    editTasks(doc, [{ kind: 'update', id: 'a', fields: {} }, { kind: 'move', id: 'a', status: 'done', target: null, position: 'after' }], tasksOrigin);
    expect(lanes(doc)).toEqual({ open: ['b'], doing: [], done: ['c', 'a'] });
    undo.undo();
    expect(readTasks(doc).find((task) => task.id === 'a')).toEqual(before);
    expect(lanes(doc)).toEqual({ open: ['a', 'b'], doing: [], done: ['c'] });
  });
});
