/** Offers the production calendar as the schedule tab's second mode; its code loads when first shown. */
import { lazy } from 'react';
import { scheduleSlots } from '../schedule/slots';

scheduleSlots.calendar = lazy(async () => ({ default: (await import('./ProductionCalendar')).ProductionCalendar }));
