/**
 * The project's tasks in its shared document: reading whatever a peer stored into clean records,
 * their order (status, then order key, then id) and the edit actions, which a view applies in one
 * transaction so that each edit is one undo step.
 */
import * as Y from 'yjs';
import { positionAt, type Ordered } from '../../documents/orderKeys';
import { isValidDate } from '../dates';
import { cut } from '../schedule/schedule';
import { applied } from '../applied';

export const tasksMapName = 'tasks';
export const taskLimits = { tasks: 2000, title: 300, notes: 5000, id: 200, name: 200, position: 200 } as const;

export const taskStatuses = ['open', 'doing', 'done'] as const;
export type TaskStatus = (typeof taskStatuses)[number];
const isStatus = (value: unknown): value is TaskStatus => typeof value === 'string' && (taskStatuses as readonly string[]).includes(value);

export type Assignee = { kind: 'member'; id: string; name: string } | { kind: 'contact'; id: string };
export type TaskLink = { kind: 'scene'; documentId: string; sceneId: string } | { kind: 'day'; id: string } | { kind: 'character'; name: string };
export type Task = {
  id: string;
  title: string;
  notes: string;
  status: TaskStatus;
  position: string;
  assignee: Assignee | null;
  due: string | null;
  link: TaskLink | null;
  createdBy: { id: string; name: string };
  createdAt: number;
};

const defaultPosition = 'i';
const positionPattern = /^[0-9a-z]*[1-9a-z]$/u;

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value) && !(value instanceof Y.AbstractType);
const textOf = (value: unknown, max: number): string => (typeof value === 'string' ? cut(value, max) : '');
/** An id of 1 to 200 characters, or none. */
const idOf = (value: unknown): string | null => (typeof value === 'string' && value.length >= 1 && value.length <= taskLimits.id ? value : null);

function readAssignee(value: unknown): Assignee | null {
  if (!isPlainObject(value)) return null;
  const id = idOf(value.id);
  if (id === null) return null;
  if (value.kind === 'member') return { kind: 'member', id, name: textOf(value.name, taskLimits.name) };
  if (value.kind === 'contact') return { kind: 'contact', id };
  return null;
}

function readLink(value: unknown): TaskLink | null {
  if (!isPlainObject(value)) return null;
  if (value.kind === 'scene') {
    const documentId = idOf(value.documentId);
    const sceneId = idOf(value.sceneId);
    return documentId === null || sceneId === null ? null : { kind: 'scene', documentId, sceneId };
  }
  if (value.kind === 'day') {
    const id = idOf(value.id);
    return id === null ? null : { kind: 'day', id };
  }
  if (value.kind === 'character') {
    const name = textOf(value.name, taskLimits.name).trim();
    return name === '' ? null : { kind: 'character', name };
  }
  return null;
}

function readTask(id: string, entry: Y.Map<unknown>): Task {
  const status = entry.get('status');
  const position = entry.get('position');
  const due = entry.get('due');
  const creator = entry.get('createdBy');
  const createdAt = entry.get('createdAt');
  return {
    id,
    title: textOf(entry.get('title'), taskLimits.title),
    notes: textOf(entry.get('notes'), taskLimits.notes),
    status: isStatus(status) ? status : 'open',
    position: typeof position === 'string' && position.length <= taskLimits.position && positionPattern.test(position) ? position : defaultPosition,
    assignee: readAssignee(entry.get('assignee')),
    due: isValidDate(due) ? due : null,
    link: readLink(entry.get('link')),
    createdBy: isPlainObject(creator) ? { id: idOf(creator.id) ?? '', name: textOf(creator.name, taskLimits.name) } : { id: '', name: '' },
    createdAt: typeof createdAt === 'number' && Number.isFinite(createdAt) && createdAt > 0 ? createdAt : 0,
  };
}

const tasksMap = (doc: Y.Doc) => doc.getMap<unknown>(tasksMapName);

/** The tasks in map order; entries that are no nested map are skipped. */
export function readTasks(doc: Y.Doc): Task[] {
  const tasks: Task[] = [];
  tasksMap(doc).forEach((value, id) => {
    if (value instanceof Y.Map) tasks.push(readTask(id, value as Y.Map<unknown>));
  });
  return tasks;
}

export function observeTasks(doc: Y.Doc, callback: () => void): () => void {
  const map = tasksMap(doc);
  const listener = () => callback();
  map.observeDeep(listener);
  return () => map.unobserveDeep(listener);
}

const compareText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

export function orderTasks(tasks: readonly Task[]): Task[] {
  return [...tasks].sort((a, b) => taskStatuses.indexOf(a.status) - taskStatuses.indexOf(b.status) || compareText(a.position, b.position) || compareText(a.id, b.id));
}

export const assigneeKey = (assignee: Assignee | null): string => (assignee === null ? 'none' : `${assignee.kind}:${assignee.id}`);

export function linkKey(link: TaskLink): string {
  if (link.kind === 'scene') return `scene:${link.documentId}:${link.sceneId}`;
  return link.kind === 'day' ? `day:${link.id}` : `character:${link.name}`;
}

/** Overdue: not done, with a due date before today's local date. */
export const isOverdue = (task: Task, today: string): boolean => task.status !== 'done' && task.due !== null && task.due < today;

export type TaskFields = { title?: string; notes?: string; assignee?: Assignee | null; due?: string | null; link?: TaskLink | null };
export type TaskAction =
  | { kind: 'add'; id: string; status: TaskStatus; fields: TaskFields; createdBy: { id: string; name: string }; createdAt?: number }
  | { kind: 'update'; id: string; fields: TaskFields }
  | { kind: 'move'; id: string; status: TaskStatus; target: string | null; position: 'before' | 'after' }
  | { kind: 'delete'; id: string };

/** A value of none or empty text removes the key; another is written only when it differs. */
function writeValue(entry: Y.Map<unknown>, key: string, value: string | object | null) {
  if (value === null || value === '') {
    if (entry.has(key)) entry.delete(key);
    return;
  }
  const stored = entry.get(key);
  const same = typeof value === 'string' ? stored === value : isPlainObject(stored) && JSON.stringify(stored) === JSON.stringify(value);
  if (!same) entry.set(key, typeof value === 'string' ? value : { ...value });
}

function writeFields(entry: Y.Map<unknown>, fields: TaskFields) {
  if (fields.title !== undefined) writeValue(entry, 'title', cut(fields.title.trim(), taskLimits.title));
  if (fields.notes !== undefined) writeValue(entry, 'notes', cut(fields.notes.trim(), taskLimits.notes));
  if (fields.assignee !== undefined) writeValue(entry, 'assignee', fields.assignee);
  if (fields.due !== undefined) writeValue(entry, 'due', isValidDate(fields.due) ? fields.due : null);
  if (fields.link !== undefined) writeValue(entry, 'link', fields.link);
}

const entryOf = (map: Y.Map<unknown>, id: string): Y.Map<unknown> | null => {
  const value = map.get(id);
  return value instanceof Y.Map ? (value as Y.Map<unknown>) : null;
};

/** The position at `index` among the ordered tasks of a status, renumbering them when their keys collide. */
function positionIn(map: Y.Map<unknown>, lane: readonly Task[], index: number): string {
  const write = (item: Ordered, position: string) => entryOf(map, item.id)?.set('position', position);
  return positionAt(lane, index, write);
}

function laneOf(doc: Y.Doc, status: TaskStatus, without: string | null): Task[] {
  return orderTasks(readTasks(doc)).filter((task) => task.status === status && task.id !== without);
}

function apply(doc: Y.Doc, action: TaskAction) {
  const map = tasksMap(doc);
  switch (action.kind) {
    case 'add': {
      if (map.size >= taskLimits.tasks || map.has(action.id)) return;
      const lane = laneOf(doc, action.status, null);
      const entry = new Y.Map<unknown>();
      entry.set('status', action.status);
      entry.set('position', positionIn(map, lane, lane.length));
      entry.set('createdBy', { id: cut(action.createdBy.id, taskLimits.id), name: cut(action.createdBy.name, taskLimits.name) });
      entry.set('createdAt', action.createdAt ?? Date.now());
      map.set(action.id, entry);
      writeFields(entry, action.fields);
      return;
    }
    case 'update': {
      const entry = entryOf(map, action.id);
      if (entry !== null) writeFields(entry, action.fields);
      return;
    }
    case 'move': {
      const entry = entryOf(map, action.id);
      if (entry === null) return;
      const lane = laneOf(doc, action.status, action.id);
      const at = action.target === null ? -1 : lane.findIndex((task) => task.id === action.target);
      const index = at < 0 ? lane.length : action.position === 'before' ? at : at + 1;
      entry.set('position', positionIn(map, lane, index));
      if (entry.get('status') !== action.status) entry.set('status', action.status);
      return;
    }
    case 'delete':
      if (map.has(action.id)) map.delete(action.id);
  }
}

/** Applies one action or several in one transaction with the given origin. */
export function editTasks(doc: Y.Doc, actions: TaskAction | readonly TaskAction[], origin: unknown): boolean {
  const list = Array.isArray(actions) ? actions : [actions as TaskAction];
  return applied(doc, () => {
    for (const action of list) apply(doc, action);
  }, origin);
}

/** Whether a new task still fits into the project. */
export const taskRoomLeft = (doc: Y.Doc): boolean => tasksMap(doc).size < taskLimits.tasks;
