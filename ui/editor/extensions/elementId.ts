/**
 * The element-id guard: after every change of the document, elements without an id and all but
 * one element of a repeated id get fresh ids. Of a repeated id, the element that held it before
 * the change keeps it, so pasted copies get new ids and their originals keep theirs. A change that
 * only edits the text of elements of a document already checked is not walked again.
 */
import { Extension } from '@tiptap/core';
import { Fragment, type Node as PMNode, type Schema } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { ySyncPluginKey, type ProsemirrorBinding } from '@tiptap/y-tiptap';
import * as Y from 'yjs';
import { nextTask } from '../../shell/nextTask';
import { AddMarkStep, AttrStep, Mapping, RemoveMarkStep, ReplaceStep, Step, StepMap, StepResult, type Mappable } from '@tiptap/pm/transform';
import { newElementId } from '../../screenplay/ids';
import { isStandIn } from '../schema/lenient';
import { elementDepth, elementList, forEachElement } from '../schema/elements';
import { isRegroup } from '../schema/regroup';
import { elementIdOf, elementTypeOf } from '../schema/queries';

export const elementIdKey = new PluginKey('elementId');

function firstPositionOf(doc: PMNode, id: string): number | undefined {
  let found: number | undefined;
  forEachElement(doc, (node, offset) => {
    if (found === undefined && elementIdOf(node) === id) found = offset;
  });
  return found;
}

/** The positions of the new document whose elements need a fresh id. */
export function positionsNeedingIds(before: PMNode, after: PMNode, transactions: readonly Transaction[]): number[] {
  const missing: number[] = [];
  // The first position of every id, and all positions of the ids held more than once.
  const first = new Map<string, number>();
  const repeated = new Map<string, number[]>();
  forEachElement(after, (node, offset) => {
    // A stand-in keeps the id it was read with: giving it another would rewrite the peer's element.
    if (elementTypeOf(node) === undefined || isStandIn(node)) return;
    const id = elementIdOf(node);
    if (id === undefined) {
      missing.push(offset);
      return;
    }
    const seen = first.get(id);
    if (seen === undefined) first.set(id, offset);
    else if (repeated.has(id)) repeated.get(id)!.push(offset);
    else repeated.set(id, [seen, offset]);
  });
  if (repeated.size === 0) return missing;
  const mapping = new Mapping();
  for (const tr of transactions) mapping.appendMapping(tr.mapping);
  const needing = [...missing];
  for (const [id, positions] of repeated) {
    let keeper = positions[0]!;
    const old = firstPositionOf(before, id);
    if (old !== undefined) {
      const mapped = mapping.mapResult(old, 1);
      if (!mapped.deletedAfter && positions.includes(mapped.pos)) keeper = mapped.pos;
    }
    for (const pos of positions) if (pos !== keeper) needing.push(pos);
  }
  return needing.sort((a, b) => a - b);
}

/**
 * Whether the steps leave every top-level element one node of its type and id: marks on inline
 * content, attributes other than the id, and replaces that start and end inside one element and
 * do not open it (the replace then copies the element around its new content).
 */
export function keepsElements(transactions: readonly Transaction[]): boolean {
  for (const tr of transactions) {
    for (let i = 0; i < tr.steps.length; i += 1) {
      const step = tr.steps[i];
      if (step instanceof AddMarkStep || step instanceof RemoveMarkStep || (step instanceof AttrStep && step.attr !== 'id')) continue;
      if (!(step instanceof ReplaceStep)) return false;
      const $from = tr.docs[i]!.resolve(step.from);
      const depth = elementDepth($from.doc);
      if ($from.depth - depth + 1 <= step.slice.openStart || step.to > $from.end(depth)) return false;
    }
  }
  return true;
}

/**
 * Sets the ids of top-level elements (position before each, in document order) in one copy of the
 * document. As the attribute steps it stands for it moves no position; one attribute step per
 * element would copy the list of top-level elements once for each, which for a paste or a peer's
 * update of thousands of elements took seconds.
 */
export class ElementIdsStep extends Step {
  constructor(
    readonly positions: readonly number[],
    readonly ids: readonly (string | null)[],
  ) {
    super();
  }

  apply(doc: PMNode): StepResult {
    let at = 0;
    // The children of `parent`, whose content starts at `start`, copied with their ids; groups copied
    // around theirs. A group holding none of the positions stays the very node it was, so that the
    // view keeps its drawing and the plugins that compare groups by identity see it unchanged.
    const copied = (parent: PMNode, start: number, depth: number): PMNode => {
      const children: PMNode[] = [];
      let offset = start;
      for (let index = 0; index < parent.childCount; index += 1) {
        const node = parent.child(index);
        let child = node;
        if (depth > 1) {
          if (at < this.positions.length && this.positions[at]! < offset + node.nodeSize) child = copied(node, offset + 1, depth - 1);
        } else if (at < this.positions.length && this.positions[at] === offset) {
          child = node.type.create({ ...node.attrs, id: this.ids[at] }, node.content, node.marks);
          at += 1;
        }
        children.push(child);
        offset += node.nodeSize;
      }
      return parent.copy(Fragment.fromArray(children));
    };
    const result = copied(doc, 0, elementDepth(doc));
    if (at < this.positions.length) return StepResult.fail('No element at an id position');
    return StepResult.ok(result);
  }

  override getMap(): StepMap {
    return StepMap.empty;
  }

  invert(doc: PMNode): Step {
    return new ElementIdsStep(
      this.positions,
      this.positions.map((pos) => {
        const id: unknown = doc.nodeAt(pos)?.attrs.id;
        return typeof id === 'string' ? id : null;
      }),
    );
  }

  map(mapping: Mappable): Step | null {
    const positions: number[] = [];
    const ids: (string | null)[] = [];
    this.positions.forEach((pos, i) => {
      const mapped = mapping.mapResult(pos, 1);
      if (mapped.deletedAfter || (positions.length > 0 && mapped.pos <= positions.at(-1)!)) return;
      positions.push(mapped.pos);
      ids.push(this.ids[i]!);
    });
    return positions.length === 0 ? null : new ElementIdsStep(positions, ids);
  }

  override toJSON() {
    return { stepType: 'elementIds', positions: this.positions, ids: this.ids };
  }

  static override fromJSON(_schema: Schema, json: { positions?: unknown; ids?: unknown }): ElementIdsStep {
    const { positions, ids } = json;
    if (!Array.isArray(positions) || !Array.isArray(ids) || positions.length !== ids.length) throw new RangeError('Invalid input for ElementIdsStep.fromJSON');
    return new ElementIdsStep(positions as number[], ids as (string | null)[]);
  }
}

Step.jsonID('elementIds', ElementIdsStep);

/** A change the user did not make here: kept out of the history, or written in by the shared document. */
function outsideHistory(tr: Transaction): boolean {
  const sync = tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined;
  return tr.getMeta('addToHistory') === false || sync?.isChangeOrigin === true;
}

/**
 * The ids belong to the step that made the elements: after the user's own edit they join its undo
 * step. The shared document's binding writes a whole dispatch with the history flag of its last
 * changing transaction, so an id fix kept out of the history would keep the edit itself out of
 * the shared undo manager.
 */
export function idsJoinHistory(transactions: readonly Transaction[]): boolean {
  return transactions.some((tr) => tr.docChanged && !outsideHistory(tr));
}

/**
 * Set on a change from the shared document whose drawer writes back the ids given to its elements
 * later (a peer's change drawn in slices): the guard gives them ids, and writes them back with
 * those of the change's last transaction.
 */
export const idsHeldMeta = 'elementIdsHeld';

/** Shared elements given their id in one task. */
export const idsPerTask = 200;

/**
 * The shared elements of the elements that differ from the node the binding last mapped to them
 * in their id alone, with the node that now holds it; undefined when anything else differs.
 */
function elementsGivenIds(binding: ProsemirrorBinding, doc: PMNode): [Y.XmlElement, PMNode][] | undefined {
  const children = binding.type.toArray();
  const nodes = elementList(doc);
  if (children.length !== nodes.length) return undefined;
  const given: [Y.XmlElement, PMNode][] = [];
  for (let index = 0; index < children.length; index += 1) {
    const shared = children[index]!;
    const node = nodes[index]!;
    const mapped = binding.mapping.get(shared);
    if (mapped === node) continue;
    if (!(shared instanceof Y.XmlElement) || Array.isArray(mapped) || mapped === undefined || mapped.type !== node.type || mapped.content !== node.content) return undefined;
    for (const key in node.attrs) if (key !== 'id' && mapped.attrs[key] !== node.attrs[key]) return undefined;
    given.push([shared, node]);
  }
  return given;
}

/**
 * Writes the ids the guard gave to elements a shared change brought in into their shared
 * elements, `idsPerTask` at a time: one shared transaction setting thousands of attributes costs
 * each observer of the whole fragment an event per element, found by a walk along its siblings.
 * The binding maps each element to its node with the id at once, so that its own writes meanwhile
 * take it as written; an element changed since is left to them. The first slice is written once
 * the binding's handling of the change has returned, each later one in a task of its own. False
 * when the elements differ in more than their ids.
 */
function writeIdsInSlices(binding: ProsemirrorBinding, doc: PMNode): boolean {
  const given = elementsGivenIds(binding, doc);
  if (given === undefined) return false;
  for (const [shared, node] of given) binding.mapping.set(shared, node);
  const write = (from: number) => {
    if (binding.prosemirrorView === null) return;
    binding.mux(() => {
      binding.doc.transact((tr) => {
        tr.meta.set('addToHistory', false);
        for (const [shared, node] of given.slice(from, from + idsPerTask)) {
          const id: unknown = node.attrs.id;
          if (binding.mapping.get(shared) === node && typeof id === 'string' && shared.getAttribute('id') !== id) shared.setAttribute('id', id);
        }
      }, ySyncPluginKey);
    });
    if (from + idsPerTask < given.length) void nextTask().then(() => write(from + idsPerTask));
  };
  if (given.length > 0) queueMicrotask(() => write(0));
  return true;
}

export function elementIdPlugin(): Plugin {
  // Documents this guard found or left with every element holding an id of its own.
  const checked = new WeakSet<PMNode>();
  // Ids given to what the shared document wrote in: its binding does not write back changes made
  // while it applies a remote one, so they are written into the shared elements afterwards
  // (`writeIdsInSlices`), or else go in with the next, empty dispatch.
  let idsForShared = false;
  // Ids given to a change whose drawer holds them (`idsHeldMeta`): written back with the next
  // change from the shared document that holds none, whether or not that one needs ids itself.
  let idsHeld = false;
  const fromShared = (made: Transaction) => (made.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined)?.isChangeOrigin === true;
  return new Plugin({
    key: elementIdKey,
    view: () => ({
      update(view) {
        if (!idsForShared) return;
        idsForShared = false;
        const binding = ySyncPluginKey.getState(view.state)?.binding as ProsemirrorBinding | undefined;
        if (binding !== undefined && binding.invalidContentError === null && writeIdsInSlices(binding, view.state.doc)) return;
        queueMicrotask(() => {
          if (!view.isDestroyed) view.dispatch(view.state.tr.setMeta('addToHistory', false));
        });
      },
    }),
    appendTransaction(transactions, oldState, newState) {
      if (!transactions.some((tr) => tr.docChanged)) return null;
      if (idsHeld && transactions.some((made) => fromShared(made) && made.getMeta(idsHeldMeta) !== true)) {
        idsHeld = false;
        idsForShared = true;
      }
      // A regrouping changes no element.
      if (transactions.every((tr) => !tr.docChanged || isRegroup(tr))) {
        if (checked.has(oldState.doc)) checked.add(newState.doc);
        return null;
      }
      if (checked.has(oldState.doc) && keepsElements(transactions)) {
        checked.add(newState.doc);
        return null;
      }
      const positions = positionsNeedingIds(oldState.doc, newState.doc, transactions);
      if (positions.length === 0) {
        checked.add(newState.doc);
        return null;
      }
      const used = new Set<string>();
      forEachElement(newState.doc, (node) => {
        const id = elementIdOf(node);
        if (id !== undefined) used.add(id);
      });
      const tr = newState.tr;
      const fresh = positions.map(() => {
        let id = newElementId();
        while (used.has(id)) id = newElementId();
        used.add(id);
        return id;
      });
      tr.step(new ElementIdsStep(positions, fresh));
      checked.add(tr.doc);
      if (idsJoinHistory(transactions)) return tr;
      idsForShared ||= transactions.some((made) => fromShared(made) && made.getMeta(idsHeldMeta) !== true);
      idsHeld ||= transactions.some((made) => made.getMeta(idsHeldMeta) === true);
      return tr.setMeta('addToHistory', false);
    },
  });
}

export const ElementId = Extension.create({
  name: 'elementId',
  addProseMirrorPlugins: () => [elementIdPlugin()],
});
