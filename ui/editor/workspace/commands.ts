/**
 * The window-wide `app.` commands in the handler's order, each with its enabling condition and
 * its action on the stores and the open document session.
 */
import type { Stores } from '../../shell/services';
import type { RegisteredCommand } from '../../shell/shortcuts/handler';
import { resolveTheme, zoomStep } from '../../shell/settings';
import { darkSchemeQuery } from '../../shell/theme';
import type { ProjectAccess } from '../../cloud/roles';
import { asOpenDocument, type OpenDocument } from '../../documents/openDocument';
import { projectViews } from './views';
import { scriptSlots } from '../scriptSlots';

export type CommandContext = { stores: Stores; access: ProjectAccess };
type Command = RegisteredCommand<CommandContext>;

export const sceneSearchId = 'scene-search';

const sessionOf = ({ stores }: CommandContext): OpenDocument | null => asOpenDocument(stores.workspace.getState().session);
const hasSession = (context: CommandContext) => sessionOf(context) !== null;

const nextFrame = (run: () => void, frames = 1) => {
  if (frames <= 0) run();
  else requestAnimationFrame(() => nextFrame(run, frames - 1));
};

function prefersDark(): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' && window.matchMedia(darkSchemeQuery).matches;
}

function setZoom(stores: Stores, direction: number | null) {
  const { settings, set } = stores.settings.getState();
  set('editor.zoom', direction === null ? 1 : zoomStep(settings['editor.zoom'], direction));
}

function flip(stores: Stores, key: 'layout.navigator.visible' | 'layout.inspector.visible') {
  const { settings, set } = stores.settings.getState();
  set(key, !settings[key]);
}

/** Focuses the scene search, first bringing the navigator back when it is away. */
export function goToSceneSearch(stores: Stores, scope: Document = document): void {
  const field = scope.getElementById(sceneSearchId) as HTMLInputElement | null;
  if (field !== null) {
    field.focus();
    if (scope.activeElement === field) {
      field.select();
      return;
    }
  }
  stores.workspace.getState().setFocusMode(false);
  const { settings, set } = stores.settings.getState();
  if (!settings['layout.navigator.visible']) set('layout.navigator.visible', true);
  nextFrame(() => {
    const later = scope.getElementById(sceneSearchId) as HTMLInputElement | null;
    later?.focus();
    later?.select();
  }, 2);
}

/** Moves the focus to the next or previous region that has a width, wrapping around. */
export function moveRegion(direction: 1 | -1, focusEditor: () => void, scope: Document = document): boolean {
  const regions = [...scope.querySelectorAll<HTMLElement>('[data-region]')].filter(
    (region) => region.getBoundingClientRect().width > 0,
  );
  if (regions.length === 0) return false;
  const active = scope.activeElement;
  const current = regions.findIndex((region) => active !== null && region.contains(active));
  const next = regions[(current + direction + regions.length) % regions.length] as HTMLElement;
  if (next.dataset.region === 'editor') focusEditor();
  else next.focus();
  return true;
}

const withSession =
  (action: (session: OpenDocument, context: CommandContext) => void) =>
  (context: CommandContext): void => {
    const session = sessionOf(context);
    if (session !== null) action(session, context);
  };

export const appCommands: readonly Command[] = [
  {
    id: 'app.save',
    run: withSession((session) => {
      void Promise.resolve(session.createSnapshot?.()).catch((failure: unknown) => console.error('Manual save failed.', failure));
    }),
  },
  { id: 'app.toggleNavigator', enabled: hasSession, run: ({ stores }) => flip(stores, 'layout.navigator.visible') },
  { id: 'app.toggleInspector', enabled: hasSession, run: ({ stores }) => flip(stores, 'layout.inspector.visible') },
  {
    id: 'app.addComment',
    enabled: (context) => hasSession(context) && context.access.canComment,
    run: ({ stores }) => {
      stores.settings.getState().set('layout.inspector.visible', true);
      stores.workspace.getState().requestComment();
    },
  },
  {
    id: 'app.tagElement',
    enabled: (context) => hasSession(context) && context.access.canEdit,
    run: ({ stores }) => stores.workspace.getState().setTagDialog(true),
  },
  {
    id: 'app.toggleCards',
    enabled: (context) => hasSession(context) && projectViews.cards !== undefined,
    run: withSession((session, { stores }) => {
      const workspace = stores.workspace.getState();
      const toScript = workspace.view === 'cards';
      workspace.setView(toScript ? 'script' : 'cards');
      if (toScript) nextFrame(() => session.focus?.());
    }),
  },
  {
    id: 'app.toggleFocusMode',
    enabled: hasSession,
    run: withSession((session, { stores }) => {
      const workspace = stores.workspace.getState();
      workspace.setFocusMode(!workspace.focusMode);
      session.focus?.();
    }),
  },
  {
    id: 'app.exitFocusMode',
    enabled: ({ stores }) => stores.workspace.getState().focusMode,
    run: ({ stores }) => stores.workspace.getState().setFocusMode(false),
  },
  {
    id: 'app.toggleTheme',
    run: ({ stores }) => {
      const { settings, set } = stores.settings.getState();
      set('appearance.theme', resolveTheme(settings['appearance.theme'], prefersDark()) === 'dark' ? 'light' : 'dark');
    },
  },
  { id: 'app.zoomIn', enabled: hasSession, run: ({ stores }) => setZoom(stores, 1) },
  { id: 'app.zoomOut', enabled: hasSession, run: ({ stores }) => setZoom(stores, -1) },
  { id: 'app.zoomReset', enabled: hasSession, run: ({ stores }) => setZoom(stores, null) },
  { id: 'app.goToScene', enabled: hasSession, run: ({ stores }) => goToSceneSearch(stores) },
  { id: 'app.find', enabled: hasSession, run: withSession((session) => session.openSearch?.('find')) },
  {
    id: 'app.replace',
    enabled: (context) => hasSession(context) && context.access.canEdit,
    run: withSession((session) => session.openSearch?.('replace')),
  },
  { id: 'app.findNext', enabled: hasSession, run: withSession((session) => session.findNext?.()) },
  { id: 'app.findPrevious', enabled: hasSession, run: withSession((session) => session.findPrevious?.()) },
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
  {
    id: 'app.readThrough',
    enabled: (context) => scriptSlots.readThrough?.available(sessionOf(context)) === true,
    run: ({ stores }) => scriptSlots.readThrough?.press(stores.workspace, stores.workspace.getState().session),
  },
  { id: 'app.nextRegion', run: (context) => void moveRegion(1, () => sessionOf(context)?.focus?.()) },
  { id: 'app.previousRegion', run: (context) => void moveRegion(-1, () => sessionOf(context)?.focus?.()) },
];
