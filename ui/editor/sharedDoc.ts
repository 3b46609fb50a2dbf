/**
 * The screenplay's part of its shared Yjs document: the `screenplay` XML fragment (the editor
 * document), the `meta` map (one whole JSON value per meta key) and the `formatVersion` map.
 */
import type { JSONContent } from '@tiptap/core';
import type { Node as PMNode, Schema } from '@tiptap/pm/model';
import { prosemirrorJSONToYXmlFragment, yXmlFragmentToProsemirrorJSON } from '@tiptap/y-tiptap';
import * as Y from 'yjs';
import { bytesToBase64 } from '../shell/base64';
import { inTasks } from '../shell/nextTask';
import type { IncomingDocument } from '../shell/storageAdapter';
import { defaultMetaForTitle, serializeContent } from '../screenplay/content';
import {
  screenplayContentSchema,
  screenplayMetaSchema,
  type RevisionRounds,
  type ScreenplayContent,
  type ScreenplayMeta,
  type ScriptElement,
  type TitlePage,
} from '../screenplay/contentSchema';
import { documentSummary, indexContent } from '../screenplay/sceneIndex';
import { contentToEditorDoc, editorDocToContent, editorNodeHead, elementToEditorNode } from './schema/convert';
import { editorSchema } from './schema/index';
import { lenientCopy, readRootNode, type KeepAside } from './schema/lenient';

export const fragmentName = 'screenplay';
export const metaMapName = 'meta';
export const formatVersionMapName = 'formatVersion';
export const currentFormatVersion = 1;

export type SharedDocCode = 'unsupported_version' | 'invalid_document';
export type SharedDocResult = { ok: true; content: ScreenplayContent } | { ok: false; code: SharedDocCode };

const fragmentOf = (doc: Y.Doc) => doc.getXmlFragment(fragmentName);
const metaOf = (doc: Y.Doc) => doc.getMap<unknown>(metaMapName);

type RunElement = Exclude<ScriptElement, { type: 'page_break' } | { type: 'image' }>;
const runsOf = (element: ScriptElement): RunElement['content'] => (element.type === 'page_break' || element.type === 'image' ? [] : element.content);

/** Whether a run carries a mark, revision or tag. */
const marked = (run: RunElement['content'][number]) => (run.marks !== undefined && run.marks.length > 0) || run.revision !== undefined || (run.tags !== undefined && run.tags.length > 0);

/** A Yjs element of a node's type and attributes, without its content. */
function elementType(node: PMNode): Y.XmlElement {
  const type = new Y.XmlElement(node.type.name);
  for (const key in node.attrs) {
    const value: unknown = node.attrs[key];
    if (value !== null) type.setAttribute(key, value as string);
  }
  return type;
}

/** Yjs text of text nodes in a row, each node's marks as attributes named after the mark. */
function textType(texts: readonly PMNode[]): Y.XmlText {
  const type = new Y.XmlText();
  type.applyDelta(
    texts.map((text) => {
      const attributes: Record<string, unknown> = {};
      for (const mark of text.marks) attributes[mark.type.name] = mark.attrs;
      return { insert: text.text ?? '', attributes };
    }),
  );
  return type;
}

/** A node with its content as Yjs types: text nodes in a row become one text. */
function nodeType(node: PMNode): Y.XmlElement {
  const type = elementType(node);
  const children: (Y.XmlText | Y.XmlElement)[] = [];
  let texts: PMNode[] = [];
  node.forEach((child) => {
    if (child.isText) {
      texts.push(child);
      return;
    }
    if (texts.length > 0) children.push(textType(texts));
    texts = [];
    children.push(nodeType(child));
  });
  if (texts.length > 0) children.push(textType(texts));
  if (children.length > 0) type.insert(0, children);
  return type;
}

/** An element whose runs carry nothing: its plain text between hard breaks, and the breaks. */
function plainType(element: ScriptElement, schema: Schema): Y.XmlElement {
  const head = editorNodeHead(element);
  const type = elementType(schema.nodes[head.type]!.create(head.attrs));
  const children: (Y.XmlText | Y.XmlElement)[] = [];
  let text = '';
  const endText = () => {
    if (text === '') return;
    const piece = new Y.XmlText();
    piece.applyDelta([{ insert: text, attributes: {} }]);
    children.push(piece);
    text = '';
  };
  for (const run of runsOf(element)) {
    run.text.split('\n').forEach((piece, i) => {
      if (i > 0) {
        endText();
        children.push(elementType(schema.nodes.hardBreak!.create()));
      }
      text += piece;
    });
  }
  endText();
  if (children.length > 0) type.insert(0, children);
  return type;
}

/**
 * The fragment's elements as the ProseMirror binding builds them from the editor document (the
 * same types, attributes and order, so the same Yjs state), without the whole editor document
 * between: an element with plain runs goes straight from its content, one with marks through
 * its own node. Undefined when a run carries a tag, whose attribute the binding names by a hash.
 */
function fragmentElements(content: ScreenplayContent): Y.XmlElement[] | undefined {
  const types: Y.XmlElement[] = [];
  for (const element of content.elements) {
    const type = fragmentElement(element);
    if (type === undefined) return undefined;
    types.push(type);
  }
  return types;
}

/** One element's shared type, as `fragmentElements` makes each. */
function fragmentElement(element: ScriptElement): Y.XmlElement | undefined {
  const schema = editorSchema();
  const runs = runsOf(element);
  if (runs.some((run) => run.tags !== undefined && run.tags.length > 0)) return undefined;
  // A plain element's text goes from its runs: its node's content is not made at all.
  return runs.some(marked) ? nodeType(schema.nodeFromJSON(elementToEditorNode(element))) : plainType(element, schema);
}

/** Elements made between two looks at the clock in `seedElementsInTasks`. */
const seedBatch = 64;

/**
 * The fragment's elements for `seedScreenplayDoc` made in tasks of about `taskMs` each, `between`
 * waiting for the next: for a long script they took longer than a frame may wait. Undefined as
 * `fragmentElements` answers; the types belong to one seeding.
 */
export async function seedElementsInTasks(content: ScreenplayContent, between: () => Promise<void>, taskMs = 20): Promise<Y.XmlElement[] | undefined> {
  const types: Y.XmlElement[] = [];
  const { elements } = content;
  const make = (from: number) => {
    for (const element of elements.slice(from, from + seedBatch)) {
      const type = fragmentElement(element);
      if (type === undefined) return false;
      types.push(type);
    }
    return true;
  };
  return (await inTasks(elements.length, seedBatch, make, { between, taskMs })) ? types : undefined;
}

/** `elements`: the content's fragment elements made beforehand (`seedElementsInTasks`). */
export function seedScreenplayDoc(doc: Y.Doc, content: ScreenplayContent, elements: Y.XmlElement[] | undefined = fragmentElements(content)): void {
  doc.transact(() => {
    // The fragment holds the elements themselves, never groups of them.
    if (elements === undefined) prosemirrorJSONToYXmlFragment(editorSchema(), contentToEditorDoc(content, false), fragmentOf(doc));
    else if (elements.length > 0) fragmentOf(doc).insert(0, elements);
    const meta = metaOf(doc);
    for (const [key, value] of Object.entries(content.meta)) meta.set(key, structuredClone(value));
    doc.getMap<unknown>(formatVersionMapName).set('version', currentFormatVersion);
  });
}

export function readScreenplayMeta(doc: Y.Doc, fallback: ScreenplayMeta): ScreenplayMeta {
  const checked = screenplayMetaSchema.safeParse(metaOf(doc).toJSON());
  return checked.success ? checked.data : fallback;
}

export function writeTitlePage(doc: Y.Doc, titlePage: TitlePage): void {
  doc.transact(() => metaOf(doc).set('titlePage', { ...titlePage, authors: [...titlePage.authors] }));
}

export function writeRevisions(doc: Y.Doc, revisions: RevisionRounds): void {
  doc.transact(() =>
    metaOf(doc).set('revisions', { rounds: revisions.rounds.map((round) => ({ ...round })), tracking: revisions.tracking }),
  );
}

export function observeScreenplayMeta(doc: Y.Doc, callback: () => void): () => void {
  const meta = metaOf(doc);
  const observer = () => callback();
  meta.observe(observer);
  return () => meta.unobserve(observer);
}

export function readScreenplayFragment(doc: Y.Doc): JSONContent | undefined {
  const fragment = fragmentOf(doc);
  if (fragment.length === 0) return undefined;
  return yXmlFragmentToProsemirrorJSON(fragment) as JSONContent;
}

function storedVersion(doc: Y.Doc): unknown {
  return doc.getMap<unknown>(formatVersionMapName).get('version');
}

/**
 * Whatever does not fit the schema is repaired by the lenient reader (`keep` hears what), which
 * never writes to the document; only a newer format is refused.
 */
export function screenplayFromYDoc(doc: Y.Doc, fallback: ScreenplayMeta, keep: KeepAside = () => undefined): SharedDocResult {
  const version = storedVersion(doc);
  if (typeof version === 'number' && version > currentFormatVersion) return { ok: false, code: 'unsupported_version' };
  try {
    const node = readRootNode(fragmentOf(doc), lenientCopy(editorSchema(), keep));
    node.check();
    const checked = screenplayContentSchema.safeParse(editorDocToContent(node, readScreenplayMeta(doc, fallback)));
    return checked.success ? { ok: true, content: checked.data } : { ok: false, code: 'invalid_document' };
  } catch {
    return { ok: false, code: 'invalid_document' };
  }
}

export { defaultMetaForTitle };

export function documentRecordFromYDoc(documentId: string, doc: Y.Doc, title: string): IncomingDocument | undefined {
  const result = screenplayFromYDoc(doc, defaultMetaForTitle(title));
  if (!result.ok) return undefined;
  return {
    id: documentId,
    state: bytesToBase64(Y.encodeStateAsUpdate(doc)),
    contentJson: serializeContent(result.content),
    contentVersion: 1,
    summary: documentSummary(indexContent(result.content)),
  };
}
