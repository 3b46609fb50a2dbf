/**
 * Text a peer's change moved, and this writer's words carried after it.
 *
 * The binding writes a split, a join and a type change as "deleted here, a new element with the
 * text there", and an undo of those as the same the other way round: the peer's change deletes the
 * characters it moves and inserts copies of them. What this writer typed into that text before the
 * change reached the peer stays anchored in the deleted characters: left behind where the text was
 * (a split), or deleted with the element taken out (a join, a type change). `movedText` reads a
 * peer's transaction as moves (each deleted character paired with the copy the same transaction
 * inserted, by aligning the deleted text with the inserted text in document order) and finds the
 * characters of this writer's typed after a moved character (their origin in the shared text is
 * the character they were typed after), and those after them; `carryOwnWords` writes them after
 * the copies of the characters they followed, once, as insertions (the ones left behind removed:
 * they are this writer's own), in the undo step that typed them, with the caret kept among them.
 * Only the writer whose characters they are does this, so no two copies arrive; another writer's
 * characters are left to that writer.
 */
import type { ProsemirrorBinding, RelativeSelection } from '@tiptap/y-tiptap';
import * as Y from 'yjs';

/** A character of a shared text, or a child that is not text (a hard break), which only separates. */
interface Char {
  item: Y.Item;
  offset: number;
  /** The text it is in; null for a child that is not text. */
  text: Y.XmlText | null;
  char: string;
  shownBefore: boolean;
  liveAfter: boolean;
  inserted: boolean;
  own: boolean;
}

/** A character's copy: its text and its id. */
type Copy = { text: Y.XmlText; id: Y.ID };

/**
 * Where carried characters go: before or after a character of a text, or the start of an
 * element's first text (one made for them when it has none).
 */
type Target = { text: Y.XmlText; id: Y.ID; after: boolean } | { element: Y.XmlElement; text?: undefined; id: null; after: false };

/** What a peer's transaction moved, and what of this writer's has to follow. */
export interface Moved {
  /** Each moved character's key, and the copy it has now in its text. */
  copies: Map<string, Copy>;
  /** Runs of this writer's characters to write at a target, in order. */
  carried: { target: Target; chars: Char[] }[];
}

const keyOf = (id: Y.ID) => `${id.client}:${id.clock}`;
const charId = (char: Pick<Char, 'item' | 'offset'>) => Y.createID(char.item.id.client, char.item.id.clock + char.offset);

/** The most cells of the alignment table: moves of far more text than a line's are left as written. */
const maxAlignment = 4_000_000;

function childType(item: Y.Item): Y.AbstractType<unknown> | null {
  return item.content instanceof Y.ContentType ? item.content.type : null;
}

/** The characters of a top-level element in order, deleted ones included, as far as this transaction shows them. */
function charsOf(element: Y.XmlElement, transaction: Y.Transaction, self: number, out: Char[]): void {
  const before = transaction.beforeState;
  const inserted = (item: Y.Item) => item.id.clock >= (before.get(item.id.client) ?? 0);
  const shown = (item: Y.Item) => !inserted(item) && (!item.deleted || Y.isDeleted(transaction.deleteSet, item.id));
  const relevant = (item: Y.Item) => shown(item) || (inserted(item) && !item.deleted);
  for (let child = element._start; child !== null; child = child.right) {
    if (!child.countable || !relevant(child)) continue;
    const type = childType(child);
    if (type instanceof Y.XmlText) {
      for (let item = type._start; item !== null; item = item.right) {
        if (!(item.content instanceof Y.ContentString) || !relevant(item)) continue;
        const str = item.content.str;
        const base = { item, text: type, shownBefore: shown(item), liveAfter: !item.deleted, inserted: inserted(item), own: item.id.client === self };
        for (let offset = 0; offset < str.length; offset += 1) out.push({ ...base, offset, char: str[offset]! });
      }
    } else {
      out.push({ item: child, offset: 0, text: null, char: '\uFFFC', shownBefore: shown(child), liveAfter: !child.deleted, inserted: inserted(child), own: false });
    }
  }
}

/**
 * Whether the element held, until this transaction, a character of this writer's or the one the
 * caret stood at: walked without gathering anything, as most of a peer's deletions touch neither.
 */
function holdsOwnOrCaret(element: Y.XmlElement, transaction: Y.Transaction, self: number, caretItems: ReadonlySet<string>): boolean {
  const before = transaction.beforeState;
  const shown = (item: Y.Item) => item.id.clock < (before.get(item.id.client) ?? 0) && (!item.deleted || Y.isDeleted(transaction.deleteSet, item.id));
  for (let child = element._start; child !== null; child = child.right) {
    const type = childType(child);
    if (!(type instanceof Y.XmlText) || !shown(child)) continue;
    for (let item = type._start; item !== null; item = item.right) {
      if (!(item.content instanceof Y.ContentString) || !shown(item)) continue;
      if (item.id.client === self) return true;
      for (let offset = 0; offset < item.length && caretItems.size > 0; offset += 1) if (caretItems.has(`${item.id.client}:${item.id.clock + offset}`)) return true;
    }
  }
  return false;
}

/**
 * The texts of a line that stays into which this transaction's writer may have merged a text after
 * it that the transaction deletes: a second text made by two writers' first keys into an empty
 * line, which the writer who made it copies into the one before in a transaction of its own and
 * deletes in the next.
 */
function mergedInto(item: Y.Item, transaction: Y.Transaction): Set<Y.XmlText> {
  const into = new Set<Y.XmlText>();
  const element = childType(item);
  if (item.deleted || !(element instanceof Y.XmlElement)) return into;
  let before: Y.XmlText | null = null;
  for (let child = element._start; child !== null; child = child.right) {
    const type = childType(child);
    if (!(type instanceof Y.XmlText)) continue;
    if (!child.deleted) before = type;
    else if (before !== null && Y.isDeleted(transaction.deleteSet, child.id)) into.add(before);
  }
  return into;
}

/** The top-level element holding `item`, or null. */
function topElementOf(item: Y.Item, fragment: Y.XmlFragment): Y.Item | null {
  let at: Y.Item | null = item;
  while (at !== null && at.parent !== fragment) at = at.parent instanceof Y.AbstractType ? at.parent._item : null;
  return at;
}

/**
 * Pairs each character of `deleted` with one of `inserted` holding the same character, keeping
 * both in order and pairing the most (a character of others' weighing half again as much as one
 * of this writer's, which the peer may not have had: of two ways to pair as many, the one that
 * pairs others' characters); undefined when the table would be too large.
 */
export function alignMoved(deleted: readonly { char: string; own: boolean }[], inserted: readonly { char: string }[]): (number | undefined)[] | undefined {
  const n = deleted.length;
  const m = inserted.length;
  if ((n + 1) * (m + 1) > maxAlignment) return undefined;
  const width = m + 1;
  const score = new Uint32Array((n + 1) * width);
  for (let i = n - 1; i >= 0; i -= 1) {
    for (let j = m - 1; j >= 0; j -= 1) {
      const skip = Math.max(score[(i + 1) * width + j]!, score[i * width + j + 1]!);
      const pair = deleted[i]!.char === inserted[j]!.char ? score[(i + 1) * width + j + 1]! + (deleted[i]!.own ? 2 : 3) : 0;
      score[i * width + j] = Math.max(skip, pair);
    }
  }
  const pairs: (number | undefined)[] = new Array<number | undefined>(n).fill(undefined);
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    const here = score[i * width + j]!;
    if (deleted[i]!.char === inserted[j]!.char && here === score[(i + 1) * width + j + 1]! + (deleted[i]!.own ? 2 : 3)) {
      pairs[i] = j;
      i += 1;
      j += 1;
    } else if (score[(i + 1) * width + j] === here) i += 1;
    else j += 1;
  }
  return pairs;
}

/**
 * The pairs of `alignMoved` that stand for moved text: runs of two characters or more paired side
 * by side, or a character alone in what was taken out around it; a lone character paired with one
 * of the peer's new words is no move.
 */
function movedRuns(deleted: readonly Char[], pairs: readonly (number | undefined)[]): (number | undefined)[] {
  const kept = [...pairs];
  const follows = (i: number) => i > 0 && pairs[i] !== undefined && pairs[i - 1] !== undefined && pairs[i - 1]! + 1 === pairs[i];
  // A deleted character's neighbours taken out with it, in its text.
  const alone = (i: number) => !(i > 0 && deleted[i - 1]!.text === deleted[i]!.text && deleted[i - 1]!.item.parent === deleted[i]!.item.parent) && !(i + 1 < deleted.length && deleted[i + 1]!.text === deleted[i]!.text);
  for (let i = 0; i < pairs.length; i += 1) {
    if (pairs[i] === undefined) continue;
    const inRun = follows(i) || follows(i + 1);
    if (!inRun && !alone(i)) kept[i] = undefined;
  }
  return kept;
}

/**
 * Reads a peer's transaction of the binding's fragment as moves of text; undefined when it moved
 * nothing that this writer's characters or `selection` stood in.
 */
export function movedText(binding: ProsemirrorBinding, transaction: Y.Transaction, selection: RelativeSelection | null): Moved | undefined {
  const fragment = binding.type;
  if (!transaction.changedParentTypes.has(fragment as never)) return undefined;
  const self = binding.doc.clientID;
  // The top-level elements holding what the transaction deleted.
  const touched = new Set<Y.Item>();
  Y.iterateDeletedStructs(transaction, transaction.deleteSet, (struct) => {
    if (!(struct instanceof Y.Item)) return;
    const top = topElementOf(struct, fragment);
    if (top !== null) touched.add(top);
  });
  if (touched.size === 0) return undefined;
  // Whether any of this writer's characters, or the caret, stood in them.
  const caretItems = new Set<string>();
  if (selection !== null) for (const position of [selection.anchor, selection.head]) if (position?.item != null) caretItems.add(keyOf(position.item));
  let concerned = false;
  for (const top of touched) {
    const element = childType(top);
    if (element instanceof Y.XmlElement && holdsOwnOrCaret(element, transaction, self, caretItems)) {
      concerned = true;
      break;
    }
  }
  if (!concerned) return undefined;
  // Every element the transaction changed, in document order: what it deleted and what it inserted.
  const elements: { item: Y.Item; chars: Char[] }[] = [];
  for (let item = fragment._start; item !== null; item = item.right) {
    const element = childType(item);
    if (!(element instanceof Y.XmlElement)) continue;
    const inserted = item.id.clock >= (transaction.beforeState.get(item.id.client) ?? 0);
    const deletedNow = item.deleted && Y.isDeleted(transaction.deleteSet, item.id);
    if (item.deleted && !deletedNow) continue;
    if (!inserted && !deletedNow && !transaction.changedParentTypes.has(element as never)) continue;
    const chars: Char[] = [];
    charsOf(element, transaction, self, chars);
    elements.push({ item, chars });
  }
  const deleted: Char[] = [];
  const added: Char[] = [];
  for (const { item, chars } of elements) {
    const into = mergedInto(item, transaction);
    for (const char of chars) {
      if (char.shownBefore && !char.liveAfter) deleted.push(char);
      else if ((char.inserted || (char.text !== null && into.has(char.text))) && char.liveAfter) added.push(char);
    }
  }
  const aligned = alignMoved(deleted, added);
  if (aligned === undefined) return undefined;
  const pairs = movedRuns(deleted, aligned);
  const copyOf = new Map<Char, Char>();
  const copies = new Map<string, Copy>();
  deleted.forEach((char, i) => {
    const j = pairs[i];
    if (j === undefined) return;
    const copy = added[j]!;
    copyOf.set(char, copy);
    if (copy.text !== null) copies.set(keyOf(charId(char)), { text: copy.text, id: charId(copy) });
  });
  // This writer's characters that the peer left behind or took out without a copy, each run after
  // the copy of the character it followed.
  const carried: Moved['carried'] = [];
  const byId = new Map<unknown, Y.Item>();
  // Read as it was: a deleted element's attributes are deleted with it.
  const idOf = (item: Y.Item): unknown => (childType(item) as Y.XmlElement)._map.get('id')?.content.getContent().at(-1);
  for (const { item } of elements) if (!item.deleted && item.id.clock >= (transaction.beforeState.get(item.id.client) ?? 0)) byId.set(idOf(item), item);
  for (const { item: top, chars } of elements) {
    const item = top;
    const before = chars.filter((char) => char.shownBefore);
    const byKey = new Map(before.map((char) => [keyOf(charId(char)), char]));
    // Each carried character's run; a character typed after one follows it (its origin is the
    // character it was typed after, always before it), so runs stay in the order typed.
    const runOf = new Map<Char, { target: Target; chars: Char[] }>();
    const start = item.deleted ? startTarget(item, before, copyOf, byId.get(idOf(item))) : null;
    // Runs by the moved character they follow: of two typed after one, the one before comes first.
    const runAfter = new Map<Char | null, { target: Target; chars: Char[] }>();
    // The last moved character before, for a text's first character (it has no origin).
    let lastMoved: Char | null = null;
    for (const char of before) {
      if (copyOf.has(char)) {
        lastMoved = char;
        continue;
      }
      // Of this writer's characters, those left behind and those taken out with their line or
      // text, which the peer never had; one the peer took out on its own it meant to take out.
      if (!char.own || char.text === null || !(char.liveAfter || top.deleted || char.text._item?.deleted === true)) continue;
      const origin = char.offset > 0 ? Y.createID(char.item.id.client, char.item.id.clock + char.offset - 1) : char.item.origin;
      const anchor = origin === null ? lastMoved : byKey.get(keyOf(origin));
      let run = anchor === undefined ? undefined : (runOf.get(anchor as Char) ?? runAfter.get(anchor));
      if (run === undefined && anchor !== undefined) {
        const moved = anchor === null ? undefined : copyOf.get(anchor);
        const target: Target | null = anchor === null ? start : moved === undefined || moved.text === null ? null : { text: moved.text, id: charId(moved), after: true };
        if (target !== null) {
          run = { target, chars: [] };
          runAfter.set(anchor, run);
          carried.push(run);
        }
      }
      // Typed after text left in place, or taken out without a copy: it was not moved.
      if (run === undefined) continue;
      run.chars.push(char);
      runOf.set(char, run);
    }
  }
  return { copies, carried };
}

/**
 * Where the start of a deleted element's text went: before the copy of its first moved character,
 * else the start of the new element of its id (inside the brackets it was given), else nowhere.
 */
function startTarget(item: Y.Item, before: readonly Char[], copyOf: ReadonlyMap<Char, Char>, replacement: Y.Item | undefined): Target | null {
  for (const char of before) {
    const copy = copyOf.get(char);
    if (copy !== undefined) return copy.text === null ? null : { text: copy.text, id: charId(copy), after: false };
  }
  if (replacement === undefined || replacement === item) return null;
  const element = childType(replacement) as Y.XmlElement;
  const first = element.toArray()[0];
  // A bracket the new type put around empty text (a parenthetical's "()"): inside it.
  if (first instanceof Y.XmlText && first.toString().startsWith('(')) {
    const id = charIdAt(first, 0);
    if (id !== null) return { text: first, id, after: true };
  }
  return { element, id: null, after: false };
}

/** The text a target writes into, made at the start of its element when it has none. */
function targetText(target: Target): Y.XmlText | null {
  if (target.text !== undefined) return target.text;
  const first = target.element.toArray()[0];
  if (first instanceof Y.XmlText) return first;
  if (target.element._item?.deleted !== false) return null;
  const text = new Y.XmlText();
  target.element.insert(0, [text]);
  return text;
}

/** The id of the character at `index` of a text, counting what is not deleted. */
function charIdAt(text: Y.XmlText, index: number): Y.ID | null {
  let at = 0;
  for (let item = text._start; item !== null; item = item.right) {
    if (item.deleted || !item.countable) continue;
    if (index < at + item.length) return Y.createID(item.id.client, item.id.clock + index - at);
    at += item.length;
  }
  return null;
}

/** The index in its text of the character `id`, counting what is not deleted; -1 when it is not there. */
function indexOfChar(text: Y.XmlText, id: Y.ID): number {
  let at = 0;
  for (let item = text._start; item !== null; item = item.right) {
    const inside = item.id.client === id.client && id.clock >= item.id.clock && id.clock < item.id.clock + item.length;
    if (inside) return item.deleted ? -1 : at + id.clock - item.id.clock;
    if (!item.deleted && item.countable) at += item.length;
  }
  return -1;
}

/** The index a target stands at in its text now; -1 when its character is gone. */
function targetIndex(target: Target): number {
  if (target.text === undefined) return target.element._item?.deleted === false ? 0 : -1;
  const index = indexOfChar(target.text, target.id);
  return index < 0 ? -1 : index + (target.after ? 1 : 0);
}

/**
 * Whether a run left in place already stands where it would be carried: right after the copy of
 * the character it followed, in order (the peer put the copy just before it). It stays as it is.
 */
function standsAt(run: Moved['carried'][number]): boolean {
  const { target, chars } = run;
  if (target.text === undefined || chars.some((char) => char.item.deleted || char.text !== target.text)) return false;
  const at = targetIndex(target);
  return chars.every((char, i) => indexOfChar(target.text, charId(char)) === at + i);
}

/**
 * The origin of the words carried after moved text: drawn by the binding as a change from the
 * shared document, with the caret restored; kept out of the undo manager's own capturing, the
 * carried characters joining the undo steps that typed them.
 */
export const carriedOrigin = Symbol('carriedOver');

/** `position` pointing at the copy of the character it pointed at, when that character moved. */
function followCopy(position: Y.RelativePosition, copies: ReadonlyMap<string, Copy>): Y.RelativePosition {
  if (position?.item == null) return position;
  const copy = copies.get(keyOf(position.item));
  const text = copy?.text._item;
  if (copy === undefined || text == null) return position;
  return Y.createRelativePositionFromJSON({ type: { client: text.id.client, clock: text.id.clock }, item: { client: copy.id.client, clock: copy.id.clock }, assoc: position.assoc });
}

/** The selection with each end on the copy of the character it stood at. */
export function selectionAfterMoves(selection: RelativeSelection, copies: ReadonlyMap<string, Copy>): RelativeSelection {
  const anchor = followCopy(selection.anchor, copies);
  const head = followCopy(selection.head, copies);
  return anchor === selection.anchor && head === selection.head ? selection : { ...selection, anchor, head };
}

/**
 * Adds to each undo step that would take back a character of `pairs` the character it was carried
 * or copied to, so that the step takes that back instead.
 */
function followInUndo(undoManager: Y.UndoManager, pairs: readonly [Y.ID, Y.ID][]): void {
  if (pairs.length === 0) return;
  for (const step of [...undoManager.undoStack, ...undoManager.redoStack]) {
    const added = Y.createDeleteSet();
    for (const [was, now] of pairs) {
      if (!Y.isDeleted(step.insertions, was)) continue;
      const ranges = added.clients.get(now.client) ?? [];
      ranges.push({ clock: now.clock, len: 1 } as (typeof ranges)[number]);
      added.clients.set(now.client, ranges);
    }
    if (added.clients.size > 0) step.insertions = Y.mergeDeleteSets([step.insertions, added]);
  }
}

/**
 * Writes this writer's characters of `moved` after the copies of the text they followed (the ones
 * left behind taken out), points the undo steps and `selection` at the new characters and at the
 * peer's copies, and gives the selection to restore once the binding draws the carried words
 * (undefined when nothing was carried).
 */
export function carryOwnWords(binding: ProsemirrorBinding, moved: Moved, undoManager: Y.UndoManager | undefined, selection: RelativeSelection | null): RelativeSelection | undefined {
  const pairs: [Y.ID, Y.ID][] = [];
  for (const [key, copy] of moved.copies) {
    const [client, clock] = key.split(':').map(Number) as [number, number];
    pairs.push([Y.createID(client, clock), copy.id]);
  }
  const carried = moved.carried.filter((run) => targetIndex(run.target) >= 0 && !standsAt(run));
  const copies = new Map(moved.copies);
  if (carried.length > 0) {
    binding.doc.transact(() => {
      // The characters left behind, from the last, each text's own.
      const left = carried.flatMap((run) => run.chars.filter((char) => !char.item.deleted));
      for (const char of left.reverse()) {
        const index = indexOfChar(char.text!, charId(char));
        if (index >= 0) char.text!.delete(index, 1);
      }
      for (const run of carried) {
        const index = targetIndex(run.target);
        const text = index < 0 ? null : targetText(run.target);
        if (text === null) continue;
        text.insert(index, run.chars.map((char) => char.char).join(''), {});
        run.chars.forEach((char, i) => {
          const now = charIdAt(text, index + i);
          if (now === null) return;
          copies.set(keyOf(charId(char)), { text, id: now });
          pairs.push([charId(char), now]);
        });
      }
    }, carriedOrigin);
  }
  if (undoManager !== undefined) followInUndo(undoManager, pairs);
  if (carried.length === 0 || selection === null) return undefined;
  return selectionAfterMoves(selection, copies);
}

/**
 * Whether the undo of this writer's own change keeps `item`, a top-level element it made (or an
 * attribute of one): while
 * the element holds another writer's text and is not being given back in another form (no other
 * element holds its id), its undo takes back only this writer's characters in it.
 */
export function keepsOthersText(item: Y.Item, fragment: Y.XmlFragment, self: number): boolean {
  // An attribute of such an element stays with it.
  if (item.parentSub !== null && item.parent instanceof Y.XmlElement && item.parent._item !== null) return keepsOthersText(item.parent._item, fragment, self);
  if (item.parent !== fragment) return false;
  const element = childType(item);
  if (!(element instanceof Y.XmlElement)) return false;
  let others = false;
  for (const child of element.toArray()) {
    if (!(child instanceof Y.XmlText)) continue;
    for (let at = child._start; at !== null && !others; at = at.right) if (!at.deleted && at.content instanceof Y.ContentString && at.id.client !== self) others = true;
  }
  if (!others) return false;
  const id = element.getAttribute('id');
  for (const child of fragment.toArray()) if (child !== element && child instanceof Y.XmlElement && child.getAttribute('id') === id) return false;
  return true;
}
