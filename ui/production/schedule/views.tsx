/** Registers the stripboard as the workspace's schedule view; its code loads when first shown. */
import { lazy, Suspense } from 'react';
import { projectViews, type ProjectViewProps } from '../../editor/workspace/views';

const ScheduleWorkspaceView = lazy(async () => ({ default: (await import('./ScheduleView')).ScheduleWorkspaceView }));

function ScheduleViewChunk(props: ProjectViewProps) {
  return (
    <Suspense fallback={null}>
      <ScheduleWorkspaceView {...props} />
    </Suspense>
  );
}

projectViews.schedule = ScheduleViewChunk;
