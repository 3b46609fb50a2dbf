/**
 * A model-based random test of the real editor assembly (`fast-check`'s commands): the steps a
 * writer and a peer take, weighted to the groups' edges and the script's ends, run on editors each
 * bound to a shared document of its own, and the checks that hold after every step. Two kinds of
 * run: the same steps on a flat and a grouped editor (each with a raw peer on a copy of its shared
 * document), and two writers on two shared documents synced when the steps say so.
 *
 * Places are drawn as element picks resolved on the document at the time of the step, so that a
 * shrunk sequence still finds its places.
 */
import { Editor, type JSONContent } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { AllSelection, NodeSelection, TextSelection } from '@tiptap/pm/state';
import { yUndoPluginKey, ySyncPluginKey } from '@tiptap/y-tiptap';
import fc from 'fast-check';
import { expect, vi } from 'vitest';
import * as Y from 'yjs';
import { nextTask } from '../../shell/nextTask';
import { createContent, defaultMetaForTitle } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { screenplayEditorExtensions } from '../assembly';
import { moveScene } from '../commands/sceneCommands';
import { applySearch, emptySettings, replaceAll } from '../find/commands';
import { editorDocToContent } from '../schema/convert';
import { elementAt, elementCount, elementList, elementPos, flatten, forEachElement, isGrouped } from '../schema/elements';
import { editorSchema } from '../schema/index';
import { groupsWithinBounds } from '../schema/regroup';
import { fragmentName, readScreenplayFragment, screenplayFromYDoc, seedScreenplayDoc } from '../sharedDoc';
import { clipboardEvent, pasteData } from './clipboard';
import { testContext, typeText } from './harness';

/**
 * Checks that still fail for faults not mended yet, each switched on by its name in
 * `QH_EDITOR_MODEL_CHECKS` (comma separated, or `all`): a name and what it finds. None at present;
 * a check gated here is asked with `checking(name)`.
 */
export const knownFaults: Readonly<Record<string, string>> = {};
export type KnownFault = keyof typeof knownFaults;

const switched = (process.env.QH_EDITOR_MODEL_CHECKS ?? '').split(',').map((name) => name.trim());
export const checking = (fault: KnownFault): boolean => switched.includes('all') || switched.includes(fault);

// ---- the script and the sides

/** A script of `length` elements, a scene every 20, as the shared document's update. */
export function seedUpdate(length: number): Uint8Array {
  const elements = Array.from({ length }, (_, i): ScriptElement =>
    i % 20 === 0
      ? { id: `h${i}`, type: 'scene_heading', content: [{ text: `INT. ROOM ${i} - DAY` }] }
      : i % 20 === 5
        ? { id: `c${i}`, type: 'character', content: [{ text: 'MARA' }] }
        : i % 20 === 6
          ? { id: `d${i}`, type: 'dialogue', content: [{ text: `Line ${i} said.` }] }
          : { id: `a${i}`, type: 'action', content: [{ text: `Line ${i} of the script.` }] },
  );
  const doc = new Y.Doc();
  seedScreenplayDoc(doc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements });
  return Y.encodeStateAsUpdate(doc);
}

export interface Side {
  name: string;
  grouped: boolean;
  editor: Editor;
  /** The editor's shared document. */
  doc: Y.Doc;
  /** A raw peer's copy of it, kept in step at once (shapes) or when synced (writers). */
  peer: Y.Doc;
}

/** An editor of the real assembly on its own copy of `seed`. */
export function openSide(name: string, grouped: boolean, seed: Uint8Array, clientID: number): Omit<Side, 'peer'> {
  const doc = new Y.Doc();
  doc.clientID = clientID;
  Y.applyUpdate(doc, seed);
  const editor = new Editor({ element: document.createElement('div'), extensions: screenplayEditorExtensions({ context: testContext(), ydoc: doc, grouped }) });
  return { name, grouped, editor, doc };
}

/** A raw peer of `doc`, every change of either side applied to the other at once. */
export function connectedPeer(doc: Y.Doc, seed: Uint8Array, clientID: number): Y.Doc {
  const peer = new Y.Doc();
  peer.clientID = clientID;
  Y.applyUpdate(peer, seed);
  doc.on('update', (update: Uint8Array, origin: unknown) => {
    if (origin !== 'peer') Y.applyUpdate(peer, update, 'editor');
  });
  peer.on('update', (update: Uint8Array, origin: unknown) => {
    if (origin !== 'editor') Y.applyUpdate(doc, update, 'peer');
  });
  return peer;
}

const busy = (editor: Editor) => editor.view.dom.hasAttribute('aria-busy');

/**
 * Whether the ids the editor gave to elements a peer's change brought in are still being written
 * back to its shared document: they go in tasks of their own after the slices have ended.
 */
function writingIds(editor: Editor): boolean {
  const fragment = ySyncPluginKey.getState(editor.state)?.binding?.type as Y.XmlFragment | undefined;
  const nodes = elementList(editor.state.doc);
  if (fragment === undefined || fragment.length !== nodes.length) return false;
  return fragment.toArray().some((child, i) => child instanceof Y.XmlElement && child.getAttribute('id') === undefined && typeof nodes[i]!.attrs.id === 'string');
}

/** Lets a peer's change drawn in slices, and the ids written back after it, finish. */
export async function settle(editors: readonly Editor[]): Promise<void> {
  for (let round = 0; round < 400; round += 1) {
    await nextTask();
    await vi.advanceTimersByTimeAsync(50);
    // The ids for a bounded while: what is never written back, the checks then find.
    if (round >= 2 && !editors.some(busy) && (round >= 40 || !editors.some(writingIds))) return;
  }
  throw new Error('The slices never ended');
}

// ---- places

/** Where a step acts: an element by a kind of place and a fraction, and an offset in its text. */
export interface Place {
  at: 'first' | 'last' | 'groupStart' | 'groupEnd' | 'any';
  k: number;
  offset: 'start' | 'end' | number;
}

export const placeArb: fc.Arbitrary<Place> = fc.record({
  at: fc.constantFrom<Place['at']>('first', 'last', 'groupStart', 'groupStart', 'groupEnd', 'groupEnd', 'any'),
  k: fc.double({ min: 0, max: 1, maxExcluded: true, noNaN: true }),
  offset: fc.oneof(fc.constant<'start'>('start'), fc.constant<'end'>('end'), fc.double({ min: 0, max: 1, maxExcluded: true, noNaN: true })),
});

const describePlace = (place: Place) => `${place.at}@${place.k.toFixed(3)}:${typeof place.offset === 'number' ? place.offset.toFixed(3) : place.offset}`;

/** The first elements of the groups after the first, counted in `doc` (any document: of the grouped side). */
function groupStarts(doc: PMNode): number[] {
  if (!isGrouped(doc)) return [];
  const starts: number[] = [];
  let index = 0;
  for (let g = 0; g < doc.childCount; g += 1) {
    if (g > 0) starts.push(index);
    index += doc.child(g).childCount;
  }
  return starts;
}

/** The index of the element `place` names in `doc`, its groups taken from `grouping`. */
export function elementIndexOf(doc: PMNode, grouping: PMNode, place: Place): number {
  const count = elementCount(doc);
  const starts = groupStarts(grouping);
  const pick = (list: number[]) => list[Math.floor(place.k * list.length)]!;
  let index: number;
  if (place.at === 'first') index = 0;
  else if (place.at === 'last') index = count - 1;
  else if (place.at !== 'any' && starts.length > 0) index = pick(starts) - (place.at === 'groupEnd' ? 1 : 0);
  else index = Math.floor(place.k * count);
  return Math.max(0, Math.min(count - 1, index));
}

/** A text position in the element at `index` (the nearest text element), at `offset`. */
export function textPosition(doc: PMNode, index: number, offset: Place['offset']): number {
  const count = elementCount(doc);
  for (let d = 0; d < count; d += 1) {
    for (const i of [index + d, index - d]) {
      if (i < 0 || i >= count) continue;
      const node = elementAt(doc, i);
      if (!node.isTextblock) continue;
      const size = node.content.size;
      const at = offset === 'start' ? 0 : offset === 'end' ? size : Math.floor(offset * (size + 1));
      return elementPos(doc, i) + 1 + Math.min(size, at);
    }
  }
  throw new Error('No text element in the script');
}

const setSelection = (editor: Editor, anchor: number, head = anchor) =>
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, anchor, head)));

/** A key pressed as the browser sends it, to the editor's element: its listeners and the view's handlers. */
export function pressKey(editor: Editor, combo: string): void {
  const parts = combo.split('-');
  const key = parts.pop()!;
  const event = new KeyboardEvent('keydown', { key, ctrlKey: parts.includes('Mod'), shiftKey: parts.includes('Shift'), bubbles: true, cancelable: true });
  editor.view.dom.dispatchEvent(event);
}

// ---- the checks

/** The elements as JSON, ids made by an edit (not the seed's, nor a peer's) left out: each side gives its own. */
export function normalElements(doc: PMNode): JSONContent[] {
  return (flatten(doc).toJSON() as { content: JSONContent[] }).content.map((node) => {
    const id = node.attrs?.id as string | undefined;
    return { ...node, attrs: { ...node.attrs, id: id !== undefined && /^([hcda]\d+|p\d+_\d+)$/.test(id) ? id : null } };
  });
}

const meta = defaultMetaForTitle('T');

/** What must hold of one side after every step. */
export function checkSide(side: Pick<Side, 'name' | 'grouped' | 'editor' | 'doc'>, step: string): void {
  const { doc, selection } = side.editor.state;
  const at = `${side.name} after ${step}`;
  doc.check();
  expect([at, isGrouped(doc)]).toEqual([at, side.grouped]);
  expect([at, groupsWithinBounds(doc)]).toEqual([at, true]);
  // Every element with an id, each its own.
  const ids: unknown[] = [];
  forEachElement(doc, (node) => ids.push(node.attrs.id));
  expect([at, ids.filter((id) => typeof id !== 'string' || id === '')]).toEqual([at, []]);
  expect([at, ids.length - new Set(ids).size]).toEqual([at, 0]);
  // The caret (or a text selection) in a line.
  if (!(selection instanceof AllSelection) && !(selection instanceof NodeSelection)) {
    expect([at, selection.$anchor.parent.isTextblock && selection.$head.parent.isTextblock]).toEqual([at, true]);
  }
  // The editor's elements are the shared fragment's, and what is saved is what the shared state reads as.
  const shared = readScreenplayFragment(side.doc);
  const sharedDoc = editorSchema().nodeFromJSON(shared ?? { type: 'doc', content: [] });
  expect([at, sharedDoc.toJSON()]).toEqual([at, flatten(doc).toJSON()]);
  const read = screenplayFromYDoc(side.doc, meta);
  expect([at, read.ok ? read.content.elements : read]).toEqual([at, editorDocToContent(doc, meta).elements]);
}

// ---- the steps

export type Action = 'type' | 'Backspace' | 'Delete' | 'Enter' | 'cut' | 'cutPaste' | 'copyPaste';

/** What one side's writer does: the editor, and the place every side reads its places from. */
interface Writer {
  editor: Editor;
  grouping: PMNode;
}

const resolve = ({ editor, grouping }: Writer, place: Place) => textPosition(editor.state.doc, elementIndexOf(editor.state.doc, grouping, place), place.offset);

/** Closes the undo step before each step, so that undo takes back steps, not timings. */
const closeUndo = (editor: Editor) => yUndoPluginKey.getState(editor.state)?.undoManager.stopCapturing();

/** Runs the edit once the selection is placed (`placed` may look at it first). */
type Placed = (edit: () => void) => void;
const straight: Placed = (edit) => edit();

export function typeAt(writer: Writer, place: Place, text: string, placed = straight): void {
  closeUndo(writer.editor);
  setSelection(writer.editor, resolve(writer, place));
  placed(() => typeText(writer.editor, text));
}

export function keyAt(writer: Writer, place: Place, key: string, placed = straight): void {
  closeUndo(writer.editor);
  setSelection(writer.editor, resolve(writer, place));
  placed(() => pressKey(writer.editor, key));
}

export function selectionEdit(writer: Writer, from: Place, to: Place, action: Action, target: Place, placed = straight): void {
  const { editor } = writer;
  closeUndo(editor);
  const [a, b] = [resolve(writer, from), resolve(writer, to)];
  setSelection(editor, Math.min(a, b), Math.max(a, b));
  placed(() => {
    if (a !== b) act(writer, action, target);
  });
}

export function allSelectedEdit(writer: Writer, action: Action, target: Place): void {
  const { editor } = writer;
  closeUndo(editor);
  editor.view.dispatch(editor.state.tr.setSelection(new AllSelection(editor.state.doc)));
  act(writer, action, target);
}

function act(writer: Writer, action: Action, target: Place): void {
  const { editor } = writer;
  switch (action) {
    case 'type':
      typeText(editor, 'Typed');
      return;
    case 'Backspace':
    case 'Delete':
    case 'Enter':
      pressKey(editor, action);
      return;
    case 'cut':
      clipboardEvent(editor, 'cut');
      return;
    case 'cutPaste':
    case 'copyPaste': {
      const data = clipboardEvent(editor, action === 'cutPaste' ? 'cut' : 'copy');
      closeUndo(editor);
      setSelection(editor, resolve(writer, target));
      pasteData(editor, data);
      return;
    }
  }
}

/** Pastes `count` new actions at `place`, as HTML from elsewhere (no ids). */
export function pasteMany(writer: Writer, place: Place, count: number, tag: string): void {
  closeUndo(writer.editor);
  setSelection(writer.editor, resolve(writer, place));
  const html = Array.from({ length: count }, (_, i) => `<p data-element="action">Pasted ${tag} ${i}.</p>`).join('');
  writer.editor.view.pasteHTML(html);
}

export function undoRedo(writer: Writer, key: 'Mod-z' | 'Mod-Shift-z', times: number): void {
  for (let i = 0; i < times; i += 1) pressKey(writer.editor, key);
}

/** Moves the scene of the `a`-th heading before or after the `b`-th one. */
export function moveSceneStep(writer: Writer, a: number, b: number, place: 'before' | 'after'): void {
  const headings: string[] = [];
  forEachElement(writer.editor.state.doc, (node) => {
    if (node.type.name === 'scene_heading' && typeof node.attrs.id === 'string') headings.push(node.attrs.id);
  });
  if (headings.length < 2) return;
  const [from, to] = [headings[Math.floor(a * headings.length)]!, headings[Math.floor(b * headings.length)]!];
  if (from === to) return;
  closeUndo(writer.editor);
  moveScene(from, to, place)(writer.editor.state, writer.editor.view.dispatch);
}

export function replaceAllStep(writer: Writer, text: string, replace: string): void {
  const { editor } = writer;
  closeUndo(editor);
  applySearch(editor.state, editor.view.dispatch, { ...emptySettings, text, replace }, false);
  replaceAll(editor.state, editor.view.dispatch);
}

// ---- a raw peer's changes, by index into the fragment

const fragmentOf = (peer: Y.Doc) => peer.getXmlFragment(fragmentName);
const clampIndex = (peer: Y.Doc, k: number) => Math.min(fragmentOf(peer).length, Math.floor(k * (fragmentOf(peer).length + 1)));

function peerElement(id: string, text: string): Y.XmlElement {
  const element = new Y.XmlElement('action');
  element.setAttribute('id', id);
  element.insert(0, [new Y.XmlText(text)]);
  return element;
}

export type PeerChange =
  | { kind: 'insert'; k: number; count: number; ids?: boolean }
  | { kind: 'caret'; what: 'delete' | 'deleteAround' | 'prefixAbove' }
  | { kind: 'delete'; k: number; count: number }
  | { kind: 'rewrite'; k: number; count: number }
  | { kind: 'prefix'; k: number; text: string };

export const describePeer = (change: PeerChange): string =>
  change.kind === 'caret'
    ? `peer ${change.what} at the caret's line`
    : change.kind === 'prefix'
      ? `peer prefix "${change.text}" @${change.k.toFixed(3)}`
      : `peer ${change.kind} ${change.count}${change.kind === 'insert' && change.ids === false ? ' without ids' : ''} @${change.k.toFixed(3)}`;

function prefixText(element: Y.XmlElement, text: string): void {
  const first = element.toArray().find((child): child is Y.XmlText => child instanceof Y.XmlText);
  if (first !== undefined) first.insert(0, text);
  else element.insert(0, [new Y.XmlText(text)]);
}

/**
 * Applies a peer's change to `peer`, its new elements named from `tag` (the same on every side);
 * `caret` is the index of the element holding the editor's caret.
 */
export function peerChange(peer: Y.Doc, change: PeerChange, tag: string, caret = 0): void {
  const fragment = fragmentOf(peer);
  peer.transact(() => {
    switch (change.kind) {
      case 'insert': {
        const at = clampIndex(peer, change.k);
        fragment.insert(
          at,
          Array.from({ length: change.count }, (_, i) => {
            const element = peerElement(`p${tag}_${i}`, `Peer ${tag} ${i}.`);
            if (change.ids === false) element.removeAttribute('id');
            return element;
          }),
        );
        return;
      }
      case 'caret': {
        const length = fragment.length;
        const at = Math.min(caret, length - 1);
        if (change.what === 'prefixAbove') {
          // In one transaction: text at the start of the caret's line, and lines above it added and taken away.
          prefixText(fragment.get(at) as Y.XmlElement, 'Peer ');
          fragment.insert(Math.max(0, at - 3), [peerElement(`p${tag}_0`, `Peer ${tag} above.`), peerElement(`p${tag}_1`, `Peer ${tag} above too.`)]);
          if (at >= 8) fragment.delete(at - 8, 1);
          return;
        }
        const from = change.what === 'delete' ? at : Math.max(0, at - 2);
        const count = Math.min(change.what === 'delete' ? 1 : 5, length - from, length - 1);
        if (count > 0 && length - count >= 1) fragment.delete(from, count);
        return;
      }
      case 'delete': {
        const length = fragment.length;
        // Never the last element: the script keeps one.
        const count = Math.min(change.count, length - 1);
        if (count <= 0) return;
        const at = Math.min(Math.floor(change.k * length), length - count);
        fragment.delete(at, count);
        return;
      }
      case 'rewrite': {
        const length = fragment.length;
        const at = Math.min(Math.floor(change.k * length), length - 1);
        const count = Math.min(change.count, length - at);
        const replaced: Y.XmlElement[] = [];
        for (let i = 0; i < count; i += 1) {
          const old = fragment.get(at + i) as Y.XmlElement;
          const id = old.getAttribute('id');
          replaced.push(peerElement(typeof id === 'string' ? id : `p${tag}_${i}`, `Rewritten ${tag} ${i}.`));
        }
        fragment.delete(at, count);
        fragment.insert(at, replaced);
        return;
      }
      case 'prefix': {
        const length = fragment.length;
        prefixText(fragment.get(Math.min(Math.floor(change.k * length), length - 1)) as Y.XmlElement, change.text);
        return;
      }
    }
  });
}

export const peerChangeArb: fc.Arbitrary<PeerChange> = fc.oneof(
  {
    weight: 4,
    arbitrary: fc.record({
      kind: fc.constant<'insert'>('insert'),
      k: fc.double({ min: 0, max: 1, noNaN: true }),
      count: fc.oneof(fc.integer({ min: 1, max: 3 }), fc.integer({ min: 4, max: 150 }), fc.integer({ min: 200, max: 3000 })),
      ids: fc.boolean(),
    }),
  },
  { weight: 3, arbitrary: fc.record({ kind: fc.constant<'caret'>('caret'), what: fc.constantFrom<'delete' | 'deleteAround' | 'prefixAbove'>('delete', 'deleteAround', 'prefixAbove') }) },
  { weight: 3, arbitrary: fc.record({ kind: fc.constant<'delete'>('delete'), k: fc.double({ min: 0, max: 1, noNaN: true }), count: fc.oneof(fc.integer({ min: 1, max: 3 }), fc.integer({ min: 4, max: 300 })) }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant<'rewrite'>('rewrite'), k: fc.double({ min: 0, max: 1, noNaN: true }), count: fc.integer({ min: 1, max: 80 }) }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant<'prefix'>('prefix'), k: fc.double({ min: 0, max: 1, noNaN: true }), text: fc.constantFrom('Now ', 'P ', 'Then ') }) },
);

// ---- the same steps on a flat and a grouped editor

export interface ShapesModel {
  /** Counts the steps, naming what each one makes. */
  steps: number;
}

export interface ShapesReal {
  sides: Side[];
}

/** A flat and a grouped editor on copies of `seed`, each with a raw peer kept in step. */
export function openShapes(seed: Uint8Array): ShapesReal {
  const sides = (['flat', 'grouped'] as const).map((name, i) => {
    const side = openSide(name, name === 'grouped', seed, 7 + i);
    return { ...side, peer: connectedPeer(side.doc, seed, 17 + i) };
  });
  return { sides };
}

const editorsOf = (real: ShapesReal) => real.sides.map((side) => side.editor);

/** The caret of each side as the element's index and the offset in it. */
const caretOf = (editor: Editor) => {
  const { doc, selection } = editor.state;
  if (!(selection instanceof TextSelection)) return null;
  const index = (pos: number) => {
    let found = -1;
    forEachElement(doc, (node, at) => {
      if (pos > at && pos < at + node.nodeSize) found = at;
    });
    return found < 0 ? -1 : (forEachIndex(doc, found) ?? -1);
  };
  return [index(selection.from), selection.$from.parentOffset, index(selection.to), selection.$to.parentOffset];
};

function forEachIndex(doc: PMNode, pos: number): number | undefined {
  let found: number | undefined;
  let index = 0;
  forEachElement(doc, (_node, at) => {
    if (at === pos) found = index;
    index += 1;
  });
  return found;
}

/** Every side checked, and the two shapes alike. */
export function checkShapes(real: ShapesReal, step: string): void {
  for (const side of real.sides) checkSide(side, step);
  const [flat, grouped] = real.sides as [Side, Side];
  expect([step, normalElements(grouped.editor.state.doc)]).toEqual([step, normalElements(flat.editor.state.doc)]);
  expect([step, caretOf(grouped.editor)]).toEqual([step, caretOf(flat.editor)]);
}

/** A step of the writer on both sides, then everything settled and checked. */
abstract class ShapesCommand implements fc.AsyncCommand<ShapesModel, ShapesReal> {
  check = () => true;
  protected abstract apply(writer: Writer, side: Side, tag: string): void;
  abstract toString(): string;
  async run(model: ShapesModel, real: ShapesReal): Promise<void> {
    model.steps += 1;
    const grouping = real.sides.find((side) => side.grouped)!.editor.state.doc;
    for (const side of real.sides) this.apply({ editor: side.editor, grouping }, side, String(model.steps));
    await settle(editorsOf(real));
    checkShapes(real, this.toString());
  }
}

class TypeCommand extends ShapesCommand {
  constructor(readonly place: Place, readonly text: string) {
    super();
  }
  apply = (writer: Writer) => typeAt(writer, this.place, this.text);
  toString = () => `type "${this.text}" at ${describePlace(this.place)}`;
}

class KeyCommand extends ShapesCommand {
  constructor(readonly place: Place, readonly key: string) {
    super();
  }
  apply = (writer: Writer) => keyAt(writer, this.place, this.key);
  toString = () => `${this.key} at ${describePlace(this.place)}`;
}

class SelectionCommand extends ShapesCommand {
  constructor(readonly from: Place, readonly to: Place, readonly action: Action, readonly target: Place) {
    super();
  }
  apply = (writer: Writer) => selectionEdit(writer, this.from, this.to, this.action, this.target);
  toString = () => `select ${describePlace(this.from)}..${describePlace(this.to)}, ${this.action}${this.action.endsWith('Paste') ? ` at ${describePlace(this.target)}` : ''}`;
}

class AllCommand extends ShapesCommand {
  constructor(readonly action: Action, readonly target: Place) {
    super();
  }
  apply = (writer: Writer) => allSelectedEdit(writer, this.action, this.target);
  toString = () => `select all, ${this.action}`;
}

class PasteCommand extends ShapesCommand {
  constructor(readonly place: Place, readonly count: number) {
    super();
  }
  apply = (writer: Writer, _side: Side, tag: string) => pasteMany(writer, this.place, this.count, tag);
  toString = () => `paste ${this.count} actions at ${describePlace(this.place)}`;
}

class UndoCommand extends ShapesCommand {
  constructor(readonly key: 'Mod-z' | 'Mod-Shift-z', readonly times: number) {
    super();
  }
  apply = (writer: Writer) => undoRedo(writer, this.key, this.times);
  toString = () => `${this.key === 'Mod-z' ? 'undo' : 'redo'} ×${this.times}`;
}

class SceneCommand extends ShapesCommand {
  constructor(readonly a: number, readonly b: number, readonly place: 'before' | 'after') {
    super();
  }
  apply = (writer: Writer) => moveSceneStep(writer, this.a, this.b, this.place);
  toString = () => `move scene ${this.a.toFixed(3)} ${this.place} ${this.b.toFixed(3)}`;
}

class ReplaceCommand extends ShapesCommand {
  constructor(readonly text: string, readonly replace: string) {
    super();
  }
  apply = (writer: Writer) => replaceAllStep(writer, this.text, this.replace);
  toString = () => `replace all "${this.text}" with "${this.replace}"`;
}

/**
 * Where the caret of `editor` is in its shared document: a relative position in the shared text of
 * its line (a line of one text only), which a peer's change moves along as it moves the characters.
 */
function sharedCaret(side: Side): Y.RelativePosition[] | null {
  const caret = caretOf(side.editor);
  if (caret === null || caret[0]! < 0 || !side.editor.state.selection.empty) return null;
  const element = fragmentOf(side.doc).get(caret[0]!) as Y.XmlElement | undefined;
  if (element === undefined) return null;
  const children = element.toArray();
  if (children.length !== 1 || !(children[0] instanceof Y.XmlText)) return null;
  // Text inserted right at the caret may go before or after it: both count as on its character.
  return [Y.createRelativePositionFromTypeIndex(children[0], caret[1]!, 0), Y.createRelativePositionFromTypeIndex(children[0], caret[1]!, -1)];
}

/** The element index and offset a shared caret stands at now, or null when its line is gone. */
function sharedCaretNow(side: Side, caret: Y.RelativePosition): [number, number] | null {
  const at = Y.createAbsolutePositionFromRelativePosition(caret, side.doc);
  const element = at?.type.parent;
  if (at === null || !(element instanceof Y.XmlElement) || element.parent !== fragmentOf(side.doc) || element._item?.deleted === true) return null;
  const index = fragmentOf(side.doc).toArray().indexOf(element);
  return index < 0 ? null : [index, at.index];
}

class PeerCommand extends ShapesCommand {
  constructor(readonly changes: PeerChange[]) {
    super();
  }
  /** The first change, then the next ones while the first is drawn (in slices when it is long enough). */
  override async run(model: ShapesModel, real: ShapesReal): Promise<void> {
    model.steps += 1;
    const tag = String(model.steps);
    const carets = real.sides.map((side) => caretOf(side.editor)?.[0] ?? 0);
    const shared = real.sides.map(sharedCaret);
    for (const [i, change] of this.changes.entries()) {
      real.sides.forEach((side, s) => peerChange(side.peer, change, `${tag}${i}`, carets[s]));
      await nextTask();
    }
    await settle(editorsOf(real));
    const step = this.toString();
    checkShapes(real, step);
    // The caret stays on its character, wherever the peer's change moved it.
    real.sides.forEach((side, s) => {
      const expected = shared[s]?.map((caret) => sharedCaretNow(side, caret)) ?? [null];
      if (expected[0] === null || expected[1] === null) return;
      const caret = caretOf(side.editor)?.slice(0, 2);
      const on = expected.some((place) => place![0] === caret?.[0] && place![1] === caret[1]);
      expect([`${side.name} caret after ${step}`, on ? expected[0] : caret]).toEqual([`${side.name} caret after ${step}`, expected[0]]);
    });
  }
  apply = () => undefined;
  toString = () => this.changes.map(describePeer).join(', then while drawn ');
}

export type SubStep = { kind: 'type'; place: Place; text: string } | { kind: 'key'; place: Place; key: string } | { kind: 'select'; from: Place; to: Place; action: 'type' | 'Backspace' | 'Enter' };

const describeSub = (sub: SubStep) =>
  sub.kind === 'type' ? `type "${sub.text}" at ${describePlace(sub.place)}` : sub.kind === 'key' ? `${sub.key} at ${describePlace(sub.place)}` : `select ${describePlace(sub.from)}..${describePlace(sub.to)}, ${sub.action}`;

/** A few edits from a fresh undo history, then undo until nothing is left: back to where they began. */
class UndoAllCommand extends ShapesCommand {
  constructor(readonly subs: SubStep[]) {
    super();
  }
  override async run(model: ShapesModel, real: ShapesReal): Promise<void> {
    model.steps += 1;
    const undoManagerOf = (side: Side) => yUndoPluginKey.getState(side.editor.state)!.undoManager;
    const before = real.sides.map((side) => {
      undoManagerOf(side).clear();
      return { elements: normalElements(side.editor.state.doc), caret: null as ReturnType<typeof caretOf> };
    });
    for (const sub of this.subs) {
      const grouping = real.sides.find((side) => side.grouped)!.editor.state.doc;
      real.sides.forEach((side, s) => {
        const writer = { editor: side.editor, grouping };
        // Undone, the caret goes back to where the first change began.
        const first = (edit: () => void) => {
          const [caret, doc] = [caretOf(side.editor), side.editor.state.doc];
          edit();
          if (before[s]!.caret === null && side.editor.state.doc !== doc) before[s]!.caret = caret;
        };
        if (sub.kind === 'type') typeAt(writer, sub.place, sub.text, first);
        else if (sub.kind === 'key') keyAt(writer, sub.place, sub.key, first);
        else selectionEdit(writer, sub.from, sub.to, sub.action, sub.from, first);
      });
      await settle(editorsOf(real));
    }
    for (const side of real.sides) for (let i = 0; i < 60 && undoManagerOf(side).undoStack.length > 0; i += 1) pressKey(side.editor, 'Mod-z');
    await settle(editorsOf(real));
    const step = this.toString();
    checkShapes(real, step);
    real.sides.forEach((side, s) => {
      expect([`${side.name} after ${step}`, normalElements(side.editor.state.doc)]).toEqual([`${side.name} after ${step}`, before[s]!.elements]);
      if (before[s]!.caret !== null) expect([`${side.name} caret after ${step}`, caretOf(side.editor)]).toEqual([`${side.name} caret after ${step}`, before[s]!.caret]);
    });
  }
  apply = () => undefined;
  toString = () => `${this.subs.map(describeSub).join('; ')}; undo all`;
}

/** A peer's long change, and the writer acting on the script while it is drawn in slices. */
class WhileDrawnCommand extends ShapesCommand {
  constructor(readonly change: PeerChange, readonly frames: number, readonly place: Place, readonly action: 'type' | 'Enter' | 'Backspace' | 'replaceAll' | 'moveScene') {
    super();
  }
  override async run(model: ShapesModel, real: ShapesReal): Promise<void> {
    model.steps += 1;
    const tag = String(model.steps);
    for (const side of real.sides) peerChange(side.peer, this.change, tag);
    // Some slices drawn first.
    for (let frame = 0; frame <= this.frames; frame += 1) {
      await nextTask();
      await vi.advanceTimersByTimeAsync(20);
    }
    const grouping = real.sides.find((side) => side.grouped)!.editor.state.doc;
    for (const side of real.sides) {
      const writer = { editor: side.editor, grouping };
      if (this.action === 'type') typeAt(writer, this.place, ' Drawn');
      else if (this.action === 'replaceAll') replaceAllStep(writer, 'of the', 'in the');
      else if (this.action === 'moveScene') moveSceneStep(writer, this.place.k, 1 - this.place.k, 'after');
      else keyAt(writer, this.place, this.action);
    }
    await settle(editorsOf(real));
    checkShapes(real, this.toString());
  }
  apply = () => undefined;
  toString = () => `${describePeer(this.change)}, and after ${this.frames} frames while drawn ${this.action} at ${describePlace(this.place)}`;
}

const longInsertFields = { kind: fc.constant<'insert'>('insert'), k: fc.double({ min: 0, max: 1, noNaN: true }), count: fc.integer({ min: 200, max: 3000 }) };
const longInsert = fc.record(longInsertFields);
const actionArb = fc.constantFrom<Action>('type', 'Backspace', 'Delete', 'Enter', 'cut', 'cutPaste', 'copyPaste');

/** The steps of the shapes' run, weighted to the edits at group edges. */
export function shapesCommands(): fc.Arbitrary<fc.AsyncCommand<ShapesModel, ShapesReal>>[] {
  const commands: fc.Arbitrary<fc.AsyncCommand<ShapesModel, ShapesReal>>[] = [
    fc.tuple(placeArb, fc.constantFrom('x', ' word', 'INT. ', 'MARA')).map(([place, text]) => new TypeCommand(place, text)),
    fc.tuple(placeArb, fc.constantFrom('Enter', 'Enter', 'Backspace', 'Backspace', 'Delete', 'Delete', 'Tab', 'Shift-Tab')).map(([place, key]) => new KeyCommand(place, key)),
    fc.tuple(placeArb, placeArb, actionArb, placeArb).map(([from, to, action, target]) => new SelectionCommand(from, to, action, target)),
    fc.tuple(placeArb, placeArb, actionArb, placeArb).map(([from, to, action, target]) => new SelectionCommand(from, to, action, target)),
    fc.tuple(fc.constantFrom<Action>('type', 'Backspace', 'Delete', 'Enter', 'cutPaste', 'copyPaste'), placeArb).map(([action, target]) => new AllCommand(action, target)),
    fc.tuple(placeArb, fc.oneof(fc.integer({ min: 1, max: 30 }), fc.integer({ min: 100, max: 2500 }))).map(([place, count]) => new PasteCommand(place, count)),
    fc.tuple(fc.constantFrom<'Mod-z' | 'Mod-Shift-z'>('Mod-z', 'Mod-z', 'Mod-Shift-z'), fc.integer({ min: 1, max: 3 })).map(([key, times]) => new UndoCommand(key, times)),
    fc.tuple(fc.double({ min: 0, max: 1, maxExcluded: true, noNaN: true }), fc.double({ min: 0, max: 1, maxExcluded: true, noNaN: true }), fc.constantFrom<'before' | 'after'>('before', 'after')).map(([a, b, place]) => new SceneCommand(a, b, place)),
    fc.constantFrom<[string, string]>(['Line 1', 'Zeile 1'], ['of the', 'in the'], ['MARA', 'MARA (V.O.)']).map(([text, replace]) => new ReplaceCommand(text, replace)),
    fc.array(peerChangeArb, { minLength: 1, maxLength: 1 }).map((changes) => new PeerCommand(changes)),
    fc.tuple(longInsert, peerChangeArb).map((changes) => new PeerCommand(changes)),
  ];
  const subStep: fc.Arbitrary<SubStep> = fc.oneof(
    fc.record({ kind: fc.constant<'type'>('type'), place: placeArb, text: fc.constantFrom('x', ' word') }),
    fc.record({ kind: fc.constant<'key'>('key'), place: placeArb, key: fc.constantFrom('Enter', 'Backspace', 'Delete', 'Tab', 'Mod-1', 'Mod-2', 'Mod-3', 'Mod-4', 'Mod-5') }),
    fc.record({ kind: fc.constant<'select'>('select'), from: placeArb, to: placeArb, action: fc.constantFrom<'type' | 'Backspace' | 'Enter'>('type', 'Backspace', 'Enter') }),
  );
  commands.push(fc.array(subStep, { minLength: 1, maxLength: 5 }).map((subs) => new UndoAllCommand(subs)));
  const actions = fc.constantFrom<'type' | 'Enter' | 'Backspace' | 'replaceAll' | 'moveScene'>('type', 'Enter', 'Backspace', 'replaceAll', 'moveScene');
  const insert = fc.record({ ...longInsertFields, ids: fc.boolean() });
  commands.push(fc.tuple(insert, fc.integer({ min: 0, max: 4 }), placeArb, actions).map(([change, frames, place, action]) => new WhileDrawnCommand(change, frames, place, action)));
  return commands;
}

// ---- two writers on two shared documents

export interface WritersModel {
  /** Every token typed, by either writer. */
  tokens: string[];
  /**
   * Each writer's runs of tokens typed one after the other at one caret, the last one still being
   * typed while the writer has not placed the caret anew: they stay in this order, side by side.
   */
  runs?: [string[][], string[][]];
}

export interface WritersReal {
  sides: Omit<Side, 'peer'>[];
  /** What each document wrote that the other has not received yet. */
  queues: Uint8Array[][];
}

export function openWriters(seed: Uint8Array, grouped: boolean): WritersReal {
  const sides = [openSide('writer A', grouped, seed, 31), openSide('writer B', grouped, seed, 32)];
  const queues: Uint8Array[][] = [[], []];
  sides.forEach((side, i) =>
    side.doc.on('update', (update: Uint8Array, origin: unknown) => {
      if (origin !== 'sync') queues[1 - i]!.push(update);
    }),
  );
  return { sides, queues };
}

/** Writer `from`'s first `count` updates not delivered yet handed to the other writer, in order. */
export function deliver(real: WritersReal, from: 0 | 1, count: number): void {
  const to = real.sides[1 - from]!;
  for (const update of real.queues[1 - from]!.splice(0, count)) Y.applyUpdate(to.doc, update, 'sync');
}

/** Each document gets what the other wrote. */
export function sync(real: WritersReal): void {
  for (let round = 0; real.queues.some((queue) => queue.length > 0); round += 1) {
    // What one writer writes in answer to the other's change never starts an answer back for ever.
    if (round === 50) throw new Error('The writers keep answering each other');
    real.sides.forEach((side, i) => {
      const updates = real.queues[i]!.splice(0);
      for (const update of updates) Y.applyUpdate(side.doc, update, 'sync');
    });
  }
}

/** Each token's count in the script's text, a whole word each time. */
export function tokenCounts(doc: PMNode, tokens: readonly string[], typedWhole = false): Record<string, number> {
  const texts: string[] = [];
  forEachElement(doc, (node) => texts.push(node.textContent));
  const text = texts.join('\n');
  // Typed whole: with the blank typed after it, not the start of a longer one still arriving ("A1" of "A12").
  const end = typedWhole ? '(?= )' : '(?![\\w])';
  return Object.fromEntries(tokens.map((token) => [token, text.match(new RegExp(`(?<![\\w])${token}${end}`, 'g'))?.length ?? 0]));
}

/** The script's text, its lines joined by line feeds. */
const scriptText = (doc: PMNode) => {
  const texts: string[] = [];
  forEachElement(doc, (node) => texts.push(node.textContent));
  return texts.join('\n');
};

/**
 * Where a run's tokens break its order or stand apart in `text`: between two tokens of a run only
 * blanks, line breaks, the other writer's tokens (or the start of one still arriving) and a
 * parenthetical's brackets may stand.
 */
export function runFaults(text: string, runs: readonly (readonly string[])[]): string[] {
  const faults: string[] = [];
  const at = (token: string) => text.search(new RegExp(`(?<![\\w])${token}(?![\\w])`));
  for (const run of runs) {
    for (let i = 1; i < run.length; i += 1) {
      const [from, to] = [at(run[i - 1]!), at(run[i]!)];
      if (from < 0 || to < 0) continue;
      const between = to > from ? text.slice(from + run[i - 1]!.length, to) : undefined;
      if (between === undefined || between.replace(/[AB]\d*|[\s()]/g, '') !== '') faults.push(`${run[i - 1]} … ${run[i]}: ${JSON.stringify(between ?? 'before')}`);
    }
  }
  return faults;
}

/**
 * What holds after every step of two writers: each copy keeps every token its writer typed once
 * and no token twice, the writer's runs in order and side by side; once synced, both copies are
 * alike and hold every token once, every run in order.
 */
export function checkWriters(model: WritersModel, real: WritersReal, step: string, synced: boolean): void {
  for (const side of real.sides) checkSide({ ...side }, step);
  real.sides.forEach((side, i) => {
    const at = `${side.name} after ${step}`;
    const counts = tokenCounts(side.editor.state.doc, model.tokens);
    const own = model.tokens.filter((token) => token.startsWith('AB'[i]!));
    expect([at, own.filter((token) => counts[token] !== 1)]).toEqual([at, []]);
    const whole = tokenCounts(side.editor.state.doc, model.tokens, true);
    expect([at, model.tokens.filter((token) => whole[token]! > 1)]).toEqual([at, []]);
    if (model.runs !== undefined) expect([at, runFaults(scriptText(side.editor.state.doc), model.runs[i as 0 | 1])]).toEqual([at, []]);
  });
  if (!synced) return;
  const [a, b] = real.sides as [Omit<Side, 'peer'>, Omit<Side, 'peer'>];
  expect([step, flatten(b.editor.state.doc).toJSON()]).toEqual([step, flatten(a.editor.state.doc).toJSON()]);
  expect([step, tokenCounts(a.editor.state.doc, model.tokens)]).toEqual([step, Object.fromEntries(model.tokens.map((token) => [token, 1]))]);
  if (model.runs !== undefined) expect([step, runFaults(scriptText(a.editor.state.doc), model.runs.flat())]).toEqual([step, []]);
}

abstract class WritersCommand implements fc.AsyncCommand<WritersModel, WritersReal> {
  check = () => true;
  abstract toString(): string;
  protected abstract apply(model: WritersModel, real: WritersReal): void;
  protected synced = false;
  async run(model: WritersModel, real: WritersReal): Promise<void> {
    this.apply(model, real);
    await settle(real.sides.map((side) => side.editor));
    checkWriters(model, real, this.toString(), this.synced);
  }
}

const completed: ReadonlySet<string> = new Set(['scene_heading', 'character', 'transition']);

/** Writer `who` types a token of its own at the start or end of a line. */
class TokenCommand extends WritersCommand {
  constructor(readonly who: 0 | 1, readonly place: Place) {
    super();
  }
  apply(model: WritersModel, real: WritersReal) {
    if (model.runs !== undefined) endRun(model, this.who);
    this.applyTo(model, real);
  }
  applyTo(model: WritersModel, real: WritersReal) {
    const token = `${'AB'[this.who]}${model.tokens.length + 1}`;
    model.tokens.push(token);
    const { editor } = real.sides[this.who]!;
    // Not into a heading or a cue, whose completion offers what was typed in them (Enter accepts it).
    const doc = editor.state.doc;
    let index = elementIndexOf(doc, doc, this.place);
    for (let d = 0; d < elementCount(doc); d += 1) {
      const found = [index + d, index - d].find((i) => i >= 0 && i < elementCount(doc) && !completed.has(elementAt(doc, i).type.name) && elementAt(doc, i).isTextblock);
      if (found !== undefined) {
        index = found;
        break;
      }
    }
    closeUndo(editor);
    setSelection(editor, textPosition(doc, index, this.place.offset));
    // A whole word: spaced from the line's text, and from another writer's word typed there meanwhile.
    typeText(editor, ` ${token} `);
  }
  toString = () => `${'AB'[this.who]} types a token at ${describePlace(this.place)}`;
}

class WriterKeyCommand extends WritersCommand {
  constructor(readonly who: 0 | 1, readonly place: Place, readonly key: string) {
    super();
  }
  apply(_model: WritersModel, real: WritersReal) {
    const { editor } = real.sides[this.who]!;
    keyAt({ editor, grouping: editor.state.doc }, this.place, this.key);
  }
  toString = () => `${'AB'[this.who]} presses ${this.key} at ${describePlace(this.place)}`;
}

class SyncCommand extends WritersCommand {
  protected override synced = true;
  apply(_model: WritersModel, real: WritersReal) {
    sync(real);
  }
  toString = () => 'sync';
}

/**
 * Both writers on one new line before they sync: A opens it after a line and both have it; then B
 * types a token into it and A either types one too or presses a key in it (Enter or Tab on an
 * empty line changes its type).
 */
class SameLineCommand extends WritersCommand {
  constructor(readonly place: Place, readonly opener: 'Enter' | 'Tab', readonly second: 'type' | 'Enter' | 'Tab') {
    super();
  }
  apply(model: WritersModel, real: WritersReal) {
    const [a, b] = real.sides as [Omit<Side, 'peer'>, Omit<Side, 'peer'>];
    const index = elementIndexOf(a.editor.state.doc, a.editor.state.doc, this.place);
    setSelection(a.editor, textPosition(a.editor.state.doc, index, 'end'));
    closeUndo(a.editor);
    pressKey(a.editor, this.opener);
    sync(real);
    // The line the key opened, where A's caret is.
    const line = caretLine(a.editor);
    const typeToken = (side: Omit<Side, 'peer'>) => {
      const token = `${side === a ? 'A' : 'B'}${model.tokens.length + 1}`;
      model.tokens.push(token);
      const pos = textPosition(side.editor.state.doc, line, 'end');
      setSelection(side.editor, pos);
      closeUndo(side.editor);
      typeText(side.editor, ` ${token} `);
    };
    typeToken(b);
    if (this.second === 'type') typeToken(a);
    else {
      setSelection(a.editor, textPosition(a.editor.state.doc, line, 'end'));
      closeUndo(a.editor);
      pressKey(a.editor, this.second);
    }
  }
  toString = () => `A opens a line with ${this.opener} after ${describePlace(this.place)}, sync; B types a token into it, A ${this.second === 'type' ? 'types one too' : `presses ${this.second} in it`}`;
}

/** The index of the element holding the caret. */
const caretLine = (editor: Editor) => caretOf(editor)?.[0] ?? 0;

/** Places at a line's start or end only: the writers' words stay whole. */
const linePlaceArb: fc.Arbitrary<Place> = fc.record({
  at: fc.constantFrom<Place['at']>('first', 'last', 'groupStart', 'groupEnd', 'any', 'any'),
  k: fc.double({ min: 0, max: 1, maxExcluded: true, noNaN: true }),
  offset: fc.constantFrom<Place['offset']>('start', 'end', 'end'),
});

/** A writer's runs in the model, made when a writers' run starts. */
const runsOf = (model: WritersModel, who: 0 | 1) => (model.runs ??= [[], []])[who];

/** Ends the writer's run: it places its caret anew. */
const endRun = (model: WritersModel, who: 0 | 1) => {
  const runs = runsOf(model, who);
  if (runs.at(-1)?.length !== 0) runs.push([]);
};

/** Writer `who` types tokens on at its caret, wherever the other's changes left it: its run goes on. */
class RunCommand extends WritersCommand {
  constructor(readonly who: 0 | 1, readonly count: number) {
    super();
  }
  apply(model: WritersModel, real: WritersReal) {
    const runs = runsOf(model, this.who);
    if (runs.length === 0) runs.push([]);
    const { editor } = real.sides[this.who]!;
    const { $head } = editor.state.selection;
    // Not into a heading or a cue (its completion would take Enter), nor outside a line.
    if (!$head.parent.isTextblock || completed.has($head.parent.type.name)) return;
    for (let i = 0; i < this.count; i += 1) {
      const token = `${'AB'[this.who]}${model.tokens.length + 1}`;
      model.tokens.push(token);
      runs.at(-1)!.push(token);
      typeText(editor, ` ${token} `);
    }
  }
  toString = () => `${'AB'[this.who]} types ${this.count} tokens on`;
}

/**
 * Writer `who` presses a key in the line holding the other writer's last token, as its copy has
 * it: Enter just before the other's run there, Backspace at the line's start (a join), Tab or a
 * type change at its end, Enter at its start or end.
 */
class OtherLineCommand extends WritersCommand {
  constructor(readonly who: 0 | 1, readonly where: 'beforeRun' | 'start' | 'end', readonly key: string) {
    super();
  }
  apply(model: WritersModel, real: WritersReal) {
    const { editor } = real.sides[this.who]!;
    const other = model.tokens.filter((token) => token.startsWith('AB'[1 - this.who]!));
    const run = model.runs?.[1 - this.who]?.findLast((tokens) => tokens.length > 0) ?? [];
    const holds = (text: string, token: string) => new RegExp(`(?<![\\w])${token}(?![\\w])`).test(text);
    // The line holding the latest of the other's tokens this copy has.
    let found: { pos: number; node: PMNode; text: string; latest: number } | undefined;
    forEachElement(editor.state.doc, (node, pos) => {
      if (!node.isTextblock) return;
      const text = node.textContent;
      const latest = other.findLastIndex((token) => holds(text, token));
      if (latest >= 0 && (found === undefined || latest > found.latest)) found = { pos, node, text, latest };
    });
    // Not in a heading or a cue, whose completion takes Enter and Tab.
    if (found === undefined || completed.has(found.node.type.name)) return;
    endRun(model, this.who);
    const line = found as { pos: number; node: PMNode; text: string };
    let offset = this.where === 'start' ? 0 : line.node.content.size;
    if (this.where === 'beforeRun') {
      const first = run.find((token) => holds(line.text, token));
      const index = first === undefined ? -1 : line.text.search(new RegExp(`(?<![\\w])${first}(?![\\w])`));
      // Before the blank that leads the run.
      if (index > 0 && line.node.childCount === 1) offset = index - 1;
    }
    closeUndo(editor);
    setSelection(editor, line.pos + 1 + Math.min(offset, line.node.content.size));
    pressKey(editor, this.key);
  }
  toString = () => `${'AB'[this.who]} presses ${this.key} at the ${this.where === 'beforeRun' ? 'start of the other’s run' : this.where} of the other’s line`;
}

/**
 * The two writers crossing on one line: `who` types a run at its caret and the other writer gets
 * it (all, or all but the last token), presses a key in that line, and `who` types on before the
 * key reaches it.
 */
class CrossingCommand extends WritersCommand {
  constructor(readonly who: 0 | 1, readonly before: number, readonly held: boolean, readonly key: OtherLineCommand, readonly after: number) {
    super();
  }
  apply(model: WritersModel, real: WritersReal) {
    const waiting = real.queues[1 - this.who]!.length;
    new RunCommand(this.who, this.before).apply(model, real);
    const typed = real.queues[1 - this.who]!.length - waiting;
    // The last token's updates held back, or none.
    deliver(real, this.who, this.held ? Math.max(0, real.queues[1 - this.who]!.length - Math.ceil(typed / this.before)) : Number.POSITIVE_INFINITY);
    this.key.apply(model, real);
    new RunCommand(this.who, this.after).apply(model, real);
  }
  toString = () => `${'AB'[this.who]} types ${this.before} tokens on${this.held ? ', the last held' : ''}; ${this.key.toString()}; ${'AB'[this.who]} types ${this.after} more`;
}

/** Writer `from`'s first updates, held until now, reach the other writer. */
class DeliverCommand extends WritersCommand {
  constructor(readonly from: 0 | 1, readonly count: number) {
    super();
  }
  apply(_model: WritersModel, real: WritersReal) {
    deliver(real, this.from, this.count);
  }
  toString = () => `${Number.isFinite(this.count) ? this.count : 'all'} of ${'AB'[this.from]}'s updates delivered`;
}

/**
 * The steps of two writers out of step: runs typed on at a caret the other's changes move, keys
 * in the line the other types in (a split before the other's words, a join, a type change), and
 * updates held and delivered late, a few at a time.
 */
export function lateWritersCommands(): fc.Arbitrary<fc.AsyncCommand<WritersModel, WritersReal>>[] {
  const who = fc.constantFrom<0 | 1>(0, 1);
  const start = fc.tuple(who, linePlaceArb.map((place) => ({ ...place, offset: 'end' as const })));
  const run = fc.tuple(who, fc.integer({ min: 1, max: 3 })).map(([w, count]) => new RunCommand(w, count));
  const key = fc
    .tuple(
      who,
      fc.constantFrom<['beforeRun' | 'start' | 'end', string]>(['beforeRun', 'Enter'], ['beforeRun', 'Enter'], ['start', 'Backspace'], ['start', 'Backspace'], ['end', 'Tab'], ['end', 'Enter'], ['start', 'Enter'], ['end', 'Mod-3'], ['end', 'Mod-5'], ['start', 'Mod-4']),
    )
    .map(([w, [where, pressed]]) => new OtherLineCommand(w, where, pressed));
  // An update a key: a character, a word or a few, or all that waits.
  const count = fc.oneof(fc.integer({ min: 1, max: 4 }), fc.integer({ min: 5, max: 16 }), fc.constant(Number.POSITIVE_INFINITY));
  const late = fc.tuple(who, count).map(([w, n]) => new DeliverCommand(w, n));
  const keyFor = (w: 0 | 1) =>
    fc
      .constantFrom<['beforeRun' | 'start' | 'end', string]>(['beforeRun', 'Enter'], ['beforeRun', 'Enter'], ['start', 'Backspace'], ['start', 'Backspace'], ['end', 'Tab'], ['end', 'Enter'], ['start', 'Enter'], ['end', 'Mod-3'], ['end', 'Mod-5'], ['start', 'Mod-4'])
      .map(([where, pressed]) => new OtherLineCommand(w, where, pressed));
  const crossing = who.chain((w) =>
    fc.tuple(fc.integer({ min: 1, max: 3 }), fc.boolean(), keyFor((1 - w) as 0 | 1), fc.integer({ min: 1, max: 3 })).map(([before, held, pressed, after]) => new CrossingCommand(w, before, held, pressed, after)),
  );
  return [start.map(([w, place]) => new RunStartCommand(w, place)), run, run, key, key, crossing, crossing, crossing, late, late, fc.constant(new SyncCommand())];
}

/** Writer `who` places its caret at the end of a line and starts a run of tokens there. */
class RunStartCommand extends WritersCommand {
  constructor(readonly who: 0 | 1, readonly place: Place) {
    super();
  }
  apply(model: WritersModel, real: WritersReal) {
    endRun(model, this.who);
    runsOf(model, this.who);
    new TokenCommand(this.who, this.place).applyTo(model, real);
    runsOf(model, this.who).at(-1)!.push(model.tokens.at(-1)!);
  }
  toString = () => `${'AB'[this.who]} starts a run at ${describePlace(this.place)}`;
}

export function writersCommands(): fc.Arbitrary<fc.AsyncCommand<WritersModel, WritersReal>>[] {
  const who = fc.constantFrom<0 | 1>(0, 1);
  return [
    fc.tuple(who, linePlaceArb).map(([w, place]) => new TokenCommand(w, place)),
    fc.tuple(who, linePlaceArb).map(([w, place]) => new TokenCommand(w, place)),
    fc.tuple(who, linePlaceArb.map((place) => ({ ...place, offset: 'end' as const })), fc.constantFrom('Enter', 'Enter', 'Tab')).map(([w, place, key]) => new WriterKeyCommand(w, place, key)),
    fc.constant(new SyncCommand()),
    fc.tuple(linePlaceArb, fc.constantFrom<'Enter' | 'Tab'>('Enter', 'Tab'), fc.constantFrom<'type' | 'Enter' | 'Tab'>('type', 'Enter', 'Tab')).map(([place, opener, second]) => new SameLineCommand(place, opener, second)),
  ];
}

/** A failure to replay, as it prints it: `{"seed":…,"path":"…","replayPath":"…"}` in `QH_EDITOR_MODEL_REPLAY`. */
const replay = (() => {
  const given = process.env.QH_EDITOR_MODEL_REPLAY;
  return given === undefined || given === '' ? undefined : (JSON.parse(given) as { seed: number; path: string; replayPath?: string });
})();

/** The options of a run's command list: at most `maxCommands`, and the commands of a failure replayed. */
export const commandsOptions = (maxCommands: number) => ({ maxCommands, ...(replay?.replayPath === undefined ? {} : { replayPath: replay.replayPath }) });

/**
 * The runs' bounds: fixed seeds, about a minute in all by default, `QH_EDITOR_MODEL_RUNS` runs each
 * when set, or the one failure `QH_EDITOR_MODEL_REPLAY` names.
 */
export function runParameters(seed: number, defaultRuns: number, timeLimitMs: number): fc.Parameters<unknown> {
  if (replay !== undefined) return { seed: replay.seed, path: replay.path, endOnFailure: true };
  const runs = Number(process.env.QH_EDITOR_MODEL_RUNS ?? '');
  if (Number.isInteger(runs) && runs > 0) return { seed, numRuns: runs, endOnFailure: false };
  return { seed, numRuns: defaultRuns, interruptAfterTimeLimit: timeLimitMs };
}
