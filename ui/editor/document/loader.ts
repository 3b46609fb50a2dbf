/**
 * Loading a screenplay for the document view: the stored content JSON, its shared document
 * (seeded from the content only when nothing is stored yet) and the comments document, asked of
 * the back end side by side. The content is read back from the shared document, which is the
 * source of truth; a shared document that cannot be read is released without being written back.
 * A stored JSON with words the shared document lacks is first kept as a version of its own, since
 * the view writes the JSON anew from the shared document.
 * A long script's steps (the stored text's check, the seeding, the reading back) each run in
 * tasks of their own, so that none holds the page for long.
 *
 * When one of the two stored copies is damaged (a content JSON that is cut or of the wrong shape,
 * a shared state or rows of its log that do not decode) and the other whole, the script opens
 * from what is whole: the project file is first kept as it is among the backups, then both
 * copies are written anew from the opened text. Nothing is written before the copy is kept. With
 * both copies damaged the script opens from what decodes of its shared document when its stored
 * state is whole (only rows of its log were left out), the file kept aside as well; otherwise the
 * load fails as before.
 *
 * A content JSON too long to be parsed without holding the page is not parsed: the script opens
 * from its shared document, read in tasks like any other, and where the JSON holds words the
 * shared document lacks (read off the text itself) it is kept as a version first. Only a script
 * that has no whole shared document to open from is refused for the JSON's length: such a JSON
 * was not written by this program's saving, which stores the shared document first.
 *
 * A first opening seeds the shared document in memory; when storing it fails (a full disk), the
 * script opens all the same and its persistence stores it once it can.
 */
import type * as Y from 'yjs';
import { createContent, parseContentInTasks, serializeContent, type ContentErrorCode } from '../../screenplay/content';
import type { ScreenplayContent } from '../../screenplay/contentSchema';
import { nextTask } from '../../shell/nextTask';
import type { StorageAdapter } from '../../shell/storageAdapter';
import { commentsDocName, documentDocName, openYDoc, type ReadyYDoc } from '../../documents/documentRegistry';
import type { SaveStatus } from '../../documents/saveScheduler';
import { fragmentName, metaMapName, seedElementsInTasks, seedScreenplayDoc } from '../sharedDoc';
import type { SnapshotInfo } from '../../shell/records';
import { readScreenplayInTasks } from './readBack';
import { storedJsonTextMissing, storedTextMissing } from './storedText';
import { KeptAsideList, type KeptAside } from '../schema/lenient';

export type LoadErrorCode = ContentErrorCode | 'storage' | 'too_large';

/**
 * The longest content JSON a load parses, in characters (a script of 600 pages takes about 2 MB):
 * parsing is one task, as long as the text. A longer one is only read when there is no shared
 * document to open from, and then refused.
 */
export const contentJsonLimitMegabytes = 8;
const contentJsonLimit = contentJsonLimitMegabytes * 1024 * 1024;

export interface LoadedScreenplay {
  document: ScreenplayContent;
  revision: number;
  projectionStale: boolean;
  screenplay: ReadyYDoc;
  comments: ReadyYDoc;
  stopStatus: () => void;
  /** What of the shared content the schema does not know, kept aside in the reading. */
  keptAside: KeptAside[];
  /** The version that holds the stored JSON, kept because it had words the shared document lacks. */
  storedTextKept: SnapshotInfo | null;
  /** The copy found damaged and where the project file was kept before both were written anew. */
  damagedKept: DamagedCopyKept | null;
}

/** `copy`: the content JSON (`content`), the shared document (`shared`) or its comments were damaged. */
export type DamagedCopyKept = { copy: 'content' | 'shared' | 'comments'; file: string };

export type LoadResult = { ok: true; loaded: LoadedScreenplay } | { ok: false; code: LoadErrorCode };

export type LoadStorage = Pick<StorageAdapter, 'loadDocument' | 'loadYDoc' | 'appendYUpdate' | 'compactYDoc' | 'createSnapshot' | 'keepDocumentAside'>;

/** Releases both shared documents of a load and stops its status subscription. */
export function releaseLoaded(loaded: Pick<LoadedScreenplay, 'stopStatus' | 'screenplay' | 'comments'>): void {
  loaded.stopStatus();
  loaded.screenplay.release();
  loaded.comments.release();
}

const valueOf = <T>(result: PromiseSettledResult<T>): T | null => (result.status === 'fulfilled' ? result.value : null);

/**
 * `cancelled` is asked after every step; once it answers true, what was acquired is released
 * and the load ends as a storage failure nobody will show. `keepLabel` names a version kept of
 * the stored JSON; when it cannot be kept, the load fails, as nothing may write over the JSON.
 */
export async function loadScreenplay(
  storage: LoadStorage,
  projectId: string,
  documentId: string,
  onStatus: (status: SaveStatus) => void,
  cancelled: () => boolean = () => false,
  keepLabel = '',
): Promise<LoadResult> {
  const reads = await Promise.allSettled([
    storage.loadDocument(projectId, documentId),
    openYDoc(storage, projectId, documentDocName(documentId), { acceptDamaged: true }),
    openYDoc(storage, projectId, commentsDocName(documentId), { acceptDamaged: true }),
  ] as const);
  const stored = valueOf(reads[0]);
  const screenplay = valueOf(reads[1]);
  const comments = valueOf(reads[2]);
  let stopStatus: () => void = () => undefined;
  // A shared document is let go unwritten when its stored state could not be read, or was damaged
  // and not yet written anew.
  const fail = (code: LoadErrorCode, discardScreenplay = false): LoadResult => {
    stopStatus();
    screenplay?.release(discardScreenplay ? { discard: true } : undefined);
    comments?.release();
    return { ok: false, code };
  };
  try {
    const failed = reads.find((read) => read.status === 'rejected');
    if (failed !== undefined) {
      console.error('Document could not be loaded.', failed.reason);
      return fail('storage');
    }
    if (stored === null || screenplay === null || comments === null) return fail('storage');
    // Each step of a long script's load takes a good part of a frame's wait: one task each.
    await nextTask();
    if (cancelled()) return fail('storage');
    const sharedDamaged = screenplay.damage !== null;
    // Parsing a longer text would hold the page for longer than a frame may wait; the shared
    // document holds the script, when there is a whole one.
    const unread = stored.contentJson.length > contentJsonLimit;
    if (unread && (screenplay.isNew || sharedDamaged)) return fail('too_large', sharedDamaged);
    // A newer program's JSON is never written over, however long; its version leads the text.
    if (unread && newerVersionAhead(stored.contentJson)) return fail('unsupported_version');
    const parsed = unread ? null : await parseContentInTasks(stored.contentJson, nextTask);
    // A content JSON of a newer program is not damaged: it is never written over.
    const contentDamaged = parsed !== null && !parsed.ok && parsed.code !== 'unsupported_version';
    const commentsDamaged = comments.damage !== null;
    // With both copies damaged, a whole stored state with some text in it stands for the script.
    const sharedOpens = !sharedDamaged || (screenplay.damage?.state === false && screenplay.doc.getXmlFragment(fragmentName).length > 0);
    if (parsed !== null && !parsed.ok && (!contentDamaged || !sharedOpens || screenplay.isNew)) return fail(parsed.code, sharedDamaged);
    if (parsed?.ok === true && parsed.repairedIds > 0) console.warn(`Repeated element ids were replaced: ${parsed.repairedIds}.`);
    await nextTask();
    if (cancelled()) return fail('storage', sharedDamaged);

    stopStatus = screenplay.onStatus(onStatus);
    const loadedContent = parsed?.ok === true ? parsed.document : null;
    const fallbackMeta = loadedContent?.meta ?? createContent(stored.title, 'de', 'screenplay-a4').meta;
    if (screenplay.isNew && loadedContent !== null) {
      const elements = await seedElementsInTasks(loadedContent, nextTask);
      if (cancelled()) return fail('storage');
      await screenplay.initialize((doc) => seedScreenplayDoc(doc, loadedContent, elements));
      await nextTask();
    }
    if (cancelled()) return fail('storage', sharedDamaged);

    let kept = new KeptAsideList();
    let read = await readScreenplayInTasks(screenplay.doc, fallbackMeta, { keep: kept.keep, cancelled });
    if (read === null) return fail('storage', sharedDamaged);
    // The content JSON cannot stand in for a shared document of a newer program.
    if (!read.ok && (loadedContent === null || !sharedDamaged || read.code === 'unsupported_version')) return fail(read.code, true);
    await nextTask();
    if (cancelled()) return fail('storage', sharedDamaged);

    let damagedKept: DamagedCopyKept | null = null;
    if (contentDamaged || sharedDamaged || commentsDamaged) {
      const copy = contentDamaged ? 'content' : sharedDamaged ? 'shared' : 'comments';
      damagedKept = { copy, file: await storage.keepDocumentAside(projectId, documentId) };
      console.warn(`The stored ${damagedKept.copy} copy of ${documentId} was damaged; the project file is kept as ${damagedKept.file}.`);
      if (cancelled()) return fail('storage', sharedDamaged);
      // What the damaged shared document still holds stands when it holds every word of the content
      // JSON; otherwise the content JSON is its text.
      if (loadedContent !== null && (!read.ok || storedTextMissing(loadedContent, read.content))) {
        const elements = await seedElementsInTasks(loadedContent, nextTask);
        if (cancelled()) return fail('storage', true);
        replaceSharedText(screenplay.doc, () => seedScreenplayDoc(screenplay.doc, loadedContent, elements));
        kept = new KeptAsideList();
        read = await readScreenplayInTasks(screenplay.doc, fallbackMeta, { keep: kept.keep, cancelled });
        if (read === null) return fail('storage', true);
        if (!read.ok) return fail(read.code, true);
      }
      if (sharedDamaged) await screenplay.rewrite();
      if (commentsDamaged) await comments.rewrite();
      if (cancelled()) return fail('storage');
    }
    if (!read.ok) return fail(read.code, true);
    const readJson = serializeContent(read.content);
    // The stored text is most often exactly what the last save wrote.
    const projectionStale = readJson !== stored.contentJson && (loadedContent === null || readJson !== serializeContent(loadedContent));
    let storedTextKept: SnapshotInfo | null = null;
    const missing = !projectionStale || sharedDamaged ? false : unread ? await storedJsonTextMissing(stored.contentJson, readJson, { cancelled }) : loadedContent !== null && storedTextMissing(loadedContent, read.content);
    if (missing === null) return fail('storage');
    if (missing) {
      storedTextKept = await storage.createSnapshot({ projectId, documentId, kind: 'manual', label: keepLabel });
      console.warn(`The stored text of ${documentId} held words its shared document lacks; kept as version ${storedTextKept.id}.`);
      if (cancelled()) return fail('storage');
    }
    const loaded: LoadedScreenplay = {
      document: read.content,
      revision: stored.revision,
      projectionStale,
      screenplay,
      comments,
      stopStatus,
      keptAside: kept.items,
      storedTextKept,
      damagedKept,
    };
    return { ok: true, loaded };
  } catch (failure) {
    console.error('Document could not be loaded.', failure);
    return fail('storage', screenplay?.damage != null);
  }
}

const versionAhead = /^\s*\{\s*"formatVersion"\s*:\s*(\d+)/u;

/** Whether a content JSON opens with a format version above this program's. */
function newerVersionAhead(json: string): boolean {
  const found = versionAhead.exec(json.slice(0, 64));
  return found !== null && Number(found[1]) > 1;
}

/** Takes the text and meta out of the shared document, then lets `seed` write them anew. */
function replaceSharedText(doc: Y.Doc, seed: () => void): void {
  doc.transact(() => {
    const fragment = doc.getXmlFragment(fragmentName);
    fragment.delete(0, fragment.length);
    doc.getMap<unknown>(metaMapName).clear();
    seed();
  });
}
