/**
 * The element index of the editor document: one cached entry and measurement per element node
 * (keyed by node identity, so an edit re-measures only the changed element) and the document
 * index built from them on every change of the document, each build continuing the one before.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { buildIndexRun, measureElement, type ElementView, type IndexEntry, type IndexRun, type ScriptContext, type ScriptIndex } from '../../screenplay/sceneIndex';
import { writtenElement } from '../pageView/docElements';
import { elementAt, elementList } from '../schema/elements';
import { elementIdOf, elementNodeText, elementTags, elementTypeOf, imageFieldsOf, sceneDataOf, sectionLevelOf } from '../schema/queries';

export interface SceneIndexState {
  index: ScriptIndex;
  knownNames: ReadonlySet<string>;
}

export const sceneIndexKey = new PluginKey<SceneIndexState>('sceneIndex');

export function elementViewOfNode(node: PMNode): ElementView | undefined {
  const type = elementTypeOf(node);
  if (type === undefined) return undefined;
  const view: ElementView = {
    id: elementIdOf(node) ?? '',
    type,
    text: elementNodeText(node),
    dual: type === 'character' && node.attrs.dual === true,
    tags: elementTags(node),
  };
  if (type === 'scene_heading') view.sceneMeta = sceneDataOf(node) ?? undefined;
  if (type === 'section') view.level = sectionLevelOf(node);
  if (type === 'choice' && typeof node.attrs.target === 'string') view.target = node.attrs.target;
  const start = node.attrs.pageStart as { page?: unknown; line?: unknown } | null | undefined;
  if (start && typeof start === 'object' && typeof start.page === 'number' && typeof start.line === 'number') {
    view.pageStart = { page: start.page, line: start.line };
  }
  if (type === 'image') {
    const fields = imageFieldsOf(node);
    if (fields !== undefined) {
      view.image = { pixelWidth: fields.pixelWidth, pixelHeight: fields.pixelHeight, width: fields.width, ...(fields.caption !== undefined ? { caption: fields.caption } : {}) };
    }
  }
  return view;
}

const sameNames = (a: ScriptIndex['characters'], b: ScriptIndex['characters']) => a === b || (a.length === b.length && a.every((character, i) => character.name === b[i]!.name));

export function createIndexBuilder(context: ScriptContext) {
  const cache = new WeakMap<PMNode, IndexEntry>();
  const stats = { measured: 0, summarized: 0, repaginated: 0 };
  // `holes` counts the children without an entry (nodes that are no elements).
  let last: { doc: PMNode; children: (IndexEntry | undefined)[]; holes: number; run: IndexRun } | undefined;
  let known: { characters: ScriptIndex['characters']; names: ReadonlySet<string> } | undefined;
  const entryOf = (node: PMNode): IndexEntry | undefined => {
    let entry = cache.get(node);
    if (entry === undefined) {
      const view = elementViewOfNode(node);
      if (view === undefined) return undefined;
      entry = { view, metrics: measureElement(view, context) };
      stats.measured += 1;
      cache.set(node, entry);
    }
    return entry;
  };
  /** `written` is the one element that a change from `written.before` wrote inside of, when it was such a change. */
  const build = (doc: PMNode, written?: { before: PMNode; index: number }): SceneIndexState => {
    let children: (IndexEntry | undefined)[];
    let holes = 0;
    // The entry the written child had, when the last list took the new one in its place.
    let replaced: IndexEntry | undefined;
    if (last !== undefined && written !== undefined && written.before === last.doc) {
      // Every other child is the last document's: its entry stays, and only the one written is looked up.
      const entry = entryOf(elementAt(doc, written.index));
      const was = last.children[written.index];
      if (last.holes === 0 && entry !== undefined && was !== undefined) {
        // Only the last build reads the list, and it is told which entry was there: no copy of the script's entries a key.
        children = last.children;
        replaced = was;
      } else {
        children = last.children.slice();
        holes = last.holes + (entry === undefined ? 1 : 0) - (was === undefined ? 1 : 0);
      }
      children[written.index] = entry;
    } else {
      const nodes = elementList(doc);
      const count = nodes.length;
      // Children shared with the last document at its start and end keep their entries without a look-up.
      let first = 0;
      let tail = 0;
      if (last === undefined) children = new Array<IndexEntry | undefined>(count);
      else {
        const before = elementList(last.doc);
        const shorter = Math.min(count, before.length);
        while (first < shorter && nodes[first] === before[first]) first += 1;
        while (tail < shorter - first && nodes[count - 1 - tail] === before[before.length - 1 - tail]) tail += 1;
        // An edit inside elements keeps the count: the last list copied whole is the cheapest start.
        if (count === before.length) children = last.children.slice();
        else {
          children = new Array<IndexEntry | undefined>(count);
          for (let i = 0; i < first; i++) children[i] = last.children[i];
          for (let i = 1; i <= tail; i++) children[count - i] = last.children[before.length - i];
        }
      }
      for (let i = first; i < count - tail; i++) children[i] = entryOf(nodes[i]!);
      for (const entry of children) if (entry === undefined) holes += 1;
    }
    // The list is never changed once built, so it serves as the entries when every child has one.
    const entries = holes > 0 ? children.filter((entry): entry is IndexEntry => entry !== undefined) : (children as IndexEntry[]);
    // The one child written is the one entry that can differ, when every child has an entry (entries by child index).
    const changed = written !== undefined && written.before === last?.doc && holes === 0 && last.holes === 0 ? { index: written.index, was: replaced } : undefined;
    const run = buildIndexRun(entries, context, last?.run, changed);
    last = { doc, children, holes, run };
    stats.summarized += run.summarized;
    for (const pages of run.pagination.runs) stats.repaginated += pages.repaginated;
    const index = run.index;
    // Typing moves the characters' word counts far more often than their names.
    const names = known !== undefined && sameNames(known.characters, index.characters) ? known.names : new Set(index.characters.map((character) => character.name));
    known = { characters: index.characters, names };
    return { index, knownNames: names };
  };
  return { build, stats };
}

export function sceneIndexPlugin(context: ScriptContext): Plugin<SceneIndexState> {
  const { build } = createIndexBuilder(context);
  return new Plugin<SceneIndexState>({
    key: sceneIndexKey,
    state: {
      init: (_config, state) => build(state.doc),
      apply: (tr, previous) => {
        if (!tr.docChanged) return previous;
        const written = writtenElement(tr);
        return build(tr.doc, written === null ? undefined : { before: tr.before, index: written.index });
      },
    },
  });
}

export function sceneIndexOf(state: EditorState): SceneIndexState | undefined {
  return sceneIndexKey.getState(state);
}
