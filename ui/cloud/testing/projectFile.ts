/**
 * A project file in memory for tests of the sync: the Yjs storage, the project's structure, its
 * documents' content JSON and the agreed base, behind the storage commands the sync and the
 * workspace store call. Applying a service structure keeps what it lists and drops what it marks
 * deleted, as the back end's apply does for the cases the tests build; drafts are not modelled.
 */
import type * as Y from 'yjs';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { createWorkspaceStore, type WorkspaceStorage, type WorkspaceStore } from '../../documents/workspaceStore';
import { createContent, createElement, serializeContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import type { CloudStructure } from '../../shell/cloudStructure';
import { StorageError, type StorageErrorCode } from '../../shell/errors';
import type { DocumentContent, DocumentSaveResult, ProjectStructure, SaveDocumentInput } from '../../shell/records';
import type { ApplyStructureInput } from '../../shell/storageAdapter';
import type { SyncStorage } from '../projectSync';

const summary = { sceneCount: 1, wordCount: 1, pageEstimate: 1, characterCount: 0 };

/** A screenplay's content JSON with one scene heading and one action line. */
export function scriptJson(title: string, heading: string, action: string): string {
  const content = createContent(title, 'en', 'screenplay-us-letter');
  content.elements = [createElement('scene_heading', heading) as ScriptElement, createElement('action', action) as ScriptElement];
  return serializeContent(content);
}

/** Appends text to the last paragraph of a screenplay's shared document, as typing there would. */
export function typeInto(doc: Y.Doc, text: string): void {
  const fragment = doc.getXmlFragment('screenplay');
  const last = fragment.get(fragment.length - 1) as Y.XmlElement;
  const run = last.get(0) as Y.XmlText;
  run.insert(run.length, text);
}

export const episodeTitles = (manifest: ProjectStructure) => manifest.seasons.flatMap((season) => season.episodes.map((episode) => episode.title));

type Stored = { title: string; revision: number; contentJson: string };
type Deferred = { promise: Promise<void>; open(): void };

export function deferred(): Deferred {
  let open = () => undefined as void;
  const promise = new Promise<void>((resolve) => {
    open = resolve;
  });
  return { promise, open };
}

/** A series with one season and the given episodes, each with its own script. */
export function seriesManifest(projectId: string, title: string, listed: { id: string; title: string; documentId?: string }[]): ProjectStructure {
  const episodes = listed.map((episode) => ({ ...episode, documentId: episode.documentId ?? `doc-${episode.id}` }));
  return {
    id: projectId,
    title,
    kind: 'series',
    logline: '',
    createdAt: 1,
    updatedAt: 1,
    primaryDocumentId: null,
    documents: episodes.map((episode) => ({ id: episode.documentId, kind: 'screenplay', title: episode.title, revision: 1, updatedAt: 1, summary })),
    seasons: [
      {
        id: 'season-1',
        number: 1,
        title: '',
        episodes: episodes.map((episode, at) => ({ id: episode.id, number: at + 1, title: episode.title, documentId: episode.documentId })),
      },
    ],
    trash: [],
  };
}

export class FakeProjectFile extends MemoryYStorage implements SyncStorage {
  manifest: ProjectStructure;
  base: CloudStructure | null = null;
  readonly contents = new Map<string, Stored>();
  readonly applied: ApplyStructureInput[] = [];
  readonly savedBases: CloudStructure[] = [];
  readonly saves: SaveDocumentInput[] = [];
  /** Failures handed out per command, first in first out. */
  readonly failing: Record<'applyStructure' | 'saveCloudBase' | 'loadCloudBase' | 'saveDocument', StorageErrorCode[]> = {
    applyStructure: [],
    saveCloudBase: [],
    loadCloudBase: [],
    saveDocument: [],
  };
  /** When set, `applyStructure` waits for it. */
  applyGate: Promise<void> | null = null;

  constructor(manifest: ProjectStructure) {
    super();
    this.manifest = manifest;
    for (const document of manifest.documents) {
      this.contents.set(document.id, { title: document.title, revision: 1, contentJson: scriptJson(document.title, 'INT. ROOM - DAY', `${document.title} begins.`) });
    }
  }

  /** A copy of this file for a second device: same structure, contents, base and Yjs storage. */
  copy(): FakeProjectFile {
    const other = new FakeProjectFile(structuredClone(this.manifest));
    other.base = structuredClone(this.base);
    for (const [id, stored] of this.contents) other.contents.set(id, { ...stored });
    for (const [key, stored] of this.docs) other.docs.set(key, structuredClone(stored));
    return other;
  }

  private fail(command: keyof FakeProjectFile['failing']): void {
    const code = this.failing[command].shift();
    if (code !== undefined) throw new StorageError(code, `${command} failed`);
  }

  /** A local structure command: the edit gets a copy of the structure and returns the new one. */
  edit(change: (manifest: ProjectStructure) => void): Promise<ProjectStructure> {
    const next = structuredClone(this.manifest);
    change(next);
    next.updatedAt += 1;
    this.manifest = next;
    return Promise.resolve(structuredClone(next));
  }

  async openProject(): Promise<ProjectStructure> {
    return structuredClone(this.manifest);
  }

  async closeProject(): Promise<void> {}

  async loadCloudBase(): Promise<CloudStructure | null> {
    this.fail('loadCloudBase');
    return structuredClone(this.base);
  }

  async saveCloudBase(_projectId: string, structure: CloudStructure): Promise<void> {
    this.fail('saveCloudBase');
    this.base = structuredClone(structure);
    this.savedBases.push(this.base);
  }

  async loadDocument(_projectId: string, documentId: string): Promise<DocumentContent> {
    const stored = this.contents.get(documentId);
    if (!stored) throw new StorageError('not_found', `no document ${documentId}`);
    return { id: documentId, kind: 'screenplay', title: stored.title, revision: stored.revision, contentJson: stored.contentJson, contentVersion: 1, updatedAt: 1 };
  }

  async saveDocument(input: SaveDocumentInput): Promise<DocumentSaveResult> {
    this.saves.push(input);
    this.fail('saveDocument');
    const stored = this.contents.get(input.documentId);
    if (!stored) throw new StorageError('not_found', `no document ${input.documentId}`);
    if (stored.revision !== input.baseRevision) throw new StorageError('revision_conflict', 'stale revision');
    stored.revision += 1;
    stored.contentJson = input.contentJson;
    return { revision: stored.revision, savedAt: 1 } as DocumentSaveResult;
  }

  async applyStructure(input: ApplyStructureInput): Promise<ProjectStructure> {
    this.applied.push(structuredClone(input));
    if (this.applyGate) await this.applyGate;
    this.fail('applyStructure');
    const { structure } = input;
    const known = new Map(this.manifest.documents.map((document) => [document.id, document]));
    for (const incoming of input.documents) {
      const title = structure.documents.find((entry) => entry.id === incoming.id)?.title ?? '';
      this.contents.set(incoming.id, { title, revision: 1, contentJson: incoming.contentJson });
      known.set(incoming.id, { id: incoming.id, kind: 'screenplay', title, revision: 1, updatedAt: 1, summary });
    }
    const held = (documentId: string) => known.has(documentId) && !structure.documents.some((entry) => entry.id === documentId && entry.deleted);
    const live = structure.episodes.filter((episode) => !episode.deleted && held(episode.documentId));
    const byPosition = <T extends { position: number; id: string }>(a: T, b: T) => a.position - b.position || (a.id < b.id ? -1 : 1);
    const next: ProjectStructure = {
      ...this.manifest,
      title: structure.title,
      logline: structure.logline,
      kind: structure.kind,
      primaryDocumentId: structure.primaryDocumentId,
      updatedAt: this.manifest.updatedAt + 1,
      documents: structure.documents
        .filter((entry) => !entry.deleted && known.has(entry.id) && live.some((episode) => episode.documentId === entry.id && episode.trashedAt === null))
        .map((entry) => ({ ...known.get(entry.id)!, title: entry.title })),
      seasons: [...structure.seasons].sort(byPosition).map((season) => ({
        id: season.id,
        number: season.number,
        title: season.title,
        episodes: live
          .filter((episode) => episode.seasonId === season.id && episode.trashedAt === null)
          .sort(byPosition)
          .map((episode) => ({ id: episode.id, number: episode.number, title: episode.title, documentId: episode.documentId })),
      })),
      trash: live
        .filter((episode) => episode.trashedAt !== null)
        .map((episode) => ({ id: episode.id, seasonId: episode.seasonId, title: episode.title, documentId: episode.documentId, trashedAt: episode.trashedAt! })),
    };
    for (const id of [...this.contents.keys()]) if (!held(id)) this.contents.delete(id);
    this.manifest = next;
    return structuredClone(next);
  }
}

/** The real workspace store over the file, with the project open unless `open` is false. */
export async function openWorkspace(file: FakeProjectFile, open = true): Promise<WorkspaceStore> {
  // The sync's tests change the structure only through `changeStructure`; the store's other commands are not called.
  const workspace = createWorkspaceStore(file as unknown as WorkspaceStorage);
  if (open) await workspace.getState().open(file.manifest.id);
  return workspace;
}
