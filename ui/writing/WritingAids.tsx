/**
 * The writing aids in the workspace: the toolbar's tools (today's words, the writing aids menu,
 * the read-aloud menu, the spelling menu) and the workspace's parts (the read-through and table
 * read bars, the roles dialog, the goals, writing proof, sprint, voices and tuner dialogs and the sprint's end timer). Leaving the workspace
 * closes the dialogs.
 */
import { useEffect } from 'react';
import { useStores } from '../shell/services';
import { GoalsDialog } from './goals/GoalsDialog';
import { GoalsStatus } from './goals/GoalsStatus';
import { ReadAloudMenu, ReadThroughBar, VoicesDialog } from './readThrough/ReadAloud';
import { SpellingMenu } from './spelling/SpellingMenu';
import { SprintDialog, SprintEndTimer } from './sprints/SprintDialog';
import { WritingAidsMenu } from './sprints/WritingAidsMenu';
import { DialogueTuner } from './tuner/DialogueTuner';
import { WritingProofDialog } from './proof/WritingProofDialog';
import { TableReadBar, TableReadDialog } from './tableRead/TableRead';

export function WritingTools() {
  return (
    <>
      <GoalsStatus />
      <WritingAidsMenu />
      <ReadAloudMenu />
      <SpellingMenu />
    </>
  );
}

export function WritingWorkspace() {
  const { workspace } = useStores();
  useEffect(
    () => () => {
      const held = workspace.getState();
      held.setGoalsDialog(false);
      held.setProofDialog(false);
      held.setSprintDialog(null);
      held.setDialogueTuner(null);
    },
    [workspace],
  );
  return (
    <>
      <ReadThroughBar />
      <TableReadBar />
      <TableReadDialog />
      <SprintEndTimer />
      <GoalsDialog />
      <WritingProofDialog />
      <SprintDialog />
      <VoicesDialog />
      <DialogueTuner />
    </>
  );
}
