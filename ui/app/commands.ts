/**
 * The command registry: the `app.` commands in the handler's order with their enabling conditions. The frame's own commands
 * (theme, zoom, palette, project search, regions, focus mode) act; the ones that need the
 * screenplay editor are enabled only with an open session, which no view opens yet.
 */
import type { RegisteredCommand } from '../shell/shortcuts/handler';
import { focusRegion } from '../shell/shortcuts/regions';
import type { AppCommandId } from '../shell/shortcuts/shortcuts';
import { resolveTheme, zoomStep } from '../shell/settings';
import { darkSchemeQuery } from '../shell/theme';
import type { Stores } from './stores';
import type { ProjectAccess } from '../shell/stubs/projectAccess';

export type CommandContext = { stores: Stores; access: ProjectAccess };
type Command = RegisteredCommand<CommandContext>;

const hasSession = ({ stores }: CommandContext) => stores.workspace.getState().session !== null;
const always = undefined;

function prefersDark(): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' && window.matchMedia(darkSchemeQuery).matches;
}

function zoomBy(stores: Stores, direction: number | null) {
  const { settings, set } = stores.settings.getState();
  set('editor.zoom', direction === null ? 1 : zoomStep(settings['editor.zoom'], direction));
}

const editorCommand = (id: AppCommandId, extra?: (context: CommandContext) => boolean): Command => ({
  id,
  enabled: (context) => hasSession(context) && (extra ? extra(context) : true),
  // The editor's own action arrives with the editor.
  run: () => undefined,
});

export const appCommands: readonly Command[] = [
  { id: 'app.save', enabled: always, run: () => undefined },
  editorCommand('app.toggleNavigator'),
  editorCommand('app.toggleInspector'),
  editorCommand('app.addComment', ({ access }) => access.canComment),
  editorCommand('app.tagElement', ({ access }) => access.canEdit),
  editorCommand('app.toggleCards'),
  editorCommand('app.toggleFocusMode'),
  {
    id: 'app.exitFocusMode',
    enabled: ({ stores }) => stores.workspace.getState().focusMode,
    run: ({ stores }) => stores.workspace.setState({ focusMode: false }),
  },
  {
    id: 'app.toggleTheme',
    run: ({ stores }) => {
      const { settings, set } = stores.settings.getState();
      set('appearance.theme', resolveTheme(settings['appearance.theme'], prefersDark()) === 'dark' ? 'light' : 'dark');
    },
  },
  { id: 'app.zoomIn', enabled: hasSession, run: ({ stores }) => zoomBy(stores, 1) },
  { id: 'app.zoomOut', enabled: hasSession, run: ({ stores }) => zoomBy(stores, -1) },
  { id: 'app.zoomReset', enabled: hasSession, run: ({ stores }) => zoomBy(stores, null) },
  editorCommand('app.goToScene'),
  editorCommand('app.find'),
  editorCommand('app.replace', ({ access }) => access.canEdit),
  editorCommand('app.findNext'),
  editorCommand('app.findPrevious'),
  {
    id: 'app.commandPalette',
    run: ({ stores }) => {
      const ui = stores.ui.getState();
      ui.setPalette(!ui.palette);
    },
  },
  {
    id: 'app.projectSearch',
    enabled: ({ stores }) => stores.workspace.getState().manifest !== null,
    run: ({ stores }) => stores.ui.getState().openProjectSearch(''),
  },
  editorCommand('app.readThrough'),
  { id: 'app.nextRegion', run: () => void focusRegion(1) },
  { id: 'app.previousRegion', run: () => void focusRegion(-1) },
];
