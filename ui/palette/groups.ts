/**
 * The palette's table: its groups by slot in display order, each with a condition and a list of
 * entry sources. The palette's own groups are here; the composition root fills the slots of the
 * areas' groups (`app/palette.ts`); a slot left empty shows nothing. Every source reads the
 * stores at the time the palette is built.
 */
import { appCommands } from '../editor/workspace/commands';
import type { OpenDocument, OpenDocumentFields } from '../documents/openDocument';
import { asOpenDocument } from '../documents/openDocument';
import { projectViews, viewOrder, type WorkspaceViewId } from '../editor/workspace/views';
import { canStartRound, setRevisionTracking, startRevisionRound, type RevisionTarget } from '../editor/revisions/revisionRounds';
import { isSeriesKind } from '../documents/projectInputs';
import { draftGroup, draftLabel } from '../documents/drafts';
import { chatProjectIdOf } from '../documents/chatAvailability';
import { offeredTabs } from '../documents/folderTabs';
import { scriptNames } from '../documents/projectScripts';
import { formatDefinition } from '../screenplay/formats';
import { exportFormats } from '../export/registry';
import type { ElementType } from '../screenplay/contentSchema';
import type { AppCommandId, ShortcutCommandId } from '../shell/shortcuts/shortcuts';
import type { EntrySource, GroupSource, PaletteContext, PaletteEntry, PaletteGroup } from './types';

export type { EntrySource, GroupSource, PaletteContext, Translate } from './types';

export const paletteGroupSlots = [
  'search',
  'go',
  'viewUndo',
  'editing',
  'readThrough',
  'tableRead',
  'dialogue',
  'suggestions',
  'writingAids',
  'sceneCost',
  'sendouts',
  'protection',
  'drafts',
  'commands',
  'scenes',
] as const;
export type PaletteGroupSlot = (typeof paletteGroupSlots)[number];

/** The nine element types that own the element keys, in the order of their slots. */
export const elementShortcutSlots = [
  'scene_heading',
  'action',
  'character',
  'parenthetical',
  'dialogue',
  'transition',
  'shot',
  'centered',
  'lyrics',
] as const satisfies readonly ElementType[];

/** The key command of the element at `position` in its format's list: the slot's, whatever the type. */
export function elementShortcutCommand(position: number): ShortcutCommandId | null {
  const type = elementShortcutSlots[position];
  return type === undefined ? null : `editor.element.${type}`;
}

/** The app commands of the commands group, in its order. */
export const paletteCommandIds = [
  'app.projectSearch',
  'app.find',
  'app.replace',
  'app.goToScene',
  'app.save',
  'app.addComment',
  'app.tagElement',
  'app.toggleNavigator',
  'app.toggleInspector',
  'app.toggleFocusMode',
  'app.toggleCards',
  'app.toggleTheme',
  'app.zoomIn',
  'app.zoomOut',
  'app.zoomReset',
  'app.nextRegion',
  'app.previousRegion',
] as const satisfies readonly AppCommandId[];

const projectPath = (projectId: string) => `/project/${encodeURIComponent(projectId)}`;
const scriptPath = (projectId: string, documentId: string) => `${projectPath(projectId)}/${encodeURIComponent(documentId)}`;

const sessionOf = ({ stores }: PaletteContext): OpenDocument | null => asOpenDocument(stores.workspace.getState().session);
const fieldsOf = (context: PaletteContext): OpenDocumentFields | null => sessionOf(context)?.store?.getState() ?? null;
/** The open project's structure and id, when its manifest is loaded. */
const projectOf = ({ stores }: PaletteContext) => {
  const { manifest, projectId } = stores.workspace.getState();
  return manifest !== null && projectId !== null && manifest.id === projectId ? manifest : null;
};
const hasSession = (context: PaletteContext) => sessionOf(context) !== null;
const canEdit = (context: PaletteContext) => context.commandContext.access.canEdit;

function revisionTarget(context: PaletteContext): RevisionTarget | null {
  const session = sessionOf(context);
  const doc = session?.doc;
  if (!doc || !session.store) return null;
  return {
    canEdit: canEdit(context),
    read: () => session.store?.getState().meta.revisions,
    write: (value) => doc.transact(() => doc.getMap('meta').set('revisions', { rounds: value.rounds.map((round) => ({ ...round })), tracking: value.tracking })),
    clearMarks: () => undefined,
  };
}

const searchEntries: EntrySource = (context) => {
  const query = context.query.trim();
  if (projectOf(context) === null || [...query].length < 2) return [];
  return [
    {
      id: 'search:project',
      label: context.t('palette.searchProject', { query }),
      keywords: query,
      action: { kind: 'now', run: () => context.stores.ui.getState().openProjectSearch(query) },
    },
  ];
};

const viewEntries: EntrySource = (context) => {
  const session = sessionOf(context);
  if (projectOf(context) === null || session === null) return [];
  const current = context.stores.workspace.getState().view;
  const interactive = fieldsOf(context)?.meta.scriptFormat === 'interactive';
  const available = (view: WorkspaceViewId) => view === 'script' || projectViews[view] !== undefined;
  return viewOrder
    .filter((view) => view !== current && available(view) && (view !== 'branches' || interactive))
    .map((view) => ({
      id: `view:${view}`,
      label: context.t('palette.view', { name: context.t(`palette.views.${view}`) }),
      action: { kind: 'later', focus: view === 'script', run: () => context.stores.workspace.getState().setView(view) },
    }));
};

const folderEntries: EntrySource = (context) => {
  const structure = projectOf(context);
  if (structure === null) return [];
  const keywords = context.t('palette.folderKeywords');
  const chat = chatProjectIdOf(context.stores.workspace.getState(), context.stores.account.getState().user !== null) !== null;
  return offeredTabs(chat).map((tab) => ({
    id: `folder:${tab.id}`,
    label: context.t('palette.folder', { name: context.t(tab.labelKey) }),
    keywords: tab.keywordsKey === undefined ? keywords : `${keywords} ${context.t(tab.keywordsKey)}`,
    action: { kind: 'navigate', to: `${projectPath(structure.id)}?tab=${encodeURIComponent(tab.id)}` },
  }));
};

const scriptEntries: EntrySource = (context) => {
  const structure = projectOf(context);
  if (structure === null) return [];
  const names = scriptNames(structure, (number) => context.t('workspace.structure.episode', { number }));
  if (names.length <= 1 && !isSeriesKind(structure.kind)) return [];
  const current = sessionOf(context)?.documentId;
  return names
    .filter((named) => named.documentId !== current)
    .map((named) => ({
      id: `script:${named.documentId}`,
      label: context.t('palette.openScript', { name: named.name }),
      action: { kind: 'navigate', to: scriptPath(structure.id, named.documentId) },
    }));
};

const libraryEntries: EntrySource = (context) => {
  if (projectOf(context) === null) return [];
  return [
    {
      id: 'library',
      label: context.t('palette.library'),
      action: {
        kind: 'navigate',
        to: '/',
        before: () => context.stores.workspace.getState().close().catch(() => undefined),
      },
    },
  ];
};

const projectEntries: EntrySource = (context) => {
  if (context.stores.workspace.getState().projectId !== null) return [];
  return context.stores.library.getState().projects.map((project) => ({
    id: `project:${project.id}`,
    label: context.t('palette.openProject', { name: project.title }),
    action: { kind: 'navigate', to: projectPath(project.id) },
  }));
};

const viewUndoEntries: EntrySource = (context) => {
  const undo = context.activeUndo;
  if (undo === null || context.stores.workspace.getState().view === 'script') return [];
  const entries: PaletteEntry[] = [];
  if (undo.state.canUndo) {
    entries.push({ id: 'viewUndo:undo', label: undo.names.undo, shortcut: context.shortcut('editor.undo'), action: { kind: 'later', run: () => undo.state.undo() } });
  }
  if (undo.state.canRedo) {
    entries.push({ id: 'viewUndo:redo', label: undo.names.redo, shortcut: context.shortcut('editor.redo'), action: { kind: 'later', run: () => undo.state.redo() } });
  }
  return entries;
};

const elementEntries: EntrySource = (context) => {
  const session = sessionOf(context) as (OpenDocument & { setElementType?(type: ElementType): unknown }) | null;
  if (session?.setElementType === undefined) return [];
  const format = fieldsOf(context)?.meta.scriptFormat;
  return formatDefinition(format ?? 'screenplay').elements.map((type, position) => {
    const command = elementShortcutCommand(position);
    return {
      id: `element:${type}`,
      label: context.t('palette.element', { name: context.t(`editor.elementNames.${type}`) }),
      ...(command === null ? {} : { shortcut: context.shortcut(command) }),
      action: { kind: 'later', focus: true, run: () => session.setElementType?.(type) },
    };
  });
};

const writingEntries: EntrySource = (context) => {
  const session = sessionOf(context) as (OpenDocument & { insertPageBreak?(): unknown }) | null;
  if (session === null) return [];
  const entries: PaletteEntry[] = [];
  if (session.insertPageBreak) {
    entries.push({
      id: 'editor:pageBreak',
      label: context.t('palette.pageBreak'),
      shortcut: context.shortcut('editor.pageBreak'),
      action: { kind: 'later', focus: true, run: () => session.insertPageBreak?.() },
    });
  }
  const target = revisionTarget(context);
  if (target !== null) {
    const revisions = target.read();
    const tracking = revisions?.tracking === true;
    entries.push({
      id: 'editor:revisions',
      label: context.t(tracking ? 'palette.revisionsOff' : 'palette.revisionsOn'),
      action: { kind: 'later', focus: true, run: () => setRevisionTracking(target, !tracking) },
    });
    if (canStartRound(revisions)) {
      entries.push({ id: 'editor:round', label: context.t('palette.round'), action: { kind: 'later', focus: true, run: () => startRevisionRound(target) } });
    }
  }
  if (session.lockSceneNumbers) {
    entries.push({ id: 'editor:lockScenes', label: context.t('palette.lockScenes'), action: { kind: 'later', focus: true, run: () => session.lockSceneNumbers?.() } });
  }
  if (session.lockPages) {
    entries.push({ id: 'editor:lockPages', label: context.t('palette.lockPages'), action: { kind: 'later', focus: true, run: () => session.lockPages?.() } });
  }
  const spelling = context.stores.settings.getState().settings['editor.spellcheck'];
  entries.push({
    id: 'editor:spelling',
    label: context.t(spelling ? 'palette.spellingOff' : 'palette.spellingOn'),
    action: { kind: 'later', focus: true, run: () => context.stores.settings.getState().set('editor.spellcheck', !spelling) },
  });
  const openHeaderFooter = context.openHeaderFooter;
  if (openHeaderFooter) {
    entries.push({ id: 'editor:headerFooter', label: context.t('palette.headerFooter'), action: { kind: 'later', run: openHeaderFooter } });
  }
  return entries;
};

const draftEntriesOf: EntrySource = (context) => {
  const structure = projectOf(context);
  const documentId = sessionOf(context)?.documentId;
  if (structure === null || documentId === undefined) return [];
  const group = draftGroup(structure, documentId);
  if (group === null) return [];
  const keywords = context.t('drafts.palette.keywords');
  const entries: PaletteEntry[] = [];
  if (group.mainId !== null && group.mainId !== documentId && canEdit(context)) {
    entries.push({
      id: 'drafts:main',
      label: context.t('drafts.palette.makeMain'),
      keywords,
      action: {
        kind: 'later',
        run: () =>
          void context.stores.workspace
            .getState()
            .promoteDraft(documentId)
            .catch((failure: unknown) => console.error('The draft could not become the main draft.', failure)),
      },
    });
  }
  for (const member of group.members) {
    if (member.documentId === documentId) continue;
    entries.push({
      id: `drafts:open:${member.documentId}`,
      label: context.t('drafts.palette.open', { name: draftLabel(member.name, context.t('drafts.unnamed')) }),
      keywords,
      action: { kind: 'navigate', to: scriptPath(structure.id, member.documentId) },
    });
  }
  return entries;
};

const commandEntries: EntrySource = (context) =>
  paletteCommandIds.flatMap((id): PaletteEntry[] => {
    const command = appCommands.find((candidate) => candidate.id === id);
    if (command === undefined || (command.enabled && !command.enabled(context.commandContext))) return [];
    const run = () => command.run(context.commandContext);
    return [
      {
        id: `command:${id}`,
        label: context.t(`palette.commands.${id}`),
        shortcut: context.shortcut(id),
        action: id === 'app.projectSearch' ? { kind: 'now', run } : { kind: 'later', run },
      },
    ];
  });

/** The tools of the workspace's top bar and of the library: export, versions, import. */
const toolEntries: EntrySource = (context) => {
  const session = sessionOf(context);
  const ui = context.stores.ui.getState();
  const leaveFocusMode = () => context.stores.workspace.getState().setFocusMode(false);
  if (session === null || session.getDocument === undefined) {
    if (context.stores.workspace.getState().projectId !== null) return [];
    return [{ id: 'import', label: context.t('palette.importScript'), action: { kind: 'later', run: () => ui.requestTool({ kind: 'import' }) } }];
  }
  const entries: PaletteEntry[] = exportFormats.map((entry) => ({
    id: `export:${entry.format}`,
    label: context.t('palette.exportAs', { format: context.t(`workspace.export.formats.${entry.format}`) }),
    action: {
      kind: 'later',
      run: () => {
        leaveFocusMode();
        ui.requestTool({ kind: 'export', format: entry.format });
      },
    },
  }));
  if (projectOf(context) !== null) {
    entries.push({
      id: 'versions',
      label: context.t('palette.versions'),
      action: {
        kind: 'later',
        run: () => {
          leaveFocusMode();
          ui.requestTool({ kind: 'versions' });
        },
      },
    });
  }
  return entries;
};

const sceneEntries: EntrySource = (context) => {
  const session = sessionOf(context);
  const scenes = fieldsOf(context)?.index.scenes ?? [];
  if (session === null) return [];
  const keywords = context.t('palette.sceneKeywords');
  return scenes.map((scene) => ({
    id: `scene:${scene.id}`,
    label: `${scene.number}  ${scene.headingText || context.t('palette.untitledScene')}`,
    keywords,
    action: {
      kind: 'later',
      focus: true,
      run: () => {
        const workspace = context.stores.workspace.getState();
        if (workspace.view !== 'script') workspace.setView('script');
        session.goToScene?.(scene.id);
      },
    },
  }));
};

export const paletteTable: Partial<Record<PaletteGroupSlot, GroupSource>> = {
  search: { title: ({ t }) => t('palette.groups.search'), entries: [searchEntries] },
  go: { title: ({ t }) => t('palette.groups.go'), entries: [viewEntries, folderEntries, scriptEntries, libraryEntries, projectEntries] },
  viewUndo: { title: ({ activeUndo }) => activeUndo?.names.group ?? '', entries: [viewUndoEntries] },
  editing: {
    title: ({ t }) => t('palette.groups.editing'),
    when: (context) => hasSession(context) && canEdit(context),
    entries: [elementEntries, writingEntries],
  },
  drafts: { title: ({ t }) => t('drafts.palette.group'), entries: [draftEntriesOf] },
  commands: { title: ({ t }) => t('palette.groups.commands'), entries: [commandEntries, toolEntries] },
  scenes: { title: ({ t }) => t('palette.groups.scenes'), entries: [sceneEntries] },
};

/** The groups of the moment, in display order; a group without entries is left out. */
export function buildPalette(context: PaletteContext, table: Partial<Record<PaletteGroupSlot, GroupSource>> = paletteTable): PaletteGroup[] {
  return paletteGroupSlots.flatMap((slot) => {
    const source = table[slot];
    if (source === undefined || (source.when && !source.when(context))) return [];
    const entries = source.entries.flatMap((entries) => entries(context));
    return entries.length === 0 ? [] : [{ id: slot, title: source.title(context), entries }];
  });
}

export type RunEnvironment = {
  closePalette(): void;
  nextFrame(run: () => void): void;
  flush(): Promise<unknown>;
  navigate(to: string): void;
  focusEditor(): void;
};

/** Runs a chosen entry by its kind. */
export async function runEntry(entry: PaletteEntry, environment: RunEnvironment): Promise<void> {
  const action = entry.action;
  if (action.kind === 'now') {
    action.run();
    return;
  }
  environment.closePalette();
  if (action.kind === 'later') {
    environment.nextFrame(() => {
      action.run();
      if (action.focus) environment.focusEditor();
    });
    return;
  }
  await environment.flush().catch(() => undefined);
  if (action.before) await action.before();
  environment.navigate(action.to);
}
