/**
 * Breakdown marks in the screenplay: the element ids the selection carries, and the commands
 * that mark the selection, remove an element's marks and select its first marked run. Their
 * transactions are no revision: marking never marks text as revised.
 */
import type { Mark, MarkType, Node as PMNode } from '@tiptap/pm/model';
import { TextSelection, type Command, type EditorState } from '@tiptap/pm/state';
import { notARevision } from '../extensions/revisionTracking';
import { forEachElement } from '../schema/elements';
import { findElementPos } from '../schema/queries';

export const selectionNameMax = 120;

/**
 * The selected text as a name: white space runs (line breaks and element borders included) made
 * one blank, trimmed, cut to 120 characters; empty without a selection.
 */
export function selectionName(state: EditorState): string {
  const { from, to, empty } = state.selection;
  if (empty) return '';
  const text = state.doc.textBetween(from, to, ' ', ' ').replace(/\s+/gu, ' ').trim();
  return [...text].slice(0, selectionNameMax).join('').trimEnd();
}

const tagType = (state: EditorState): MarkType | undefined => state.schema.marks.tag;

const elementOf = (mark: Mark): string | null => {
  const element: unknown = mark.attrs.element;
  return typeof element === 'string' && element !== '' ? element : null;
};

const isTagOf = (mark: Mark, elementId: string) => mark.type.name === 'tag' && elementOf(mark) === elementId;

/**
 * The distinct element ids of the marks on the selected text, in order of first occurrence; at a
 * cursor those of the marks active there followed by those on the text just before it.
 */
export function selectionTags(state: EditorState): string[] {
  const ids: string[] = [];
  const add = (marks: readonly Mark[]) => {
    for (const mark of marks) {
      const id = mark.type.name === 'tag' ? elementOf(mark) : null;
      if (id !== null && !ids.includes(id)) ids.push(id);
    }
  };
  const { from, to, empty, $from } = state.selection;
  if (empty) {
    add(state.storedMarks ?? $from.marks());
    add($from.nodeBefore?.marks ?? []);
  } else {
    state.doc.nodesBetween(from, to, (node) => {
      if (node.isText) add(node.marks);
    });
  }
  return ids;
}

/** Only a text selection with a non-empty name can be marked, and only with the mark in the schema. */
export function canTagSelection(state: EditorState): boolean {
  return tagType(state) !== undefined && state.selection instanceof TextSelection && selectionName(state) !== '';
}

/** Marks the selection for the element; see `canTagSelection`. */
export function tagSelection(elementId: string): Command {
  return (state, dispatch) => {
    const type = tagType(state);
    const { selection } = state;
    if (type === undefined || elementId === '' || !canTagSelection(state)) return false;
    dispatch?.(state.tr.addMark(selection.from, selection.to, type.create({ element: elementId })).setMeta(notARevision, true));
    return true;
  };
}

type Range = { from: number; to: number };

/** The scene's top-level range: its heading up to the next scene heading or section. */
export function sceneRange(doc: PMNode, sceneId: string): Range | null {
  const start = findElementPos(doc, sceneId);
  if (start === undefined || doc.nodeAt(start)?.type.name !== 'scene_heading') return null;
  let end = doc.content.size;
  forEachElement(doc, (child, offset) => {
    if (offset > start && end === doc.content.size && (child.type.name === 'scene_heading' || child.type.name === 'section')) end = offset;
  });
  return { from: start, to: end };
}

/** The element's marked runs inside the range, adjacent runs joined. */
function markedRuns(doc: PMNode, elementId: string, within: Range): Range[] {
  const runs: Range[] = [];
  doc.nodesBetween(within.from, within.to, (node, pos) => {
    if (!node.isText || !node.marks.some((mark) => isTagOf(mark, elementId))) return;
    const from = Math.max(pos, within.from);
    const to = Math.min(pos + node.nodeSize, within.to);
    if (to <= from) return;
    const last = runs[runs.length - 1];
    if (last !== undefined && last.to === from) last.to = to;
    else runs.push({ from, to });
  });
  return runs;
}

/** The extent of the element's mark around the cursor, within its text block. */
function runAtCursor(state: EditorState, elementId: string): Range | null {
  const { $from } = state.selection;
  if (!$from.parent.isTextblock) return null;
  const start = $from.start();
  const runs = markedRuns(state.doc, elementId, { from: start, to: $from.end() });
  return runs.find((run) => run.from <= $from.pos && $from.pos <= run.to) ?? null;
}

/**
 * Removes the element's marks: within the scene when one is named, else around the cursor or over
 * the selection. Nothing happens without a range.
 */
export function untag(elementId: string, sceneId?: string | null): Command {
  return (state, dispatch) => {
    const type = tagType(state);
    if (type === undefined) return false;
    let ranges: Range[];
    if (sceneId != null) {
      const scene = sceneRange(state.doc, sceneId);
      ranges = scene === null ? [] : markedRuns(state.doc, elementId, scene);
    } else if (state.selection.empty) {
      const run = runAtCursor(state, elementId);
      ranges = run === null ? [] : [run];
    } else {
      ranges = [{ from: state.selection.from, to: state.selection.to }];
    }
    if (ranges.length === 0) return false;
    if (dispatch) {
      const tr = state.tr;
      for (const range of ranges) tr.removeMark(range.from, range.to, type.create({ element: elementId }));
      dispatch(tr.setMeta(notARevision, true));
    }
    return true;
  };
}

/** Selects the element's first marked run (inside the scene when one is named) and scrolls to it. */
export function selectTag(elementId: string, sceneId?: string | null): Command {
  return (state, dispatch) => {
    const within = sceneId != null ? sceneRange(state.doc, sceneId) : { from: 0, to: state.doc.content.size };
    const first = within === null ? undefined : markedRuns(state.doc, elementId, within)[0];
    if (first === undefined) return false;
    dispatch?.(state.tr.setSelection(TextSelection.create(state.doc, first.from, first.to)).scrollIntoView());
    return true;
  };
}
