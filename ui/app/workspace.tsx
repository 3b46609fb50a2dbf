/**
 * The document workspace, with the project views that fill its editor region's slots (the story
 * boards with their print menus, and the shot list and the stripboard, whose code loads when first
 * shown), and the areas' tools, parts and inspector sections and tabs that fill the workspace's places, and
 * the writing aids in the opened script's places.
 */
import { lazy, Suspense, type ComponentType } from 'react';
import { BeatBoardView } from '../boards/BeatBoardView';
import { BranchMapView } from '../boards/BranchMapView';
import { CardsView } from '../boards/CardsView';
import { boardSlots } from '../boards/slots';
import { inspectorSlots, workspaceSlots, type SceneSectionProps } from '../editor/workspace/slots';
import { projectViews, type ProjectViewProps } from '../editor/workspace/views';
import { useWorkspaceStore } from '../documents/storeHooks';
import { BreakdownSection } from '../production/breakdown/BreakdownSection';
import { TagColorsFeed } from '../production/breakdown/TagColorsFeed';
import { TagDialog } from '../production/breakdown/TagDialog';
import { useCatalog } from '../production/breakdown/useCatalog';
import { BeatBoardPrint, CardsPrint } from '../material/BoardPrintMenus';
import { useChatInspectorTab } from '../project/chat/inspectorTab';
import { DraftsMenu, SideDraftBanner } from '../project/DraftsMenu';
import { useSettingsStore } from '../shell/frame';
import { WritingTools, WritingWorkspace } from '../writing/WritingAids';
import { scriptHookup } from '../writing/editor/scriptHookup';
import { VersionProof } from '../writing/proof/VersionProof';
import { readThroughKey, readThroughOf } from '../writing/readThrough/readControl';
import { scriptSlots } from '../editor/scriptSlots';
import { WorkspaceExportMenu } from './exportMenu';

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

boardSlots.beatBoardTools.push(BeatBoardPrint);
boardSlots.cardsTools.push(CardsPrint);
projectViews.beats = BeatBoardView;
projectViews.cards = CardsView;
projectViews.branches = BranchMapView;
projectViews.shots = chunkView(async () => (await import('../production/shots/ShotsView')).ShotsView);
projectViews.schedule = chunkView(async () => (await import('./schedule')).ScheduleWorkspaceView);

workspaceSlots.crumbTools.push(DraftsMenu);
workspaceSlots.tools.push(WorkspaceExportMenu);
workspaceSlots.lateTools.push(WritingTools);
workspaceSlots.editorBanners.push(SideDraftBanner);
workspaceSlots.parts.push(WritingWorkspace, TagDialog, TagColorsFeed);
scriptSlots.hookup = scriptHookup;
scriptSlots.versionProof = VersionProof;
scriptSlots.readThrough = { available: (session) => readThroughOf(session) !== null, press: readThroughKey };

/** The breakdown of the scene at the cursor, over the project's catalogue (read once for every scene). */
function SceneBreakdown({ session, scene, canEdit }: SceneSectionProps) {
  const catalog = useCatalog(useWorkspaceStore((state) => state.projectId));
  return <BreakdownSection key={scene.id} session={session} scene={scene} catalog={catalog} canEdit={canEdit} />;
}

// Carries the budget and the project's other screenplays: loaded only once a scene is shown.
const SceneCostSection = lazy(async () => ({ default: (await import('../production/budget/SceneCostSection')).SceneCostSection }));

/** The scene's cost, while the setting shows it in the inspector. */
function SceneCost({ session, scene }: SceneSectionProps) {
  const shown = useSettingsStore((state) => state.settings['sceneCost.inspector']);
  if (!shown) return null;
  return (
    <Suspense fallback={null}>
      <SceneCostSection session={session} scene={scene} />
    </Suspense>
  );
}

inspectorSlots.sceneSections.push(SceneBreakdown, SceneCost);
inspectorSlots.tabs.push({ id: 'chat', useTab: useChatInspectorTab });

export { WorkspaceRoute } from '../editor/workspace/WorkspaceRoute';
