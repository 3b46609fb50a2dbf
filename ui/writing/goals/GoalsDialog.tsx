/**
 * The goals dialog of the open script, while the workspace asks for it. Its content comes in a
 * chunk of its own, fetched when the dialog is first opened: a script's opening does without the
 * calendar's code its date field carries.
 */
import { useTranslation } from 'react-i18next';
import { useStores } from '../../shell/services';
import { chunk } from '../../shell/chunk';
import { useChunk } from '../../shell/useChunk';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { useWritingSession } from '../ui/hooks';

export const goalsDialogBody = chunk(() => import('./GoalsDialogBody'));

export function GoalsDialog() {
  const { t } = useTranslation();
  const { workspace, settings: settingsStore } = useStores();
  const session = useWritingSession();
  const projectId = useWorkspaceStore((state) => state.projectId);
  const open = useWorkspaceStore((state) => state.goalsDialog);
  const shown = open && session !== null && projectId !== null;
  // Each opening asks again for a chunk whose fetch failed.
  const body = useChunk(goalsDialogBody, shown, open);
  if (!shown || body === null) return null;
  const { GoalsDialogBody } = body;
  return <GoalsDialogBody key={session.documentId} projectId={projectId} onClose={() => workspace.getState().setGoalsDialog(false)} settingsStore={settingsStore} t={t} />;
}
