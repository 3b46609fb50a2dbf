/**
 * The project's tasks: a board with one lane per status, whose cards move by dragging or by the
 * arrow keys on their handle, or a list with filters; the task dialog for adding and changing a
 * task. Every change is one edit in the tasks' own undo scope.
 */
import { useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { CalendarBlank, DotsSixVertical, FilmSlate, Person, UserCircle, Warning } from '@phosphor-icons/react';
import { useAccountStore } from '../../account/AccountContext';
import { useSettingsStore } from '../../shell/frame';
import { newElementId } from '../../screenplay/ids';
import { Button, Dialog, DialogActions, SegmentedControl, Select, TextInput, relativeDateTimeLabel, useDateLocale, ConfirmDialog } from '../../shell/controls';
import { UndoButtons, useUndoKeys, useUndoState } from '../../shell/undo';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { useBoard, type BoardScript } from '../schedule/board';
import { useDateLabel } from '../labels';
import { useContacts } from '../contacts/useContacts';
import { useTeamMembers } from '../../account/teamMembers';
import { localToday } from '../calendar/month';
import scheduleStyles from '../schedule/schedule.module.css';
import fieldStyles from '../calendar/calendar.module.css';
import {
  assigneeFilterKeys,
  assigneeOptions,
  draftOf,
  draftProblems,
  filterTasks,
  linkKinds,
  linkTargets,
  nameOf,
  noFilters,
  resolveLink,
  savedActions,
  type AssigneeSource,
  type LinkKind,
  type LinkTargets,
  type Person as PersonRecord,
  type TaskDraft,
  type TaskFilters,
  type Translate,
} from './taskOptions';
import { assigneeKey, isOverdue, linkKey, orderTasks, taskLimits, taskStatuses, type Task, type TaskAction, type TaskLink, type TaskStatus } from './tasks';
import { useTasks } from './useTasks';
import styles from './tasks.module.css';
import { DateInput } from '../DateInput';

export const taskDragType = 'application/x-quillhaven-task';

export type TasksViewProps = {
  projectId: string;
  /** The project's screenplays; a draft's scenes are linked through the anchor its drafts share. */
  scripts: readonly BoardScript[];
  characters: readonly string[];
  onOpenScene(documentId: string, sceneId: string): void;
  onShowSchedule(): void;
  onShowCharacter(name: string): void;
};

/**
 * Whom tasks can be assigned to: the signed-in user and the project's contacts. The project's
 * team is not loaded here yet, so neither the user nor members are offered as team members.
 */
function useAssigneeSource(projectId: string): AssigneeSource {
  const user = useAccountStore((state) => state.user);
  const { contacts } = useContacts(projectId);
  // The open project's team, fetched once the view shows; while it loads only the user is offered.
  const members = useTeamMembers();
  const load = members?.load;
  useEffect(() => load?.(), [load]);
  const team = members === null ? null : members.members;
  return useMemo(
    () => ({ user: user === null ? null : { id: user.id, name: user.name }, team, contacts: contacts ?? [] }),
    [user, team, contacts],
  );
}

/** The author of a new task: the signed-in user, else the name set for comments. */
function useAuthor(): PersonRecord {
  const user = useAccountStore((state) => state.user);
  const configured = useSettingsStore((state) => state.settings['comments.author']);
  return user === null ? { id: '', name: configured.trim() } : { id: user.id, name: user.name };
}

type Editing = { task: Task | null; status: TaskStatus };

export function TasksView({ projectId, scripts, characters, onOpenScene, onShowSchedule, onShowCharacter }: TasksViewProps) {
  const { t } = useTranslation();
  const translate = t as unknown as Translate;
  const { canEdit } = useProjectAccess();
  const locale = useDateLocale();
  const shortDate = useDateLabel('short');
  const { tasks: stored, error, edit, undoManager, roomLeft } = useTasks(projectId);
  const source = useAssigneeSource(projectId);
  const author = useAuthor();
  const { board } = useBoard(projectId, scripts, locale);
  const [mode, setMode] = useState<'board' | 'list'>('board');
  const [editing, setEditing] = useState<Editing | null>(null);
  const [deleting, setDeleting] = useState<Task | null>(null);
  const root = useRef<HTMLElement | null>(null);

  const loaded = stored !== null;
  const writable = canEdit && loaded;
  const tasks = useMemo(() => orderTasks(stored ?? []), [stored]);
  const today = localToday();
  const late = tasks.filter((task) => isOverdue(task, today)).length;
  const targets = useMemo(
    () =>
      linkTargets(
        scripts.map((script) => ({ documentId: script.documentId, documentPart: script.documentPart, mark: script.mark, scenes: script.index.scenes })),
        board?.days ?? [],
        characters,
        translate,
        shortDate,
      ),
    [scripts, board, characters, translate, shortDate],
  );
  const options = useMemo(() => assigneeOptions(source, translate), [source, translate]);

  const undoState = useUndoState(undoManager, canEdit);
  const names = { group: t('tasks.title'), undo: t('tasks.undo'), redo: t('tasks.redo') };
  useUndoKeys(root, undoState, names);

  const count = t('tasks.count', { count: tasks.length });
  const facts = late === 0 ? count : t('tasks.factsLate', { tasks: count, late: t('tasks.lateCount', { count: late }) });
  const open = (task: Task) => setEditing({ task, status: task.status });
  const shared = { t: translate, source, targets, today, shortDate };

  return (
    <section ref={root} className={scheduleStyles.view} aria-labelledby="tasks-title">
      <header className={scheduleStyles.header}>
        <div className={scheduleStyles.heading}>
          <h2 id="tasks-title" className={scheduleStyles.title}>
            {t('tasks.title')}
          </h2>
          {loaded && (
            <span className={scheduleStyles.facts} data-testid="tasks-facts">
              {facts}
            </span>
          )}
        </div>
        <div className={scheduleStyles.tools}>
          <SegmentedControl
            label={t('tasks.view')}
            hideLabel
            size="sm"
            value={mode}
            options={[
              { value: 'board', label: t('tasks.views.board') },
              { value: 'list', label: t('tasks.views.list') },
            ]}
            onChange={setMode}
          />
          <UndoButtons state={undoState} names={names} />
          <Button size="sm" variant="primary" isDisabled={!writable} onPress={() => setEditing({ task: null, status: 'open' })}>
            {t('tasks.add')}
          </Button>
        </div>
      </header>

      {error !== null ? (
        <p role="alert" className={styles.notice}>
          {t('tasks.storeError')}
        </p>
      ) : !loaded ? (
        <p className={styles.notice}>{t('tasks.loading')}</p>
      ) : mode === 'board' ? (
        <Lanes tasks={tasks} canEdit={writable} edit={edit} onOpen={open} onAdd={(status) => setEditing({ task: null, status })} {...shared} />
      ) : (
        <TaskList tasks={tasks} options={options} onOpen={open} {...shared} />
      )}

      {editing !== null && (
        <TaskDialog
          editing={editing}
          canEdit={writable}
          options={options}
          {...shared}
          onClose={() => setEditing(null)}
          onDelete={(task) => {
            setEditing(null);
            setDeleting(task);
          }}
          onSave={(draft) => {
            const task = editing.task;
            // A new task that does not fit any more keeps the dialog open with the notice.
            if (task === null && !roomLeft()) return false;
            edit(savedActions(task, draft, newElementId(), author));
            setEditing(null);
            return true;
          }}
          onFollow={(draft, target) => {
            if (writable && editing.task !== null && draftProblems(draft).valid) edit(savedActions(editing.task, draft, editing.task.id, author));
            setEditing(null);
            if (target.link.kind === 'scene') onOpenScene(target.documentId ?? target.link.documentId, target.link.sceneId);
            else if (target.link.kind === 'day') onShowSchedule();
            else onShowCharacter(target.link.name);
          }}
        />
      )}
      {deleting !== null && (
        <ConfirmDialog
          title={t('tasks.deleteTitle')}
          text={t('tasks.deleteText', { title: deleting.title === '' ? t('tasks.untitled') : deleting.title })}
          confirm={t('tasks.deleteConfirm')}
          onCancel={() => setDeleting(null)}
          onConfirm={() => {
            edit({ kind: 'delete', id: deleting.id });
            setDeleting(null);
          }}
        />
      )}
    </section>
  );
}

type Shared = { t: Translate; source: AssigneeSource; targets: LinkTargets; today: string; shortDate: (date: string) => string };

const linkIcon = (link: TaskLink) => (link.kind === 'scene' ? <FilmSlate size={12} aria-hidden="true" /> : link.kind === 'day' ? <CalendarBlank size={12} aria-hidden="true" /> : <Person size={12} aria-hidden="true" />);

function dueText(task: Task, { t, today, shortDate }: Shared): string | null {
  if (task.due === null) return null;
  return t(isOverdue(task, today) ? 'tasks.overdue' : 'tasks.due', { date: shortDate(task.due) });
}

type Drop = { id: string; side: 'before' | 'after' } | { id: null; status: TaskStatus };

/** Where a drag over a card would drop: before it in its upper half, after it in its lower half. */
const sideOf = (event: DragEvent<HTMLElement>): 'before' | 'after' => {
  const box = event.currentTarget.getBoundingClientRect();
  return event.clientY < box.top + box.height / 2 ? 'before' : 'after';
};
const carriesTask = (event: DragEvent) => [...event.dataTransfer.types].includes(taskDragType);

type LanesProps = Shared & { tasks: Task[]; canEdit: boolean; edit: (actions: TaskAction | readonly TaskAction[]) => void; onOpen: (task: Task) => void; onAdd: (status: TaskStatus) => void };

function Lanes({ tasks, canEdit, edit, onOpen, onAdd, ...shared }: LanesProps) {
  const { t } = shared;
  const [drop, setDrop] = useState<Drop | null>(null);
  const focusAfterMove = useRef<string | null>(null);
  const container = useRef<HTMLDivElement | null>(null);
  const lanes = taskStatuses.map((status) => ({ status, tasks: tasks.filter((task) => task.status === status) }));

  // A card moved by the keyboard keeps the focus on its handle, in whichever lane it now is.
  useEffect(() => {
    if (focusAfterMove.current === null) return;
    container.current?.querySelector<HTMLElement>(`[data-handle="${CSS.escape(focusAfterMove.current)}"]`)?.focus();
    focusAfterMove.current = null;
  }, [tasks]);

  const moveByKey = (event: KeyboardEvent, task: Task) => {
    if (!canEdit) return;
    const laneIndex = taskStatuses.indexOf(task.status);
    const lane = lanes[laneIndex]!.tasks;
    const at = lane.findIndex((each) => each.id === task.id);
    let action: TaskAction | null = null;
    if (event.key === 'ArrowUp' && at > 0) action = { kind: 'move', id: task.id, status: task.status, target: lane[at - 1]!.id, position: 'before' };
    if (event.key === 'ArrowDown' && at < lane.length - 1) action = { kind: 'move', id: task.id, status: task.status, target: lane[at + 1]!.id, position: 'after' };
    const side = event.key === 'ArrowLeft' ? -1 : event.key === 'ArrowRight' ? 1 : 0;
    const next = taskStatuses[laneIndex + side];
    if (side !== 0 && next !== undefined) action = { kind: 'move', id: task.id, status: next, target: null, position: 'after' };
    if (action === null) return;
    event.preventDefault();
    focusAfterMove.current = task.id;
    edit(action);
  };

  const dropOn = (event: DragEvent, status: TaskStatus) => {
    if (!canEdit || !carriesTask(event)) return;
    event.preventDefault();
    const id = event.dataTransfer.getData(taskDragType);
    const target = drop !== null && drop.id !== null ? drop : null;
    setDrop(null);
    if (id === '' || (target !== null && target.id === id)) return;
    edit({ kind: 'move', id, status, target: target?.id ?? null, position: target?.side ?? 'after' });
  };

  return (
    <div ref={container} className={styles.lanes} onDragEnd={() => setDrop(null)}>
      {lanes.map(({ status, tasks: laneTasks }) => {
        const label = t(`tasks.statuses.${status}`);
        return (
          <section
            key={status}
            className={styles.lane}
            aria-label={t('tasks.column', { name: label })}
            data-status={status}
            data-drop-target={drop !== null && drop.id === null && drop.status === status ? true : undefined}
            onDragOver={(event) => {
              if (!canEdit || !carriesTask(event)) return;
              event.preventDefault();
              event.dataTransfer.dropEffect = 'move';
              // A card under the pointer stops the event itself; anything else in the lane means its end.
              if (drop === null || drop.id !== null || drop.status !== status) setDrop({ id: null, status });
            }}
            onDrop={(event) => dropOn(event, status)}
          >
            <h3 className={styles.laneHeader}>
              {label} <span className={styles.laneCount}>{laneTasks.length}</span>
            </h3>
            {laneTasks.length === 0 ? (
              <p className={styles.empty}>{t(canEdit ? 'tasks.dropHere' : 'tasks.emptyColumn')}</p>
            ) : (
              <ul className={styles.cards}>
                {laneTasks.map((task) => (
                  <Card
                    key={task.id}
                    task={task}
                    canEdit={canEdit}
                    drop={drop !== null && drop.id === task.id ? drop.side : null}
                    onOpen={() => onOpen(task)}
                    onKey={(event) => moveByKey(event, task)}
                    onDragOver={(event) => {
                      if (!canEdit || !carriesTask(event)) return;
                      event.preventDefault();
                      event.stopPropagation();
                      event.dataTransfer.dropEffect = 'move';
                      setDrop({ id: task.id, side: sideOf(event) });
                    }}
                    {...shared}
                  />
                ))}
              </ul>
            )}
            <Button size="sm" variant="ghost" isDisabled={!canEdit} aria-label={t('tasks.addTo', { column: label })} onPress={() => onAdd(status)}>
              {t('tasks.add')}
            </Button>
          </section>
        );
      })}
    </div>
  );
}

type CardProps = Shared & {
  task: Task;
  canEdit: boolean;
  drop: 'before' | 'after' | null;
  onOpen: () => void;
  onKey: (event: KeyboardEvent) => void;
  onDragOver: (event: DragEvent<HTMLElement>) => void;
};

function Card({ task, canEdit, drop, onOpen, onKey, onDragOver, ...shared }: CardProps) {
  const { t, source, targets } = shared;
  const title = task.title === '' ? t('tasks.untitled') : task.title;
  const person = nameOf(task.assignee, source, t);
  const due = dueText(task, shared);
  const late = isOverdue(task, shared.today);
  const link = task.link === null ? null : resolveLink(task.link, targets, t);
  return (
    <li
      className={styles.card}
      data-task={task.id}
      data-overdue={late || undefined}
      data-done={task.status === 'done' || undefined}
      data-drop={drop ?? undefined}
      draggable={canEdit}
      onDragStart={(event) => {
        event.dataTransfer.setData(taskDragType, task.id);
        event.dataTransfer.setData('text/plain', title);
        event.dataTransfer.effectAllowed = 'move';
      }}
      onDragOver={onDragOver}
    >
      <button type="button" className={styles.handle} data-handle={task.id} aria-label={t('tasks.moveHandle', { title })} disabled={!canEdit} onKeyDown={onKey}>
        <DotsSixVertical size={16} aria-hidden="true" />
      </button>
      <button type="button" className={styles.open} onClick={onOpen}>
        <span className={styles.cardTitle}>{title}</span>
        {(person !== null || due !== null || link !== null) && (
          <span className={styles.facts}>
            {person !== null && (
              <span className={styles.fact}>
                <UserCircle size={12} aria-hidden="true" />
                {person}
              </span>
            )}
            {due !== null && (
              <span className={styles.fact} data-late={late || undefined}>
                {late && <Warning size={12} aria-hidden="true" />}
                {due}
              </span>
            )}
            {link !== null && task.link !== null && (
              <span className={styles.fact} data-gone={!link.found || undefined}>
                {linkIcon(task.link)}
                {link.text}
              </span>
            )}
          </span>
        )}
      </button>
    </li>
  );
}

type ListProps = Shared & { tasks: Task[]; options: ReturnType<typeof assigneeOptions>; onOpen: (task: Task) => void };

function TaskList({ tasks, options, onOpen, ...shared }: ListProps) {
  const { t, source, targets, today } = shared;
  const [filters, setFilters] = useState<TaskFilters>(noFilters);
  // "Only mine" needs the project's team.
  const offersMine = source.team !== null && source.user !== null;
  const shown = filterTasks(tasks, filters, today, source.user?.id ?? null);
  const everyone = '*';
  const assigneeChoices = [
    { value: everyone, label: t('tasks.filters.everyone') },
    ...assigneeFilterKeys(tasks, options, filters.assignee).map((key) => ({
      value: key,
      label: options.find((option) => option.key === key)?.label ?? nameOf(tasks.find((task) => assigneeKey(task.assignee) === key)?.assignee ?? null, source, t) ?? t('tasks.unknownPerson'),
    })),
  ];
  const check = (key: 'mine' | 'overdue' | 'hideDone') => (
    <label className={styles.check}>
      <input type="checkbox" checked={filters[key]} onChange={(event) => setFilters((current) => ({ ...current, [key]: event.target.checked }))} />
      {t(`tasks.filters.${key}`)}
    </label>
  );
  return (
    <div className={styles.listPane}>
      <fieldset className={styles.filters}>
        <legend className="visually-hidden">{t('tasks.filters.label')}</legend>
        {offersMine && check('mine')}
        {check('overdue')}
        {check('hideDone')}
        <Select
          label={t('tasks.filters.assignee')}
          value={filters.assignee ?? everyone}
          options={assigneeChoices}
          onChange={(value) => setFilters((current) => ({ ...current, assignee: value === everyone ? null : value }))}
        />
      </fieldset>
      {shown.length === 0 ? (
        <p className={styles.notice}>{t(tasks.length === 0 ? 'tasks.list.none' : 'tasks.list.noMatch')}</p>
      ) : (
        <table className={styles.table} aria-label={t('tasks.list.label')}>
          <thead>
            <tr>
              <th>{t('tasks.list.status')}</th>
              <th>{t('tasks.list.task')}</th>
              <th>{t('tasks.list.assignee')}</th>
              <th>{t('tasks.list.due')}</th>
              <th>{t('tasks.list.link')}</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((task) => (
              <tr
                key={task.id}
                className={styles.row}
                data-task={task.id}
                data-overdue={isOverdue(task, today) || undefined}
                tabIndex={0}
                onClick={() => onOpen(task)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter' || event.key === ' ') {
                    event.preventDefault();
                    onOpen(task);
                  }
                }}
              >
                <td>{t(`tasks.statuses.${task.status}`)}</td>
                <td>{task.title === '' ? t('tasks.untitled') : task.title}</td>
                <td>{nameOf(task.assignee, source, t) ?? '—'}</td>
                <td className={styles.due}>{dueText(task, shared) ?? '—'}</td>
                <td>{task.link === null ? '—' : resolveLink(task.link, targets, t).text}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

type DialogProps = Shared & {
  editing: Editing;
  canEdit: boolean;
  options: ReturnType<typeof assigneeOptions>;
  onClose: () => void;
  onDelete: (task: Task) => void;
  onSave: (draft: TaskDraft) => boolean;
  onFollow: (draft: TaskDraft, target: NonNullable<ReturnType<typeof resolveLink>['target']>) => void;
};

const noneKey = 'none';

function TaskDialog({ editing, canEdit, options, onClose, onDelete, onSave, onFollow, ...shared }: DialogProps) {
  const { t, source, targets } = shared;
  const { task } = editing;
  const locale = useDateLocale();
  const [draft, setDraft] = useState<TaskDraft>(task === null ? { title: '', notes: '', status: editing.status, due: '', assignee: null, link: null } : draftOf(task));
  const [tried, setTried] = useState(false);
  const [full, setFull] = useState(false);
  const problems = draftProblems(draft);
  const set = (patch: Partial<TaskDraft>) => setDraft((current) => ({ ...current, ...patch }));

  // A stored assignee who is no longer offered stays choosable, so saving other fields keeps it.
  const assigneeChoices = options.map((option) => ({ value: option.key, label: option.label }));
  if (task?.assignee && !options.some((option) => option.key === assigneeKey(task.assignee))) {
    assigneeChoices.push({ value: assigneeKey(task.assignee), label: nameOf(task.assignee, source, t) ?? t('tasks.unknownPerson') });
  }
  const chooseAssignee = (key: string) => set({ assignee: key === assigneeKey(task?.assignee ?? null) ? (task?.assignee ?? null) : (options.find((option) => option.key === key)?.assignee ?? null) });

  const kind: LinkKind | 'none' = draft.link?.kind ?? noneKey;
  const kindTargets = kind === noneKey ? [] : targets[kind].map((target) => ({ key: target.key, link: target.link, label: target.label }));
  // A stored link of this kind that is gone stays offered under its resolved text.
  if (task?.link && kind === task.link.kind && !kindTargets.some((target) => target.key === linkKey(task.link!))) {
    kindTargets.push({ key: linkKey(task.link), link: task.link, label: resolveLink(task.link, targets, t).text });
  }
  const chooseKind = (next: LinkKind | 'none') => set({ link: next === noneKey ? null : (targets[next][0]?.link ?? (task?.link?.kind === next ? task.link : null)) });

  const storedLink = task?.link ? resolveLink(task.link, targets, t) : null;
  const byline = (() => {
    if (task === null) return null;
    const name = task.createdBy.name.trim();
    const time = task.createdAt > 0 ? relativeDateTimeLabel(task.createdAt, locale, { today: t('common.today'), yesterday: t('common.yesterday') }) : '';
    if (name !== '' && time !== '') return t('tasks.dialog.createdBy', { name, time });
    if (name !== '') return t('tasks.dialog.createdByName', { name });
    return time === '' ? null : t('tasks.dialog.created', { time });
  })();

  const readOnly = !canEdit;
  return (
    <Dialog title={t(task === null ? 'tasks.dialog.newTitle' : 'tasks.dialog.editTitle')} isOpen onOpenChange={(isOpen) => !isOpen && onClose()}>
      <form
        className={styles.form}
        onSubmit={(event) => {
          event.preventDefault();
          setTried(true);
          if (canEdit && problems.valid) setFull(!onSave(draft));
        }}
      >
        {readOnly && <p className={styles.note}>{t('tasks.readOnly')}</p>}
        <TextInput
          label={t('tasks.dialog.title')}
          placeholder={t('tasks.dialog.titlePlaceholder')}
          value={draft.title}
          onChange={(title) => set({ title })}
          maxLength={taskLimits.title}
          isReadOnly={readOnly}
          errorMessage={tried && problems.title ? t('tasks.dialog.required') : undefined}
          focusOnMount
        />
        <label className={fieldStyles.field}>
          <span className={fieldStyles.fieldLabel}>{t('tasks.dialog.notes')}</span>
          <textarea className={fieldStyles.textArea} rows={3} value={draft.notes} readOnly={readOnly} maxLength={taskLimits.notes} onChange={(event) => set({ notes: event.target.value })} />
        </label>
        <div className={styles.twoColumns}>
          <Select
            label={t('tasks.dialog.status')}
            value={draft.status}
            isDisabled={readOnly}
            options={taskStatuses.map((status) => ({ value: status, label: t(`tasks.statuses.${status}`) }))}
            onChange={(status) => set({ status })}
          />
          <DateInput label={t('tasks.dialog.due')} value={draft.due} isReadOnly={readOnly} isInvalid={problems.due} onChange={(due) => set({ due })} />
        </div>
        <Select label={t('tasks.dialog.assignee')} value={assigneeKey(draft.assignee)} isDisabled={readOnly} options={assigneeChoices} onChange={chooseAssignee} />
        <div className={styles.twoColumns}>
          <Select
            label={t('tasks.dialog.linkKind')}
            value={kind}
            isDisabled={readOnly}
            options={[noneKey, ...linkKinds].map((each) => ({ value: each, label: t(`tasks.link.kinds.${each}`) }))}
            onChange={(next) => chooseKind(next as LinkKind | 'none')}
          />
          {kind !== noneKey &&
            (kindTargets.length === 0 ? (
              <p className={styles.note}>{t(`tasks.link.nothing.${kind}`)}</p>
            ) : (
              <Select
                label={t(`tasks.link.targets.${kind}`)}
                value={draft.link === null ? undefined : linkKey(draft.link)}
                isDisabled={readOnly}
                options={kindTargets.map((target) => ({ value: target.key, label: target.label }))}
                onChange={(key) => set({ link: kindTargets.find((target) => target.key === key)?.link ?? null })}
              />
            ))}
        </div>
        {byline !== null && <p className={styles.byline}>{byline}</p>}
        {full && (
          <p role="alert" className={styles.problem}>
            {t('tasks.full')}
          </p>
        )}
        <DialogActions>
          {task !== null && !readOnly && (
            <Button variant="ghost" onPress={() => onDelete(task)}>
              {t('tasks.dialog.delete')}
            </Button>
          )}
          {task !== null && storedLink !== null && storedLink.found && storedLink.target !== null && (
            <Button
              variant="ghost"
              isDisabled={!readOnly && !problems.valid}
              onPress={() => onFollow(readOnly ? draftOf(task) : draft, storedLink.target!)}
            >
              {t(`tasks.link.follow.${task.link!.kind}`)}
            </Button>
          )}
          <span className={styles.spacer} />
          {readOnly ? (
            <Button onPress={onClose}>{t('common.close')}</Button>
          ) : (
            <>
              <Button onPress={onClose}>{t('common.cancel')}</Button>
              <Button type="submit" variant="primary">
                {t(task === null ? 'tasks.dialog.create' : 'tasks.dialog.save')}
              </Button>
            </>
          )}
        </DialogActions>
      </form>
    </Dialog>
  );
}
