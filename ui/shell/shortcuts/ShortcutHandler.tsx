/**
 * The window-wide shortcut handler: one key listener on the window for the life of the frame.
 * It runs the given commands with the given context, both read at the time of the press; a
 * press no enabled command takes reaches the focused element unchanged.
 */
import { useEffect, useRef } from 'react';
import { dispatchShortcut, type RegisteredCommand } from './handler';
import { isApplePlatform } from './shortcuts';

export type ShortcutHandlerProps<C> = {
  commands: readonly RegisteredCommand<C>[];
  context: C;
};

export function ShortcutHandler<C>({ commands, context }: ShortcutHandlerProps<C>) {
  const latest = useRef({ commands, context });
  useEffect(() => {
    latest.current = { commands, context };
  });

  useEffect(() => {
    const apple = isApplePlatform();
    const onKeyDown = (event: KeyboardEvent) => {
      dispatchShortcut(event, latest.current.commands, latest.current.context, apple);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  return null;
}
