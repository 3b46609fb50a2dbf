/**
 * Loading a screenplay for the document view: the stored content JSON, its shared document
 * (seeded from the content only when nothing is stored yet) and the comments document, asked of
 * the back end side by side. The content is read back from the shared document, which is the
 * source of truth; a shared document that cannot be read is released without being written back.
 * A stored JSON with words the shared document lacks is first kept as a version of its own, since
 * the view writes the JSON anew from the shared document.
 * A long script's steps (the stored text's check, the seeding, the reading back) each run in
 * tasks of their own, so that none holds the page for long.
 */
import { parseContentInTasks, serializeContent, type ContentErrorCode } from '../../screenplay/content';
import type { ScreenplayContent } from '../../screenplay/contentSchema';
import { nextTask } from '../../shell/nextTask';
import type { StorageAdapter } from '../../shell/storageAdapter';
import { commentsDocName, documentDocName, openYDoc, type ReadyYDoc } from '../../documents/documentRegistry';
import type { SaveStatus } from '../../documents/saveScheduler';
import { seedElementsInTasks, seedScreenplayDoc } from '../sharedDoc';
import type { SnapshotInfo } from '../../shell/records';
import { readScreenplayInTasks } from './readBack';
import { storedTextMissing } from './storedText';
import { KeptAsideList, type KeptAside } from '../schema/lenient';

export type LoadErrorCode = ContentErrorCode | 'storage';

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
}

export type LoadResult = { ok: true; loaded: LoadedScreenplay } | { ok: false; code: LoadErrorCode };

export type LoadStorage = Pick<StorageAdapter, 'loadDocument' | 'loadYDoc' | 'appendYUpdate' | 'compactYDoc' | 'createSnapshot'>;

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
    openYDoc(storage, projectId, documentDocName(documentId)),
    openYDoc(storage, projectId, commentsDocName(documentId)),
  ] as const);
  const stored = valueOf(reads[0]);
  const screenplay = valueOf(reads[1]);
  const comments = valueOf(reads[2]);
  let stopStatus: () => void = () => undefined;
  // A shared document is let go unwritten only when its stored state could not be read.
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
    const parsed = await parseContentInTasks(stored.contentJson, nextTask);
    if (!parsed.ok) return fail(parsed.code);
    if (parsed.repairedIds > 0) console.warn(`Repeated element ids were replaced: ${parsed.repairedIds}.`);
    await nextTask();
    if (cancelled()) return fail('storage');

    stopStatus = screenplay.onStatus(onStatus);
    const loadedContent = parsed.document;
    if (screenplay.isNew) {
      const elements = await seedElementsInTasks(loadedContent, nextTask);
      if (cancelled()) return fail('storage');
      await screenplay.initialize((doc) => seedScreenplayDoc(doc, loadedContent, elements));
      await nextTask();
    }
    if (cancelled()) return fail('storage');

    const kept = new KeptAsideList();
    const read = await readScreenplayInTasks(screenplay.doc, loadedContent.meta, { keep: kept.keep, cancelled });
    if (read === null) return fail('storage');
    if (!read.ok) return fail(read.code, true);
    await nextTask();
    if (cancelled()) return fail('storage');
    const readJson = serializeContent(read.content);
    // The stored text is most often exactly what the last save wrote.
    const projectionStale = readJson !== stored.contentJson && readJson !== serializeContent(loadedContent);
    let storedTextKept: SnapshotInfo | null = null;
    if (projectionStale && storedTextMissing(loadedContent, read.content)) {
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
    };
    return { ok: true, loaded };
  } catch (failure) {
    console.error('Document could not be loaded.', failure);
    return fail('storage');
  }
}
