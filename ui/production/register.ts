/**
 * Fills the stripboard's places with the planning areas' tools: the working-time and availability
 * buttons, the notes summary, the day marks and the call sheets, and the production calendar as
 * the schedule tab's second mode (its code loads when first shown).
 */
import { lazy } from 'react';
import { AvailabilityButton } from './availability/AvailabilityDialog';
import { CallSheetButton } from './callsheets/CallSheetDialog';
import { LaborButton } from './labor/LaborDialog';
import { DayNotesMark, ScheduleNotesSummary } from './labor/ScheduleNotes';
import { scheduleSlots } from './schedule/slots';

scheduleSlots.headerTools.push(LaborButton, AvailabilityButton);
scheduleSlots.summary.push(ScheduleNotesSummary);
scheduleSlots.dayTools.push(DayNotesMark, CallSheetButton);
scheduleSlots.calendar = lazy(async () => ({ default: (await import('./calendar/ProductionCalendar')).ProductionCalendar }));
