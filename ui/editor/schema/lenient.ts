/**
 * Reading shared content that a peer (a newer or a broken program, or a hostile one) wrote in a
 * shape this schema does not take. The binding builds nodes through the schema's `node`, `mark`
 * and `text`; a schema that reads leniently builds only valid content from whatever it is given:
 * - an element of an unknown type becomes an action line holding its text (a stand-in);
 * - unknown attributes and marks are left off, and attributes of the wrong type or range fall
 *   back to their defaults;
 * - a known node where it does not fit is read as its text: an element inside a text element
 *   gives its lines, children of an element that holds none are left off, text or inline nodes
 *   at the top become an action line of their own;
 * - nesting deeper than `structureDepth` is read as plain text without walking it recursively;
 * - a text element longer than `drawnLength` characters is drawn in part (its start), while
 *   `wholeOf` gives the element whole for the content it is saved as.
 * Each repair is reported to `keep`. Nothing is written back: the shared element stays as the peer
 * wrote it until someone edits that line; a line drawn in part is not edited at all
 * (`keptWholeGuard`).
 *
 * `readFragment` reads a fragment through such a schema without ever failing or writing to it;
 * `readBindingLeniently` makes the editor's binding fall back to it where its own projection
 * fails (text straight in the fragment, embedded values, nesting deeper than the call stack).
 */
import { Fragment, Mark, type Attrs, type MarkType, type Node as PMNode, type NodeType, type Schema } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { ySyncPluginKey, type ProsemirrorBinding } from '@tiptap/y-tiptap';
import * as Y from 'yjs';
import { captionMaxLength, imageWidths, sceneDataSchema } from '../../screenplay/contentSchema';
import { normalizeCaption } from '../../screenplay/images';
import { forEachElement, groupName } from './elements';
import { groupedDoc, groupedEditor } from './groups';

export type KeptAside =
  | { kind: 'element'; name: string }
  | { kind: 'attribute'; element: string; name: string }
  | { kind: 'mark'; name: string }
  /** A known node (or text, or an embedded value) where the schema has no place for it. */
  | { kind: 'misplaced'; element: string; parent: string }
  /** A text element too long to draw whole. */
  | { kind: 'long'; element: string };
export type KeepAside = (item: KeptAside) => void;

/** Element nesting read as structure; below this depth a peer's tree is read as plain text. */
export const structureDepth = 32;
/** The longest text element drawn whole, in characters. */
export const drawnLength = 20_000;

/** Attribute names the binding itself adds to nodes (its change tracking). */
const bindingAttributes = new Set(['ychange']);
const standInType = 'action';
/** The names the report gives to what has no element name. */
export const textName = 'text';
export const embedName = 'embed';
export const documentName = 'doc';

const standIns = new WeakSet<PMNode>();
// Stand-ins of elements of unknown types: inside a text element their content stands in place.
const unknownTypes = new WeakSet<PMNode>();
// Nodes read with something kept aside (stand-ins among them): writing them back would lose it.
const lossy = new WeakSet<PMNode>();
// Text elements drawn in part, each with its whole node.
const wholes = new WeakMap<PMNode, PMNode>();
let partlyDrawn = 0;

/**
 * Whether the node stands in for a peer's element that it does not show as written (an unknown
 * type, content that did not fit, a text drawn in part), as read and unchanged since: it keeps the
 * id it was read with, since another id would rewrite the peer's element.
 */
export function isStandIn(node: PMNode): boolean {
  return standIns.has(node);
}

/** Whether the node was read with something kept aside, and is unchanged since. */
export function keepsSomethingAside(node: PMNode): boolean {
  return lossy.has(node);
}

/** The element whole, for a text element drawn in part; any other node as it is. */
export function wholeOf(node: PMNode): PMNode {
  return wholes.get(node) ?? node;
}

/** Whether the node is a text element drawn in part, as read. */
export function isDrawnInPart(node: PMNode): boolean {
  return wholes.has(node);
}

class KeptMark {
  constructor(readonly name: string) {}
}

const childrenOf = (content: Fragment | PMNode | readonly PMNode[] | null | undefined): PMNode[] => {
  if (content === null || content === undefined) return [];
  if (content instanceof Fragment) {
    const out: PMNode[] = [];
    content.forEach((child) => out.push(child));
    return out;
  }
  return Array.isArray(content) ? [...(content as readonly PMNode[])] : [content as PMNode];
};

/**
 * The inline content of what an element holds: text and breaks as they are, stand-ins (what was
 * inline in the peer's element) as their content in place, other blocks as their lines.
 */
function inlineOf(schema: Schema, nodes: readonly PMNode[]): PMNode[] {
  const out: PMNode[] = [];
  const lineBreak = () => {
    if (out.length > 0 && schema.nodes.hardBreak !== undefined) out.push(schema.nodes.hardBreak.create());
  };
  for (const node of nodes) {
    if (node.isInline) out.push(node);
    else if (unknownTypes.has(node)) wholeOf(node).forEach((child) => out.push(child));
    else if (node.isTextblock || node.inlineContent) {
      lineBreak();
      wholeOf(node).forEach((child) => out.push(child));
    } else {
      const text = node.textContent;
      if (text === '') continue;
      lineBreak();
      out.push(schema.text(text));
    }
  }
  return out;
}

const validId = (value: unknown): value is string => typeof value === 'string' && value.length > 0 && value.length <= 64;
const isRound = (value: unknown) => typeof value === 'number' && Number.isInteger(value) && value >= 1 && value <= 99;
const inRange = (value: unknown, low: number, high: number) => typeof value === 'number' && Number.isInteger(value) && value >= low && value <= high;

/** FNV-1a of the text, in base 36: the same reading of the same content gives the same ids. */
function digest(text: string): string {
  let hash = 0x811c9dc5;
  const end = Math.min(text.length, 4096);
  for (let i = 0; i < end; i += 1) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193) >>> 0;
  return `${hash.toString(36)}${text.length.toString(36)}`;
}

const invalid = Symbol('invalid');

/**
 * The value an element's attribute may keep, `invalid` when it must fall back to its default.
 * The checks are those the content JSON makes, so that what is read always converts.
 */
function fitAttribute(key: string, value: unknown): unknown {
  if (value === null || value === undefined) return value;
  switch (key) {
    case 'id':
      return validId(value) ? value : invalid;
    case 'revised':
      return isRound(value) ? value : invalid;
    case 'pageStart': {
      const start = value as { page?: unknown; line?: unknown };
      return typeof value === 'object' && inRange(start.page, 2, 9999) && inRange(start.line, 0, 9999) ? value : invalid;
    }
    case 'scene':
      return sceneDataSchema.safeParse(value).success ? value : invalid;
    case 'dual':
      return value === true ? value : invalid;
    case 'level':
      return value === 1 || value === 2 || value === 3 ? value : invalid;
    case 'target':
      return validId(value) ? value : invalid;
    case 'asset':
      return typeof value === 'string' && /^[0-9a-f]{64}$/.test(value) ? value : invalid;
    case 'pixelWidth':
    case 'pixelHeight':
      return inRange(value, 1, 100000) ? value : invalid;
    case 'width':
      return (imageWidths as readonly unknown[]).includes(value) ? value : invalid;
    case 'caption':
      return typeof value === 'string' && value.length <= captionMaxLength && normalizeCaption(value) === value ? value : invalid;
    default:
      return value;
  }
}

/** The mark's attributes as the content JSON takes them; null when the mark cannot be kept. */
function fitMarkAttributes(name: string, attrs: unknown): { attrs: Attrs | null; lost: boolean } | null {
  const given = typeof attrs === 'object' && attrs !== null ? (attrs as Record<string, unknown>) : {};
  if (name === 'revision') return isRound(given.round) ? { attrs: { round: given.round }, lost: false } : { attrs: { round: 1 }, lost: true };
  if (name === 'comment') {
    const id = given.id;
    return id === undefined || id === null || typeof id === 'string' ? { attrs: { id: id ?? null }, lost: false } : { attrs: { id: null }, lost: true };
  }
  if (name === 'tag') return validId(given.element) ? { attrs: { element: given.element }, lost: false } : null;
  return { attrs: null, lost: false };
}

/** Tags a text run may carry in the content JSON. */
const maxTags = 32;

/** What a lenient schema gives the fragment reader: its report, and stand-ins made directly. */
type Lenient = {
  keep: KeepAside;
  standIn: (name: string, content: readonly PMNode[]) => PMNode;
  /** The node again, as one read with something left off. */
  repair: (node: PMNode) => PMNode;
};
const lenients = new WeakMap<Schema, Lenient>();

/**
 * Makes `schema` read leniently, in place: for the editor whose binding reads through its schema,
 * or for a copy made with `lenientCopy`. `keep` hears every repair, as often as it is read.
 */
export function readLeniently(schema: Schema, keep: KeepAside): Schema {
  const strictNode = schema.node.bind(schema);
  const strictMark = schema.mark.bind(schema);
  const strictText = schema.text.bind(schema);
  // Groups exist in the editor alone: one in the fragment is a peer's element of a type unknown here.
  const known = (type: string | NodeType): NodeType | undefined => (typeof type !== 'string' ? type : type === groupName ? undefined : schema.nodes[type]);
  // Stand-ins without an id of their own, numbered in the order this schema read them.
  let unnamed = 0;
  const keptId = (name: string, inline: readonly PMNode[]) => {
    const fragment = Fragment.from(inline);
    return `kept${(unnamed += 1)}-${digest(name + fragment.textBetween(0, fragment.size, '\n', '\n'))}`;
  };

  schema.mark = ((type: string | MarkType, attrs?: Attrs | null) => {
    const name = typeof type === 'string' ? type : type.name;
    if (schema.marks[name] === undefined) {
      keep({ kind: 'mark', name });
      return new KeptMark(name) as unknown as Mark;
    }
    const fitted = fitMarkAttributes(name, attrs);
    if (fitted === null) {
      keep({ kind: 'attribute', element: name, name: Object.keys(schema.marks[name]!.spec.attrs ?? {})[0] ?? name });
      return new KeptMark(name) as unknown as Mark;
    }
    if (fitted.lost) keep({ kind: 'attribute', element: name, name: Object.keys(schema.marks[name]!.spec.attrs ?? {})[0] ?? name });
    // By name: a copy's own mark types are its prototype's.
    return strictMark(name, fitted.attrs ?? attrs);
  }) as Schema['mark'];

  schema.text = ((text: string, marks?: readonly Mark[] | null) => {
    const given = marks ?? [];
    let set = Mark.none;
    let tags = 0;
    let dropped = false;
    for (const mark of given) {
      // A mark kept aside was reported as it was read.
      if (mark instanceof KeptMark) {
        dropped = true;
        continue;
      }
      const before = set.length;
      if (mark.type.name !== 'tag' || (tags += 1) <= maxTags) set = mark.addToSet(set);
      if (set.length !== before + 1) {
        dropped = true;
        keep({ kind: 'mark', name: mark.type.name });
      }
    }
    const node = strictText(text, set);
    if (dropped) lossy.add(node);
    return node;
  }) as Schema['text'];

  const standIn = (name: string, attrs: Attrs | null | undefined, content: readonly PMNode[], report: KeptAside | null): PMNode => {
    if (report !== null) keep(report);
    const inline = inlineOf(schema, content);
    const given: unknown = attrs?.id;
    const made = repaired(strictNode(standInType, { id: validId(given) ? given : keptId(name, inline) }, inline), name);
    unknownTypes.add(made);
    return made;
  };

  // A text element too long to draw is drawn in part; any repaired node keeps its id.
  const repaired = (node: PMNode, name: string): PMNode => {
    let shown = node;
    if (node.isTextblock && node.content.size > drawnLength) {
      keep({ kind: 'long', element: name });
      shown = strictNode(node.type.name, node.attrs, node.content.cut(0, drawnLength), node.marks);
      wholes.set(shown, node);
      partlyDrawn += 1;
    }
    standIns.add(shown);
    lossy.add(shown);
    return shown;
  };

  schema.node = ((type: string | NodeType, attrs?: Attrs | null, content?: Fragment | PMNode | readonly PMNode[], marks?: readonly Mark[]) => {
    const nodeType = known(type);
    const name = typeof type === 'string' ? type : type.name;
    const children = childrenOf(content);
    if (nodeType === undefined) return standIn(name, attrs, children, { kind: 'element', name });
    if (nodeType.isText) return standIn(name, attrs, children, { kind: 'misplaced', element: textName, parent: textName });

    let lost = false;
    const given: Record<string, unknown> = {};
    if (attrs !== null && attrs !== undefined) {
      for (const key of Object.keys(attrs)) {
        if (bindingAttributes.has(key)) {
          given[key] = attrs[key];
          continue;
        }
        const value = key in (nodeType.spec.attrs ?? {}) ? fitAttribute(key, attrs[key]) : invalid;
        if (value === invalid) {
          keep({ kind: 'attribute', element: nodeType.name, name: key });
          lost = true;
        } else given[key] = value;
      }
    }

    // Children the node has no place for are read as text (into text elements) or left off.
    let fitted: readonly PMNode[] = children;
    let misplaced = false;
    if (nodeType.isLeaf) {
      if (children.length > 0) {
        misplaced = true;
        for (const child of children) keep({ kind: 'misplaced', element: child.type.name, parent: nodeType.name });
        fitted = [];
      }
    } else if (nodeType.inlineContent) {
      const blocks = children.filter((child) => !child.isInline);
      if (blocks.length > 0) {
        for (const child of blocks) if (!unknownTypes.has(child)) keep({ kind: 'misplaced', element: child.type.name, parent: nodeType.name });
        fitted = inlineOf(schema, children);
        misplaced = blocks.some((child) => !unknownTypes.has(child));
      }
    } else if (!nodeType.validContent(Fragment.from(children))) {
      // A block that holds elements (the top node read inside the fragment): its lines as one line.
      return standIn(name, attrs, children, { kind: 'misplaced', element: nodeType.name, parent: documentName });
    }
    if (!lost && !misplaced && !children.some(keepsSomethingAside) && !(nodeType.isTextblock && Fragment.from(fitted).size > drawnLength)) {
      // By name: a copy's own node types are its prototype's, which `node` would refuse as foreign.
      return strictNode(nodeType.name, given, fitted, marks);
    }
    if (nodeType.spec.group?.split(' ').includes('element') === true && !validId(given.id)) given.id = keptId(nodeType.name, fitted);
    return repaired(strictNode(nodeType.name, given, fitted, marks), nodeType.name);
  }) as Schema['node'];
  lenients.set(schema, {
    keep,
    standIn: (name, content) => standIn(name, null, content, null),
    repair: (node) => {
      if (standIns.has(node)) return node;
      const attrs = validId(node.attrs.id) || !('id' in node.attrs) ? node.attrs : { ...node.attrs, id: keptId(node.type.name, childrenOf(node.content)) };
      return repaired(strictNode(node.type.name, attrs, node.content, node.marks), node.type.name);
    },
  });
  return schema;
}

/** A schema that reads as `schema` does, leniently, leaving `schema` itself strict. */
export function lenientCopy(schema: Schema, keep: KeepAside): Schema {
  const copy = Object.create(schema) as Schema;
  return readLeniently(copy, keep);
}

const hashedMarkName = /(.*)(--[a-zA-Z0-9+/=]{8})$/;

function lenientOf(schema: Schema): Lenient {
  let lenient = lenients.get(schema);
  if (lenient === undefined) {
    readLeniently(schema, () => undefined);
    lenient = lenients.get(schema)!;
  }
  return lenient;
}

const keepOf = (schema: Schema): KeepAside => lenientOf(schema).keep;

/** The text nodes of a Yjs text; embedded values are left off, and `dropped` hears of them. */
function readText(text: Y.XmlText, schema: Schema, parent: string, dropped: () => void = () => undefined): PMNode[] {
  const out: PMNode[] = [];
  for (const delta of text.toDelta() as { insert: unknown; attributes?: Record<string, unknown> }[]) {
    if (typeof delta.insert !== 'string') {
      keepOf(schema)({ kind: 'misplaced', element: embedName, parent });
      dropped();
      continue;
    }
    if (delta.insert === '') continue;
    const marks: Mark[] = [];
    for (const key in delta.attributes) marks.push(schema.mark(hashedMarkName.exec(key)?.[1] ?? key, delta.attributes[key] as Attrs));
    out.push(schema.text(delta.insert, marks));
  }
  return out;
}

/** The text of a subtree, walked without recursion: its texts in order, a line per element. */
function plainTextOf(root: Y.XmlElement, schema: Schema): PMNode[] {
  const pieces: string[] = [];
  const stack: (Y.XmlElement | Y.XmlText | unknown)[] = [root];
  while (stack.length > 0) {
    const item = stack.pop();
    if (item instanceof Y.XmlText) {
      for (const delta of item.toDelta() as { insert: unknown }[]) if (typeof delta.insert === 'string' && delta.insert !== '') pieces.push(delta.insert);
    } else if (item instanceof Y.XmlElement) {
      const children = item.toArray();
      for (let i = children.length - 1; i >= 0; i -= 1) stack.push(children[i]);
    }
  }
  return pieces.length === 0 ? [] : [schema.text(pieces.join(' '))];
}

function readElement(element: Y.XmlElement, schema: Schema, depth: number): PMNode {
  if (depth > structureDepth) {
    keepOf(schema)({ kind: 'misplaced', element: element.nodeName, parent: element.parent instanceof Y.XmlElement ? element.parent.nodeName : documentName });
    // Below the depth read as structure: an unknown element's stand-in of the whole subtree's text.
    return lenientOf(schema).standIn(element.nodeName, plainTextOf(element, schema));
  }
  const children: PMNode[] = [];
  let dropped = false;
  const drop = () => {
    dropped = true;
  };
  for (const child of element.toArray()) {
    if (child instanceof Y.XmlElement) children.push(readElement(child, schema, depth + 1));
    else if (child instanceof Y.XmlText) children.push(...readText(child, schema, element.nodeName, drop));
    else {
      keepOf(schema)({ kind: 'misplaced', element: embedName, parent: element.nodeName });
      drop();
    }
  }
  const node = schema.node(element.nodeName, element.getAttributes() as Attrs, children);
  return dropped ? lenientOf(schema).repair(node) : node;
}

/** A top-level node of the editor document for what was read from one child of the fragment. */
function topLevel(node: PMNode, schema: Schema, name: string): PMNode {
  if (node.type.spec.group?.split(' ').includes('element') === true) return node;
  keepOf(schema)({ kind: 'misplaced', element: name, parent: documentName });
  return lenientOf(schema).standIn(name, node.isInline ? [node] : childrenOf(node.content));
}

/**
 * The editor document's content read from a fragment through a lenient schema: one top-level
 * element per child of the fragment, and an empty action when it has none. It never fails and
 * never writes to the fragment. With `mapping` (the binding's), children already mapped to an
 * element are taken from it, and every child read is mapped to its element.
 */
export function readFragment(fragment: Y.XmlFragment, schema: Schema, mapping?: Map<unknown, PMNode | PMNode[]>): Fragment {
  const nodes: PMNode[] = [];
  for (const child of fragment.toArray() as unknown[]) {
    const mapped = mapping?.get(child);
    if (mapped !== undefined && !Array.isArray(mapped) && mapped.type.spec.group?.split(' ').includes('element') === true) {
      nodes.push(mapped);
      continue;
    }
    const node = readTopLevel(child, schema);
    mapping?.set(child, node);
    nodes.push(node);
  }
  // Nothing left: an empty line with an id of its own, which stays out of the fragment until typed in.
  if (nodes.length === 0) nodes.push(emptyStandIn(schema));
  return Fragment.from(nodes);
}

/** One child of a fragment read as a top-level element, as `readFragment` reads each. */
export function readTopLevel(child: unknown, schema: Schema): PMNode {
  if (child instanceof Y.XmlElement) return topLevel(readElement(child, schema, 1), schema, child.nodeName);
  if (child instanceof Y.XmlText) {
    keepOf(schema)({ kind: 'misplaced', element: textName, parent: documentName });
    return lenientOf(schema).standIn(textName, readText(child, schema, documentName));
  }
  keepOf(schema)({ kind: 'misplaced', element: embedName, parent: documentName });
  return lenientOf(schema).standIn(embedName, []);
}

/** What `readFragment` reads from a fragment holding nothing: one empty line. */
export const emptyStandIn = (schema: Schema): PMNode => lenientOf(schema).standIn('', []);

/** The editor document read from a fragment through `schema` (made lenient), as `readFragment` gives it, in groups when `grouped`. */
export function readRootNode(fragment: Y.XmlFragment, schema: Schema, grouped = groupedEditor): PMNode {
  const doc = schema.topNodeType.create(null, readFragment(fragment, schema));
  return grouped ? groupedDoc(doc) : doc;
}

type BindingInternals = {
  createDocumentContent(): Fragment;
  projectionError: Error | null;
  pendingTextMerges: Y.XmlText[];
  reportInvalidContent?: (error: Error) => void;
  deferTextMerge?: (text: Y.XmlText) => void;
};

/**
 * Makes the binding read what its own projection cannot with `readFragment`, through the view's
 * (lenient) schema: it then never pauses editing for the peer's content, and never deletes what
 * it cannot show. Call before the binding's view is made.
 */
export function readBindingLeniently(binding: ProsemirrorBinding): void {
  const inner = binding as unknown as BindingInternals;
  // Without a report the binding deletes what it cannot show; with one it only skips it.
  if (inner.reportInvalidContent === undefined) {
    inner.reportInvalidContent = (error) => {
      inner.projectionError ??= error;
    };
    inner.deferTextMerge = (text) => {
      inner.pendingTextMerges.push(text);
    };
  }
  const own = inner.createDocumentContent.bind(binding);
  inner.createDocumentContent = () => {
    try {
      const content = own();
      if (inner.projectionError === null) return content;
    } catch {
      // Text straight in the fragment, or a tree deeper than the call stack: read below.
    }
    inner.projectionError = null;
    inner.pendingTextMerges = [];
    const schema = binding.prosemirrorView!.state.schema;
    return readFragment(binding.type, schema, binding.mapping as Map<unknown, PMNode | PMNode[]>);
  };
}

/**
 * Refuses local changes inside a text element drawn in part (they would write the part back as
 * the whole); removing the element whole, and every change from the shared document, pass.
 */
export function keptWholeGuard(): Plugin {
  return new Plugin({
    key: new PluginKey('keptWhole'),
    filterTransaction(tr, state) {
      if (partlyDrawn === 0 || !tr.docChanged || tr.getMeta(ySyncPluginKey) !== undefined) return true;
      const held: PMNode[] = [];
      forEachElement(state.doc, (node) => {
        if (wholes.has(node)) held.push(node);
      });
      if (held.length === 0) return true;
      const after = new Map<unknown, PMNode>();
      forEachElement(tr.doc, (node) => {
        if (node.attrs.id !== null && node.attrs.id !== undefined) after.set(node.attrs.id, node);
      });
      return held.every((node) => {
        const now = after.get(node.attrs.id);
        return now === undefined || now === node;
      });
    },
  });
}

/** Each repair once, in the order first met: "element x", "mark y", "attribute t.a", "t in p", "long t". */
export class KeptAsideList {
  private readonly seen = new Set<string>();
  readonly items: KeptAside[] = [];

  readonly keep: KeepAside = (item) => {
    const key = keptAsideKey(item);
    if (this.seen.has(key)) return;
    this.seen.add(key);
    this.items.push(item);
  };
}

export function keptAsideKey(item: KeptAside): string {
  switch (item.kind) {
    case 'attribute':
      return `${item.kind}:${item.element}.${item.name}`;
    case 'misplaced':
      return `${item.kind}:${item.parent}>${item.element}`;
    case 'long':
      return `${item.kind}:${item.element}`;
    default:
      return `${item.kind}:${item.name}`;
  }
}
