/**
 * Brings a cloud project that is not on this device yet here: fetches its shared documents over a
 * connection of its own (apart from the live one of an open project), then hands everything to
 * the back end, which builds the file. A chunk of its own: the shelf loads it when asked to.
 */
import { HocuspocusProvider, HocuspocusProviderWebsocket } from '@hocuspocus/provider';
import * as Y from 'yjs';
import { documentDocName } from '../documents/documentRegistry';
import { projectDocName } from '../documents/projectDoc';
import { documentRecordFromYDoc } from './sharedScripts';
import { bytesToBase64 } from '../shell/base64';
import type { ProjectStructure } from '../shell/records';
import type { IncomingDocument } from '../shell/storageAdapter';
import { CloudError } from './cloudError';
import type { CloudService } from './cloudService';
import { readCloudStructure } from './structureDocument';

export const channelLimitMs = 30_000;
export const scriptsAtOnce = 4;
export const connectAttempts = 3;

const structureDocName = 'structure';

export const noAnswerMessage = 'Die Cloud antwortet gerade nicht.';
export const goneMessage = 'Das Projekt ist nicht (mehr) in der Cloud.';
export const refusedMessage = 'Die Cloud hat die Verbindung nicht angenommen.';
export const incompleteMessage = 'Das Projekt ist noch nicht vollständig in der Cloud.';

export type DownloadOptions = {
  cloud: Pick<CloudService, 'ticket' | 'download'>;
  projectId: string;
  syncUrl: string;
  onProgress?: (done: number, total: number) => void;
  WebSocketPolyfill?: unknown;
  /** The longest wait for one channel to come in step. */
  channelLimitMs?: number;
};

/**
 * The record of one fetched script: read as the editor reads it, what does not fit the schema
 * repaired. Left out only when the service holds nothing for it yet, or a newer program wrote it.
 */
function scriptRecord(id: string, doc: Y.Doc, title: string): IncomingDocument | undefined {
  if (doc.store.clients.size === 0) return undefined;
  const record = documentRecordFromYDoc(id, doc, title);
  if (record === undefined) console.warn(`The script ${id} could not be read and is left out of the download.`);
  return record;
}

export async function downloadCloudProject(options: DownloadOptions): Promise<ProjectStructure> {
  const { cloud, projectId } = options;
  const limitMs = options.channelLimitMs ?? channelLimitMs;
  const ticket = await cloud.ticket();

  const providers: HocuspocusProvider[] = [];
  const docs: Y.Doc[] = [];
  // The fetches still waiting, each ended by a failure given to it.
  const waiting = new Set<(error: CloudError) => void>();
  const socket = new HocuspocusProviderWebsocket({
    url: options.syncUrl,
    maxAttempts: connectAttempts,
    ...(options.WebSocketPolyfill ? { WebSocketPolyfill: options.WebSocketPolyfill } : {}),
  });
  // Once the socket stops trying, no channel can come in step: fail now, not at the time-out.
  socket.on('maxAttemptsFailed', () => {
    for (const fail of [...waiting]) fail(new CloudError('network', noAnswerMessage));
  });

  const fetchDoc = (docName: string): Promise<{ doc: Y.Doc; provider: HocuspocusProvider }> => {
    const doc = new Y.Doc();
    docs.push(doc);
    return new Promise((resolve, reject) => {
      let provider: HocuspocusProvider | null = null;
      const settle = (error: CloudError | null) => {
        clearTimeout(timer);
        waiting.delete(settle);
        if (error) reject(error);
        else if (provider) resolve({ doc, provider });
      };
      waiting.add(settle);
      const timer = setTimeout(() => settle(new CloudError('network', noAnswerMessage)), limitMs);
      provider = new HocuspocusProvider({
        websocketProvider: socket,
        name: `${projectId}/${docName}`,
        document: doc,
        sessionAwareness: true,
        token: ticket,
        ...(docName === structureDocName ? {} : { awareness: null }),
      });
      providers.push(provider);
      provider.on('synced', () => settle(null));
      provider.on('authenticationFailed', ({ reason }: { reason: string }) =>
        settle(reason === 'forbidden' ? new CloudError('not_found', goneMessage) : new CloudError('unauthorized', refusedMessage)),
      );
      provider.attach();
    });
  };

  try {
    const structureDoc = (await fetchDoc(structureDocName)).doc;
    const structure = readCloudStructure(structureDoc);
    if (!structure) throw new CloudError('not_found', incompleteMessage);
    const projectDoc = (await fetchDoc(projectDocName)).doc;

    const wanted = structure.documents.filter((entry) => !entry.deleted);
    const documents: IncomingDocument[] = [];
    let done = 0;
    options.onProgress?.(0, wanted.length);
    for (let start = 0; start < wanted.length; start += scriptsAtOnce) {
      const group = wanted.slice(start, start + scriptsAtOnce);
      const fetched = await Promise.all(
        group.map(async (entry) => {
          const { doc, provider } = await fetchDoc(documentDocName(entry.id));
          // Its channel is done with: at most one group's channels are open at a time.
          provider.destroy();
          done += 1;
          options.onProgress?.(done, wanted.length);
          return scriptRecord(entry.id, doc, entry.title);
        }),
      );
      for (const record of fetched) if (record) documents.push(record);
    }

    return await cloud.download({
      projectId,
      structure,
      documents,
      ydocs: [
        { name: projectDocName, state: bytesToBase64(Y.encodeStateAsUpdate(projectDoc)) },
        { name: structureDocName, state: bytesToBase64(Y.encodeStateAsUpdate(structureDoc)) },
      ],
    });
  } finally {
    // Fetches of a failed group that are still waiting end here, timers and all.
    for (const fail of [...waiting]) fail(new CloudError('network', noAnswerMessage));
    for (const provider of providers) provider.destroy();
    socket.destroy();
    for (const doc of docs) doc.destroy();
  }
}
