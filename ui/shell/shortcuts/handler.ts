/**
 * The decision of the window-wide shortcut handler, apart from React: which registered command a
 * key press runs. Commands are consulted in their order; the first one with a matching binding
 * decides, unless it is disabled, in which case the next ones are asked.
 */
import { matchesCommand, type AppCommandId, type KeyPress } from './shortcuts';

/** One command of the registry; `enabled` absent means always enabled. */
export type RegisteredCommand<Context> = {
  id: AppCommandId;
  enabled?: (context: Context) => boolean;
  run: (context: Context) => void;
};

export type ShortcutEvent = KeyPress & {
  readonly defaultPrevented: boolean;
  readonly isComposing: boolean;
  readonly keyCode?: number;
  readonly target: EventTarget | null;
  preventDefault(): void;
};

/** True during an input-method composition, including the key that starts one. */
export function isComposing(event: Pick<ShortcutEvent, 'isComposing' | 'keyCode'>): boolean {
  return event.isComposing || event.keyCode === 229;
}

export const dialogSelector = '[role="dialog"], [role="alertdialog"]';

export function insideDialog(target: EventTarget | null): boolean {
  return typeof Element !== 'undefined' && target instanceof Element && target.closest(dialogSelector) !== null;
}

/** Runs the command the press stands for, if any; answers its id, or null when left alone. */
export function dispatchShortcut<Context>(
  event: ShortcutEvent,
  commands: readonly RegisteredCommand<Context>[],
  context: Context,
  apple: boolean,
): AppCommandId | null {
  if (event.defaultPrevented || isComposing(event)) return null;
  for (const command of commands) {
    if (!matchesCommand(event, command.id, apple)) continue;
    // Saving works from inside a dialog; every other command leaves a dialog's keys alone.
    if (command.id !== 'app.save' && insideDialog(event.target)) return null;
    if (command.enabled && !command.enabled(context)) continue;
    event.preventDefault();
    command.run(context);
    return command.id;
  }
  return null;
}
