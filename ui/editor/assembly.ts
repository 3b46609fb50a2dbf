/**
 * The screenplay editor's extensions, in order. Both lists are explicit and ordered: the
 * extension list (with priorities, higher runs first) and the plugins of `screenplayPlugins`.
 * Features that land later fill their named slot through `slots`; an empty slot adds nothing.
 */
import { Extension, type AnyExtension, type Editor } from '@tiptap/core';
import { history } from '@tiptap/pm/history';
import type { Plugin } from '@tiptap/pm/state';
import type { ProsemirrorMapping } from '@tiptap/y-tiptap';
import type { EditorView } from '@tiptap/pm/view';
import { search } from 'prosemirror-search';
import type * as Y from 'yjs';
import type { ScriptContext } from '../screenplay/sceneIndex';
import { SharedCollaboration } from './extensions/childSync';
import { ElementSlices, Regrouping } from './extensions/regrouping';
import type { KeepAside } from './schema/lenient';
import { completionPlugin } from './extensions/completion';
import { dictionaryPlugin } from './extensions/dictionary';
import { ElementId } from './extensions/elementId';
import { PasteInSlices } from './extensions/pasteInSlices';
import { DialogueAlternates, type AlternatesOptions } from './alternates/plugin';
import { ScriptImages, type ScriptImagesOptions } from './images/scriptImages';
import { writingCountersPlugin, type WritingCounterSinks } from './counters/plugin';
import { commentHighlightsPlugin } from './comments/highlights';
import { ScreenplayInputRules } from './extensions/inputRules';
import { remoteCursorsPlugin, type RemoteCursorSource } from './extensions/remoteCursors';
import { revisionTrackingPlugin, type CurrentRound } from './extensions/revisionTracking';
import { sceneIndexOf, sceneIndexPlugin } from './extensions/sceneIndex';
import { headerFooterSheets } from '../documents/headerFooterDoc';
import { dualDialoguePlugin, revisionStarsPlugin, sceneNumbersPlugin } from './pageView/pageMarkPlugins';
import { pageViewPlugin } from './pageView/pageViewPlugin';
import { renderWindowPlugin } from './pageView/renderWindow';
import { typewriterPlugin } from './pageView/typewriter';
import { characterHighlightPlugin, structureColorsPlugin, type MapSource } from './pageView/writingAidPlugins';
import { structureColorSource } from './workspace/editorSources';
import { tagColorsPlugin } from './pageView/tagColors';
import { editorStoreBridge } from './extensions/storeBridge';
import { FreshSelection } from './extensions/freshSelection';
import { placeholderExtension, type PlaceholderText } from './extensions/placeholder';
import { readOnlyGuard } from './extensions/readOnlyGuard';
import { readThroughPlugin } from './extensions/readThrough';
import { flowHints } from './flow/commands';
import { defaultFlowOptions, type FlowOptions } from './flow/flowTables';
import { ScreenplayKeymap } from './flow/keymap';
import { fragmentName } from './sharedDoc';
import { screenplaySchema } from './schema/index';
import type { DocumentViewStore } from './documentViewStore';
import { editorCanvas } from './pageView/canvas';
import { LockedLines, type LockedLinesOptions } from './locks/plugin';
import type { SuggestionBridge } from './suggestions/bridge';
import { SuggestedChanges } from './suggestions/plugin';

export const historyDepth = 500;
export const historyGroupDelayMs = 600;
export const missingContextMessage = 'ScreenplayPlugins requires an index context.';

/** The plugin slots of `screenplayPlugins`, in their order. */
export const screenplayPluginSlots = [
  'readOnlyGuard',
  'history',
  'sceneIndex',
  'dualDialogue',
  'sceneNumbers',
  'pageView',
  'revisionStars',
  'revisionTracking',
  'suggestions',
  'search',
  'dictionary',
  'commentHighlights',
  'remoteCursors',
  'readThrough',
  'characterHighlight',
  'structureColors',
  'tagColors',
  'writingRecord',
  'storeBridge',
] as const;
export type ScreenplayPluginSlot = (typeof screenplayPluginSlots)[number];

/** The extension slots of the editor, in their order; `schema` stands for the schema's list. */
export const extensionSlots = [
  'freshSelection',
  'lockedLines',
  'suggestedChanges',
  'schema',
  'elementId',
  'collaboration',
  'screenplayPlugins',
  'screenplayKeymap',
  'screenplayInputRules',
  'scriptImages',
  'placeholder',
  'dialogueAlternates',
] as const;
export type ExtensionSlot = (typeof extensionSlots)[number];

export interface AssemblyOptions {
  context: ScriptContext;
  flowOptions?: () => FlowOptions;
  placeholder?: PlaceholderText;
  ydoc?: Y.Doc;
  session?: DocumentViewStore;
  revisionRound?: CurrentRound;
  canEdit?: () => boolean;
  remoteCursors?: RemoteCursorSource;
  onEscape?: (view: EditorView) => boolean;
  onElementMenu?: (view: EditorView) => boolean;
  /** The accessible name of the separator where a page starts. */
  pageLabel?: (label: string) => string;
  /** The marked characters (name to colour) of the open project. */
  highlights?: MapSource<string>;
  /** Whether typewriter scrolling is on. */
  typewriter?: () => boolean;
  /** Images in the script: the project, the file handler, the image loader and the texts of the element view. */
  images?: Partial<Pick<ScriptImagesOptions, 'projectId' | 'onFiles' | 'storage' | 'texts'>>;
  /** Where the writing counters send the words and sprint progress of the user's own edits. */
  counters?: WritingCounterSinks;
  /** The writing record's plugin, which counts the typed, pasted and deleted characters. */
  writingRecord?: Plugin;
  /** The alternates markers' handler and tooltip. */
  alternates?: Omit<AlternatesOptions, 'doc'>;
  /** Line protection's lock title and refusal report; without them refusals go unreported. */
  lineLocks?: Pick<LockedLinesOptions, 'title' | 'refuse'>;
  /** The suggesting mode's bridge to its connector; without it the editor never suggests. */
  suggestionBridge?: SuggestionBridge;
  /** Hears what of the shared content the schema does not know, kept aside in the reading. */
  keepAside?: KeepAside;
  /**
   * Given, the binding starts with this mapping of shared elements to nodes and does not draw the
   * shared content as the view is made: a long script is drawn in slices (`openInSlices`).
   */
  sharedMapping?: ProsemirrorMapping;
  /** Whether the editor holds the shared elements in groups; `groupedEditor` when not given. */
  grouped?: boolean;
  /** Plugins of features that land apart from this list, by slot. */
  pluginSlots?: Partial<Record<ScreenplayPluginSlot, (options: AssemblyOptions) => Plugin | Plugin[] | null>>;
  /** Extensions of features that land apart from this list, by slot. */
  extensionSlots?: Partial<Record<Exclude<ExtensionSlot, 'schema' | 'screenplayPlugins'>, (options: AssemblyOptions) => AnyExtension | null>>;
}

type PluginFactory = (options: AssemblyOptions) => Plugin | Plugin[] | null;

const indexOfState = (state: Parameters<typeof sceneIndexOf>[0]) => sceneIndexOf(state)?.index;

const builtInPlugins: Partial<Record<ScreenplayPluginSlot, PluginFactory>> = {
  dualDialogue: () => dualDialoguePlugin(indexOfState),
  sceneNumbers: (options) => sceneNumbersPlugin(indexOfState, options.context.conventions.omittedLabel),
  pageView: (options) => [
    pageViewPlugin({
      index: indexOfState,
      context: options.context,
      pageLabel: options.pageLabel ?? ((label) => label),
      sheets: options.ydoc !== undefined && options.session !== undefined ? headerFooterSheets(options.ydoc, options.session) : undefined,
    }),
    typewriterPlugin(options.typewriter ?? (() => false), editorCanvas),
    renderWindowPlugin(options.context.profile),
  ],
  revisionStars: (options) => revisionStarsPlugin(indexOfState, options.context),
  characterHighlight: (options) => characterHighlightPlugin(options.context.conventions.locale, options.highlights),
  structureColors: (options) => structureColorsPlugin(options.ydoc === undefined ? undefined : structureColorSource(options.ydoc)),
  tagColors: () => tagColorsPlugin(),
  readOnlyGuard: (options) => readOnlyGuard(options.canEdit ?? (() => true)),
  history: (options) => (options.ydoc === undefined ? history({ depth: historyDepth, newGroupDelay: historyGroupDelayMs }) : null),
  sceneIndex: (options) => sceneIndexPlugin(options.context),
  revisionTracking: (options) => revisionTrackingPlugin(options.revisionRound ?? (() => undefined)),
  suggestions: (options) => completionPlugin(options.context.conventions),
  search: () => search(),
  dictionary: (options) => dictionaryPlugin(options.context.conventions),
  remoteCursors: (options) => (options.ydoc !== undefined && options.remoteCursors !== undefined ? remoteCursorsPlugin(options.remoteCursors) : null),
  readThrough: () => readThroughPlugin(),
  commentHighlights: (options) => (options.ydoc === undefined ? null : commentHighlightsPlugin()),
  writingRecord: (options) => [
    ...(options.counters === undefined ? [] : [writingCountersPlugin(options.counters)]),
    ...(options.writingRecord === undefined ? [] : [options.writingRecord]),
  ],
  storeBridge: (options) => {
    if (options.session === undefined) return null;
    const flow = options.flowOptions ?? (() => defaultFlowOptions);
    const conventions = options.context.conventions;
    return editorStoreBridge(options.session, (state, open) => flowHints(state, { options: flow(), conventions }, open));
  },
};

export function screenplayPluginList(options: AssemblyOptions): Plugin[] {
  if (options.context === undefined) throw new Error(missingContextMessage);
  const plugins: Plugin[] = [];
  for (const slot of screenplayPluginSlots) {
    const factory = options.pluginSlots?.[slot] ?? builtInPlugins[slot];
    const made = factory?.(options) ?? null;
    if (made !== null) plugins.push(...(Array.isArray(made) ? made : [made]));
  }
  return plugins;
}

export function screenplayEditorExtensions(options: AssemblyOptions): AnyExtension[] {
  const flowOptions = options.flowOptions ?? (() => defaultFlowOptions);
  const builtIn: Partial<Record<ExtensionSlot, () => AnyExtension | AnyExtension[] | null>> = {
    freshSelection: () => FreshSelection,
    lockedLines: () =>
      options.ydoc === undefined
        ? null
        : LockedLines.configure({ doc: options.ydoc, title: options.lineLocks?.title ?? (() => ''), refuse: options.lineLocks?.refuse ?? (() => undefined) }),
    suggestedChanges: () =>
      options.ydoc === undefined || options.suggestionBridge === undefined ? null : SuggestedChanges.configure({ bridge: options.suggestionBridge }),
    schema: () => [...screenplaySchema, Regrouping, ElementSlices],
    elementId: () => ElementId,
    collaboration: () =>
      options.ydoc === undefined
        ? null
        : [
            SharedCollaboration.configure({
              document: options.ydoc,
              field: fragmentName,
              keepAside: options.keepAside ?? (() => undefined),
              ...(options.grouped === undefined ? {} : { grouped: options.grouped }),
              ...(options.sharedMapping === undefined ? {} : { ySyncOptions: { mapping: options.sharedMapping } }),
            }),
            PasteInSlices,
          ],
    screenplayPlugins: () => Extension.create({ name: 'screenplayPlugins', addProseMirrorPlugins: () => screenplayPluginList(options) }),
    screenplayKeymap: () =>
      ScreenplayKeymap.configure({
        flowOptions,
        conventions: options.context.conventions,
        onEscape: options.onEscape ?? (() => false),
        onElementMenu: options.onElementMenu ?? (() => false),
        collaborative: options.ydoc !== undefined,
      }),
    screenplayInputRules: () => ScreenplayInputRules,
    placeholder: () => (options.placeholder === undefined ? null : placeholderExtension(options.placeholder)),
    scriptImages: () =>
      ScriptImages.configure({
        profile: () => options.context.profile,
        flowOptions,
        canEdit: options.canEdit ?? (() => true),
        ...options.images,
      }),
    dialogueAlternates: () => (options.ydoc === undefined ? null : DialogueAlternates.configure({ doc: options.ydoc, ...options.alternates })),
  };
  const extensions: AnyExtension[] = [];
  for (const slot of extensionSlots) {
    const external = slot === 'schema' || slot === 'screenplayPlugins' ? undefined : options.extensionSlots?.[slot];
    const made = external !== undefined ? external(options) : (builtIn[slot]?.() ?? null);
    if (made !== null) extensions.push(...(Array.isArray(made) ? made : [made]));
  }
  return extensions;
}

export type { Editor };
