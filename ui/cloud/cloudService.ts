/**
 * The interface's one way to the online service. On the desktop host each method calls one
 * back-end cloud command and checks its reply; a host without cloud gets the same shape with
 * every method failing. The reply records load with the first call, so the start stays free of
 * the record library.
 */
import type { z } from 'zod';
import type { HostBridge } from '../shell/bridge';
import { chunk } from '../shell/chunk';
import type { CloudStructure } from '../shell/cloudStructure';
import { invokeMapped, recordReader, type CommandArgs, type ErrorMapping, type ReplyReader } from '../shell/invoke';
import type { ProjectStructure } from '../shell/records';
import type { IncomingDocument } from '../shell/storageAdapter';
import { CloudError, toCloudError, unexpectedCloudReply } from './cloudError';
import type { CloudInfo, CloudOverview, SyncAssetsResult } from './records';

export type SyncAssetsInput = { projectId: string; wanted: string[] };
export type CloudDocumentInput = { projectId: string; documentId: string };
export type CloudDownloadInput = {
  projectId: string;
  structure: CloudStructure;
  documents: IncomingDocument[];
  ydocs: { name: string; state: string }[];
};

export interface CloudService {
  readonly available: boolean;
  info(): Promise<CloudInfo>;
  overview(): Promise<CloudOverview>;
  upload(projectId: string, teamId?: string | null): Promise<ProjectStructure>;
  moveToTeam(projectId: string, teamId: string | null): Promise<void>;
  remove(projectId: string): Promise<ProjectStructure>;
  unlink(projectId: string): Promise<ProjectStructure>;
  ticket(): Promise<string>;
  syncAssets(input: SyncAssetsInput): Promise<SyncAssetsResult>;
  deleteDocument(input: CloudDocumentInput): Promise<void>;
  download(input: CloudDownloadInput): Promise<ProjectStructure>;
}

export const cloudUnavailableMessage = 'Cloud-Projekte gibt es nur in der Desktop-App.';

const cloudRecords = chunk(() => import('./records'));
type Records = typeof import('./records');

const cloudErrors: ErrorMapping = { toError: toCloudError, unexpected: unexpectedCloudReply };

/** A reader from the record that `pick` names, once the records are in. */
function record<S extends z.ZodType>(pick: (records: Records) => S): Promise<ReplyReader<z.output<S>>> {
  return cloudRecords.load().then((records) => recordReader(pick(records)));
}

const ignored: ReplyReader<void> = () => undefined;

/** Calls one cloud command; every failure is a `CloudError`, a reply that does not fit is `internal`. */
export function callCloudCommand<T>(
  bridge: HostBridge,
  name: string,
  args: CommandArgs,
  reader: ReplyReader<T> | PromiseLike<ReplyReader<T>>,
): Promise<T> {
  return invokeMapped(bridge, name, args, reader, cloudErrors);
}

export function createDesktopCloud(bridge: HostBridge): CloudService {
  const call = <T>(name: string, args: CommandArgs, reader: ReplyReader<T> | PromiseLike<ReplyReader<T>>) =>
    callCloudCommand(bridge, name, args, reader);
  const structure = () => record((r) => r.projectStructureSchema);
  return {
    available: true,
    info: () => call('cloud_info', {}, record((r) => r.cloudInfoSchema)),
    overview: () => call('cloud_overview', {}, record((r) => r.cloudOverviewSchema)),
    upload: (projectId, teamId = null) => call('cloud_upload', { projectId, teamId }, structure()),
    moveToTeam: (projectId, teamId) => call('cloud_move_to_team', { projectId, teamId }, ignored),
    remove: (projectId) => call('cloud_remove', { projectId }, structure()),
    unlink: (projectId) => call('cloud_unlink', { projectId }, structure()),
    ticket: () => call('cloud_ticket', {}, record((r) => r.ticketSchema)),
    syncAssets: (input) => call('cloud_sync_assets', { input }, record((r) => r.syncAssetsResultSchema)),
    deleteDocument: (input) => call('cloud_delete_document', { input }, ignored),
    download: (input) => call('cloud_download', { input }, structure()),
  };
}

export function createUnavailableCloud(): CloudService {
  const fail = () => Promise.reject(new CloudError('unavailable', cloudUnavailableMessage));
  return {
    available: false,
    info: fail,
    overview: fail,
    upload: fail,
    moveToTeam: fail,
    remove: fail,
    unlink: fail,
    ticket: fail,
    syncAssets: fail,
    deleteDocument: fail,
    download: fail,
  };
}
