/**
 * The save status the workspace shows for an open screenplay. What is stored of a script, a cloud
 * script included, is its shared document's update log in the project file: every local key and
 * every change a peer sent is there once the log is saved (at most about 2 s after it reached the
 * screen). The content JSON is a copy drawn from the log for exports, versions and the library;
 * it is saved less often (at most every 10 s while changes keep coming), and its pending save does
 * not make the script unsaved. A failure of either save shows as a failure; once the editor cannot
 * take the shared document's content, saving is off for good and the status says so, whatever the
 * log does afterwards.
 */
import { initialSaveStatus, type SaveStatus } from './saveScheduler';

/** The error code of a screenplay whose editor stopped taking the shared content. */
export const savingOffCode = 'saving_off';
export const savingOffMessage = 'The editor cannot take the shared content; changes are not saved.';

export function combinedSaveStatus(shared: SaveStatus, projection: SaveStatus, savingOff: boolean): SaveStatus {
  if (savingOff) return { state: 'error', lastSavedAt: shared.lastSavedAt, errorCode: savingOffCode };
  if (shared.state === 'error') return shared;
  if (projection.state === 'error') return { state: 'error', lastSavedAt: shared.lastSavedAt, errorCode: projection.errorCode };
  return shared;
}

export class ScreenplaySaveStatus {
  private shared: SaveStatus = initialSaveStatus;
  private projection: SaveStatus = initialSaveStatus;
  private off = false;

  constructor(private readonly publish: (status: SaveStatus) => void) {}

  get savingOff(): boolean {
    return this.off;
  }

  get current(): SaveStatus {
    return combinedSaveStatus(this.shared, this.projection, this.off);
  }

  setShared(status: SaveStatus): void {
    this.shared = status;
    this.publish(this.current);
  }

  setProjection(status: SaveStatus): void {
    this.projection = status;
    this.publish(this.current);
  }

  stopSaving(): void {
    if (this.off) return;
    this.off = true;
    this.publish(this.current);
  }
}
