/** A note of the schedule, from the working-time rules or an availability answer, and its level. */

export type LaborLevel = 'warning' | 'notice';

export type Texts = (key: string, values?: Record<string, unknown>) => string;

export type ScheduleWarning = {
  id: string;
  source: 'labor' | 'availability';
  level: LaborLevel;
  breakId: string;
  person: string;
  text: string;
  basis: string;
};
