/**
 * The tasks of one project for a view: the tasks as read (null while the project document is not
 * open), `edit` in the tasks' own undo scope, one step per edit, and that scope's undo history.
 */
import { useMemo } from 'react';
import type * as Y from 'yjs';
import { useProjectDoc } from '../../documents/projectDoc';
import { undoManagerFor } from '../../shell/undo';
import { editTasks, observeTasks, readTasks, taskRoomLeft, tasksMapName, type Task, type TaskAction } from './tasks';

/** The origin of the tasks view's own transactions: only these are undone. */
export const tasksOrigin = Symbol('tasks');

export const tasksUndoManager = (doc: Y.Doc): Y.UndoManager => undoManagerFor(doc, tasksOrigin, doc.getMap(tasksMapName));

export type TasksAccess = {
  tasks: Task[] | null;
  error: string | null;
  edit: (actions: TaskAction | readonly TaskAction[]) => void;
  undoManager: Y.UndoManager | null;
  /** Whether a new task still fits; entries that are not tasks count against the limit too. */
  roomLeft: () => boolean;
};

export function useTasks(projectId: string | null | undefined): TasksAccess {
  const { data, doc, error } = useProjectDoc(projectId, readTasks, observeTasks);
  return useMemo(
    () => ({
      tasks: data,
      error,
      edit: (actions) => {
        if (doc) editTasks(doc, actions, tasksOrigin);
      },
      undoManager: doc ? tasksUndoManager(doc) : null,
      roomLeft: () => doc !== null && taskRoomLeft(doc),
    }),
    [data, doc, error],
  );
}
