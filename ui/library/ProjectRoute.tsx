/**
 * The view of "/project/:projectId": opens the project in the workspace store (or refreshes it
 * when it is already ready), shows only a structure whose id is the route's, and goes back to
 * the library through `close()`. When leaving fails because the open screenplay could not be
 * saved, the view stays and offers to try again or to leave without saving.
 */
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useNavigate, useParams } from 'react-router';
import { branding } from '../i18n/branding';
import { Button } from '../shell/controls';
import { toStorageError } from '../shell/errors';
import type { ProjectStructure } from '../shell/records';
import { useServices, useStores, useWorkspaceStore } from '../shell/app/AppProvider';
import { projectPath } from './LibraryView';
import { scriptNames } from './projectScripts';
import styles from './LibraryView.module.css';

export function ProjectRoute() {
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
      void navigate('/');
    } catch (failure) {
      console.error('Closing the project failed.', failure);
      setLeaveError(toStorageError(failure).message);
    }
  };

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

  return (
    <div className={styles.page}>
      <header className={styles.topbar} data-region="topbar">
        <div className={styles.brand}>
          <Button variant="ghost" onPress={() => void leave()}>
            {t('workspace.backToLibrary')}
          </Button>
          {shown && <h1 className={styles.heading}>{shown.title}</h1>}
        </div>
      </header>
      <main className={styles.stage} data-region="main">
        {leaveNotice}
        {shown ? (
          <ul className={styles.scripts} data-testid="project-scripts">
            {scriptNames(shown, (number) => t('workspace.structure.episode', { number })).map((script) => (
              <li key={script.documentId}>
                <Link className={styles.scriptLink} to={`${projectPath(shown.id)}/${encodeURIComponent(script.documentId)}`}>
                  {script.mark && <span className={styles.scriptMark}>{script.mark}</span>}
                  {script.name}
                </Link>
              </li>
            ))}
          </ul>
        ) : (
          <p className={styles.muted}>{t('workspace.loading')}</p>
        )}
      </main>
    </div>
  );
}
