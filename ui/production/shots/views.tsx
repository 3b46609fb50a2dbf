/** Registers the shot list as the workspace's shots view; its code loads when first shown. */
import { lazy, Suspense } from 'react';
import { projectViews, type ProjectViewProps } from '../../editor/workspace/views';

const ShotsView = lazy(async () => ({ default: (await import('./ShotsView')).ShotsView }));

function ShotsViewChunk(props: ProjectViewProps) {
  return (
    <Suspense fallback={null}>
      <ShotsView {...props} />
    </Suspense>
  );
}

projectViews.shots = ShotsViewChunk;
