/**
 * The screenplay's part of its shared Yjs document: the `screenplay` XML fragment (the editor
 * document), the `meta` map (one whole JSON value per meta key) and the `formatVersion` map.
 */
import type { JSONContent } from '@tiptap/core';
import { prosemirrorJSONToYXmlFragment, yXmlFragmentToProseMirrorRootNode, yXmlFragmentToProsemirrorJSON } from '@tiptap/y-tiptap';
import * as Y from 'yjs';
import { bytesToBase64 } from '../shell/base64';
import type { DocumentSummary } from '../shell/records';
import { emptyTitlePage, serializeContent } from '../screenplay/content';
import {
  screenplayContentSchema,
  screenplayMetaSchema,
  type RevisionRounds,
  type ScreenplayContent,
  type ScreenplayMeta,
  type TitlePage,
} from '../screenplay/contentSchema';
import { documentSummary, indexContent } from '../screenplay/sceneIndex';
import { contentToEditorDoc, editorDocToContent } from './schema/convert';
import { editorSchema } from './schema/index';

export const fragmentName = 'screenplay';
export const metaMapName = 'meta';
export const formatVersionMapName = 'formatVersion';
export const currentFormatVersion = 1;

export type SharedDocCode = 'unsupported_version' | 'invalid_document';
export type SharedDocResult = { ok: true; content: ScreenplayContent } | { ok: false; code: SharedDocCode };

const fragmentOf = (doc: Y.Doc) => doc.getXmlFragment(fragmentName);
const metaOf = (doc: Y.Doc) => doc.getMap<unknown>(metaMapName);

export function seedScreenplayDoc(doc: Y.Doc, content: ScreenplayContent): void {
  doc.transact(() => {
    prosemirrorJSONToYXmlFragment(editorSchema(), contentToEditorDoc(content), fragmentOf(doc));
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

export function screenplayFromYDoc(doc: Y.Doc, fallback: ScreenplayMeta): SharedDocResult {
  const version = storedVersion(doc);
  if (typeof version === 'number' && version > currentFormatVersion) return { ok: false, code: 'unsupported_version' };
  const copy = new Y.Doc();
  try {
    Y.applyUpdate(copy, Y.encodeStateAsUpdate(doc));
    const fragment = fragmentOf(copy);
    if (fragment.length === 0) return { ok: false, code: 'invalid_document' };
    const node = yXmlFragmentToProseMirrorRootNode(fragment, editorSchema());
    node.check();
    const content = editorDocToContent(node, readScreenplayMeta(copy, fallback));
    const checked = screenplayContentSchema.safeParse(content);
    if (!checked.success || fragment.length !== fragmentOf(doc).length) return { ok: false, code: 'invalid_document' };
    return { ok: true, content: checked.data };
  } catch {
    return { ok: false, code: 'invalid_document' };
  } finally {
    copy.destroy();
  }
}

export function defaultMetaForTitle(title: string): ScreenplayMeta {
  return { titlePage: emptyTitlePage(title), language: 'en', formatProfile: 'screenplay-us-letter' };
}

export interface SharedDocumentRecord {
  id: string;
  state: string;
  contentJson: string;
  contentVersion: 1;
  summary: DocumentSummary;
}

export function documentRecordFromYDoc(documentId: string, doc: Y.Doc, title: string): SharedDocumentRecord | undefined {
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
