/**
 * Takes the interface store's tool requests of one kind: a request already waiting when the view
 * mounts, and every later one while it is mounted. Each is settled before the handler runs.
 */
import { useEffect, useRef } from 'react';
import { useStores } from './services';
import type { ToolRequest, UiState } from './uiStore';

export function useToolRequest<K extends ToolRequest['kind']>(kind: K, handle: (request: Extract<ToolRequest, { kind: K }>) => void, enabled = true): void {
  const { ui } = useStores();
  const latest = useRef(handle);
  useEffect(() => {
    latest.current = handle;
  });
  useEffect(() => {
    if (!enabled) return;
    const take = (state: UiState) => {
      const request = state.toolRequest;
      if (request?.kind !== kind) return;
      ui.getState().settleToolRequest();
      latest.current(request as Extract<ToolRequest, { kind: K }>);
    };
    take(ui.getState());
    return ui.subscribe(take);
  }, [ui, kind, enabled]);
}
