/**
 * The printed marks beside the text: revision stars in the right margin, scene numbers with
 * omitted scenes folded away and numbered choice targets, and the two columns of dual dialogue.
 * Each is a decoration plugin rebuilt on document changes from the scene index.
 */
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { revisionColor } from '../../screenplay/revisions';
import type { ScriptContext } from '../../screenplay/sceneIndex';
import { docElements, type IndexOf } from './docElements';
import { pageGaps } from './pageGaps';
import { dualMarks, omittedBodies, starTop } from './pageMarks';
import { revisionLinesOf } from './pageViewPlugin';

type Build = (state: EditorState) => DecorationSet;

type Marks = { decorations: DecorationSet; signature: string | null };

/** A plugin rebuilt on document changes, or only mapped while its signature stays the same. */
function decorationPlugin(key: PluginKey<Marks>, build: Build, signatureOf: (state: EditorState) => string | null = () => null): Plugin<Marks> {
  const make = (state: EditorState): Marks => ({ decorations: build(state), signature: signatureOf(state) });
  return new Plugin<Marks>({
    key,
    state: {
      init: (_config, state) => make(state),
      apply(tr, previous, _old, state) {
        if (!tr.docChanged) return previous;
        const signature = signatureOf(state);
        if (signature !== null && signature === previous.signature) return { decorations: previous.decorations.map(tr.mapping, tr.doc), signature };
        return { decorations: build(state), signature };
      },
    },
    props: { decorations: (state) => key.getState(state)?.decorations },
  });
}

export const revisionStarsKey = new PluginKey<Marks>('revisionStars');

export function revisionStarsPlugin(indexOf: IndexOf<EditorState>, context: ScriptContext): Plugin<Marks> {
  return decorationPlugin(revisionStarsKey, (state) => {
    const index = indexOf(state);
    if (index === undefined) return DecorationSet.empty;
    const lines = revisionLinesOf(state, index, context);
    if (lines.size === 0) return DecorationSet.empty;
    const elements = docElements(state.doc);
    const gaps = pageGaps(elements.map((entry) => entry.element), index.pagination, context.profile, context.conventions);
    const decorations: Decoration[] = [];
    for (const [at, elementLines] of lines) {
      const entry = elements[at];
      if (entry === undefined) continue;
      // The element's own gaps: those inside its text, and the one drawn at its start.
      const inner = gaps.gaps
        .filter((placed) => placed.elementIndex === at)
        .map((placed) => ({ lineOffset: placed.lineOffset, lines: placed.gap.foot + placed.gap.head }));
      const key = `stars:${elementLines.map((line) => `${line.line}.${line.round}`).join(',')}:${inner.map((gap) => `${gap.lineOffset}.${gap.lines}`).join(',')}`;
      decorations.push(
        Decoration.widget(
          entry.pos + 1,
          () => {
            const stars = document.createElement('span');
            stars.className = 'qh-revision-stars';
            stars.contentEditable = 'false';
            stars.setAttribute('aria-hidden', 'true');
            for (const line of elementLines) {
              const star = document.createElement('span');
              star.className = 'qh-revision-star';
              star.dataset.revision = revisionColor(line.round);
              star.style.top = starTop(line.line, inner);
              star.textContent = '*';
              stars.append(star);
            }
            return stars;
          },
          { side: -1, key, ignoreSelection: true },
        ),
      );
    }
    return DecorationSet.create(state.doc, decorations);
  });
}

export const sceneNumbersKey = new PluginKey<Marks>('sceneNumbers');

export function sceneNumbersPlugin(indexOf: IndexOf<EditorState>, omittedLabel = 'AUSGELASSEN'): Plugin<Marks> {
  return decorationPlugin(sceneNumbersKey, (state) => {
    const index = indexOf(state);
    if (index === undefined) return DecorationSet.empty;
    const elements = docElements(state.doc);
    const decorations: Decoration[] = [];
    const numbers = new Map(index.scenes.map((scene) => [scene.id, scene.number]));
    for (const scene of index.scenes) {
      const entry = elements[scene.elementIndex];
      if (entry === undefined) continue;
      const from = entry.pos;
      const to = from + entry.node.nodeSize;
      const omitted = scene.meta?.omitted === true;
      // The number is a widget inside the heading: a node decoration on every heading would sit
      // in the document's top-level decorations, which the view walks once per element on each update.
      const number = scene.number;
      decorations.push(
        Decoration.widget(
          from + 1,
          () => {
            const mark = document.createElement('span');
            mark.className = 'qh-scene-number';
            mark.contentEditable = 'false';
            mark.setAttribute('aria-hidden', 'true');
            mark.dataset.sceneNumber = number;
            return mark;
          },
          { side: -1, key: `scene:${number}`, ignoreSelection: true },
        ),
      );
      if (omitted) {
        decorations.push(Decoration.node(from, to, { 'data-omitted': 'true' }));
        decorations.push(
          Decoration.widget(
            to - 1,
            () => {
              const label = document.createElement('span');
              label.className = 'qh-omitted';
              label.contentEditable = 'false';
              label.textContent = omittedLabel;
              return label;
            },
            { side: 1, key: `omitted:${omittedLabel}`, ignoreSelection: true },
          ),
        );
      }
    }
    for (const at of omittedBodies(index.scenes)) {
      const entry = elements[at];
      if (entry !== undefined) decorations.push(Decoration.node(entry.pos, entry.pos + entry.node.nodeSize, { 'data-omitted-body': 'true' }));
    }
    for (const entry of elements) {
      if (entry.node.type.name !== 'choice') continue;
      const target: unknown = entry.node.attrs.target;
      const number = typeof target === 'string' ? numbers.get(target) : undefined;
      if (number !== undefined) decorations.push(Decoration.node(entry.pos, entry.pos + entry.node.nodeSize, { 'data-target-number': number }));
    }
    return DecorationSet.create(state.doc, decorations);
  }, (state) => {
    const index = indexOf(state);
    if (index === undefined) return null;
    const scenes = index.scenes.map((scene) => `${scene.number}.${scene.elementIndex}.${scene.elementCount}.${scene.meta?.omitted === true ? 1 : 0}`);
    const choices = index.choices.map((choice) => `${choice.id}>${choice.target ?? ''}`);
    return `${state.doc.childCount}|${scenes.join(',')}|${choices.join(',')}`;
  });
}

export const dualDialogueKey = new PluginKey<Marks>('dualDialogue');

export function dualDialoguePlugin(indexOf: IndexOf<EditorState>): Plugin<Marks> {
  return decorationPlugin(dualDialogueKey, (state) => {
    const index = indexOf(state);
    if (index === undefined || index.dual.length === 0) return DecorationSet.empty;
    const elements = docElements(state.doc);
    const decorations: Decoration[] = [];
    for (const [at, mark] of dualMarks(index.dual)) {
      const entry = elements[at];
      if (entry === undefined) continue;
      const attrs: Record<string, string> = mark.side === 'columns' ? { 'data-columns': 'true' } : { 'data-dual': mark.side };
      const style: string[] = [];
      if (mark.rise !== undefined) {
        attrs['data-dual-rise'] = 'true';
        style.push(`--dual-rise: ${mark.rise}`);
      }
      if (mark.pad !== undefined) {
        attrs['data-dual-pad'] = 'true';
        style.push(`--dual-pad: ${mark.pad}`);
      }
      if (style.length > 0) attrs.style = style.join('; ');
      decorations.push(Decoration.node(entry.pos, entry.pos + entry.node.nodeSize, attrs));
    }
    return DecorationSet.create(state.doc, decorations);
  }, (state) => {
    const index = indexOf(state);
    return index === undefined ? null : `${state.doc.childCount}|${index.dual.map((run) => `${run.leftStart}.${run.rightStart}.${run.end}.${run.leftHeight}.${run.rightHeight}`).join(',')}`;
  });
}
