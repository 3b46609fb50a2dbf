/**
 * The element flow: what Enter, Tab, Shift-Tab, line break and page break do in the element at the
 * cursor, setting element types and dual dialogue. Each is a ProseMirror command; the decision of
 * Enter and Tab is computed apart from its application so that the flow hints can show it.
 */
import type { Node as PMNode, Schema } from '@tiptap/pm/model';
import { NodeSelection, Selection, TextSelection, type Command, type EditorState, type Transaction } from '@tiptap/pm/state';
import type { ElementType } from '../../screenplay/contentSchema';
import { isUpperText, type ScriptConventions } from '../../screenplay/conventions';
import { isKnownCue, isTransition } from '../../screenplay/cues';
import { newElementId } from '../../screenplay/ids';
import { sceneIndexOf } from '../extensions/sceneIndex';
import { elementAt, elementDepth, elementIndexAt, elementList, elementPos, forEachElement } from '../schema/elements';
import { elementNodeText, elementTypeOf } from '../schema/queries';
import { flowTarget, lineBreakTypes, type FlowOptions } from './flowTables';
import { selectionInOneGroup } from './groupEdges';

export interface ElementAt {
  node: PMNode;
  type: ElementType;
  /** Position before the element. */
  pos: number;
  /** Offset of the cursor inside the element's content. */
  offset: number;
  text: string;
}

/** The top-level text element holding the cursor of `tr`, or undefined. */
export function textElementAt(doc: PMNode, head: number): ElementAt | undefined {
  const $pos = doc.resolve(head);
  const depth = elementDepth(doc);
  if ($pos.depth !== depth || !$pos.parent.isTextblock) return undefined;
  const node = $pos.parent;
  const type = elementTypeOf(node);
  if (type === undefined) return undefined;
  return { node, type, pos: $pos.before(depth), offset: $pos.parentOffset, text: elementNodeText(node) };
}

export function isAtEnd(element: ElementAt): boolean {
  const size = element.node.content.size;
  if (element.offset === size) return true;
  return element.type === 'parenthetical' && element.text.endsWith(')') && element.offset === size - 1;
}

/** Converts the element at `pos` to `type`, keeping only its id; returns whether it changed. */
export function convertElement(tr: Transaction, pos: number, type: ElementType, placeCursor = true): boolean {
  const node = tr.doc.nodeAt(pos);
  if (node === null || node.type.name === type) return false;
  const schema = tr.doc.type.schema;
  const wasParens = node.type.name === 'parenthetical' && elementNodeText(node) === '()';
  tr.setNodeMarkup(pos, schema.nodes[type], { id: node.attrs.id });
  if (type === 'parenthetical' && node.content.size === 0) {
    tr.insertText('()', pos + 1);
    if (placeCursor) tr.setSelection(TextSelection.create(tr.doc, pos + 2));
  } else if (wasParens) {
    tr.delete(pos + 1, pos + 1 + node.content.size);
  }
  return true;
}

function newElement(schema: Schema, type: ElementType): PMNode {
  return schema.nodes[type]!.create({ id: newElementId() }, type === 'parenthetical' ? schema.text('()') : null);
}

/** Inserts a new element of `type` after the element at `pos` and puts the cursor into it. */
export function createFollowing(tr: Transaction, pos: number, type: ElementType): void {
  const node = tr.doc.nodeAt(pos)!;
  const at = pos + node.nodeSize;
  tr.insert(at, newElement(tr.doc.type.schema, type));
  tr.setSelection(TextSelection.create(tr.doc, at + (type === 'parenthetical' ? 2 : 1)));
}

export function repairBrackets(tr: Transaction, pos: number): void {
  const node = tr.doc.nodeAt(pos);
  if (node === null || node.type.name !== 'parenthetical') return;
  const text = elementNodeText(node);
  if (text === '') return;
  if (!text.trimEnd().endsWith(')')) tr.insertText(')', pos + 1 + node.content.size);
  if (!text.trimStart().startsWith('(')) tr.insertText('(', pos + 1);
}

export type FlowDecision =
  | { kind: 'none' }
  | { kind: 'convert'; type: ElementType }
  | { kind: 'convertAndCreate'; type: ElementType; next: ElementType }
  | { kind: 'create'; type: ElementType; repair: boolean }
  | { kind: 'insertAbove'; type: ElementType }
  | { kind: 'split' };

export interface FlowContext {
  options: FlowOptions;
  conventions: ScriptConventions;
}

export function decideEnter(state: EditorState, doc: PMNode, element: ElementAt, context: FlowContext): FlowDecision {
  const { options, conventions } = context;
  if (element.node.content.size === 0) {
    const type = flowTarget('enterOnEmpty', element.type, options);
    return type === undefined ? { kind: 'none' } : { kind: 'convert', type };
  }
  if (isAtEnd(element)) {
    if (element.type === 'action' && isTransition(element.text, conventions)) {
      return { kind: 'convertAndCreate', type: 'transition', next: 'scene_heading' };
    }
    const known = sceneIndexOf(state)?.knownNames ?? new Set<string>();
    if (element.type === 'action' && isKnownCue(element.text, known, conventions)) {
      return { kind: 'convertAndCreate', type: 'character', next: 'dialogue' };
    }
    return { kind: 'create', type: flowTarget('enter', element.type, options)!, repair: true };
  }
  if (element.offset === 0) {
    const index = elementIndexAt(doc, element.pos);
    const above = index > 0 ? elementTypeOf(elementAt(doc, index - 1)) : undefined;
    return { kind: 'insertAbove', type: above === undefined ? 'action' : flowTarget('enter', above, options)! };
  }
  return { kind: 'split' };
}

const maxTabCueLength = 40;

export function decideTab(element: ElementAt, context: FlowContext): FlowDecision {
  const { options, conventions } = context;
  if (element.node.content.size === 0) {
    const type = flowTarget('tabOnEmpty', element.type, options);
    return type === undefined ? { kind: 'none' } : { kind: 'convert', type };
  }
  if (!isAtEnd(element)) return { kind: 'none' };
  const trimmed = element.text.trim();
  if (
    element.type === 'action' &&
    trimmed.length >= 1 &&
    trimmed.length <= maxTabCueLength &&
    !trimmed.includes('\n') &&
    /[\p{L}\p{N})]$/u.test(trimmed) &&
    isUpperText(trimmed, conventions.locale)
  ) {
    return { kind: 'convert', type: 'character' };
  }
  const type = flowTarget('tab', element.type, options);
  return type === undefined ? { kind: 'none' } : { kind: 'create', type, repair: true };
}

function applyDecision(tr: Transaction, element: ElementAt, decision: FlowDecision): void {
  switch (decision.kind) {
    case 'none':
      return;
    case 'convert':
      convertElement(tr, element.pos, decision.type);
      return;
    case 'convertAndCreate':
      convertElement(tr, element.pos, decision.type);
      createFollowing(tr, element.pos, decision.next);
      return;
    case 'create':
      if (decision.repair) repairBrackets(tr, element.pos);
      createFollowing(tr, element.pos, decision.type);
      return;
    case 'insertAbove': {
      const above = newElement(tr.doc.type.schema, decision.type);
      tr.insert(element.pos, above);
      // The element is counted in the document after any deletion of the selection before it.
      tr.setSelection(TextSelection.create(tr.doc, element.pos + above.nodeSize + 1));
      return;
    }
    case 'split': {
      const splitAt = tr.selection.from;
      const attrs = element.type === 'section' ? { level: element.node.attrs.level as number } : {};
      tr.split(splitAt, 1, [{ type: element.node.type, attrs }]);
      return;
    }
  }
}

/** Starts a flow change: deletes a non-empty selection and finds the element at the cursor. */
function prepare(state: EditorState): { tr: Transaction; element: ElementAt | undefined } {
  const tr = state.tr;
  if (state.selection instanceof NodeSelection) return { tr, element: undefined };
  if (!state.selection.empty) {
    selectionInOneGroup(tr).deleteSelection();
    // A deletion of whole elements can leave the caret between two of them.
    if (!tr.selection.$head.parent.isTextblock) tr.setSelection(Selection.near(tr.selection.$head, 1));
  }
  return { tr, element: textElementAt(tr.doc, tr.selection.head) };
}

const finish = (tr: Transaction, dispatch: ((tr: Transaction) => void) | undefined) => {
  if (dispatch && (tr.docChanged || tr.selectionSet)) dispatch(tr.scrollIntoView());
  return true;
};

export function enterFlow(context: () => FlowContext): Command {
  return (state, dispatch) => {
    const { tr, element } = prepare(state);
    if (element === undefined) return false;
    applyDecision(tr, element, decideEnter(state, tr.doc, element, context()));
    return finish(tr, dispatch);
  };
}

export function tabFlow(context: () => FlowContext): Command {
  return (state, dispatch) => {
    const { tr, element } = prepare(state);
    if (element !== undefined) applyDecision(tr, element, decideTab(element, context()));
    return finish(tr, dispatch);
  };
}

export function shiftTabFlow(context: () => FlowContext): Command {
  return (state, dispatch) => {
    const { tr, element } = prepare(state);
    if (element !== undefined) {
      const type = flowTarget('shiftTab', element.type, context().options);
      if (type !== undefined) convertElement(tr, element.pos, type);
    }
    return finish(tr, dispatch);
  };
}

export const lineBreak: Command = (state, dispatch) => {
  const element = textElementAt(state.doc, state.selection.head);
  if (element === undefined || !lineBreakTypes.has(element.type)) return true;
  const tr = state.tr.replaceSelectionWith(state.schema.nodes.hardBreak!.create(), false);
  return finish(tr, dispatch);
};

export function insertPageBreak(context: () => FlowContext): Command {
  return (state, dispatch) => {
    const { tr, element } = prepare(state);
    if (element === undefined) return false;
    const schema = tr.doc.type.schema;
    const pageBreak = () => schema.nodes.page_break!.create({ id: newElementId() });
    if (element.offset === 0 || element.node.content.size === 0) {
      tr.insert(element.pos, pageBreak());
    } else if (isAtEnd(element)) {
      repairBrackets(tr, element.pos);
      const after = element.pos + tr.doc.nodeAt(element.pos)!.nodeSize;
      tr.insert(after, pageBreak());
      const type = flowTarget('enter', element.type, context().options)!;
      createFollowing(tr, after, type);
    } else {
      const at = tr.selection.from;
      tr.split(at, 1, [{ type: element.node.type, attrs: {} }]);
      tr.insert(at + 1, pageBreak());
    }
    return finish(tr, dispatch);
  };
}

/** Converts every top-level text element the selection touches to `type`. */
export function setElementType(type: ElementType): Command {
  return (state, dispatch) => {
    if (type === 'page_break' || type === 'image') return false;
    const tr = state.tr;
    const { from, to } = state.selection;
    const targets: number[] = [];
    forEachElement(
      state.doc,
      (node, pos) => {
        if (node.isTextblock) targets.push(pos);
      },
      from,
      to,
    );
    for (const pos of targets) convertElement(tr, tr.mapping.map(pos), type, targets.length === 1);
    return finish(tr, dispatch);
  };
}

const speechBody: ReadonlySet<string> = new Set(['parenthetical', 'dialogue', 'lyrics']);

/** Index of the cue of the speech holding the element at `index`, walking up through its body. */
function cueIndexOf(doc: PMNode, index: number): number | undefined {
  const elements = elementList(doc);
  for (let i = index; i >= 0; i -= 1) {
    const name = elements[i]!.type.name;
    if (name === 'character') return i;
    if (!speechBody.has(name)) return undefined;
  }
  return undefined;
}

function speechEndOf(doc: PMNode, cue: number): number {
  const elements = elementList(doc);
  let i = cue + 1;
  while (i < elements.length && speechBody.has(elements[i]!.type.name)) i += 1;
  return i;
}

const isDualCue = (node: PMNode | undefined) => node?.type.name === 'character' && node.attrs.dual === true;

type DualStep = { index: number; dual: boolean } | undefined;

function dualStep(state: EditorState): { step: DualStep; active: boolean } {
  const doc = state.doc;
  const $from = state.selection.$from;
  if ($from.depth < elementDepth(doc)) return { step: undefined, active: false };
  const elements = elementList(doc);
  const cue = cueIndexOf(doc, elementIndexAt(doc, $from.pos));
  if (cue === undefined) return { step: undefined, active: false };
  if (isDualCue(elements[cue])) return { step: { index: cue, dual: false }, active: true };
  const after = speechEndOf(doc, cue);
  const next = elements[after];
  if (isDualCue(next)) return { step: { index: after, dual: false }, active: true };
  const previousCue = cue > 0 ? cueIndexOf(doc, cue - 1) : undefined;
  if (previousCue !== undefined && !isDualCue(elements[previousCue])) return { step: { index: cue, dual: true }, active: false };
  if (next?.type.name === 'character') {
    const afterNext = speechEndOf(doc, after);
    if (!isDualCue(elements[afterNext])) return { step: { index: after, dual: true }, active: false };
  }
  return { step: undefined, active: false };
}

export const toggleDualDialogue: Command = (state, dispatch) => {
  const { step } = dualStep(state);
  if (step === undefined) return false;
  const pos = elementPos(state.doc, step.index);
  if (dispatch) dispatch(state.tr.setNodeAttribute(pos, 'dual', step.dual ? true : null));
  return true;
};

export function dualDialogueState(state: EditorState): boolean {
  return dualStep(state).active;
}

export type FlowHint =
  | { kind: 'accept' }
  | { kind: 'element'; type: ElementType }
  | { kind: 'insertAbove'; type: ElementType }
  | { kind: 'split' }
  | null;

function hintOf(decision: FlowDecision): FlowHint {
  switch (decision.kind) {
    case 'none':
      return null;
    case 'convert':
    case 'convertAndCreate':
    case 'create':
      return { kind: 'element', type: decision.type };
    case 'insertAbove':
      return { kind: 'insertAbove', type: decision.type };
    case 'split':
      return { kind: 'split' };
  }
}

export function flowHints(state: EditorState, context: FlowContext, completionOpen: boolean): { enter: FlowHint; tab: FlowHint } {
  if (!state.selection.empty) return { enter: null, tab: null };
  if (completionOpen) return { enter: { kind: 'accept' }, tab: { kind: 'accept' } };
  const element = textElementAt(state.doc, state.selection.head);
  if (element === undefined) return { enter: null, tab: null };
  return { enter: hintOf(decideEnter(state, state.doc, element, context)), tab: hintOf(decideTab(element, context)) };
}
