/** Puts the working-time and availability buttons, the notes summary, the day marks and the call sheets into the stripboard. */
import { AvailabilityButton } from '../AvailabilityDialog';
import { CallSheetButton } from '../callsheets/CallSheetDialog';
import { scheduleSlots } from '../schedule/slots';
import { LaborButton } from './LaborDialog';
import { DayNotesMark, ScheduleNotesSummary } from './ScheduleNotes';

scheduleSlots.headerTools.push(LaborButton, AvailabilityButton);
scheduleSlots.summary.push(ScheduleNotesSummary);
scheduleSlots.dayTools.push(DayNotesMark, CallSheetButton);
