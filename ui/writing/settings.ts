/** The writing records kept in the settings: their keys, value types and normalisers. */
import type { SettingNormalizers } from '../shell/settings';
import { normalizeSprintHistory, type SprintSummary } from './sprintHistory';
import { normalizeStampTracking, type StampTracking } from './stampTracking';
import { normalizeWritingLog, type WritingLog } from './writingLog';
import { normalizeWritingRecord, type WritingRecord } from './writingRecord';

declare module '../shell/settings' {
  interface SuppliedSettings {
    'goals.log': WritingLog;
    'sprints.history': SprintSummary[];
    'proof.record': WritingRecord;
    'proof.stamps': StampTracking;
  }
}

export const writingSettingNormalizers: SettingNormalizers = {
  'goals.log': normalizeWritingLog,
  'sprints.history': normalizeSprintHistory,
  'proof.record': normalizeWritingRecord,
  'proof.stamps': normalizeStampTracking,
};
