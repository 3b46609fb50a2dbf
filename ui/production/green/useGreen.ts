/**
 * The green data of one project for a view while its project document is open (null until then),
 * the edits, and the green undo manager of that document. While the document is not open the
 * edits do nothing and there is no undo manager.
 */
import { useMemo } from 'react';
import type * as Y from 'yjs';
import { useProjectDoc } from '../../documents/projectDoc';
import { applyGreenEdits, greenUndoManager, observeGreen, readGreenData, type GreenData, type GreenEdit } from './greenData';

export type GreenAccess = {
  data: GreenData | null;
  error: string | null;
  apply: (edits: GreenEdit | readonly GreenEdit[]) => void;
  undoManager: Y.UndoManager | null;
};

export function useGreen(projectId: string | null | undefined): GreenAccess {
  const { data, doc, error } = useProjectDoc(projectId, readGreenData, observeGreen);
  return useMemo(
    () => ({
      data,
      error,
      apply: (edits) => applyGreenEdits(doc ?? null, edits),
      undoManager: doc ? greenUndoManager(doc) : null,
    }),
    [data, doc, error],
  );
}
