/**
 * Loading a screenplay for the document view: the stored content JSON, its shared document
 * (seeded from the content only when nothing is stored yet) and the comments document. The
 * content is read back from the shared document, which is the source of truth; a shared document
 * that cannot be read is released without being written back.
 */
import { parseContent, serializeContent, type ContentErrorCode } from '../../screenplay/content';
import type { ScreenplayContent } from '../../screenplay/contentSchema';
import type { StorageAdapter } from '../../shell/storageAdapter';
import { commentsDocName, documentDocName, openYDoc, type ReadyYDoc } from '../persistence/documentRegistry';
import type { SaveStatus } from '../persistence/saveScheduler';
import { screenplayFromYDoc, seedScreenplayDoc } from '../sharedDoc';

export type LoadErrorCode = ContentErrorCode | 'storage';

export interface LoadedScreenplay {
  document: ScreenplayContent;
  revision: number;
  projectionStale: boolean;
  screenplay: ReadyYDoc;
  comments: ReadyYDoc;
  stopStatus: () => void;
}

export type LoadResult = { ok: true; loaded: LoadedScreenplay } | { ok: false; code: LoadErrorCode };

export type LoadStorage = Pick<StorageAdapter, 'loadDocument' | 'loadYDoc' | 'appendYUpdate' | 'compactYDoc'>;

/** Releases both shared documents of a load and stops its status subscription. */
export function releaseLoaded(loaded: LoadedScreenplay): void {
  loaded.stopStatus();
  loaded.screenplay.release();
  loaded.comments.release();
}

/**
 * `cancelled` is asked after every step; once it answers true, what was acquired is released
 * and the load ends as a storage failure nobody will show.
 */
export async function loadScreenplay(
  storage: LoadStorage,
  projectId: string,
  documentId: string,
  onStatus: (status: SaveStatus) => void,
  cancelled: () => boolean = () => false,
): Promise<LoadResult> {
  let screenplay: ReadyYDoc | null = null;
  let stopStatus: () => void = () => undefined;
  try {
    const stored = await storage.loadDocument(projectId, documentId);
    const parsed = parseContent(stored.contentJson);
    if (!parsed.ok) return { ok: false, code: parsed.code };
    if (parsed.repairedIds > 0) console.warn(`Repeated element ids were replaced: ${parsed.repairedIds}.`);
    if (cancelled()) return { ok: false, code: 'storage' };

    screenplay = await openYDoc(storage, projectId, documentDocName(documentId));
    if (cancelled()) {
      screenplay.release();
      return { ok: false, code: 'storage' };
    }
    stopStatus = screenplay.onStatus(onStatus);
    const loadedContent = parsed.document;
    if (screenplay.isNew) await screenplay.initialize((doc) => seedScreenplayDoc(doc, loadedContent));

    const read = screenplayFromYDoc(screenplay.doc, loadedContent.meta);
    if (!read.ok) {
      stopStatus();
      screenplay.release({ discard: true });
      return { ok: false, code: read.code };
    }
    const comments = await openYDoc(storage, projectId, commentsDocName(documentId));
    const loaded: LoadedScreenplay = {
      document: read.content,
      revision: stored.revision,
      projectionStale: serializeContent(read.content) !== serializeContent(loadedContent),
      screenplay,
      comments,
      stopStatus,
    };
    if (cancelled()) {
      releaseLoaded(loaded);
      return { ok: false, code: 'storage' };
    }
    return { ok: true, loaded };
  } catch (failure) {
    console.error('Document could not be loaded.', failure);
    stopStatus();
    screenplay?.release();
    return { ok: false, code: 'storage' };
  }
}
