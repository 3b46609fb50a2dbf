/**
 * The view of "/project/:projectId": opens the project in the workspace store (or refreshes it
 * when it is already ready), shows only a structure whose id is the route's in the project
 * folder, and goes back to the library through `close()`. When leaving fails because the open
 * screenplay could not be saved, the view stays and offers to try again or to leave without
 * saving. Opening a project focuses its heading; going back to the library tells the library
 * which project was left.
 */
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useParams } from 'react-router';
import { branding } from '../i18n/branding';
import { Button } from '../shell/controls';
import { toStorageError } from '../shell/errors';
import { useServices, useStores } from '../shell/services';
import { useWorkspaceStore } from '../documents/storeHooks';
import { projectRouteSlots } from './projectRouteSlots';
import { projectPath, type LibraryReturn } from './LibraryView';
import styles from './LibraryView.module.css';

/** `prefetchWorkspace` fetches the document workspace's code while the folder is open; it answers the cancel. */
export function ProjectRoute({ prefetchWorkspace }: { prefetchWorkspace?: () => () => void }) {
  const { t } = useTranslation();
  const { projectId = '' } = useParams();
  const navigate = useNavigate();
  const { platform } = useServices();
  const { workspace } = useStores();
  const status = useWorkspaceStore((state) => state.status);
  const manifest = useWorkspaceStore((state) => state.manifest);
  const error = useWorkspaceStore((state) => state.error);
  const [leaveError, setLeaveError] = useState<string | null>(null);
  const shown = manifest !== null && manifest.id === projectId ? manifest : null;
  const shownId = shown?.id ?? null;

  // Opening a project moves the focus to its heading, once its structure is there.
  useEffect(() => {
    if (shownId !== null) document.querySelector<HTMLElement>('[data-folder-heading]')?.focus({ preventScroll: true });
  }, [shownId]);

  useEffect(() => prefetchWorkspace?.(), [prefetchWorkspace]);

  useEffect(() => {
    const held = workspace.getState();
    if (held.projectId === projectId && held.status === 'ready') void held.refresh();
    else void held.open(projectId);
  }, [workspace, projectId]);

  const title = shown ? `${shown.title} – ${branding.productName}` : branding.productName;
  useEffect(() => {
    void platform.setWindowTitle(title).catch(() => undefined);
  }, [platform, title]);

  const leave = async (discard = false) => {
    try {
      await workspace.getState().close({ discard });
      setLeaveError(null);
      void navigate('/', { state: { leftProject: projectId } satisfies LibraryReturn });
    } catch (failure) {
      console.error('Closing the project failed.', failure);
      setLeaveError(toStorageError(failure).message);
    }
  };

  const Folder = projectRouteSlots.folder;
  const leaveNotice = leaveError !== null && (
    <div role="alert" className={styles.alert}>
      <p>{t('workspace.leaveError', { message: leaveError })}</p>
      <div className={styles.emptyActions}>
        <Button variant="danger" onPress={() => void leave(true)}>
          {t('workspace.closeDialog.discard')}
        </Button>
        <Button variant="primary" onPress={() => void leave()}>
          {t('workspace.closeDialog.retry')}
        </Button>
      </div>
    </div>
  );

  if (status === 'error') {
    return (
      <div className={styles.page}>
        <main className={styles.stage} data-region="main">
          <div role="alert" className={styles.alert}>
            <p>{t('workspace.openError')}</p>
            {error && <p className={styles.muted}>{error}</p>}
          </div>
          <div>
            <Button onPress={() => void leave()}>{t('workspace.backToLibrary')}</Button>
          </div>
          {leaveNotice}
        </main>
      </div>
    );
  }

  // A screenplay or one of its scenes opened from the folder shows the script, whichever view was last chosen.
  const openDocument = (documentId: string, search = '') => {
    workspace.getState().setView('script');
    void navigate(`${projectPath(projectId)}/${encodeURIComponent(documentId)}${search}`);
  };
  return (
    <div className={styles.page}>
      <main className={styles.folderStage} data-region="main">
        {leaveNotice}
        {shown ? (
          Folder && (
            <Folder
              structure={shown}
              onBack={() => void leave()}
              onOpenScript={(documentId) => openDocument(documentId)}
              onOpenScene={(documentId, sceneId) => openDocument(documentId, `?scene=${encodeURIComponent(sceneId)}`)}
            />
          )
        ) : (
          <p className={`${styles.muted} ${styles.folderLoading}`}>{t('workspace.loading')}</p>
        )}
      </main>
    </div>
  );
}
