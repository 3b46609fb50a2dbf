/** The palette's groups and entries, how an entry's action runs, and what a group's sources read. */
import type { Stores } from '../shell/services';
import type { CommandContext } from '../editor/workspace/commands';
import type { ActiveUndo } from '../shell/undo';
import type { ShortcutCommandId } from '../shell/shortcuts/shortcuts';

/**
 * How an entry runs once chosen: `now` runs at once (the action closes the palette itself);
 * `later` closes the palette and runs on the next animation frame, then focuses the editor when
 * `focus` is set; `navigate` closes the palette, flushes the document session (a failure is
 * ignored), runs `before` when given, then goes to the address.
 */
export type PaletteAction =
  | { kind: 'now'; run(): void }
  | { kind: 'later'; run(): void; focus?: boolean }
  | { kind: 'navigate'; to: string; before?: () => Promise<unknown> };

export type PaletteEntry = {
  /** Unique over the palette. */
  id: string;
  label: string;
  /** Searched together with the label. */
  keywords?: string;
  /** The display text of a key binding. */
  shortcut?: string;
  action: PaletteAction;
};

export type PaletteGroup = { id: string; title: string; entries: PaletteEntry[] };

export type Translate = (key: string, options?: Record<string, unknown>) => string;

export type PaletteContext = {
  stores: Stores;
  commandContext: CommandContext;
  t: Translate;
  query: string;
  shortcut: (id: ShortcutCommandId) => string;
  activeUndo: ActiveUndo | null;
  /** Opens the header and footer dialog of the open screenplay. */
  openHeaderFooter?: () => void;
  /** Whether the user may send out (signed in to the service). */
  canSend?: boolean;
};

export type EntrySource = (context: PaletteContext) => PaletteEntry[];
export type GroupSource = { title: (context: PaletteContext) => string; when?: (context: PaletteContext) => boolean; entries: EntrySource[] };
