/**
 * The one status record of a project's sync: the state the first matching rule gives, the count
 * of documents not in step, and whether the image storage is full. A record equal to the last is
 * not reported again.
 */

export type SyncNetwork = 'on' | 'signedOut' | 'otherAccount';
export type CloudSyncState = 'connecting' | 'syncing' | 'synced' | 'offline' | 'readOnly' | 'signedOut' | 'denied' | 'otherAccount';
export type CloudSyncStatus = { state: CloudSyncState; pending: number; quotaExceeded: boolean };

export type StatusFlags = {
  network: SyncNetwork;
  denied: boolean;
  signedOut: boolean;
  connected: boolean;
  offline: boolean;
  readOnly: boolean;
  pending: number;
  applying: boolean;
};

/** The state of the connection: the first rule that holds. */
export function statusState(flags: StatusFlags): CloudSyncState {
  if (flags.network !== 'on') return flags.network;
  if (flags.denied) return 'denied';
  if (flags.signedOut) return 'signedOut';
  if (!flags.connected) return flags.offline ? 'offline' : 'connecting';
  if (flags.readOnly) return 'readOnly';
  return flags.pending > 0 || flags.applying ? 'syncing' : 'synced';
}

/** Reports a status to `onStatus` when it differs from the last one reported. */
export class StatusReporter {
  private last: string | null = null;

  constructor(private readonly onStatus: (status: CloudSyncStatus) => void) {}

  report(flags: StatusFlags, quotaExceeded: boolean): void {
    const status: CloudSyncStatus = { state: statusState(flags), pending: flags.pending, quotaExceeded };
    const text = JSON.stringify(status);
    if (text === this.last) return;
    this.last = text;
    this.onStatus(status);
  }
}
