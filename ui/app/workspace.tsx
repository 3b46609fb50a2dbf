/**
 * The document workspace, with the project views that fill its editor region's slots: the story
 * boards, and the shot list and the stripboard, whose code loads when first shown.
 */
import { lazy, Suspense, type ComponentType } from 'react';
import { BeatBoardView } from '../boards/BeatBoardView';
import { BranchMapView } from '../boards/BranchMapView';
import { CardsView } from '../boards/CardsView';
import { projectViews, type ProjectViewProps } from '../editor/workspace/views';

function chunkView(load: () => Promise<ComponentType<ProjectViewProps>>): ComponentType<ProjectViewProps> {
  const View = lazy(async () => ({ default: await load() }));
  return function ViewChunk(props: ProjectViewProps) {
    return (
      <Suspense fallback={null}>
        <View {...props} />
      </Suspense>
    );
  };
}

projectViews.beats = BeatBoardView;
projectViews.cards = CardsView;
projectViews.branches = BranchMapView;
projectViews.shots = chunkView(async () => (await import('../production/shots/ShotsView')).ShotsView);
projectViews.schedule = chunkView(async () => (await import('./schedule')).ScheduleWorkspaceView);

export { WorkspaceRoute } from '../editor/workspace/WorkspaceRoute';
