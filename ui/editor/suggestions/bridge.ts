/**
 * The suggestion bridge of one open screenplay: joins the editor plugin of the suggesting mode to
 * the connector that writes records. It holds the active flag, the shown suggestions and at most
 * one connected target.
 */
import type { RefusalReason } from './arithmetic';

export interface ShownSuggestion {
  id: string;
  start: Uint8Array;
  end: Uint8Array;
  deleted: string;
  inserted: string;
  color: string;
  own: boolean;
}

export type SuggestionWrite =
  | { kind: 'create'; start: Uint8Array; end: Uint8Array; deleted: string; inserted: string }
  | { kind: 'update'; id: string; start: Uint8Array; end: Uint8Array; deleted: string; inserted: string }
  | { kind: 'remove'; id: string };

export interface SuggestionTarget {
  write(writes: SuggestionWrite[]): void;
  refuse(reason: RefusalReason): void;
  undo(): void;
  redo(): void;
}

export class SuggestionBridge {
  private flag = false;
  private target: SuggestionTarget | null = null;
  shown: readonly ShownSuggestion[] = [];
  private placedListeners = new Set<() => void>();

  get active(): boolean {
    return this.flag && this.target !== null;
  }

  setActive(flag: boolean): void {
    this.flag = flag;
  }

  connect(target: SuggestionTarget): () => void {
    this.target = target;
    return () => {
      if (this.target === target) this.target = null;
    };
  }

  setShown(shown: readonly ShownSuggestion[]): void {
    this.shown = shown;
  }

  /** Called by the editor plugin whenever placements or the document changed. */
  placedChanged(): void {
    for (const listener of this.placedListeners) listener();
  }

  onPlacedChanged(listener: () => void): () => void {
    this.placedListeners.add(listener);
    return () => this.placedListeners.delete(listener);
  }

  write(writes: SuggestionWrite[]): void {
    this.target?.write(writes);
  }

  refuse(reason: RefusalReason): void {
    this.target?.refuse(reason);
  }

  undo(): void {
    this.target?.undo();
  }

  redo(): void {
    this.target?.redo();
  }
}

export function suggestionBridge(): SuggestionBridge {
  return new SuggestionBridge();
}
