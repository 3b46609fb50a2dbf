/** The schedule's views, with the planning areas' tools in the stripboard's places. */
import '../production/register';

export { ScheduleTab, ScheduleWorkspaceView } from '../production/schedule/ScheduleView';
