/**
 * The page of bench/editor-shapes.mjs: one ProseMirror view over a generated script in one of the
 * document shapes the runner names, typed into through `EditorView.updateState`, timing each
 * typed character's state apply and view update apart.
 */
import { Fragment, Schema, type Node as PMNode } from '@tiptap/pm/model';
import { EditorState, Plugin, PluginKey, TextSelection } from '@tiptap/pm/state';
import { Decoration, DecorationSet, EditorView, type NodeViewConstructor } from '@tiptap/pm/view';
import { generateScript } from '../../ui/screenplay/testing/generatedScript';
import { contentToEditorDoc } from '../../ui/editor/schema/convert';
import { editorSchema } from '../../ui/editor/schema/index';

/**
 * `flat`: top-level elements as today; `grouped`: runs of `size` elements in group nodes;
 * `windowed`: the `window` elements around the caret alone, between two spacers standing for the
 * rest. `decorated` says which elements carry decorations: all, those of the window, or none;
 * `pageview` sets what the page view sets on a script without marks: the page gap widgets and a
 * node decoration on scene headings alone.
 */
export type Shape = { kind: 'flat' | 'windowed' } | { kind: 'grouped'; size: number };
export type Run = { elements: number; shape: Shape; decorated: 'all' | 'window' | 'pageview' | 'none'; window: number; keys: number; warmup: number };
export type Result = { apply: number[]; view: number[]; topLevel: number; decorations: number };

const base = editorSchema();
const baseNodes = base.spec.nodes;
const docSpec = baseNodes.get('doc')!;
const groupSchema = new Schema({
  nodes: baseNodes.update('doc', { ...docSpec, content: 'group+' }).addToEnd('group', { content: 'element+', toDOM: () => ['div', { 'data-group': '' }, 0] }),
  marks: base.spec.marks,
});
const windowSchema = new Schema({
  nodes: baseNodes
    .update('doc', { ...docSpec, content: 'spacer element+ spacer' })
    .addToEnd('spacer', {
      atom: true,
      selectable: false,
      attrs: { count: { default: 0 }, height: { default: 0 } },
      toDOM: (node) => ['div', { 'data-spacer': String(node.attrs.count), contenteditable: 'false', style: `height: ${node.attrs.height}px` }],
    }),
  marks: base.spec.marks,
});

const scripts = new Map<number, PMNode[]>();

/** Exactly `count` elements of a generated script, as nodes of the editor's schema. */
function elementsOf(count: number): PMNode[] {
  let known = scripts.get(count);
  if (known === undefined) {
    let pages = Math.ceil(count / 19);
    let doc = base.nodeFromJSON(contentToEditorDoc(generateScript(pages)));
    while (doc.childCount < count) doc = base.nodeFromJSON(contentToEditorDoc(generateScript((pages += 20))));
    known = [];
    for (let i = 0; i < count; i += 1) known.push(doc.child(i));
    scripts.set(count, known);
  }
  return known;
}

/** Lines an element takes on the page, roughly: its text at 60 a line and the blank line before it. */
const linesOf = (node: PMNode) => Math.max(1, Math.ceil(node.textContent.length / 60)) + 1;

const decorated = (run: Run, index: number, first: number, last: number) =>
  run.decorated === 'all' || run.decorated === 'pageview' || (run.decorated === 'window' && index >= first && index <= last);

const gapWidget = () => {
  const gap = document.createElement('div');
  gap.className = 'gap';
  gap.contentEditable = 'false';
  return gap;
};

/**
 * The document of the shape, the position of each element held in it (null outside a windowed
 * document) and the decorations: a node decoration on nine elements in ten and a page gap
 * widget at the start of the element where each 55 lines end.
 */
function build(run: Run): { doc: PMNode; positions: (number | null)[]; decorations: Decoration[]; window: [number, number] } {
  const elements = elementsOf(run.elements);
  const middle = Math.floor(elements.length / 2);
  const first = Math.max(0, middle - Math.floor(run.window / 2));
  const last = Math.min(elements.length - 1, first + run.window - 1);
  const positions: (number | null)[] = [];
  let doc: PMNode;
  const { shape } = run;
  if (shape.kind === 'flat') {
    doc = base.node('doc', null, elements);
    let pos = 0;
    for (const node of elements) {
      positions.push(pos);
      pos += node.nodeSize;
    }
  } else if (shape.kind === 'grouped') {
    const groups: PMNode[] = [];
    let pos = 0;
    for (let at = 0; at < elements.length; at += shape.size) {
      const run = elements.slice(at, at + shape.size).map((node) => groupSchema.nodeFromJSON(node.toJSON()));
      pos += 1;
      for (const node of run) {
        positions.push(pos);
        pos += node.nodeSize;
      }
      pos += 1;
      groups.push(groupSchema.node('group', null, run));
    }
    doc = groupSchema.node('doc', null, groups);
  } else {
    const held = elements.slice(first, last + 1).map((node) => windowSchema.nodeFromJSON(node.toJSON()));
    const height = (from: number, to: number) => elements.slice(from, to).reduce((sum, node) => sum + linesOf(node) * 16, 0);
    const before = windowSchema.node('spacer', { count: first, height: height(0, first) });
    const after = windowSchema.node('spacer', { count: elements.length - 1 - last, height: height(last + 1, elements.length) });
    doc = windowSchema.node('doc', null, Fragment.fromArray([before, ...held, after]));
    for (let i = 0; i < first; i += 1) positions.push(null);
    let pos = before.nodeSize;
    for (const node of held) {
      positions.push(pos);
      pos += node.nodeSize;
    }
    for (let i = last + 1; i < elements.length; i += 1) positions.push(null);
  }
  const decorations: Decoration[] = [];
  let lines = 0;
  elements.forEach((node, i) => {
    const pos = positions[i];
    lines += linesOf(node);
    if (pos === null || pos === undefined || !decorated(run, i, first, last)) return;
    const size = doc.nodeAt(pos)!.nodeSize;
    if (run.decorated === 'pageview' ? node.type.name === 'scene_heading' : i % 10 !== 9) decorations.push(Decoration.node(pos, pos + size, { 'data-mark': node.type.name }));
    if (lines >= 55 && node.isTextblock) {
      lines = 0;
      decorations.push(Decoration.widget(pos + 1, gapWidget, { side: -2, key: `gap-${i}`, ignoreSelection: true }));
    }
  });
  doc.check();
  return { doc, positions, decorations, window: [first, last] };
}

const marksKey = new PluginKey<DecorationSet>('benchMarks');

/** The decorations as our plugins hold them: made once, mapped through each change. */
const marksPlugin = (decorations: Decoration[]) =>
  new Plugin<DecorationSet>({
    key: marksKey,
    state: {
      init: (_, state) => DecorationSet.create(state.doc, decorations),
      apply: (tr, set) => (tr.docChanged ? set.map(tr.mapping, tr.doc) : set),
    },
    props: { decorations: (state) => marksKey.getState(state) },
  });

const groupView: NodeViewConstructor = () => {
  const dom = document.createElement('div');
  dom.dataset.group = '';
  return { dom, contentDOM: dom };
};

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

async function run(run: Run): Promise<Result> {
  const { doc, positions, decorations } = build(run);
  // A dialogue near the middle, inside the window: the caret at its end.
  const elements = elementsOf(run.elements);
  let target = Math.floor(elements.length / 2);
  while (elements[target]!.type.name !== 'dialogue') target += 1;
  const at = positions[target]! + doc.nodeAt(positions[target]!)!.nodeSize - 1;
  const host = document.createElement('div');
  host.className = 'page';
  document.body.replaceChildren(host);
  const state = EditorState.create({ doc, plugins: [marksPlugin(decorations)], selection: TextSelection.create(doc, at) });
  const view = new EditorView(host, { state, nodeViews: run.shape.kind === 'grouped' ? { group: groupView } : {} });
  view.focus();
  await frame();
  const apply: number[] = [];
  const update: number[] = [];
  for (let key = 0; key < run.warmup + run.keys; key += 1) {
    const tr = view.state.tr.insertText(key % 6 === 5 ? ' ' : 'x');
    const t0 = performance.now();
    const next = view.state.apply(tr);
    const t1 = performance.now();
    view.updateState(next);
    const t2 = performance.now();
    if (key >= run.warmup) {
      apply.push(t1 - t0);
      update.push(t2 - t1);
    }
    await frame();
  }
  // Every key has to have landed in the target element, in the shape's own document.
  const typed = view.state.doc.resolve(view.state.selection.head).parent;
  if (typed.textContent.length !== doc.nodeAt(positions[target]!)!.textContent.length + run.warmup + run.keys) throw new Error('the keys did not land in the target element');
  view.state.doc.check();
  const topLevel = view.state.doc.childCount;
  view.destroy();
  host.remove();
  return { apply, view: update, topLevel, decorations: decorations.length };
}

declare global {
  interface Window {
    editorShapes?: { run: typeof run };
  }
}
window.editorShapes = { run };
