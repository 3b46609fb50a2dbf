/**
 * What the tasks view offers and shows around the stored tasks: the people a task can be assigned
 * to and their names, the scenes, shooting days and characters it can be about and how a stored
 * link reads now, the list's filters and the actions a saved dialog becomes.
 */
import type { Contact } from '../contacts/contacts';
import { isValidDate } from '../dates';
import { assigneeKey, isOverdue, linkKey, taskLimits, type Assignee, type Task, type TaskAction, type TaskFields, type TaskLink, type TaskStatus } from './tasks';

export type Translate = (key: string, values?: Record<string, unknown>) => string;

export type Person = { id: string; name: string };

/**
 * Whom a task can be assigned to. `team` is the open project's team (its loaded members), or none
 * when the project has no team or nobody is signed in; the signed-in user is offered with the team.
 */
export type AssigneeSource = { user: Person | null; team: readonly Person[] | null; contacts: readonly Contact[] };

export type AssigneeOption = { key: string; assignee: Assignee | null; label: string };

const contactName = (contact: Contact, t: Translate) => (contact.name.trim() === '' ? t('contacts.unnamed') : contact.name);

export function assigneeOptions(source: AssigneeSource, t: Translate): AssigneeOption[] {
  const options: AssigneeOption[] = [{ key: 'none', assignee: null, label: t('tasks.nobody') }];
  const member = (person: Person, label: string) => {
    const assignee: Assignee = { kind: 'member', id: person.id, name: person.name };
    options.push({ key: assigneeKey(assignee), assignee, label });
  };
  if (source.team !== null && source.user !== null) {
    member(source.user, t('tasks.me', { name: source.user.name }));
    for (const person of source.team) if (person.id !== source.user.id) member(person, t('tasks.member', { name: person.name }));
  }
  for (const contact of source.contacts) {
    const assignee: Assignee = { kind: 'contact', id: contact.id };
    options.push({ key: assigneeKey(assignee), assignee, label: t('tasks.contact', { name: contactName(contact, t), department: t(`contacts.departments.${contact.department}`) }) });
  }
  return options;
}

/** The shown name of an assignee, or none for nobody. */
export function nameOf(assignee: Assignee | null, source: AssigneeSource, t: Translate): string | null {
  if (assignee === null) return null;
  if (assignee.kind === 'contact') {
    const contact = source.contacts.find((each) => each.id === assignee.id);
    return contact === undefined ? t('tasks.unknownPerson') : contactName(contact, t);
  }
  if (source.user !== null && source.user.id === assignee.id) return source.user.name;
  const loaded = source.team?.find((person) => person.id === assignee.id)?.name;
  return loaded ?? (assignee.name === '' ? t('tasks.unknownPerson') : assignee.name);
}

export type LinkKind = TaskLink['kind'];
export const linkKinds: readonly LinkKind[] = ['scene', 'day', 'character'];

export type LinkTarget = { key: string; link: TaskLink; label: string; short: string; documentId?: string };
export type LinkTargets = Record<LinkKind, LinkTarget[]>;

/** A screenplay of the project: its own document, the anchor its drafts share, its mark and scenes. */
export type TaskScript = { documentId: string; documentPart: string; mark: string; scenes: readonly { id: string; number: string; headingText: string }[] };
export type TaskDay = { day: number; breakId: string; date: string | null };

export function linkTargets(scripts: readonly TaskScript[], days: readonly TaskDay[], characters: readonly string[], t: Translate, dateLabel: (date: string) => string): LinkTargets {
  const scene = scripts.flatMap((script) =>
    script.scenes.map((each): LinkTarget => {
      const link: TaskLink = { kind: 'scene', documentId: script.documentPart, sceneId: each.id };
      const number = script.mark === '' ? each.number : `${script.mark}.${each.number}`;
      const heading = each.headingText.trim() === '' ? t('palette.untitledScene') : each.headingText.trim();
      return { key: linkKey(link), link, label: t('tasks.link.sceneOption', { number, heading }), short: t('tasks.link.sceneShort', { number }), documentId: script.documentId };
    }),
  );
  const day = days.map((each): LinkTarget => {
    const link: TaskLink = { kind: 'day', id: each.breakId };
    const label = each.date === null ? t('tasks.link.day', { day: each.day }) : t('tasks.link.dayDated', { day: each.day, date: dateLabel(each.date) });
    return { key: linkKey(link), link, label, short: t('tasks.link.day', { day: each.day }) };
  });
  const character = characters
    .map((name) => name.slice(0, taskLimits.name).trim())
    .filter((name, i, all) => name !== '' && all.indexOf(name) === i)
    .map((name): LinkTarget => {
      const link: TaskLink = { kind: 'character', name };
      return { key: linkKey(link), link, label: name, short: name };
    });
  return { scene, day, character };
}

export type ResolvedLink = { text: string; found: boolean; target: LinkTarget | null };

/** How a stored link reads now: a scene or day that is gone stays stored and shows as deleted. */
export function resolveLink(link: TaskLink, targets: LinkTargets, t: Translate): ResolvedLink {
  const key = linkKey(link);
  const target = targets[link.kind].find((each) => each.key === key) ?? null;
  if (link.kind === 'character') return { text: link.name, found: true, target: target ?? { key, link, label: link.name, short: link.name } };
  if (target !== null) return { text: target.short, found: true, target };
  return { text: t(link.kind === 'scene' ? 'tasks.link.sceneGone' : 'tasks.link.dayGone'), found: false, target: null };
}

export type TaskFilters = { mine: boolean; overdue: boolean; hideDone: boolean; assignee: string | null };
export const noFilters: TaskFilters = { mine: false, overdue: false, hideDone: false, assignee: null };

export function filterTasks(tasks: readonly Task[], filters: TaskFilters, today: string, userId: string | null): Task[] {
  return tasks.filter(
    (task) =>
      (!filters.mine || (userId !== null && task.assignee?.kind === 'member' && task.assignee.id === userId)) &&
      (!filters.overdue || isOverdue(task, today)) &&
      (!filters.hideDone || task.status !== 'done') &&
      (filters.assignee === null || assigneeKey(task.assignee) === filters.assignee),
  );
}

/** The assignee filter's choices: nobody, the chosen key, and every option some task has. */
export function assigneeFilterKeys(tasks: readonly Task[], options: readonly AssigneeOption[], chosen: string | null): string[] {
  const held = new Set(tasks.map((task) => assigneeKey(task.assignee)));
  const keys = ['none', ...options.filter((option) => option.key !== 'none' && held.has(option.key)).map((option) => option.key)];
  if (chosen !== null && !keys.includes(chosen)) keys.push(chosen);
  return keys;
}

/** What the dialog holds. */
export type TaskDraft = { title: string; notes: string; status: TaskStatus; due: string; assignee: Assignee | null; link: TaskLink | null };

export const draftOf = (task: Task): TaskDraft => ({ title: task.title, notes: task.notes, status: task.status, due: task.due ?? '', assignee: task.assignee, link: task.link });

export const draftProblems = (draft: TaskDraft) => {
  const title = draft.title.trim() === '';
  const due = draft.due !== '' && !isValidDate(draft.due);
  return { title, due, valid: !title && !due };
};

const sameLink = (a: TaskLink | null, b: TaskLink | null) => (a === null ? 'none' : linkKey(a)) === (b === null ? 'none' : linkKey(b));

/**
 * The actions a saved dialog becomes: an `add` for a new task; for a stored one an `update` with the
 * fields that changed and, when the status changed, a move to the end of the new lane.
 */
export function savedActions(stored: Task | null, draft: TaskDraft, id: string, author: Person): TaskAction[] {
  const due = draft.due === '' ? null : draft.due;
  if (stored === null) {
    const fields: TaskFields = { title: draft.title.trim(), notes: draft.notes.trim(), assignee: draft.assignee, due, link: draft.link };
    return [{ kind: 'add', id, status: draft.status, fields, createdBy: author }];
  }
  const fields: TaskFields = {};
  if (draft.title.trim() !== stored.title) fields.title = draft.title;
  if (draft.notes.trim() !== stored.notes) fields.notes = draft.notes;
  if (assigneeKey(draft.assignee) !== assigneeKey(stored.assignee)) fields.assignee = draft.assignee;
  if (due !== stored.due) fields.due = due;
  if (!sameLink(draft.link, stored.link)) fields.link = draft.link;
  const actions: TaskAction[] = [{ kind: 'update', id: stored.id, fields }];
  if (draft.status !== stored.status) actions.push({ kind: 'move', id: stored.id, status: draft.status, target: null, position: 'after' });
  return actions;
}
