/** What the save indicator shows for a save status and the time of the last kept version. */
import { diskFullCode, type SaveStatus } from '../documents/saveScheduler';
import { savingOffCode } from '../documents/screenplaySaveStatus';

export const snapshotNoticeMs = 2500;

export type SaveIndication = { tone: 'calm' | 'error'; text: 'snapshot' | 'saved' | 'savedAt' | 'error' | 'conflict' | 'diskFull' | 'off'; pending: boolean };

export function saveIndication(status: SaveStatus, showingSnapshot: boolean): SaveIndication {
  const pending = status.state === 'dirty' || status.state === 'saving';
  if (status.state === 'error' && status.errorCode === savingOffCode) return { tone: 'error', text: 'off', pending: false };
  if (status.state === 'error' && status.errorCode === diskFullCode) return { tone: 'error', text: 'diskFull', pending };
  if (status.state === 'error') return { tone: 'error', text: status.errorCode === 'revision_conflict' ? 'conflict' : 'error', pending };
  if (showingSnapshot) return { tone: 'calm', text: 'snapshot', pending };
  return { tone: 'calm', text: status.lastSavedAt === null ? 'saved' : 'savedAt', pending };
}
