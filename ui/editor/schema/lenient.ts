/**
 * Reading shared content that a peer (a newer or a broken program) wrote with node types, marks or
 * attributes this schema does not know. The binding builds nodes through the schema's `node`,
 * `mark` and `text`; a schema that reads leniently builds, for an element of an unknown type, an
 * action line holding its text (a stand-in), leaves unknown attributes and marks off, and reports
 * each name it kept aside. Nothing is written back: the shared element stays as the peer wrote it
 * until someone edits that line.
 */
import { Fragment, Mark, type Attrs, type MarkType, type Node as PMNode, type NodeType, type Schema } from '@tiptap/pm/model';

export type KeptAside = { kind: 'element'; name: string } | { kind: 'attribute'; element: string; name: string } | { kind: 'mark'; name: string };
export type KeepAside = (item: KeptAside) => void;

/** Attribute names the binding itself adds to nodes (its change tracking). */
const bindingAttributes = new Set(['ychange']);
const standInType = 'action';

const standIns = new WeakSet<PMNode>();
// Nodes read with something kept aside (stand-ins among them): writing them back would lose it.
const lossy = new WeakSet<PMNode>();

/** Whether the node is the stand-in of an element of an unknown type, as read and unchanged since. */
export function isStandIn(node: PMNode): boolean {
  return standIns.has(node);
}

/** Whether the node was read with something kept aside, and is unchanged since. */
export function keepsSomethingAside(node: PMNode): boolean {
  return lossy.has(node);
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

/** The inline content of what a stand-in holds: text and breaks as they are, blocks as their lines. */
function inlineOf(schema: Schema, nodes: readonly PMNode[]): PMNode[] {
  const out: PMNode[] = [];
  const lineBreak = () => {
    if (out.length > 0 && schema.nodes.hardBreak !== undefined) out.push(schema.nodes.hardBreak.create());
  };
  for (const node of nodes) {
    if (node.isInline) out.push(node);
    else if (node.isTextblock) {
      lineBreak();
      node.forEach((child) => out.push(child));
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

/** FNV-1a of the text, in base 36: the same reading of the same content gives the same ids. */
function digest(text: string): string {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i += 1) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193) >>> 0;
  return hash.toString(36);
}

/**
 * Makes `schema` read leniently, in place: for the editor whose binding reads through its schema,
 * or for a copy made with `lenientCopy`. `keep` hears every name kept aside, as often as it is read.
 */
export function readLeniently(schema: Schema, keep: KeepAside): Schema {
  const strictNode = schema.node.bind(schema);
  const strictMark = schema.mark.bind(schema);
  const strictText = schema.text.bind(schema);
  const known = (type: string | NodeType): NodeType | undefined => (typeof type === 'string' ? schema.nodes[type] : type);
  // Stand-ins without an id of their own, numbered in the order this schema read them.
  let unnamed = 0;

  schema.mark = ((type: string | MarkType, attrs?: Attrs | null) => {
    if (typeof type === 'string' && schema.marks[type] === undefined) {
      keep({ kind: 'mark', name: type });
      return new KeptMark(type) as unknown as Mark;
    }
    return strictMark(type, attrs);
  }) as Schema['mark'];

  schema.text = ((text: string, marks?: readonly Mark[] | null) => {
    const known = marks?.filter((mark) => !(mark instanceof KeptMark)) ?? marks;
    const node = strictText(text, known);
    if (known?.length !== marks?.length) lossy.add(node);
    return node;
  }) as Schema['text'];

  schema.node = ((type: string | NodeType, attrs?: Attrs | null, content?: Fragment | PMNode | readonly PMNode[], marks?: readonly Mark[]) => {
    const nodeType = known(type);
    if (nodeType === undefined) {
      const name = String(type);
      keep({ kind: 'element', name });
      const inline = inlineOf(schema, childrenOf(content));
      const given: unknown = attrs?.id;
      const id = validId(given) ? given : `kept${(unnamed += 1)}-${digest(name + Fragment.from(inline).textBetween(0, Fragment.from(inline).size, '\n', '\n'))}`;
      const standIn = strictNode(standInType, { id }, inline);
      standIns.add(standIn);
      lossy.add(standIn);
      return standIn;
    }
    let given = attrs;
    let lost = false;
    if (attrs !== null && attrs !== undefined) {
      const kept: Record<string, unknown> = {};
      for (const key of Object.keys(attrs)) {
        if (key in (nodeType.spec.attrs ?? {}) || bindingAttributes.has(key)) kept[key] = attrs[key];
        else {
          keep({ kind: 'attribute', element: nodeType.name, name: key });
          lost = true;
        }
      }
      given = kept;
    }
    // A stand-in read where only inline content fits gives its content in its place.
    const children = childrenOf(content);
    const inline = nodeType.inlineContent || nodeType.isLeaf;
    const fitted = inline && children.some(isStandIn) ? children.flatMap((child) => (isStandIn(child) ? childrenOf(child.content) : [child])) : content;
    // By name: a copy's own node types are its prototype's, which `node` would refuse as foreign.
    const node = strictNode(nodeType.name, given, fitted, marks);
    if (lost || children.some(keepsSomethingAside)) lossy.add(node);
    return node;
  }) as Schema['node'];
  return schema;
}

/** A schema that reads as `schema` does, leniently, leaving `schema` itself strict. */
export function lenientCopy(schema: Schema, keep: KeepAside): Schema {
  const copy = Object.create(schema) as Schema;
  return readLeniently(copy, keep);
}

/** Each name kept aside once, in the order first met: "element x", "mark y", "attribute t.a". */
export class KeptAsideList {
  private readonly seen = new Set<string>();
  readonly items: KeptAside[] = [];

  readonly keep: KeepAside = (item) => {
    const key = item.kind === 'attribute' ? `${item.kind}:${item.element}.${item.name}` : `${item.kind}:${item.name}`;
    if (this.seen.has(key)) return;
    this.seen.add(key);
    this.items.push(item);
  };
}
