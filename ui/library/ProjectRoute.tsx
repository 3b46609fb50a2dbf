/**
 * The view of "/project/:projectId": opens the project in the workspace store (or refreshes it
 * when it is already ready), shows only a structure whose id is the route's, and goes back to
 * the library through `close()`. When leaving fails because the open screenplay could not be
 * saved, the view stays and offers to try again or to leave without saving. It lists the
 * project's screenplays, season by season for a series, each opening its editor route, and adds
 * an episode to a season. Opening a project focuses its heading; going back to the library tells
 * the library which project was left. The list is drawn from the structure's summaries; a screenplay's
 * content is read only for a new episode, which takes the settings of the last edited one.
 */
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useNavigate, useParams } from 'react-router';
import { Plus } from '@phosphor-icons/react';
import { branding } from '../i18n/branding';
import { Button } from '../shell/controls';
import { toStorageError } from '../shell/errors';
import type { ProjectStructure } from '../shell/records';
import { useProjectAccess } from '../shell/stubs/projectAccess';
import { useServices, useStores, useWorkspaceStore } from '../app/AppProvider';
import { projectPath, type LibraryReturn } from './LibraryView';
import { episodeDocumentKey, isSeriesKind, newDocumentFromContent, newEpisodeScreenplay } from './projectInputs';
import { episodeScriptName, loadScriptSettings, scriptNames, type ScriptName } from './projectScripts';
import { StructureNameDialog } from './StructureNameDialog';
import { pageEighths } from './ProjectCard';
import { formatEighths } from '../screenplay/pageMeasures';
import { relativeDateLabel } from '../shell/controls/dates';
import { useDateLocale } from '../shell/controls/useDateLocale';
import { materialPath } from '../material/paths';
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
  const shownId = shown?.id ?? null;
  const heading = useRef<HTMLHeadingElement>(null);

  // Opening a project moves the focus to its heading, once its structure is there.
  useEffect(() => {
    if (shownId !== null) heading.current?.focus();
  }, [shownId]);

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
          {shown && (
            <h1 ref={heading} tabIndex={-1} className={`${styles.heading} ${styles.projectHeading}`} title={shown.title}>
              {shown.title}
            </h1>
          )}
        </div>
        {shown && (
          <Link to={materialPath(shown.id)} className={styles.materialLink}>
            {t('material.title')}
          </Link>
        )}
      </header>
      <main className={styles.stage} data-region="main">
        {leaveNotice}
        {shown ? <ProjectScripts structure={shown} /> : <p className={styles.muted}>{t('workspace.loading')}</p>}
      </main>
    </div>
  );
}

type Season = ProjectStructure['seasons'][number];

/** Scenes, pages in eighths when above 0, and when the screenplay was last edited. */
function useScriptFacts(structure: ProjectStructure): (documentId: string) => string {
  const { t } = useTranslation();
  const locale = useDateLocale();
  return (documentId) => {
    const document = structure.documents.find((candidate) => candidate.id === documentId);
    if (!document) return '';
    const facts = [t('library.scenes', { count: document.summary.sceneCount })];
    if (document.summary.pageEstimate > 0) facts.push(t('library.pages', { pages: formatEighths(pageEighths(document.summary.pageEstimate)) }));
    facts.push(relativeDateLabel(document.updatedAt, locale, { today: t('common.today'), yesterday: t('common.yesterday') }));
    return facts.join(' · ');
  };
}

function ScriptList({ structure, scripts }: { structure: ProjectStructure; scripts: ScriptName[] }) {
  const facts = useScriptFacts(structure);
  return (
    <ul className={styles.scripts}>
      {scripts.map((script) => (
        <li key={script.documentId} className={styles.scriptEntry}>
          <Link className={styles.scriptLink} to={`${projectPath(structure.id)}/${encodeURIComponent(script.documentId)}`}>
            {script.mark && (
              <span className={styles.scriptMark} aria-hidden="true">
                {script.mark}
              </span>
            )}
            {script.name}
          </Link>
          <span className={styles.muted}>{facts(script.documentId)}</span>
        </li>
      ))}
    </ul>
  );
}

function ProjectScripts({ structure }: { structure: ProjectStructure }) {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const { storage } = useServices();
  const { workspace } = useStores();
  const access = useProjectAccess();
  const [newEpisodeIn, setNewEpisodeIn] = useState<Season | null>(null);
  const episodeLabel = (number: number) => t('workspace.structure.episode', { number });
  const seasonLabel = (season: Season) => season.title || t('workspace.structure.season', { number: season.number });

  if (!isSeriesKind(structure.kind)) {
    return (
      <section className={styles.projects} data-testid="project-scripts">
        <h2 className={styles.sectionHeading}>{t('folder.script')}</h2>
        <ScriptList structure={structure} scripts={scriptNames(structure, episodeLabel)} />
      </section>
    );
  }

  const addEpisode = async (season: Season, title: string) => {
    const settings = await loadScriptSettings(storage, structure, i18n.resolvedLanguage ?? i18n.language);
    const content = newEpisodeScreenplay(structure.title, title, settings.language, settings.pageFormat, settings.scriptFormat);
    const answer = await workspace.getState().addEpisode(season.id, title, newDocumentFromContent(episodeDocumentKey, title, content));
    setNewEpisodeIn(null);
    const last = answer.seasons.find((candidate) => candidate.id === season.id)?.episodes.at(-1);
    if (last) void navigate(`${projectPath(answer.id)}/${encodeURIComponent(last.documentId)}`);
  };
  const nextNumber = (season: Season) => Math.max(0, ...season.episodes.map((episode) => episode.number)) + 1;

  return (
    <section className={styles.projects} data-testid="project-scripts">
      <h2 className={styles.sectionHeading}>{t('folder.scripts')}</h2>
      {structure.seasons.map((season) => (
        <div key={season.id} className={styles.season}>
          <div className={styles.seasonHead}>
            <h3 className={styles.seasonHeading}>{seasonLabel(season)}</h3>
            <Button
              size="sm"
              aria-label={t('folder.newEpisodeIn', { season: seasonLabel(season) })}
              isDisabled={!access.canEdit}
              onPress={() => setNewEpisodeIn(season)}
            >
              <Plus aria-hidden="true" />
              {t('folder.addEpisode')}
            </Button>
          </div>
          <ScriptList
            structure={structure}
            scripts={season.episodes.map((episode) => episodeScriptName(structure, season, episode, episodeLabel))}
          />
        </div>
      ))}
      {newEpisodeIn && (
        <StructureNameDialog
          heading={t('folder.newEpisodeIn', { season: seasonLabel(newEpisodeIn) })}
          field={{ label: t('folder.episodeTitle'), placeholder: episodeLabel(nextNumber(newEpisodeIn)) }}
          submitLabel={t('folder.create')}
          canEdit={access.canEdit}
          onSubmit={(title) => addEpisode(newEpisodeIn, title)}
          onClose={() => setNewEpisodeIn(null)}
        />
      )}
    </section>
  );
}
