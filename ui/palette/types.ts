/** The palette's groups and entries, and how an entry's action runs. */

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
