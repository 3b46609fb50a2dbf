/**
 * Writes a screenplay that others changed through the service into the project file's content
 * JSON, after its shared document is stored; never the one the editor has open.
 */
import { type ReadyYDoc } from '../documents/documentRegistry';
import { saveWithConflictRetry } from '../documents/projectionSaver';
import { defaultMetaForTitle, screenplayFromYDoc } from './sharedScripts';
import { parseContent, serializeContent } from '../screenplay/content';
import { documentSummary, indexContent } from '../screenplay/sceneIndex';
import type { SaveDocumentInput } from '../shell/records';
import type { SyncContext } from './syncContext';

export const refreshDelayMs = 500;

/**
 * `current` tells whether `held` is still the sync's handle of the script; `retry` plans the
 * write-back again while the shared document cannot be stored.
 */
export async function writeBackScreenplay(context: SyncContext, documentId: string, held: ReadyYDoc, current: () => boolean, retry: () => void): Promise<void> {
  const { storage, projectId, workspace } = context.options;
  const editing = () => workspace.getState().session?.documentId === documentId;
  if (editing()) return;
  try {
    const stored = await storage.loadDocument(projectId, documentId);
    if (context.isStopped() || !current() || editing()) return;
    const parsed = parseContent(stored.contentJson);
    const meta = parsed.ok ? parsed.document.meta : defaultMetaForTitle(stored.title);
    const read = screenplayFromYDoc(held.doc, meta);
    if (!read.ok) return;
    const contentJson = serializeContent(read.content);
    if (contentJson === stored.contentJson) return;
    // The JSON follows the stored shared document, never goes ahead of it: tried again later
    // while the document cannot be stored.
    try {
      await held.persistence.flush();
    } catch (failure) {
      if (!context.isStopped() && current()) retry();
      throw failure;
    }
    if (context.isStopped() || !current() || editing()) return;
    const save = (baseRevision: number): SaveDocumentInput => ({
      projectId,
      documentId,
      baseRevision,
      contentJson,
      contentVersion: 1,
      summary: documentSummary(indexContent(read.content)),
      autoSnapshotIntervalMs: 0,
    });
    const saved = await saveWithConflictRetry(storage, save, stored.revision, () => !context.isStopped() && !editing());
    if (saved === null) return;
    context.timers.schedule('refresh', refreshDelayMs, () => void workspace.getState().refresh());
  } catch (failure) {
    console.warn('The JSON of a synced screenplay could not be written.', failure);
  }
}
