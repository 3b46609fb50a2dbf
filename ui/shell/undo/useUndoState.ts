/**
 * The undo state of a manager, re-read whenever a step is added, taken off a stack, or the
 * stacks are cleared. Disabled, it can neither undo nor redo and its actions do nothing.
 */
import { useEffect, useMemo, useReducer } from 'react';
import type * as Y from 'yjs';
import type { UndoState } from './types';

const stackEvents = ['stack-item-added', 'stack-item-popped', 'stack-cleared'] as const;

export function useUndoState(manager: Y.UndoManager | null | undefined, enabled: boolean): UndoState {
  const [version, bump] = useReducer((n: number) => n + 1, 0);

  useEffect(() => {
    if (!manager) return;
    const onChange = () => bump();
    for (const event of stackEvents) manager.on(event, onChange);
    bump();
    return () => {
      for (const event of stackEvents) manager.off(event, onChange);
    };
  }, [manager]);

  const canUndo = Boolean(enabled && manager?.canUndo());
  const canRedo = Boolean(enabled && manager?.canRedo());
  return useMemo<UndoState>(
    () => ({
      canUndo,
      canRedo,
      undo: () => {
        if (enabled) manager?.undo();
      },
      redo: () => {
        if (enabled) manager?.redo();
      },
    }),
    // `version` re-creates the state after every stack change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [manager, enabled, canUndo, canRedo, version],
  );
}
