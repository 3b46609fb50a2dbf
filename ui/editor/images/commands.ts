/** Editor commands of images in the script: inserting, changing, continuing after one, and where files go. */
import { NodeSelection, type Command, type EditorState } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { newElementId } from '../../screenplay/ids';
import { nearestImageWidth, normalizeCaption } from '../../screenplay/images';
import { createFollowing, type FlowContext } from '../flow/commands';
import { flowTarget } from '../flow/flowTables';
import { elementAt, elementCount, elementDepth, elementIndexAt, elementPos } from '../schema/elements';
import { findElementPos } from '../schema/queries';

export type InsertTarget = { elementId?: string; side: 'before' | 'after' };

export interface PreparedImage {
  asset: string;
  pixelWidth: number;
  pixelHeight: number;
  width: number;
  caption?: string;
}

export type ImageChanges = Partial<{ width: number; caption: string }>;

function targetPos(state: EditorState, target: InsertTarget): number {
  const pos = target.elementId === undefined ? undefined : findElementPos(state.doc, target.elementId);
  if (pos === undefined) return elementPos(state.doc, elementCount(state.doc));
  return target.side === 'before' ? pos : pos + state.doc.nodeAt(pos)!.nodeSize;
}

export function insertImages(images: readonly PreparedImage[], target: InsertTarget): Command {
  return (state, dispatch) => {
    const type = state.schema.nodes.image;
    if (type === undefined || images.length === 0) return false;
    let at = targetPos(state, target);
    const tr = state.tr;
    let last = at;
    for (const image of images) {
      const node = type.create({
        id: newElementId(),
        asset: image.asset,
        pixelWidth: image.pixelWidth,
        pixelHeight: image.pixelHeight,
        width: nearestImageWidth(image.width),
        caption: normalizeCaption(image.caption ?? ''),
      });
      tr.insert(at, node);
      last = at;
      at += node.nodeSize;
    }
    tr.setSelection(NodeSelection.create(tr.doc, last));
    dispatch?.(tr.scrollIntoView());
    return true;
  };
}

export function updateImage(pos: number, changes: ImageChanges): Command {
  return (state, dispatch) => {
    const node = state.doc.nodeAt(pos);
    if (node?.type.name !== 'image') return false;
    const next: Record<string, unknown> = {};
    if (changes.width !== undefined) next.width = nearestImageWidth(changes.width);
    if (changes.caption !== undefined) next.caption = changes.caption.slice(0, 300);
    const differs = Object.entries(next).filter(([key, value]) => node.attrs[key] !== value);
    if (differs.length === 0) return true;
    const tr = state.tr;
    for (const [key, value] of differs) tr.setNodeAttribute(pos, key, value);
    dispatch?.(tr);
    return true;
  };
}

const selectedImage = (state: EditorState): number | undefined =>
  state.selection instanceof NodeSelection && state.selection.node.type.name === 'image' ? state.selection.from : undefined;

/** Puts the element that follows an image after the selected one, the caret in it, and types the text. */
export function continueAfterImage(context: () => FlowContext, text = ''): Command {
  return (state, dispatch) => {
    const pos = selectedImage(state);
    if (pos === undefined) return false;
    const tr = state.tr;
    createFollowing(tr, pos, flowTarget('enter', 'image', context().options) ?? 'action');
    if (text !== '') tr.insertText(text);
    dispatch?.(tr.scrollIntoView());
    return true;
  };
}

/** A page break and the following element after the selected image. */
export function pageBreakAfterImage(context: () => FlowContext): Command {
  return (state, dispatch) => {
    const pos = selectedImage(state);
    if (pos === undefined) return false;
    const tr = state.tr;
    const after = pos + state.doc.nodeAt(pos)!.nodeSize;
    tr.insert(after, state.schema.nodes.page_break!.create({ id: newElementId() }));
    const follow = flowTarget('enter', 'image', context().options) ?? 'action';
    createFollowing(tr, after, follow);
    dispatch?.(tr.scrollIntoView());
    return true;
  };
}

export function selectionTarget(state: EditorState): InsertTarget {
  const { selection } = state;
  if (selection instanceof NodeSelection && selection.node.isBlock) {
    const id = selection.node.attrs.id;
    if (typeof id === 'string') return { elementId: id, side: 'after' };
  }
  const $from = state.doc.resolve(selection.from);
  const depth = elementDepth(state.doc);
  if ($from.depth < depth) return { side: 'after' };
  const element = $from.node(depth);
  const id = element.attrs.id;
  if (typeof id !== 'string') return { side: 'after' };
  const atStart = element.content.size === 0 || $from.parentOffset === 0;
  return { elementId: id, side: atStart ? 'before' : 'after' };
}

export function dropTarget(view: EditorView, point: { left: number; top: number }): InsertTarget {
  let found: ReturnType<EditorView['posAtCoords']> = null;
  try {
    found = view.posAtCoords(point);
  } catch {
    // A view that lays nothing out has no positions at points.
  }
  if (found === null) return selectionTarget(view.state);
  const { doc } = view.state;
  const count = elementCount(doc);
  if (count === 0) return { side: 'after' };
  const index = Math.min(elementIndexAt(doc, Math.min(found.inside >= 0 ? found.inside : found.pos, doc.content.size)), count - 1);
  const element = elementAt(doc, index);
  const start = elementPos(doc, index);
  const id = element.attrs.id;
  if (typeof id !== 'string') return { side: 'after' };
  const dom = view.nodeDOM(start);
  if (!(dom instanceof HTMLElement)) return { elementId: id, side: 'after' };
  const box = dom.getBoundingClientRect();
  return { elementId: id, side: point.top < box.top + box.height / 2 ? 'before' : 'after' };
}
