/**
 * Writing aids that colour the page without touching the screenplay: character highlights over
 * a marked character's cue and speech, and the structure bands in the left margin that show the
 * colours of the act, sequence and part an element lies in.
 */
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { bandsKey, structureBands, type StructureColors, type StructureRow } from '../../documents/structureColors';
import { speakerOfElements } from '../../screenplay/highlights';
import { docElements } from './docElements';

type Marked<T> = { value: T; decorations: DecorationSet };

const sameMap = <V,>(a: ReadonlyMap<string, V>, b: ReadonlyMap<string, V>) =>
  a.size === b.size && [...a].every(([key, value]) => b.get(key) === value);

/** Where a plugin's map comes from: its current value and a subscription to its changes. */
export type MapSource<V> = { current(): ReadonlyMap<string, V>; subscribe(listener: () => void): () => void };

function mapPlugin<V>(
  key: PluginKey<Marked<ReadonlyMap<string, V>>>,
  build: (state: EditorState, value: ReadonlyMap<string, V>) => DecorationSet,
  source?: MapSource<V>,
) {
  return new Plugin<Marked<ReadonlyMap<string, V>>>({
    key,
    state: {
      init: (_config, state) => ({ value: new Map(), decorations: build(state, new Map()) }),
      apply(tr, previous, _old, state) {
        const next = tr.getMeta(key) as ReadonlyMap<string, V> | undefined;
        if (next !== undefined) return { value: next, decorations: build(state, next) };
        if (tr.docChanged && previous.value.size > 0) return { value: previous.value, decorations: build(state, previous.value) };
        return tr.docChanged ? { value: previous.value, decorations: previous.decorations.map(tr.mapping, tr.doc) } : previous;
      },
    },
    props: { decorations: (state) => key.getState(state)?.decorations },
    view(view) {
      if (source === undefined) return {};
      let live = true;
      // Outside stores notify at any time; the change reaches the editor on a microtask.
      const push = () =>
        queueMicrotask(() => {
          if (live && !view.isDestroyed) setMap(key, view, source.current());
        });
      push();
      const stop = source.subscribe(push);
      return {
        destroy() {
          live = false;
          stop();
        },
      };
    },
  });
}

function setMap<V>(key: PluginKey<Marked<ReadonlyMap<string, V>>>, view: EditorView, value: ReadonlyMap<string, V>): boolean {
  const current = key.getState(view.state)?.value;
  if (current !== undefined && sameMap(current, value)) return false;
  view.dispatch(view.state.tr.setMeta(key, value).setMeta('addToHistory', false));
  return true;
}

export const characterHighlightKey = new PluginKey<Marked<ReadonlyMap<string, string>>>('characterHighlight');

export function characterHighlightPlugin(locale: string, source?: MapSource<string>): Plugin {
  return mapPlugin<string>(characterHighlightKey, (state, marked) => {
    if (marked.size === 0) return DecorationSet.empty;
    const elements = docElements(state.doc);
    const speakers = speakerOfElements(
      elements.map((entry) => entry.element ?? { type: 'action', text: '' }),
      locale,
    );
    const decorations: Decoration[] = [];
    elements.forEach((entry, at) => {
      const speaker = speakers[at];
      const color = speaker === null || speaker === undefined ? undefined : marked.get(speaker);
      if (color === undefined || entry.node.content.size === 0) return;
      decorations.push(
        Decoration.inline(entry.pos + 1, entry.pos + entry.node.nodeSize - 1, { class: 'qh-character-highlight', 'data-highlight': color }),
      );
    });
    return DecorationSet.create(state.doc, decorations);
  }, source);
}

/** Sets the marked names (name to colour); answers whether anything was dispatched. */
export function setCharacterHighlights(view: EditorView, marked: ReadonlyMap<string, string>): boolean {
  return setMap(characterHighlightKey, view, marked);
}

export const structureColorsKey = new PluginKey<Marked<StructureColors>>('structureColors');

export function structureColorsPlugin(source?: MapSource<StructureColors extends ReadonlyMap<string, infer V> ? V : never>): Plugin {
  return mapPlugin(structureColorsKey, (state, colors) => {
    if (colors.size === 0) return DecorationSet.empty;
    const elements = docElements(state.doc);
    const rows: StructureRow[] = elements.map((entry) => {
      const id: unknown = entry.node.attrs.id;
      if (entry.node.type.name === 'section' && typeof id === 'string') {
        const level: unknown = entry.node.attrs.level;
        return { kind: 'section', id, level: level === 2 || level === 3 ? level : 1 };
      }
      return { kind: 'scene', id: typeof id === 'string' ? id : '' };
    });
    const decorations: Decoration[] = [];
    structureBands(rows, colors).forEach((bands, at) => {
      const entry = elements[at];
      if (bands === null || entry === undefined || entry.node.content.size === 0) return;
      decorations.push(
        Decoration.widget(
          entry.pos + 1,
          () => {
            const holder = document.createElement('span');
            holder.className = 'qh-structure-bands';
            holder.contentEditable = 'false';
            holder.setAttribute('aria-hidden', 'true');
            bands.bands.forEach((color, slot) => {
              if (color === null) return;
              const band = document.createElement('span');
              band.className = 'qh-structure-band';
              band.dataset.level = String(slot + 1);
              band.dataset.color = color;
              if (bands.starts.includes(slot + 1)) band.dataset.start = 'true';
              band.style.setProperty('--band-color', `var(--scene-${color})`);
              holder.append(band);
            });
            return holder;
          },
          { side: -1, key: `bands:${bandsKey(bands)}`, ignoreSelection: true },
        ),
      );
    });
    return DecorationSet.create(state.doc, decorations);
  }, source);
}

export function setStructureColors(view: EditorView, colors: StructureColors): boolean {
  return setMap(structureColorsKey, view, colors);
}
