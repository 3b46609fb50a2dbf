/**
 * The element-id guard: after every change of the document, elements without an id and all but
 * one element of a repeated id get fresh ids. Of a repeated id, the element that held it before
 * the change keeps it, so pasted copies get new ids and their originals keep theirs. A change that
 * only edits the text of elements of a document already checked is not walked again.
 */
import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import { AddMarkStep, AttrStep, Mapping, RemoveMarkStep, ReplaceStep } from '@tiptap/pm/transform';
import { newElementId } from '../../screenplay/ids';
import { isStandIn } from '../schema/lenient';
import { elementIdOf, elementTypeOf } from '../schema/queries';

export const elementIdKey = new PluginKey('elementId');

function firstPositionOf(doc: PMNode, id: string): number | undefined {
  let found: number | undefined;
  doc.forEach((node, offset) => {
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
  after.forEach((node, offset) => {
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
      if ($from.depth <= step.slice.openStart || step.to > $from.end(1)) return false;
    }
  }
  return true;
}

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

export function elementIdPlugin(): Plugin {
  // Documents this guard found or left with every element holding an id of its own.
  const checked = new WeakSet<PMNode>();
  // Ids given to what the shared document wrote in: its binding does not write back changes made
  // while it applies a remote one, so they go in with the next, empty dispatch.
  let idsForShared = false;
  return new Plugin({
    key: elementIdKey,
    view: () => ({
      update(view) {
        if (!idsForShared) return;
        idsForShared = false;
        queueMicrotask(() => {
          if (!view.isDestroyed) view.dispatch(view.state.tr.setMeta('addToHistory', false));
        });
      },
    }),
    appendTransaction(transactions, oldState, newState) {
      if (!transactions.some((tr) => tr.docChanged)) return null;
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
      newState.doc.forEach((node) => {
        const id = elementIdOf(node);
        if (id !== undefined) used.add(id);
      });
      const tr = newState.tr;
      for (const pos of positions) {
        let id = newElementId();
        while (used.has(id)) id = newElementId();
        used.add(id);
        tr.setNodeAttribute(pos, 'id', id);
      }
      checked.add(tr.doc);
      if (idsJoinHistory(transactions)) return tr;
      idsForShared = transactions.some((made) => (made.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined)?.isChangeOrigin === true);
      return tr.setMeta('addToHistory', false);
    },
  });
}

export const ElementId = Extension.create({
  name: 'elementId',
  addProseMirrorPlugins: () => [elementIdPlugin()],
});
