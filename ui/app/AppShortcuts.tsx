/** The window-wide shortcuts: the page's commands over its stores and the open project's rights. */
import { ShortcutHandler } from '../shell/shortcuts/ShortcutHandler';
import { useProjectAccess } from '../cloud/useProjectAccess';
import { useStores } from '../shell/services';
import { appCommands, type CommandContext } from '../editor/workspace/commands';

export function AppShortcuts() {
  const stores = useStores();
  const access = useProjectAccess();
  return <ShortcutHandler<CommandContext> commands={appCommands} context={{ stores, access }} />;
}
