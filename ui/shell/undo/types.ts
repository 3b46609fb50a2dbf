/** The undo state a view exposes, and the texts that name its history. */
export type UndoState = {
  canUndo: boolean;
  canRedo: boolean;
  undo(): void;
  redo(): void;
};

/** Already translated: the view's title, and the labels of its undo and redo. */
export type UndoNames = { group: string; undo: string; redo: string };
