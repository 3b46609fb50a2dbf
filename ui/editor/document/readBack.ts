/**
 * Reading the screenplay out of its shared document when it opens. The direct read converts the
 * fragment's JSON, which leaves the document untouched, so it needs no copy of it; whatever it
 * cannot take as it stands (a newer format, an empty fragment, a node or mark the schema does not
 * know, content that fails a check) goes to the full read-back on a copy, which decides as before.
 */
import { yXmlFragmentToProsemirrorJSON } from '@tiptap/y-tiptap';
import type * as Y from 'yjs';
import { screenplayContentSchema, type ScreenplayMeta } from '../../screenplay/contentSchema';
import { currentFormatVersion, formatVersionMapName, fragmentName, readScreenplayMeta, screenplayFromYDoc, type SharedDocResult } from '../sharedDoc';
import { editorDocToContent } from '../schema/convert';
import { editorSchema } from '../schema/index';
import type { KeepAside } from '../schema/lenient';

function readDirectly(doc: Y.Doc, fallback: ScreenplayMeta): SharedDocResult | null {
  const version: unknown = doc.getMap<unknown>(formatVersionMapName).get('version');
  if (typeof version === 'number' && version > currentFormatVersion) return null;
  const fragment = doc.getXmlFragment(fragmentName);
  if (fragment.length === 0) return null;
  try {
    const node = editorSchema().nodeFromJSON(yXmlFragmentToProsemirrorJSON(fragment));
    node.check();
    if (node.childCount !== fragment.length) return null;
    const checked = screenplayContentSchema.safeParse(editorDocToContent(node, readScreenplayMeta(doc, fallback)));
    return checked.success ? { ok: true, content: checked.data } : null;
  } catch {
    return null;
  }
}

/** `keep` hears what the full read-back kept aside of what the schema does not know. */
export function readScreenplay(doc: Y.Doc, fallback: ScreenplayMeta, keep?: KeepAside): SharedDocResult {
  return readDirectly(doc, fallback) ?? screenplayFromYDoc(doc, fallback, keep);
}
