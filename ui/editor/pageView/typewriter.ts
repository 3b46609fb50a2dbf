/**
 * Typewriter scrolling: while on, the caret line is kept in the vertical middle of the canvas,
 * at most one adjustment per animation frame, and moves of 2 px or less are skipped. Pointer
 * moves and remote changes do not scroll.
 *
 * Scrolling the caret into view after a change scrolls the canvas alone: the view's own way
 * measures every ancestor up to the window, each read a layout check, on every key press. The
 * caret is measured in the next animation frame, once however many changes came before it: the
 * layout that reading takes is the one the frame does anyway, not one more per key.
 */
import { NodeSelection, Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { ySyncPluginKey, yUndoPluginKey } from '@tiptap/y-tiptap';

export const typewriterKey = new PluginKey('typewriter');
export const pointerMeta = 'pointer';

/** The scroll top that centres the caret, or null when it is within 2 px of the current one. */
export function typewriterTarget(scrollTop: number, caretMiddle: number, canvasMiddle: number, scrollHeight: number, visibleHeight: number): number | null {
  const target = Math.round(Math.min(Math.max(scrollTop + caretMiddle - canvasMiddle, 0), Math.max(0, scrollHeight - visibleHeight)));
  return Math.abs(target - scrollTop) > 2 ? target : null;
}

type Box = { left: number; right: number; top: number; bottom: number };
type Sides = number | Partial<Box>;

const sideOf = (value: Sides | undefined, side: keyof Box, fallback: number) => (typeof value === 'number' ? value : (value?.[side] ?? fallback));

/**
 * How far to scroll `box` so that `caret` is inside it: nothing while the caret lies within the
 * threshold, else so far that it lies the margin inside; a caret taller than the box shows its top.
 */
export function scrollToShow(caret: Box, box: Box, threshold: Sides = 0, margin: Sides = 5): { x: number; y: number } {
  let x = 0;
  let y = 0;
  if (caret.top < box.top + sideOf(threshold, 'top', 0)) y = -(box.top - caret.top + sideOf(margin, 'top', 5));
  else if (caret.bottom > box.bottom - sideOf(threshold, 'bottom', 0))
    y = caret.bottom - caret.top > box.bottom - box.top ? caret.top + sideOf(margin, 'top', 5) - box.top : caret.bottom - box.bottom + sideOf(margin, 'bottom', 5);
  if (caret.left < box.left + sideOf(threshold, 'left', 0)) x = -(box.left - caret.left + sideOf(margin, 'left', 5));
  else if (caret.right > box.right - sideOf(threshold, 'right', 0)) x = caret.right - box.right + sideOf(margin, 'right', 5);
  return { x, y };
}

/** Scrolls the canvas to show the caret; false (the view scrolls) without a canvas or for a node selection. */
function scrollCaretIntoView(view: EditorView, canvas: HTMLElement | null): boolean {
  if (canvas === null || view.state.selection instanceof NodeSelection) return false;
  let caret: Box;
  try {
    caret = view.coordsAtPos(view.state.selection.head, 1);
  } catch {
    return false;
  }
  // A caret without a box (its element not drawn) is not scrolled to, as the view does.
  if (!(caret.top < caret.bottom || caret.left < caret.right) && caret.left === 0) return true;
  const outer = canvas.getBoundingClientRect();
  const box = { left: outer.left, top: outer.top, right: outer.left + canvas.clientWidth, bottom: outer.top + canvas.clientHeight };
  const threshold = view.someProp('scrollThreshold') as Sides | undefined;
  const margin = view.someProp('scrollMargin') as Sides | undefined;
  const { x, y } = scrollToShow(caret, box, threshold, margin);
  if (y !== 0) canvas.scrollTop += y;
  if (x !== 0) canvas.scrollLeft += x;
  return true;
}

/** A change that another client made and the shared document brought in (not an undo step). */
export function isRemote(tr: Transaction): boolean {
  const sync = tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean; isUndoRedoOperation?: boolean } | undefined;
  return sync?.isChangeOrigin === true && sync.isUndoRedoOperation !== true && tr.getMeta(yUndoPluginKey) === undefined;
}

export function typewriterPlugin(enabled: () => boolean, canvasOf: (view: EditorView) => HTMLElement | null): Plugin {
  let frame: number | null = null;
  let scrollFrame: number | null = null;
  const scrollLater = (view: EditorView) => {
    if (canvasOf(view) === null || view.state.selection instanceof NodeSelection) return false;
    scrollFrame ??= requestAnimationFrame(() => {
      scrollFrame = null;
      if (!view.isDestroyed) scrollCaretIntoView(view, canvasOf(view));
    });
    return true;
  };
  let wanted = false;
  const adjust = (view: EditorView) => {
    frame = null;
    const canvas = canvasOf(view);
    if (!canvas || view.isDestroyed) return;
    let caret: { top: number; bottom: number };
    try {
      caret = view.coordsAtPos(view.state.selection.head);
    } catch {
      return;
    }
    const box = canvas.getBoundingClientRect();
    const target = typewriterTarget(canvas.scrollTop, (caret.top + caret.bottom) / 2 - box.top, canvas.clientHeight / 2, canvas.scrollHeight, canvas.clientHeight);
    if (target !== null) canvas.scrollTop = target;
  };
  const schedule = (view: EditorView) => {
    if (frame === null) frame = requestAnimationFrame(() => adjust(view));
  };
  return new Plugin({
    key: typewriterKey,
    state: {
      init: () => null,
      apply(tr) {
        if ((tr.docChanged || tr.selectionSet) && tr.getMeta(pointerMeta) !== true && !isRemote(tr)) wanted = true;
        return null;
      },
    },
    props: {
      handleScrollToSelection: scrollLater,
    },
    view(view) {
      let on = enabled();
      if (on) schedule(view);
      return {
        update(current) {
          const now = enabled();
          if (now && !on) schedule(current);
          on = now;
          if (wanted && on && current.hasFocus()) schedule(current);
          wanted = false;
        },
        destroy() {
          if (frame !== null) cancelAnimationFrame(frame);
          if (scrollFrame !== null) cancelAnimationFrame(scrollFrame);
        },
      };
    },
  });
}
