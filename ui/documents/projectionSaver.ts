/**
 * Keeps the back end's content JSON of a screenplay current with the editor: a save scheduler
 * that sends the content built from the latest editor document, and on a revision conflict
 * loads the revision once and sends the same save again. The summary is the editor's own index
 * where it counts the saved content, so a save does not index the whole script again. Elements
 * reused from the previous content (the very same objects) are neither checked nor written out
 * again, so a save between keystrokes costs what changed, not the script's length; a save that
 * writes many elements anew (the first after an opening) writes them in tasks of its own, so that
 * none holds the page for long. The shared
 * document's store is written first: the JSON never holds a text the stored shared document
 * lacks, which the next opening (where the shared document wins) would otherwise drop.
 */
import { z } from 'zod';
import { screenplayContentSchema, scriptElementSchema, type ScreenplayContent, type ScriptElement } from '../screenplay/contentSchema';
import { documentSummary, indexContent, type ScriptIndex } from '../screenplay/sceneIndex';
import { StorageError, toStorageError } from '../shell/errors';
import { inTasks, type TaskRuns } from '../shell/nextTask';
import type { DocumentSaveResult, DocumentSummary, SaveDocumentInput } from '../shell/records';
import type { StorageAdapter } from '../shell/storageAdapter';
import { SaveScheduler, type SaveStatus } from './saveScheduler';

export const rejectedContentMessage = 'Editor content was rejected; not saving.';
export const invalidContentPrefix = 'Refusing to save invalid document: ';

export interface ProjectionSource {
  /** True when the editor refused the document's content at creation. */
  rejected(): boolean;
  /** The content of the latest editor document, or null before the editor has one. */
  content(): ScreenplayContent | null;
  snapshotIntervalMs(): number;
  /** The summary already worked out for the content `content()` just gave, or null to work it out from the content. */
  summary?(content: ScreenplayContent): DocumentSummary | null;
}

type IndexedMeta = Pick<ScreenplayContent['meta'], 'formatProfile' | 'scriptFormat' | 'language'>;

/**
 * The summary of a live index built with the layout of `indexedWith`: null when the content's
 * page layout or language differ from it, since its pages and counts would then differ too.
 */
export function liveSummary(index: ScriptIndex | undefined, indexedWith: IndexedMeta, content: ScreenplayContent): DocumentSummary | null {
  if (index === undefined) return null;
  const { meta } = content;
  if (meta.formatProfile !== indexedWith.formatProfile || meta.scriptFormat !== indexedWith.scriptFormat || meta.language !== indexedWith.language) return null;
  return documentSummary(index);
}

/** A save that landed: the revision it made, when, and the summary sent with it. */
export type SavedDocument = { revision: number; savedAt: number; summary: DocumentSummary };

export interface ProjectionSaverOptions {
  storage: Pick<StorageAdapter, 'saveDocument' | 'loadDocument'>;
  projectId: string;
  documentId: string;
  revision: number;
  source: ProjectionSource;
  idleDelayMs?: number;
  maxDelayMs?: number;
  /** The projection's own save status: a failure here must show, as the shared document's does. */
  onStatus?: (status: SaveStatus) => void;
  /** The store of the shared document the content is read from; flushed before each save. */
  shared?: { flush(): Promise<void> };
}

const retryableCodes = new Set(['storage', 'internal']);
const largeContentLength = 1 << 20;

/** What one task of writing a content's elements aims to take (ms), and how many go between two looks at the clock. */
const writeTaskMs = 10;
const elementsPerBatch = 32;

export type WrittenContent = { ok: true; json: string } | { ok: false; message: string };

/** The content without its elements, which are checked one by one. */
const contentShellSchema = screenplayContentSchema.extend({ elements: z.tuple([]) });

/**
 * Checks contents against the schema and writes them as JSON text (the same text as
 * `serializeContent` for contents built in the schema's key order), remembering each element
 * object it has checked and its text.
 */
export class ContentWriter {
  private readonly texts = new WeakMap<ScriptElement, string>();

  /** The JSON text of `content`, or the schema's complaint when it does not fit. */
  write(content: ScreenplayContent): WrittenContent {
    const shell = this.checkShell(content);
    if (shell !== null) return shell;
    const parts: string[] = [];
    for (let index = 0; index < content.elements.length; index += 1) {
      const failed = this.writeElement(content.elements, index, parts);
      if (failed !== null) return failed;
    }
    return this.joined(content, parts);
  }

  /**
   * `write`, the elements not written before checked and written in tasks of about `runs.taskMs`
   * each: the first save of a long script checks thousands of elements.
   */
  async writeInTasks(content: ScreenplayContent, runs: Pick<TaskRuns, 'between' | 'taskMs'> = {}): Promise<WrittenContent> {
    const shell = this.checkShell(content);
    if (shell !== null) return shell;
    const { elements } = content;
    const parts: string[] = [];
    let failed: WrittenContent | null = null;
    await inTasks(
      elements.length,
      elementsPerBatch,
      (from) => {
        for (let index = from; index < Math.min(from + elementsPerBatch, elements.length); index += 1) {
          failed = this.writeElement(elements, index, parts);
          if (failed !== null) return false;
        }
        return true;
      },
      { taskMs: writeTaskMs, ...runs },
    );
    return failed ?? this.joined(content, parts);
  }

  private checkShell(content: ScreenplayContent): WrittenContent | null {
    const shell = contentShellSchema.safeParse({ ...content, elements: [] });
    return shell.success ? null : { ok: false, message: shell.error.message };
  }

  /** Adds the text of `elements[index]` to `parts`; the schema's complaint when it does not fit. */
  private writeElement(elements: readonly ScriptElement[], index: number, parts: string[]): WrittenContent | null {
    const element = elements[index]!;
    let text = this.texts.get(element);
    if (text === undefined) {
      const checked = scriptElementSchema.safeParse(element);
      if (!checked.success) return { ok: false, message: `elements[${index}]: ${checked.error.message}` };
      text = JSON.stringify(element);
      this.texts.set(element, text);
    }
    parts.push(text);
    return null;
  }

  private joined(content: ScreenplayContent, parts: string[]): WrittenContent {
    return { ok: true, json: `{"formatVersion":${JSON.stringify(content.formatVersion)},"meta":${JSON.stringify(content.meta)},"elements":[${parts.join(',')}]}` };
  }
}

/**
 * Saves `input` on `revision`; on a revision conflict loads the document's revision once and sends
 * the same save on it, unless `goOn` (asked after the load) says no, which ends with null.
 */
export async function saveWithConflictRetry(
  storage: Pick<StorageAdapter, 'saveDocument' | 'loadDocument'>,
  input: (baseRevision: number) => SaveDocumentInput,
  revision: number,
  goOn: () => boolean = () => true,
): Promise<DocumentSaveResult | null> {
  try {
    return await storage.saveDocument(input(revision));
  } catch (failure) {
    if (toStorageError(failure).code !== 'revision_conflict') throw failure;
    const { projectId, documentId } = input(revision);
    const reloaded = await storage.loadDocument(projectId, documentId);
    if (!goOn()) return null;
    return storage.saveDocument(input(reloaded.revision));
  }
}

export class ProjectionSaver {
  private baseRevision: number;
  private readonly scheduler: SaveScheduler;
  private readonly writer = new ContentWriter();
  private saved: SavedDocument | null = null;

  constructor(private readonly options: ProjectionSaverOptions) {
    this.baseRevision = options.revision;
    this.scheduler = new SaveScheduler({
      save: () => this.save(),
      isRetryable: (failure) => retryableCodes.has(toStorageError(failure).code),
      ...(options.onStatus !== undefined ? { onStatus: options.onStatus } : {}),
      ...(options.idleDelayMs !== undefined ? { idleDelayMs: options.idleDelayMs } : {}),
      ...(options.maxDelayMs !== undefined ? { maxDelayMs: options.maxDelayMs } : {}),
    });
  }

  get revision(): number {
    return this.baseRevision;
  }

  /** The last save that landed. */
  get lastSaved(): SavedDocument | null {
    return this.saved;
  }

  get hasUnsavedChanges(): boolean {
    return this.scheduler.hasUnsavedChanges;
  }

  markDirty(): void {
    this.scheduler.markDirty();
  }

  flush(): Promise<void> {
    return this.scheduler.flush();
  }

  dispose(): void {
    this.scheduler.dispose();
  }

  private async save(): Promise<void> {
    const { source, storage, projectId, documentId } = this.options;
    if (source.rejected()) throw new StorageError('invalid_input', rejectedContentMessage);
    const content = source.content();
    if (content === null) return;
    const written = await this.writer.writeInTasks(content);
    if (!written.ok) throw new StorageError('invalid_input', invalidContentPrefix + written.message);
    const summary = source.summary?.(content) ?? documentSummary(indexContent(content));
    // A large content (a peer's huge text) is written in one task and sent in the next, so that neither blocks the page long.
    if (written.json.length > largeContentLength) await new Promise((resolve) => setTimeout(resolve, 0));
    // Everything the content shows is queued in the shared document's store by now; a failure
    // there fails this save, so that the JSON waits for it.
    await this.options.shared?.flush();
    const input = (baseRevision: number): SaveDocumentInput => ({
      projectId,
      documentId,
      baseRevision,
      contentJson: written.json,
      contentVersion: 1,
      summary,
      autoSnapshotIntervalMs: source.snapshotIntervalMs(),
    });
    const result = await saveWithConflictRetry(storage, input, this.baseRevision);
    if (result) {
      this.baseRevision = result.revision;
      this.saved = { revision: result.revision, savedAt: result.savedAt, summary };
    }
  }
}
