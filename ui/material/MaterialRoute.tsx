/**
 * The view of "/project/:projectId/material/:tab": a project's texts, characters, sketches and
 * moodboards, one tab each, under a bar that leads back to the project.
 */
import { lazy, Suspense } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useNavigate, useParams } from 'react-router';
import { Tab, TabList, TabPanel, Tabs, type Key } from 'react-aria-components';
import { ArrowLeft } from '@phosphor-icons/react';
import { materialPath, materialTabs, type MaterialTab } from './paths';
import { useMaterialProject } from './useMaterialProject';
import { TextsView } from './TextsView';
import styles from './Material.module.css';


const SketchesView = lazy(async () => ({ default: (await import('./SketchesView')).SketchesView }));
const MoodboardsView = lazy(async () => ({ default: (await import('./MoodboardsView')).MoodboardsView }));
const CharactersView = lazy(async () => ({ default: (await import('./CharactersView')).CharactersView }));

export function MaterialRoute() {
  const { t } = useTranslation();
  const { projectId = '', tab = 'texts' } = useParams();
  const navigate = useNavigate();
  const project = useMaterialProject(projectId);
  const current: MaterialTab = (materialTabs as readonly string[]).includes(tab) ? (tab as MaterialTab) : 'texts';
  const choose = (key: Key) => void navigate(materialPath(projectId, key as MaterialTab), { replace: true });
  const fallback = <p className={styles.notice}>{t('material.loading')}</p>;

  return (
    <div className={styles.page}>
      <header className={styles.topbar}>
        <Link to={`/project/${encodeURIComponent(projectId)}`} className={styles.back}>
          <ArrowLeft size={16} aria-hidden="true" />
          {t('material.back')}
        </Link>
        <h1 className={styles.heading}>
          {project.structure?.title ?? ''} <span className={styles.muted}>· {t('material.title')}</span>
        </h1>
      </header>
      {project.error !== null && (
        <p role="alert" className={styles.notice}>
          {project.error}
        </p>
      )}
      <Tabs selectedKey={current} onSelectionChange={choose} className={styles.tabs}>
        <TabList aria-label={t('material.title')} className={styles.tabList}>
          {materialTabs.map((key) => (
            <Tab key={key} id={key} className={styles.tab}>
              {t(`material.tabs.${key}`)}
            </Tab>
          ))}
        </TabList>
        <TabPanel id="texts" className={styles.panel}>
          <TextsView projectId={projectId} project={project} />
        </TabPanel>
        <TabPanel id="characters" className={styles.panel}>
          <Suspense fallback={fallback}>
            <CharactersView projectId={projectId} project={project} />
          </Suspense>
        </TabPanel>
        <TabPanel id="sketches" className={styles.panel}>
          <Suspense fallback={fallback}>
            <SketchesView projectId={projectId} project={project} />
          </Suspense>
        </TabPanel>
        <TabPanel id="moodboards" className={styles.panel}>
          <Suspense fallback={fallback}>
            <MoodboardsView projectId={projectId} project={project} />
          </Suspense>
        </TabPanel>
      </Tabs>
    </div>
  );
}
