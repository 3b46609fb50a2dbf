/**
 * The window-wide shortcut handler: one key listener on the window for the life of the frame.
 * It runs the registry's `app.` commands with the stores and the open project's access rights;
 * a press no enabled command takes reaches the focused element unchanged.
 */
import { useEffect, useRef } from 'react';
import { useStores } from '../app/AppProvider';
import { appCommands, type CommandContext } from '../../editor/workspace/commands';
import { useProjectAccess } from '../stubs/projectAccess';
import { dispatchShortcut, type RegisteredCommand } from './handler';
import { isApplePlatform } from './shortcuts';

export type ShortcutHandlerProps = {
  commands?: readonly RegisteredCommand<CommandContext>[];
};

export function ShortcutHandler({ commands = appCommands }: ShortcutHandlerProps) {
  const stores = useStores();
  const access = useProjectAccess();
  const latest = useRef({ commands, context: { stores, access } as CommandContext });
  latest.current = { commands, context: { stores, access } };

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
