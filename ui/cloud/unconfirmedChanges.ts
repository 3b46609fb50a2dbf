/**
 * The local changes of one shared document that the service has not confirmed yet, for as long as
 * the document is open: one record per document, which outlives its channels (a channel closed,
 * the account cut off, the sync started anew). While the role may write the document the changes
 * are only remembered, and forgotten once the service holds everything. When the role drops, those
 * made while it allowed them wait, shown as they are, until it allows them again; every later
 * local change is taken back, so that the document gains nothing the role refuses. Whatever is
 * still unconfirmed when a channel is authorised (after time offline, a service that went away, a
 * cut-off account let in again, a role that rose) waits too, until the service's state is known:
 * a deletion is sent only where it deletes nothing someone else wrote meanwhile, and a line
 * another writer changed comes back as the service holds it, at once and following the service
 * while the changes wait (a reader sees that line live too).
 */
import * as Y from 'yjs';
import { newElementId } from '../screenplay/ids';

type DeleteSet = Y.Snapshot['ds'];

/** Every origin counts: which changes are local is the transaction's own flag. */
class EveryOrigin extends Set<unknown> {
  override has(): boolean {
    return true;
  }
}

/** The origin of the lines brought back from the service's state. */
export const restoredOrigin = Symbol('restored lines');

/** A pause in typing longer than this ends the word being typed. */
export const typingPauseMs = 1500;

/** A letter of a word: what a refusal does not cut in two. */
const wordLetter = /[\p{L}\p{N}\p{M}'’-]/u;

/** The record of each open document. */
const records = new WeakMap<Y.Doc, UnconfirmedChanges>();

/**
 * Keeps what arrives into content that a waiting local deletion removed: Yjs drops it at once as
 * deleted, and it is what another writer typed into that line.
 */
function keepArrivalsInKeptContent(doc: Y.Doc): void {
  const marked = doc as Y.Doc & { keepsArrivals?: true };
  if (marked.keepsArrivals) return;
  marked.keepsArrivals = true;
  const before = doc.gcFilter;
  doc.gcFilter = (item) => {
    const parent = (item.parent as Y.AbstractType<unknown> | null)?._item;
    return !(parent && parent.deleted && parent.keep) && before(item);
  };
}

export class UnconfirmedChanges {
  private readonly undo: Y.UndoManager;
  private refusing = false;
  private pending = false;
  private heldBack = false;
  /** How many of the first undo items were made while the role allowed them: the take-backs stop there. */
  private waiting = 0;
  /** Changes wait for the service's state before they may go: a deletion must not take newer words with it. */
  private unjudged = false;
  /** The lines given way while changes wait: each deleted line and the copy shown in its place. */
  private readonly givenWay = new Map<Y.Item, Y.XmlElement | Y.XmlText>();
  /** The lines another writer deleted that held unconfirmed words of this device, brought back while changes wait. */
  private readonly broughtBack = new Set<Y.Item>();
  /** The document as this device held it when its changes began to wait: what a line brought back shows. */
  private heldWhenWaiting: Y.Snapshot | null = null;
  /**
   * The deletions the document held when it was opened, until its first channel knows the
   * service's state: those the service lacks (made before the program last quit) wait as the
   * unconfirmed ones do. Null once judged.
   */
  private storedDeletions: DeleteSet | null;
  /** The service's whole state, asked for at the first sync after the opening: the lines the stored document no longer holds. */
  private whole: Y.Doc | null = null;
  /** The channels that hold the document now. */
  private channels = 0;
  /** A channel went (closed, offline, destroyed) since the last authorisation: what it sent may not have arrived. */
  private lostContact = true;
  /** When the last local change was made. */
  private lastTypedAt = -Infinity;

  /** The record the document has, if any. */
  static existing(doc: Y.Doc): UnconfirmedChanges | null {
    return records.get(doc) ?? null;
  }

  /** The document's record: the one it has, or a new one (reading the time from `now`). */
  static of(doc: Y.Doc, now: () => number = Date.now): UnconfirmedChanges {
    let record = records.get(doc);
    if (!record) records.set(doc, (record = new UnconfirmedChanges(doc, now)));
    record.channels += 1;
    return record;
  }

  constructor(
    private readonly doc: Y.Doc,
    private readonly now: () => number = Date.now,
  ) {
    // Changes applied from an update (the service's, the file's) are not local; the manager's own
    // take-backs and the lines brought back are left out too.
    const undo: Y.UndoManager = new Y.UndoManager(doc, {
      trackedOrigins: new EveryOrigin(),
      captureTransaction: (transaction) => transaction.local && transaction.origin !== undo && transaction.origin !== restoredOrigin,
    });
    this.undo = undo;
    this.storedDeletions = Y.createDeleteSetFromStructStore(doc.store);
    keepArrivalsInKeptContent(doc);
    const refused = () => {
      this.lastTypedAt = this.now();
      if (!this.refusing || this.pending) return;
      // Not inside the transaction's own clean-up, where the editor's binding still writes.
      this.pending = true;
      queueMicrotask(() => {
        this.pending = false;
        if (this.refusing) this.takeBack();
      });
    };
    undo.on('stack-item-added', refused);
    undo.on('stack-item-updated', refused);
    // What this device typed stays in the store even where another writer deletes its line
    // meanwhile: the line may have to come back with it.
    const keep = ({ stackItem }: { stackItem: { insertions: DeleteSet } }) => this.keepInserted(stackItem.insertions, true);
    undo.on('stack-item-added', keep);
    undo.on('stack-item-updated', keep);
  }

  /** Marks the items of this device within `insertions`, and the types they stand in, as kept from collection (or no longer). */
  private keepInserted(insertions: DeleteSet, keep: boolean): void {
    for (const item of this.ownItems(insertions)) {
      if (keep) for (let kept: Y.Item | null = item; kept && !kept.keep; kept = (kept.parent as Y.AbstractType<unknown>)._item) kept.keep = true;
      else for (let kept: Y.Item | null = item; kept && kept.keep; kept = (kept.parent as Y.AbstractType<unknown>)._item) kept.keep = false;
    }
  }

  /** The items of this device within a set of ranges. */
  private *ownItems(ranges: DeleteSet): Generator<Y.Item> {
    const structs = this.doc.store.clients.get(this.doc.clientID);
    if (!structs) return;
    for (const { clock, len } of ranges.clients.get(this.doc.clientID) ?? []) {
      for (let index = Y.findIndexSS(structs, clock); index < structs.length && structs[index]!.id.clock < clock + len; index += 1) {
        const struct = structs[index]!;
        if (struct instanceof Y.Item) yield struct;
      }
    }
  }

  /** Whether local changes are kept from the service: the role refuses them, or some wait. */
  get withheld(): boolean {
    return this.refusing || this.unjudged;
  }

  /** Whether changes wait to be judged against the service's state before they are sent. */
  get waits(): boolean {
    return this.unjudged;
  }

  /**
   * Whether the channel's sync asks for the service's whole state: the stored deletions wait, and
   * the document no longer holds what they deleted.
   */
  get wantsWhole(): boolean {
    return this.unjudged && this.storedDeletions !== null && this.whole === null;
  }

  /** The service's whole state, as its sync sent it. */
  serviceWhole(update: Uint8Array): void {
    if (!this.wantsWhole) return;
    const whole = new Y.Doc({ gc: false });
    try {
      Y.applyUpdate(whole, update);
      this.whole = whole;
    } catch (failure) {
      console.warn("The service's state could not be read.", failure);
    }
  }

  /** The service holds every change sent so far. */
  confirm(): void {
    if (this.withheld) return;
    for (const item of this.undo.undoStack) this.keepInserted(item.insertions, false);
    this.undo.clear();
  }

  /**
   * A channel of the document is authorised: after a channel went, what is unconfirmed may have
   * missed the service (typed offline, cut off, or sent just before the channel went), so it
   * waits for the service's state.
   */
  authorised(): void {
    const stored = this.storedDeletions !== null && this.storedDeletions.clients.size > 0;
    if (this.lostContact && (this.undo.undoStack.length > 0 || stored) && !this.unjudged) {
      this.unjudged = true;
      this.heldWhenWaiting = Y.snapshot(this.doc);
    }
    this.lostContact = false;
  }

  /** The channel lost the service (closed alone, or offline); it is authorised again later. */
  lost(): void {
    this.lostContact = true;
  }

  /**
   * The role no longer allows local changes: those the service has not confirmed wait, later
   * ones are taken back.
   */
  refuse(): void {
    if (!this.refusing) {
      this.refusing = true;
      this.undo.stopCapturing();
      this.waiting = this.undo.undoStack.length;
      if (this.waiting > 0 && !this.unjudged) {
        this.unjudged = true;
        this.heldWhenWaiting = Y.snapshot(this.doc);
      }
      this.endWord();
    }
    this.takeBack();
  }

  /**
   * The role allows local changes: from now on they are kept. With changes waiting this needs
   * the service's state (`service`): without it they go on waiting and the answer is "wait" (the
   * caller syncs the channel without sending and asks again). Otherwise every waiting deletion
   * of a line someone else changed meanwhile gives way: the line comes back as the service holds
   * it. The answer tells whether the channel must sync anew (the service lacks what waited or
   * was taken back: Yjs integrates a client's later changes only after them) and how many lines
   * came back.
   */
  allow(service: Y.Snapshot | null): 'wait' | { sync: boolean; restored: number } {
    if (!this.withheld) return { sync: false, restored: 0 };
    this.refusing = false;
    const waited = this.unjudged;
    if (waited && service === null) return 'wait';
    const restored = waited && service ? this.restore(service) : 0;
    // What was stored alone needs a new sync only where the service lacks some of it.
    const sync = this.heldBack || (waited && (this.undo.undoStack.length > 0 || restored > 0 || service === null || holdsBeyond(this.doc, service)));
    this.storedDeletions = null;
    this.whole?.destroy();
    this.whole = null;
    this.heldBack = false;
    this.waiting = 0;
    this.unjudged = false;
    this.heldWhenWaiting = null;
    return { sync, restored };
  }

  /**
   * A channel of the document is gone. The record stays with the document: what is typed from
   * now on (cut off, the project going on on this device alone) is kept and waits for the next
   * channel, as does what was not confirmed.
   */
  release(): void {
    this.lostContact = true;
    this.channels = Math.max(0, this.channels - 1);
    if (this.channels > 0) return;
    this.refusing = false;
    this.waiting = 0;
  }

  destroy(): void {
    if (records.get(this.doc) === this) records.delete(this.doc);
    this.refusing = false;
    this.undo.destroy();
  }

  /**
   * The word being typed when the role dropped goes back whole, so that no refusal leaves half
   * a word to wait: the letters this device typed last, up to the space or sign before them. Also
   * where the role drops while no channel holds the document (cut off and let in again), since
   * the editor takes no key from then on.
   */
  endWord(): void {
    // A word left alone a while ago was finished.
    if (this.now() - this.lastTypedAt > typingPauseMs) return;
    const last = this.undo.undoStack.at(-1);
    const own = last?.insertions.clients.get(this.doc.clientID);
    const structs = this.doc.store.clients.get(this.doc.clientID);
    if (!own || !structs || own.length === 0) return;
    const typed = (item: Y.Item | null): item is Y.Item =>
      item !== null && item.id.client === this.doc.clientID && item.content instanceof Y.ContentString && Y.isDeleted(last!.insertions, item.id);
    // The newest character typed in the last step.
    let newest: Y.Item | null = null;
    for (const { clock, len } of own) {
      for (let index = Y.findIndexSS(structs, clock); index < structs.length && structs[index]!.id.clock < clock + len; index += 1) {
        const struct = structs[index]!;
        if (struct instanceof Y.Item && !struct.deleted && typed(struct) && (!newest || struct.id.clock > newest.id.clock)) newest = struct;
      }
    }
    const text = newest?.parent;
    if (!newest || !(text instanceof Y.Text)) return;
    // Letters back from it, across the items of that step that stand before it.
    let letters = 0;
    for (let item: Y.Item | null = newest; typed(item); item = item.left) {
      if (item.deleted) continue;
      const chars = (item.content as Y.ContentString).str;
      let at = chars.length;
      while (at > 0 && wordLetter.test(chars[at - 1]!)) at -= 1;
      letters += chars.length - at;
      if (at > 0) break;
    }
    if (letters === 0) return;
    let end = 0;
    for (let item = text._start; item; item = item.right) {
      if (!item.deleted && item.countable) end += item.length;
      if (item === newest) break;
    }
    this.doc.transact(() => text.delete(end - letters, letters), this.undo);
    this.heldBack = true;
  }

  /** Takes back the local changes made since the role dropped. */
  private takeBack(): void {
    const stack = this.undo.undoStack;
    if (stack.length > this.waiting) {
      this.heldBack = true;
      // The waiting steps are set aside meanwhile: an undo that changes nothing (a step that shows
      // nothing) goes on to the step below it.
      const waiting = stack.splice(0, this.waiting);
      try {
        while (stack.length > 0) this.undo.undo();
      } finally {
        stack.unshift(...waiting);
      }
    }
    this.undo.clear(false, true);
  }

  private waitingDeletions(): DeleteSet {
    const waiting = this.undo.undoStack.map((item) => item.deletions);
    return Y.mergeDeleteSets(this.storedDeletions && this.unjudged ? [...waiting, this.storedDeletions] : waiting);
  }

  /**
   * While changes wait, what the service sent may change a line a waiting deletion removed: that
   * deletion gives way at once, and the line shows as the service holds it, following every
   * later change of the service (the deleted line itself shows nothing new). Answers how many
   * lines came back now.
   */
  follow(service: Y.Snapshot): number {
    return this.unjudged ? this.giveWay(service) + this.bringBack(service) : 0;
  }

  /** Brings back, as the service holds them, the lines a waiting deletion removed that someone else changed since. */
  private restore(service: Y.Snapshot): number {
    const restored = this.giveWay(service) + this.bringBack(service);
    this.givenWay.clear();
    this.broughtBack.clear();
    return restored;
  }

  /**
   * The mirror of a deletion that gives way: a line the service holds deleted by someone else,
   * which holds words this device typed that wait, comes back as this device held it, with those
   * words. Answers how many lines came back now.
   */
  private bringBack(service: Y.Snapshot): number {
    const before = this.heldWhenWaiting;
    if (!before) return 0;
    const deletions = this.waitingDeletions();
    const deletedElsewhere = (item: Y.Item) => item.deleted && Y.isDeleted(service.ds, item.id) && !Y.isDeleted(deletions, item.id) && !Y.isDeleted(before.ds, item.id);
    const lines = new Set<Y.Item>();
    for (const stackItem of this.undo.undoStack) {
      for (const item of this.ownItems(stackItem.insertions)) {
        if (!item.deleted || Y.isDeleted(deletions, item.id)) continue;
        // The outermost type around the words that someone else deleted, in a parent that stands.
        let line: Y.Item | null = null;
        for (let parent = (item.parent as Y.AbstractType<unknown>)._item; parent && deletedElsewhere(parent); parent = (parent.parent as Y.AbstractType<unknown>)._item) line = parent;
        if (line && !this.broughtBack.has(line) && line.content instanceof Y.ContentType && !(line.parent as Y.AbstractType<unknown>)._item?.deleted) lines.add(line);
      }
    }
    if (lines.size === 0) return 0;
    const { doc } = this;
    let restored = 0;
    doc.transact(() => {
      const collecting = doc.gc;
      doc.gc = false;
      let view: Y.Doc;
      try {
        view = Y.createDocFromSnapshot(doc, before);
      } finally {
        doc.gc = collecting;
      }
      for (const line of lines) {
        const parent = fragmentOf(doc, line.parent as Y.AbstractType<unknown>);
        const held = Y.getItem(view.store, line.id);
        if (!parent || !(held instanceof Y.Item) || held.deleted || !(held.content instanceof Y.ContentType)) continue;
        const copy = held.content.type;
        if (!(copy instanceof Y.XmlElement || copy instanceof Y.XmlText)) continue;
        let index = 0;
        for (let item = parent._start; item && item !== line; item = item.right) if (!item.deleted && item.countable) index += item.length;
        const back = copy.clone();
        const id = copy instanceof Y.XmlElement ? copy.getAttribute('id') : undefined;
        if (back instanceof Y.XmlElement && typeof id === 'string' && holdsId(parent, id)) back.setAttribute('id', newElementId());
        parent.insert(index, [back]);
        this.broughtBack.add(line);
        restored += 1;
      }
      view.destroy();
    }, restoredOrigin);
    return restored;
  }

  /**
   * Shows each line a waiting deletion removed that the service holds changed by someone else,
   * as the service holds it: a copy in its place, made anew when the service's line changed,
   * taken away when the service no longer holds the line. Answers how many copies are new.
   */
  private giveWay(service: Y.Snapshot): number {
    const { doc } = this;
    const onService = (item: Y.Item) => item.id.clock < (service.sv.get(item.id.client) ?? 0) && !Y.isDeleted(service.ds, item.id);
    const lines = this.linesChangedElsewhere(service, onService);
    const shown = (copy: Y.XmlElement | Y.XmlText | undefined) => copy !== undefined && copy._item !== null && !copy._item.deleted;
    // A line the document no longer holds shows as the service's whole state holds it.
    const held = (line: Y.Item) => {
      if (line.content instanceof Y.ContentType) return { type: line.content.type, counts: onService };
      const kept = this.whole && Y.getItem(this.whole.store, line.id);
      return kept instanceof Y.Item && kept.content instanceof Y.ContentType ? { type: kept.content.type, counts: (item: Y.Item) => !item.deleted } : null;
    };
    const stale = [...lines].filter((line) => {
      const copy = this.givenWay.get(line);
      const { type, counts } = held(line)!;
      return !shown(copy) || textOf(copy!, (item) => !item.deleted) !== textOf(type, counts);
    });
    const gone = [...this.givenWay.keys()].filter((line) => !lines.has(line));
    if (stale.length === 0 && gone.length === 0) return 0;
    let restored = 0;
    doc.transact(() => {
      for (const line of gone) {
        const copy = this.givenWay.get(line)!;
        this.givenWay.delete(line);
        if (shown(copy)) removeType(copy);
      }
      if (stale.length === 0) return;
      const view = serviceView(doc, service);
      for (const line of stale) {
        const parent = fragmentOf(doc, line.parent as Y.AbstractType<unknown>);
        if (!parent || parent._item?.deleted) continue;
        const found = line.content instanceof Y.ContentType ? Y.getItem(view.store, line.id) : this.whole && Y.getItem(this.whole.store, line.id);
        if (!(found instanceof Y.Item) || found.deleted || !(found.content instanceof Y.ContentType)) continue;
        const copy = found.content.type;
        if (!(copy instanceof Y.XmlElement || copy instanceof Y.XmlText)) continue;
        const before = this.givenWay.get(line);
        let index: number;
        if (shown(before)) index = removeType(before!);
        else {
          index = 0;
          for (let item = parent._start; item && item !== line; item = item.right) if (!item.deleted && item.countable) index += item.length;
          restored += 1;
        }
        const back = copy.clone();
        // A line that lives on under its id elsewhere (retyped, or moved) leaves the id to it.
        const id = copy instanceof Y.XmlElement ? copy.getAttribute('id') : undefined;
        if (back instanceof Y.XmlElement && typeof id === 'string' && holdsId(parent, id)) back.setAttribute('id', newElementId());
        parent.insert(index, [back]);
        this.givenWay.set(line, back);
      }
      view.destroy();
    }, restoredOrigin);
    return restored;
  }

  /** The outermost types a waiting deletion removed in which the service holds something this device did not delete itself. */
  private linesChangedElsewhere(service: Y.Snapshot, onService: (item: Y.Item) => boolean): Set<Y.Item> {
    const { doc } = this;
    const deletions = this.waitingDeletions();
    // Whether the service holds, inside the type, something this device did not delete itself.
    const changedElsewhere = (type: Y.AbstractType<unknown>): boolean => {
      const changed = (item: Y.Item | null): boolean => {
        if (!item || !onService(item)) return false;
        if (!Y.isDeleted(deletions, item.id)) return true;
        return item.content instanceof Y.ContentType && changedElsewhere(item.content.type);
      };
      for (let item = type._start; item; item = item.right) if (changed(item)) return true;
      for (const last of type._map.values()) for (let item: Y.Item | null = last; item; item = item.left) if (changed(item)) return true;
      return false;
    };
    const lines = new Set<Y.Item>();
    for (const [client, ranges] of deletions.clients) {
      const structs = doc.store.clients.get(client) ?? [];
      for (const { clock, len } of ranges) {
        if (structs.length === 0 || clock >= (structs.at(-1)!.id.clock + structs.at(-1)!.length)) continue;
        for (let index = Y.findIndexSS(structs, clock); index < structs.length && structs[index]!.id.clock < clock + len; index += 1) {
          const struct = structs[index]!;
          if (!(struct instanceof Y.Item) || !onService(struct)) continue;
          if (!(struct.content instanceof Y.ContentType)) {
            // Deleted before the document was stored, its content is gone here: the service's whole state tells it.
            const kept = this.whole && Y.getItem(this.whole.store, struct.id);
            const parent = fragmentOf(doc, struct.parent as Y.AbstractType<unknown>);
            if (kept instanceof Y.Item && !kept.deleted && kept.content instanceof Y.ContentType && parent && !parent._item?.deleted && heldElsewhere(kept.content.type, deletions)) lines.add(struct);
            continue;
          }
          if (!changedElsewhere(struct.content.type)) continue;
          // The outermost type this device deleted that the service still holds comes back whole.
          let line = struct;
          for (let parent = (line.parent as Y.AbstractType<unknown>)._item; parent && parent.deleted && onService(parent); parent = (parent.parent as Y.AbstractType<unknown>)._item) line = parent;
          lines.add(line);
        }
      }
    }
    return lines;
  }
}

/**
 * The type as a fragment, or null. A top-level type nobody asked for by its kind yet (the editor
 * has not bound the document) is made a fragment as the editor's binding would.
 */
function fragmentOf(doc: Y.Doc, type: Y.AbstractType<unknown>): Y.XmlFragment | null {
  if (type instanceof Y.XmlFragment) return type;
  if (type._item !== null || type.constructor !== Y.AbstractType) return null;
  for (const [name, shared] of doc.share) if (shared === type) return doc.getXmlFragment(name);
  return null;
}

/** Whether the type (of the service's whole state) holds something this device did not delete itself. */
function heldElsewhere(type: Y.AbstractType<unknown>, deletions: DeleteSet): boolean {
  const held = (item: Y.Item | null): boolean =>
    item !== null && !item.deleted && (!Y.isDeleted(deletions, item.id) || (item.content instanceof Y.ContentType && heldElsewhere(item.content.type, deletions)));
  for (let item = type._start; item; item = item.right) if (held(item)) return true;
  for (const last of type._map.values()) for (let item: Y.Item | null = last; item; item = item.left) if (held(item)) return true;
  return false;
}

/** The characters of a type and the types within it, of the items `counts` takes. */
function textOf(type: Y.ContentType['type'], counts: (item: Y.Item) => boolean): string {
  let text = '';
  for (let item = type._start; item; item = item.right) {
    if (!counts(item)) continue;
    if (item.content instanceof Y.ContentString) text += item.content.str;
    else if (item.content instanceof Y.ContentType) text += `<${textOf(item.content.type, counts)}>`;
  }
  return text;
}

/** Deletes a type from its parent; answers where it stood. */
function removeType(type: Y.XmlElement | Y.XmlText): number {
  const item = type._item!;
  const parent = item.parent as Y.AbstractType<unknown>;
  let index = 0;
  for (let left = parent._start; left && left !== item; left = left.right) if (!left.deleted && left.countable) index += left.length;
  (parent as Y.XmlFragment).delete(index, 1);
  return index;
}

/** Whether an element under the fragment shows the id. */
function holdsId(fragment: Y.XmlFragment, id: string): boolean {
  for (const element of fragment.createTreeWalker(() => true)) if (element instanceof Y.XmlElement && element.getAttribute('id') === id) return true;
  return false;
}

/** The document as the service holds it, from what this device keeps of it. */
function serviceView(doc: Y.Doc, service: Y.Snapshot): Y.Doc {
  // Clients this device knows less of than the service are left at what it knows.
  const sv = new Map<number, number>();
  for (const [client, clock] of service.sv) {
    const known = Math.min(clock, Y.getState(doc.store, client));
    if (known > 0) sv.set(client, known);
  }
  const collecting = doc.gc;
  doc.gc = false;
  try {
    return Y.createDocFromSnapshot(doc, Y.createSnapshot(service.ds, sv));
  } finally {
    doc.gc = collecting;
  }
}

type Range = { clock: number; len: number };

/** Whether the ranges (sorted by clock) cover every clock from `from` up to `to`. */
function covers(ranges: readonly Range[], from: number, to: number): boolean {
  // The first range that ends after `from`.
  let low = 0;
  let high = ranges.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (ranges[middle]!.clock + ranges[middle]!.len <= from) low = middle + 1;
    else high = middle;
  }
  let next = from;
  for (let i = low; i < ranges.length; i += 1) {
    const range = ranges[i]!;
    if (range.clock > next) return false;
    next = Math.max(next, range.clock + range.len);
    if (next >= to) return true;
  }
  return next >= to;
}

/**
 * Whether the document holds a change the service lacks that shows: content the service never got
 * and that still stands, or a deletion of content the service still has. What was taken back
 * (content the service never got, deleted again) shows nowhere and does not count. `service` is
 * the service's state vector and delete set, as its sync messages tell them.
 */
export function holdsUnsent(doc: Y.Doc, service: Y.Snapshot): boolean {
  return holdsBeyond(doc, service, true);
}

/**
 * Whether the document holds a change the service lacks; `shown` leaves out what shows nowhere
 * (content the service never got, deleted again).
 */
function holdsBeyond(doc: Y.Doc, service: Y.Snapshot, shown = false): boolean {
  for (const [client, structs] of doc.store.clients) {
    const known = service.sv.get(client) ?? 0;
    for (let i = structs.length - 1; i >= 0; i -= 1) {
      const struct = structs[i]!;
      if (struct.id.clock + struct.length <= known) break;
      if (!shown || (struct instanceof Y.Item && !struct.deleted)) return true;
    }
  }
  const deleted = Y.createDeleteSetFromStructStore(doc.store);
  for (const [client, ranges] of deleted.clients) {
    const known = service.sv.get(client) ?? 0;
    const theirs = [...(service.ds.clients.get(client) ?? [])].sort((a, b) => a.clock - b.clock);
    for (const range of ranges) {
      const end = Math.min(range.clock + range.len, known);
      if (range.clock < end && !covers(theirs, range.clock, end)) return true;
    }
  }
  return false;
}
