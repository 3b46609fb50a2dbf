/**
 * The start view: the library's projects as a keyboard-navigable grid of cards, the empty
 * state, the new-project dialog, the sample project, the notice of a pending take-over of
 * the former library, and the account menu with the banner of an expired sign-in. The view sorts nothing: the order is the listing's.
 */
import { lazy, Suspense, useEffect, useMemo, useRef, useState, useSyncExternalStore, type RefObject } from 'react';
import { GridLayout, GridList, GridListItem, Size, Virtualizer, type GridLayoutOptions } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { AccountMenu, ExpiredNotice } from '../account/AccountMenu';
import { branding } from '../i18n/branding';
import { CloudShelf } from '../cloud/CloudShelf';
import { useCloudOverview } from '../cloud/useCloudOverview';
import { AboutButton, Button, SegmentedControl, ThemeSwitch } from '../shell/controls';
import { toStorageError } from '../shell/errors';
import type { ProjectStructure } from '../shell/records';
import { useLibraryStore } from './storeHooks';
import { useServices, useStores } from '../shell/services';
import { useToolRequest } from '../shell/useToolRequest';
import { NewProjectDialog } from './NewProjectDialog';
import { ImportReading } from './ImportReading';
import { useImportFile } from './useImportFile';
import { pageFormatFor } from '../documents/projectInputs';
import { ProjectCard } from './ProjectCard';
import { lastEditedDocumentOf } from '../documents/lastEdited';
import { sampleProjectInput, sampleProjectTitle } from './sampleProject';
import { scopeFilter, teamLines, type TeamScope } from './teamScope';
import styles from './LibraryView.module.css';
import { projectPath } from '../shell/paths';

export { projectPath };

/** The navigation state of a return from a project: the card of `leftProject` takes the focus. */
export type LibraryReturn = { leftProject: string };

const leftProjectOf = (state: unknown): string | null =>
  typeof state === 'object' && state !== null && typeof (state as Partial<LibraryReturn>).leftProject === 'string'
    ? (state as LibraryReturn).leftProject
    : null;

/** Puts the focus on the card of the project just left, once that card is in the grid. */
function useFocusOnReturn(grid: RefObject<HTMLDivElement | null>, filled: boolean): void {
  const location = useLocation();
  const leftProject = leftProjectOf(location.state);
  const done = useRef<string | null>(null);
  useEffect(() => {
    if (leftProject === null || !filled || done.current === location.key) return;
    // The grid places its cards once it knows its size: look again on the next frames.
    let frame = 0;
    let tries = 0;
    const attempt = () => {
      const card = [...(grid.current?.querySelectorAll<HTMLElement>('[data-project]') ?? [])]
        .find((element) => element.dataset.project === leftProject)
        ?.closest<HTMLElement>('[role="row"]');
      if (card) {
        done.current = location.key;
        card.focus();
      } else if ((tries += 1) < 30) frame = requestAnimationFrame(attempt);
    };
    attempt();
    return () => cancelAnimationFrame(frame);
  }, [grid, filled, leftProject, location.key]);
}

/** The route of a project just created: its last edited screenplay when it has one. */
export function createdProjectPath(structure: ProjectStructure): string {
  const latest = lastEditedDocumentOf(structure);
  return latest === null ? projectPath(structure.id) : `${projectPath(structure.id)}/${encodeURIComponent(latest)}`;
}

// The import dialog and its readers load when a file has been chosen.
const importProjectDialog = () => import('./ImportProjectDialog');
const ImportProjectDialog = lazy(async () => ({ default: (await importProjectDialog()).ImportProjectDialog }));

const narrowQuery = '(max-width: 719px)';
/** Rough height of a card before it is measured: the sheet at the narrowest width and three lines. */
const estimatedCardHeight = 320;
/** Space between cards, also kept around them; the grid's style sheet pulls it back to the stage's edge. */
const cardGap = 24;

function subscribeNarrow(listener: () => void): () => void {
  const query = window.matchMedia(narrowQuery);
  query.addEventListener('change', listener);
  return () => query.removeEventListener('change', listener);
}
const readNarrow = () => window.matchMedia(narrowQuery).matches;

/**
 * The card grid scrolls itself and lays out only the cards in view, so a library of hundreds of
 * projects renders as fast as a short one. Columns fill the width with cards of at least 176 pixels (140 in a narrow
 * window); each row is as tall as its tallest measured card.
 */
function useCardLayout(): GridLayoutOptions {
  const narrow = useSyncExternalStore(subscribeNarrow, readNarrow, () => false);
  return useMemo(
    () => ({ minItemSize: new Size(narrow ? 140 : 176, estimatedCardHeight), minSpace: new Size(cardGap, cardGap), maxHorizontalSpace: cardGap }),
    [narrow],
  );
}

/** The scope as the choice shows it: one naming no team of the overview reads "all". */
const inScopeValue = (scope: TeamScope, teams: readonly { id: string }[]): TeamScope =>
  scope === 'all' || scope === 'personal' || teams.some((team) => team.id === scope) ? scope : 'all';

export function LibraryView() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const { storage, platform } = useServices();
  const stores = useStores();
  const status = useLibraryStore((state) => state.status);
  const projects = useLibraryStore((state) => state.projects);
  const error = useLibraryStore((state) => state.error);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [legacyPending, setLegacyPending] = useState(false);
  const language = (i18n.resolvedLanguage ?? i18n.language) === 'en' ? 'en' : 'de';
  const cardLayout = useCardLayout();
  const grid = useRef<HTMLDivElement>(null);
  const { overview, unreachable } = useCloudOverview();
  const [scope, setScope] = useState<TeamScope>('all');
  const inScope = useMemo(() => scopeFilter(scope, overview), [scope, overview]);
  const teams = useMemo(() => teamLines(overview), [overview]);
  const shown = useMemo(() => projects.filter((project) => inScope(project.id)), [projects, inScope]);
  const localIds = useMemo(() => new Set(projects.map((project) => project.id)), [projects]);

  useEffect(() => {
    let shown = true;
    void stores.library.getState().refresh();
    void platform.setWindowTitle(branding.productName).catch(() => undefined);
    storage.getAppInfo().then(
      (info) => {
        if (shown) setLegacyPending(info.legacyLibraryPending);
      },
      () => console.warn('App info unavailable.'),
    );
    return () => {
      shown = false;
    };
  }, [stores, storage, platform]);

  const openCreated = (structure: ProjectStructure) => void navigate(createdProjectPath(structure));
  const sampleExists = projects.some((project) => project.title === sampleProjectTitle);
  const empty = status === 'ready' && projects.length === 0;
  const filled = status === 'ready' && projects.length > 0;
  useFocusOnReturn(grid, filled);

  const createSample = async () => {
    setNotice(null);
    try {
      const structure = await stores.library.getState().createProject(sampleProjectInput(language, pageFormatFor(language)));
      openCreated(structure);
    } catch (failure) {
      setNotice(t('library.createError', { message: toStorageError(failure).message }));
    }
  };
  const imported = useImportFile(setNotice, importProjectDialog);
  const chooseImport = imported.choose;
  // The import asked for elsewhere (the command palette).
  useToolRequest('import', () => void chooseImport());
  const newProject = () => {
    setNotice(null);
    setDialogOpen(true);
  };

  return (
    <div className={styles.page}>
      <header className={styles.topbar} data-region="topbar">
        <div className={styles.brand}>
          <span className={styles.wordmark}>{branding.productName}</span>
          <h1 className={styles.heading}>{t('library.title')}</h1>
        </div>
        <div className={styles.tools}>
          <AccountMenu />
          <AboutButton />
          <ThemeSwitch />
          {filled && (
            <>
              {!sampleExists && <Button onPress={() => void createSample()}>{t('library.sampleProject')}</Button>}
              <Button isDisabled={imported.reading} onPress={() => void chooseImport()}>
                {t('library.importProject')}
              </Button>
              <Button variant="primary" onPress={newProject}>
                {t('library.newProject')}
              </Button>
            </>
          )}
        </div>
      </header>
      <ExpiredNotice />
      <main className={styles.stage} data-region="main">
        {(status === 'idle' || status === 'loading') && <p className={styles.muted}>{t('library.loading')}</p>}
        {status === 'error' && (
          <p role="alert" className={styles.alert}>
            {t('library.loadError')} {error}
          </p>
        )}
        {imported.reading && <ImportReading />}
        {notice !== null && (
          <p role="alert" className={styles.alert}>
            {notice}
          </p>
        )}
        {legacyPending && (
          <section className={styles.legacy}>
            <h2 className={styles.sectionHeading}>{t('library.legacyPending.title')}</h2>
            <p>{t('library.legacyPending.body')}</p>
          </section>
        )}
        {empty && (
          <section className={styles.empty} data-testid="library-empty">
            <div className={styles.blankPage} aria-hidden="true">
              <span className={styles.caret} />
            </div>
            <h2 className={styles.emptyTitle}>{t('library.empty.title')}</h2>
            <p className={styles.muted}>{t('library.empty.body')}</p>
            <div className={styles.emptyActions}>
              <Button variant="primary" onPress={newProject}>
                {t('library.newProject')}
              </Button>
              <Button onPress={() => void createSample()}>{t('library.sampleProject')}</Button>
              <Button isDisabled={imported.reading} onPress={() => void chooseImport()}>
                {t('library.importProject')}
              </Button>
            </div>
          </section>
        )}
        {filled && (
          <section className={`${styles.projects} ${styles.cardSection}`}>
            <h2 className={styles.sectionHeading}>{t('library.projectsLabel')}</h2>
            {overview && overview.teams.length > 0 && (
              <SegmentedControl
                label={t('cloud.teams.filter')}
                hideLabel
                size="sm"
                className={styles.scope}
                value={inScopeValue(scope, overview.teams)}
                onChange={setScope}
                options={[
                  { value: 'all', label: t('cloud.teams.all') },
                  { value: 'personal', label: t('cloud.teams.personal') },
                  ...overview.teams.map((team) => ({ value: team.id, label: team.name })),
                ]}
              />
            )}
            <Virtualizer layout={GridLayout} layoutOptions={cardLayout}>
              <GridList
                ref={grid}
                aria-label={t('library.projectsLabel')}
                layout="grid"
                className={styles.grid}
                items={shown}
                // The cards show the overview's team lines too: render them again when those change.
                dependencies={[teams]}
                disabledKeys={shown.filter((project) => project.missing).map((project) => project.id)}
                onAction={(key) => void navigate(projectPath(String(key)))}
              >
                {(project) => (
                  <GridListItem id={project.id} textValue={project.title} className={styles.gridItem}>
                    <ProjectCard project={project} team={teams.get(project.id) ?? null} />
                  </GridListItem>
                )}
              </GridList>
            </Virtualizer>
          </section>
        )}
        {status === 'ready' && (
          <CloudShelf overview={overview} unreachable={unreachable} inScope={inScope} localIds={localIds} onDownloaded={(structure) => void navigate(projectPath(structure.id))} />
        )}
      </main>
      {imported.file !== null && (
        <Suspense fallback={null}>
          <ImportProjectDialog
            key={imported.counter}
            file={imported.file}
            onClose={imported.drop}
            onImported={(structure) => {
              imported.drop();
              openCreated(structure);
            }}
          />
        </Suspense>
      )}
      <NewProjectDialog
        isOpen={dialogOpen}
        onOpenChange={setDialogOpen}
        defaultLanguage={language}
        onCreated={(structure) => {
          setDialogOpen(false);
          openCreated(structure);
        }}
      />
    </div>
  );
}
