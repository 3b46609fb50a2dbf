/**
 * Places in the stripboard that other production views fill: tools on a day break, entries in
 * the header and the summary under it, and the calendar as a second mode of the schedule tab.
 * Each view registers itself here when its area lands; an empty place shows nothing.
 */
import type { ComponentType, ReactNode } from 'react';
import type { FormatProfile, ScriptLanguage } from '../../screenplay/contentSchema';
import type { Board, BoardScript, DayItem, StripItem } from './board';
import type { SceneItem } from '../breakdown/catalog';

export type ScheduleSlotProps = { projectId: string; board: Board; canEdit: boolean };
/** What the stripboard knows of the project beyond the board: for tools that print a day. */
export type DayContext = {
  projectTitle: string;
  language: ScriptLanguage;
  formatProfile: FormatProfile;
  itemsOf: (strip: StripItem) => SceneItem[];
  /** The board's scripts; in the app they also carry their content and header loader. */
  scripts: readonly BoardScript[];
};
export type DayToolProps = ScheduleSlotProps & { day: DayItem; context: DayContext };

export type CalendarViewProps = {
  projectId: string;
  scripts: readonly BoardScript[];
  projectTitle: string;
  switcher: ReactNode;
};

export const scheduleSlots: {
  /** Tools on each day break, after its figures. */
  dayTools: ComponentType<DayToolProps>[];
  /** Entries in the header, before the reports. */
  headerTools: ComponentType<ScheduleSlotProps>[];
  /** Shown between the calendar row and the list. */
  summary: ComponentType<ScheduleSlotProps>[];
  /** The production calendar, registered as a lazy component; the tab offers the mode choice once it is set. */
  calendar: ComponentType<CalendarViewProps> | null;
} = { dayTools: [], headerTools: [], summary: [], calendar: null };
