/** Undo and redo of the user's own changes in views that edit shared Yjs documents. */
export { undoManagerFor, type UndoScope } from './undoManager';
export { useUndoState } from './useUndoState';
export { useUndoKeys } from './useUndoKeys';
export { useActiveUndo, activeUndo, type ActiveUndo } from './activeUndo';
export { UndoButtons } from './UndoButtons';
export type { UndoNames, UndoState } from './types';
