/**
 * Typewriter scrolling: while on, the caret line is kept in the vertical middle of the canvas,
 * at most one adjustment per animation frame, and moves of 2 px or less are skipped. Pointer
 * moves and remote changes do not scroll.
 */
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { ySyncPluginKey, yUndoPluginKey } from '@tiptap/y-tiptap';

export const typewriterKey = new PluginKey('typewriter');
export const pointerMeta = 'pointer';

/** The scroll top that centres the caret, or null when it is within 2 px of the current one. */
export function typewriterTarget(scrollTop: number, caretMiddle: number, canvasMiddle: number, scrollHeight: number, visibleHeight: number): number | null {
  const target = Math.round(Math.min(Math.max(scrollTop + caretMiddle - canvasMiddle, 0), Math.max(0, scrollHeight - visibleHeight)));
  return Math.abs(target - scrollTop) > 2 ? target : null;
}

/** A change that another client made and the shared document brought in (not an undo step). */
export function isRemote(tr: Transaction): boolean {
  const sync = tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean; isUndoRedoOperation?: boolean } | undefined;
  return sync?.isChangeOrigin === true && sync.isUndoRedoOperation !== true && tr.getMeta(yUndoPluginKey) === undefined;
}

export function typewriterPlugin(enabled: () => boolean, canvasOf: (view: EditorView) => HTMLElement | null): Plugin {
  let frame: number | null = null;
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
        },
      };
    },
  });
}
