/**
 * Undo and redo by keyboard for a view, and the view's place as the window's active undo
 * target while it is mounted. A press the view takes is consumed even when its history is
 * disabled, so the browser's own undo does not act in its place.
 */
import { useEffect, useRef, type RefObject } from 'react';
import { isApplePlatform } from '../shortcuts/shortcuts';
import { clearActiveUndo, publishActiveUndo } from './activeUndo';
import type { UndoNames, UndoState } from './types';
import { undoKeyAction } from './undoKeys';

export function useUndoKeys(container: RefObject<Element | null>, state: UndoState, names: UndoNames): void {
  const latest = useRef(state);
  useEffect(() => {
    latest.current = state;
  });

  useEffect(() => {
    const apple = isApplePlatform();
    const onKeyDown = (event: KeyboardEvent) => {
      const action = undoKeyAction(event, container.current, apple);
      if (!action) return;
      event.preventDefault();
      if (action === 'undo') latest.current.undo();
      else latest.current.redo();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [container]);

  const { group, undo, redo } = names;
  useEffect(() => {
    const owner = Symbol('undo target');
    publishActiveUndo(owner, { state, names: { group, undo, redo } });
    return () => clearActiveUndo(owner);
  }, [state, group, undo, redo]);
}
