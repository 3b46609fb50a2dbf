/** Puts the working-time button, the notes summary and the day marks into the stripboard. */
import { scheduleSlots } from '../schedule/slots';
import { LaborButton } from './LaborDialog';
import { DayNotesMark, ScheduleNotesSummary } from './ScheduleNotes';

scheduleSlots.headerTools.push(LaborButton);
scheduleSlots.summary.push(ScheduleNotesSummary);
scheduleSlots.dayTools.push(DayNotesMark);
