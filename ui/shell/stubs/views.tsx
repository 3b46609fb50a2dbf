/**
 * STUBS of the routed views (owners: projects and structure for the library and project views,
 * documents and the screenplay editor for the document workspace). Each says plainly that its
 * view is not there yet and shows what the route gave it, plus the frame's own controls.
 */
import { Link, useParams, useSearchParams } from 'react-router';
import { useTranslation } from 'react-i18next';
import { branding } from '../../i18n/branding';
import { AboutButton } from '../controls/about';
import { ThemeCycleButton, ThemeSwitch } from '../controls/theme';
import styles from './views.module.css';

function StubPage({ title, children }: { title: string; children?: React.ReactNode }) {
  const { t } = useTranslation();
  return (
    <div className={styles.page}>
      <header className={styles.topbar} data-region="topbar">
        <span className={styles.wordmark}>{branding.productName}</span>
        <div className={styles.tools}>
          <ThemeSwitch />
          <ThemeCycleButton />
          <AboutButton />
        </div>
      </header>
      <main className={styles.stage} data-region="main">
        <h1 className={styles.title}>{title}</h1>
        <p className={styles.note} data-stub="view">
          {t('frameStubs.viewUnavailable')}
        </p>
        {children}
      </main>
    </div>
  );
}

export function DocumentWorkspaceView() {
  const { t } = useTranslation();
  const { projectId = '', documentId = '' } = useParams();
  const [query] = useSearchParams();
  return (
    <StubPage title={t('frameStubs.document', { projectId, documentId })}>
      <dl className={styles.facts} data-testid="route-query">
        <dt>scene</dt>
        <dd>{query.get('scene') ?? '–'}</dd>
        <dt>find</dt>
        <dd>{query.get('find') ?? '–'}</dd>
      </dl>
      <Link to={`/project/${encodeURIComponent(projectId)}`} className={styles.link}>
        {t('frameStubs.project', { projectId })}
      </Link>
    </StubPage>
  );
}
