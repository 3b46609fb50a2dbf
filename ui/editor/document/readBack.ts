/**
 * Reading the screenplay out of its shared document when it opens: the lenient reader reads the
 * fragment as it stands, without a copy of the document and without writing to it, and repairs
 * whatever a peer wrote that does not fit the schema. Only a newer format is refused.
 */
import { Fragment, type Node as PMNode } from '@tiptap/pm/model';
import type * as Y from 'yjs';
import { elementsSchema } from '../../screenplay/content';
import type { ScreenplayMeta, ScriptElement } from '../../screenplay/contentSchema';
import { inTasks, type TaskRuns } from '../../shell/nextTask';
import { currentFormatVersion, formatVersionMapName, fragmentName, readScreenplayMeta, screenplayFromYDoc, type SharedDocResult } from '../sharedDoc';
import { editorNodeToElement } from '../schema/convert';
import { editorSchema } from '../schema/index';
import { emptyStandIn, lenientCopy, readTopLevel, wholeOf, type KeepAside } from '../schema/lenient';

/** `keep` hears what the reading repaired of what the schema does not take. */
export function readScreenplay(doc: Y.Doc, fallback: ScreenplayMeta, keep?: KeepAside): SharedDocResult {
  return screenplayFromYDoc(doc, fallback, keep);
}

/** Elements read, converted and checked between two looks at the clock. */
const batchSize = 64;
/** What one task of `readScreenplayInTasks` aims to take (ms). */
export const readTaskMs = 20;

export interface ReadInTasks extends TaskRuns {
  keep?: KeepAside;
}

/**
 * `readScreenplay` in tasks of about `readTaskMs` each: a long script's reading (its nodes, the
 * content made of them and that content's check) held the page for longer than a frame may wait
 * in one task. Reads what the fragment holds as each task begins, with the same answer.
 */
export async function readScreenplayInTasks(doc: Y.Doc, fallback: ScreenplayMeta, options: ReadInTasks = {}): Promise<SharedDocResult | null> {
  const { keep = () => undefined, taskMs = readTaskMs, ...runs } = options;
  const version: unknown = doc.getMap<unknown>(formatVersionMapName).get('version');
  if (typeof version === 'number' && version > currentFormatVersion) return { ok: false, code: 'unsupported_version' };
  const schema = lenientCopy(editorSchema(), keep);
  const children = doc.getXmlFragment(fragmentName).toArray() as unknown[];
  const nodes: PMNode[] = [];
  const elements: ScriptElement[] = [];
  /** Reads, checks and converts children from `from` on; false when the content is invalid. */
  const batch = (from: number): boolean => {
    const read = children.length === 0 ? [emptyStandIn(schema)] : children.slice(from, from + batchSize).map((child) => readTopLevel(child, schema));
    const made: ScriptElement[] = [];
    for (const node of read) {
      node.check();
      nodes.push(node);
      const element = editorNodeToElement(wholeOf(node));
      if (element !== undefined) made.push(element);
    }
    const checked = elementsSchema.safeParse(made);
    if (!checked.success) return false;
    for (const element of checked.data) elements.push(element);
    return true;
  };
  try {
    // An empty fragment reads as one stand-in element: one batch.
    const read = await inTasks(Math.max(children.length, 1), batchSize, batch, { ...runs, taskMs });
    if (read === null) return null;
    if (!read) return { ok: false, code: 'invalid_document' };
    if (!schema.topNodeType.validContent(Fragment.from(nodes))) return { ok: false, code: 'invalid_document' };
    return { ok: true, content: { formatVersion: 1, meta: readScreenplayMeta(doc, fallback), elements } };
  } catch {
    return { ok: false, code: 'invalid_document' };
  }
}
