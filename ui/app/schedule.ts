/** The schedule's views, with the planning areas' tools in the stripboard's places and the team service's mailing in the call-sheet dialog. */
import '../production/register';
import { callSheetSlots } from '../production/callsheets/slots';
import { CallSheetMailing } from '../sendouts/callSheetMailing';

callSheetSlots.mailing = CallSheetMailing;

export { ScheduleTab, ScheduleWorkspaceView } from '../production/schedule/ScheduleView';
