/**
 * The notice that lines this device deleted came back: someone else changed them before the
 * deletion reached the service (it waited while the role was "read"), so they stay as changed.
 */
import { createStore } from 'zustand/vanilla';

export const restoredLines = createStore<{ projectId: string | null; lines: number }>(() => ({ projectId: null, lines: 0 }));

export function tellRestored(projectId: string, lines: number): void {
  const { projectId: shown, lines: before } = restoredLines.getState();
  restoredLines.setState({ projectId, lines: (shown === projectId ? before : 0) + lines });
}

export function dismissRestored(): void {
  restoredLines.setState({ projectId: null, lines: 0 });
}
