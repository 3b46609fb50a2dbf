/**
 * The route of "/project/:projectId/:documentId": the project held open in the workspace store,
 * a bar with the way back, the save state and the theme, and the document view.
 */
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useParams } from 'react-router';
import { ThemeSwitch } from '../shell/controls/theme';
import { useStores } from '../app/AppProvider';
import { DocumentView } from './DocumentView';
import { SaveIndicator } from './SaveIndicator';
import styles from './DocumentView.module.css';

export function DocumentRoute() {
  const { t } = useTranslation();
  const { projectId = '', documentId = '' } = useParams();
  const { workspace } = useStores();
  useEffect(() => {
    const held = workspace.getState();
    if (held.projectId !== projectId) void held.open(projectId);
  }, [workspace, projectId]);
  return (
    <div className={styles.frame}>
      <header className={styles.topbar} data-region="toolbar">
        <div className={styles.topbarGroup}>
          <Link className={styles.back} to={`/project/${encodeURIComponent(projectId)}`}>
            {t('editor.backToProject')}
          </Link>
          <SaveIndicator />
        </div>
        <ThemeSwitch />
      </header>
      <DocumentView projectId={projectId} documentId={documentId} />
    </div>
  );
}
