/**
 * The project workspace on "/project/:projectId/:documentId": the top bar, then three regions
 * (navigator, editor, inspector) side by side, resizable and collapsible, or as sheets over the
 * editor in a narrow window; focus mode hides all but the editor. The route's `scene` and `find`
 * parameters are handed to the open session once, then removed from the address.
 */
import { useCallback, useDeferredValue, useEffect, useRef, useState, useSyncExternalStore, type ComponentType, type ReactNode } from 'react';
import type * as Y from 'yjs';
import { useTranslation } from 'react-i18next';
import { useNavigate, useParams, useSearchParams } from 'react-router';
import { Group, Panel, Separator, type PanelImperativeHandle } from 'react-resizable-panels';
import { branding } from '../../i18n/branding';
import { Button } from '../../shell/controls';
import { useServices, useStores, useUiStore } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { useSettingsStore } from '../../shell/frame';
import { insideDialog } from '../../shell/shortcuts/handler';
import { useShortcutLabel } from '../../shell/shortcuts/useShortcutLabel';
import { useAfterFrame } from '../../shell/useAfterFrame';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { readStructureColors, observeStructureColors, type StructureColors } from '../../documents/structureColors';
import type { ScreenplayMeta, ScriptFormat } from '../../screenplay/contentSchema';
import { projectPath } from '../../shell/paths';
import { structureWithDraftAsMain } from '../../documents/drafts';
import { chooseDocument, editorMinWidth, panelLimits, panelState, panelWidth, resizeOutcome, type Side } from './layout';
import { Inspector } from './Inspector';
import { SceneNavigator } from './SceneNavigator';
import { StructureList } from './StructureList';
import { HeaderFooterDialog } from './HeaderFooterDialog';
import { TitlePageDialog } from './TitlePageDialog';
import { PageCanvas } from '../pageView/PageCanvas';
import { TopBar } from './TopBar';
import { AccessBanner } from '../../cloud/AccessBanner';
import { useOpenDocument as useDocumentSession, useOpenDocumentField as useSessionField } from '../../documents/useOpenDocument';
import type { OpenDocument as DocumentSession } from '../../documents/openDocument';
import { projectViews, viewShown } from './views';
import { workspaceSlots, type WorkspaceToolProps } from './slots';
import { useCompact } from './useCompact';
import styles from './workspace.module.css';
import { SuggestToggle } from '../suggestions/SuggestToggle';

export type PageMeta = Pick<ScreenplayMeta, 'language' | 'formatProfile' | 'scriptFormat'>;
/** `onLoaded` hears the loaded script's meta before its editor is made. */
export type DocumentViewProps = { projectId: string; documentId: string; onLoaded?: (meta: PageMeta) => void };

const noColors: StructureColors = new Map();
const fallbackMeta: PageMeta = { language: 'de', formatProfile: 'screenplay-a4' };
const visibilityKey = { navigator: 'layout.navigator.visible', inspector: 'layout.inspector.visible' } as const;
const widthKey = { navigator: 'layout.navigator.width', inspector: 'layout.inspector.width' } as const;

const colorCache = new WeakMap<Y.Doc, StructureColors>();

function useStructureColors(doc: Y.Doc | null | undefined): StructureColors {
  const subscribe = useCallback(
    (listener: () => void) =>
      doc
        ? observeStructureColors(doc, () => {
            colorCache.delete(doc);
            listener();
          })
        : () => undefined,
    [doc],
  );
  return useSyncExternalStore(subscribe, () => {
    if (!doc) return noColors;
    let colors = colorCache.get(doc);
    if (colors === undefined) {
      colors = readStructureColors(doc);
      colorCache.set(doc, colors);
    }
    return colors;
  });
}

/**
 * The page canvas around the document view, in the page geometry of the open session's meta, or
 * of the loaded script's until its session exists: the editor then lays out its pages once, in
 * their own geometry. `onShown` hears that the script is loaded, in the render that makes its editor.
 */
export function EditorCanvas({
  DocumentView,
  projectId,
  documentId,
  onShown,
}: Omit<DocumentViewProps, 'onLoaded'> & { DocumentView: ComponentType<DocumentViewProps>; onShown?: (documentId: string) => void }) {
  const session = useDocumentSession();
  const [loaded, setLoaded] = useState<{ documentId: string; meta: PageMeta } | null>(null);
  const onLoaded = useCallback(
    (meta: PageMeta) => {
      setLoaded({ documentId, meta });
      onShown?.(documentId);
    },
    [documentId, onShown],
  );
  const pageMeta = useSessionField(session, (state) => state.meta, loaded?.documentId === documentId ? loaded.meta : fallbackMeta);
  return (
    <PageCanvas meta={pageMeta}>
      <DocumentView key={documentId} projectId={projectId} documentId={documentId} onLoaded={onLoaded} />
    </PageCanvas>
  );
}

/** How long the panels wait at most for the script's editor (a load that fails or takes long), in ms. */
const panelsWaitMs = 1500;

/**
 * Which panels around the editor are drawn: the navigator from a task after the frame that first
 * shows the script's editor (or, without one, after the workspace's first frame), or `panelsWaitMs`
 * after the workspace first stood; the inspector in a task after the navigator's frame, the
 * workspace's parts after the inspector's. Drawn once, they stay. Their first drawing is most of the
 * workspace's: drawn with it, and with each other, it held the page in one task.
 */
function usePanelsDrawn(withoutEditor: boolean): { navigator: boolean; inspector: boolean; parts: boolean; editorShown: () => void } {
  const [ready, setReady] = useState(false);
  if (withoutEditor && !ready) setReady(true);
  const editorShown = useCallback(() => setReady(true), []);
  useEffect(() => {
    if (ready) return;
    const timer = setTimeout(() => setReady(true), panelsWaitMs);
    return () => clearTimeout(timer);
  }, [ready]);
  const navigator = useAfterFrame(ready, false);
  const inspector = useAfterFrame(navigator, false);
  const parts = useAfterFrame(inspector, false);
  return { navigator, inspector, parts, editorShown };
}

/** Flushes the session (a failure is ignored), then navigates. */
function useFlushThenNavigate() {
  const navigate = useNavigate();
  const { workspace } = useStores();
  return useCallback(
    async (to: string) => {
      await workspace.getState().session?.flush().catch(() => undefined);
      void navigate(to);
    },
    [navigate, workspace],
  );
}

export function WorkspaceView({ DocumentView, saveStatus }: { DocumentView: ComponentType<DocumentViewProps>; saveStatus?: ReactNode }) {
  const { t } = useTranslation();
  const { projectId = '', documentId: routeDocumentId } = useParams();
  const [search, setSearch] = useSearchParams();
  const navigate = useNavigate();
  const { platform } = useServices();
  const stores = useStores();
  const { workspace, settings: settingsStore } = stores;
  const access = useProjectAccess();
  const status = useWorkspaceStore((state) => state.status);
  const manifest = useWorkspaceStore((state) => state.manifest);
  const error = useWorkspaceStore((state) => state.error);
  const focusMode = useWorkspaceStore((state) => state.focusMode);
  const view = useWorkspaceStore((state) => state.view);
  const session = useDocumentSession();
  // The panels (tools, navigator, inspector and the workspace's parts) take a newly registered
  // session in a render after the page's, one React breaks into slices: a long script registers
  // its session right after its last slice, and the panels' first drawing with it stalled the page.
  const panelSession = useDeferredValue(session);
  const structure = manifest !== null && manifest.id === projectId ? manifest : null;
  const documentId = structure ? chooseDocument(structure, routeDocumentId) : null;
  const scriptFormat: ScriptFormat = useSessionField(session, (state) => state.meta.scriptFormat ?? 'screenplay', 'screenplay');
  const colors = useStructureColors(session?.doc);
  const compact = useCompact();
  const flushThenNavigate = useFlushThenNavigate();
  const [titlePage, setTitlePage] = useState(false);
  const [headerFooterOpen, setHeaderFooter] = useState(false);
  const headerFooterRequested = useUiStore((state) => state.headerFooter);
  const headerFooter = headerFooterOpen || (headerFooterRequested && session !== null);
  const exitKey = useShortcutLabel('app.exitFocusMode');
  const suggesting = useWorkspaceStore((state) => state.suggesting);
  // The chosen view stays with the script that offers it: another script opens in its script view.
  const shownView = viewShown(view, compact, scriptFormat);
  // The panels wait for the script's editor only where one is drawn.
  const panels = usePanelsDrawn(session !== null || (structure !== null && (documentId === null || shownView !== 'script')));
  const sessionShowing = session !== null && session.documentId === documentId;
  // A long script's editor registers its session only once its last slice stands: until the
  // panels have it, they tell that the script is being opened, not that it has no scenes or words.
  const [loadedDocument, setLoadedDocument] = useState<string | null>(null);
  const { editorShown } = panels;
  const onEditorShown = useCallback(
    (shown: string) => {
      setLoadedDocument(shown);
      editorShown();
    },
    [editorShown],
  );
  const opening = documentId !== null && loadedDocument === documentId && shownView === 'script' && panelSession?.documentId !== documentId;
  useEffect(() => {
    if (sessionShowing && shownView !== view) workspace.getState().setView(shownView);
  }, [sessionShowing, shownView, view, workspace]);

  useEffect(() => {
    void workspace.getState().open(projectId);
  }, [workspace, projectId]);

  useEffect(() => {
    if (structure && documentId !== null && documentId !== routeDocumentId) {
      void navigate({ pathname: `${projectPath(projectId)}/${encodeURIComponent(documentId)}`, search: search.toString() }, { replace: true });
    }
  }, [structure, documentId, routeDocumentId, navigate, projectId, search]);

  const title = structure ? `${structure.title} – ${branding.productName}` : branding.productName;
  useEffect(() => {
    document.title = title;
    void platform.setWindowTitle(title).catch(() => undefined);
  }, [platform, title]);

  // The route's scene and find parameters reach the session once it shows the chosen document.
  const sceneParam = search.get('scene');
  const findParam = search.get('find');
  // A comment named in the address opens the inspector on it.
  const commentParam = search.get('comment');
  useEffect(() => {
    if (session === null || session.documentId !== documentId || commentParam === null) return;
    if (/^[A-Za-z0-9_-]{1,64}$/.test(commentParam)) {
      settingsStore.getState().set('layout.inspector.visible', true);
      workspace.getState().setFocusMode(false);
      workspace.getState().focusComment(commentParam);
    }
    const next = new URLSearchParams(search);
    next.delete('comment');
    setSearch(next, { replace: true });
  }, [session, documentId, commentParam, search, setSearch, settingsStore, workspace]);

  // A document opened again without a scene in the address goes back to the scene the caret last
  // stood in; from then on every scene the caret enters is kept.
  const placed = useRef<DocumentSession | null>(null);
  useEffect(() => {
    if (session === null || session.documentId !== documentId || placed.current === session) return;
    placed.current = session;
    const kept = stores.ui.getState().scenePlaces[documentId];
    if (kept !== undefined && sceneParam === null && findParam === null && kept !== session.store?.getState().activeSceneId) requestAnimationFrame(() => session.goToScene?.(kept));
  }, [session, documentId, sceneParam, findParam, stores]);
  useEffect(() => {
    const store = session?.store;
    const shown = session?.documentId;
    if (store === undefined || shown === undefined) return;
    return store.subscribe((state, previous) => {
      if (state.activeSceneId !== previous.activeSceneId && state.activeSceneId !== null) stores.ui.getState().keepScenePlace(shown, state.activeSceneId);
    });
  }, [session, stores]);

  useEffect(() => {
    if (session === null || session.documentId !== documentId || (sceneParam === null && findParam === null)) return;
    requestAnimationFrame(() => {
      if (sceneParam !== null) session.goToScene?.(sceneParam);
      if (findParam !== null) session.openSearch?.('find', findParam);
    });
    const next = new URLSearchParams(search);
    next.delete('scene');
    next.delete('find');
    setSearch(next, { replace: true });
  }, [session, documentId, sceneParam, findParam, search, setSearch]);

  // Entering the compact layout hides both side panels.
  useEffect(() => {
    if (!compact) return;
    const { set } = settingsStore.getState();
    set('layout.navigator.visible', false);
    set('layout.inspector.visible', false);
  }, [compact, settingsStore]);

  if (status === 'error') {
    return (
      <div className={styles.message} role="alert">
        <p>{t('workspace.openError')}</p>
        {error && <p className={styles.muted}>{error}</p>}
        <Button
          onPress={() => {
            void workspace
              .getState()
              .close()
              .catch((failure: unknown) => console.error('Closing the project failed.', failure))
              .then(() => navigate('/'));
          }}
        >
          {t('workspace.backToLibrary')}
        </Button>
      </div>
    );
  }
  if (structure === null) return <p className={styles.message}>{t('workspace.loading')}</p>;

  const openDocument = (id: string) => void flushThenNavigate(`${projectPath(projectId)}/${encodeURIComponent(id)}`);
  // An open side draft stands in its main draft's place.
  const presented = documentId === null ? structure : structureWithDraftAsMain(structure, documentId);
  const ProjectView = shownView !== 'script' ? projectViews[shownView] : undefined;
  const toolProps: WorkspaceToolProps = { session: panelSession, structure, onEditHeaderFooter: () => setHeaderFooter(true) };

  return (
    <div className={styles.workspace} data-focus-mode={focusMode ? 'true' : undefined}>
      {!focusMode && (
        <TopBar
          structure={presented}
          documentId={documentId}
          scriptFormat={scriptFormat}
          compact={compact}
          hasSession={session !== null}
          onBack={() => void flushThenNavigate(projectPath(projectId))}
          onTitlePage={() => setTitlePage(true)}
          status={saveStatus}
          tools={
            <>
              {workspaceSlots.tools.map((Tool, at) => (
                <Tool key={at} {...toolProps} />
              ))}
              <SuggestToggle
                access={access}
                switched={suggesting}
                hasEditor={session !== null && view === 'script'}
                onChange={(on) => workspace.getState().setSuggesting(on)}
                focusEditor={() => session?.focus?.()}
              />
              {workspaceSlots.lateTools.map((Tool, at) => (
                <Tool key={at} {...toolProps} />
              ))}
            </>
          }
        />
      )}
      {!focusMode && <AccessBanner />}
      <Regions
        compact={compact}
        focusMode={focusMode}
        navigator={
          panels.navigator && (
            <>
              <StructureList structure={presented} documentId={documentId} scriptFormat={scriptFormat} onOpen={openDocument} />
              <SceneNavigator
                session={panelSession}
                opening={opening}
                canEdit={access.canEdit}
                colors={colors}
                onJumped={() => compact && settingsStore.getState().set('layout.navigator.visible', false)}
              />
            </>
          )
        }
        editor={
          documentId === null ? (
            <p className={styles.message}>{t('workspace.documentMissing')}</p>
          ) : (
            <>
              {!focusMode ? workspaceSlots.editorBanners.map((Banner, at) => <Banner key={at} documentId={documentId} />) : null}
              <div className={styles.editorSlot} hidden={ProjectView !== undefined}>
                <EditorCanvas DocumentView={DocumentView} projectId={projectId} documentId={documentId} onShown={onEditorShown} />
              </div>
              {ProjectView && (
                <ProjectView
                  projectId={projectId}
                  documentId={documentId}
                  onOpenScene={(sceneId, other) => {
                    if (other !== undefined && other !== documentId) {
                      void flushThenNavigate(`${projectPath(projectId)}/${encodeURIComponent(other)}?scene=${encodeURIComponent(sceneId)}`);
                      return;
                    }
                    workspace.getState().setView('script');
                    requestAnimationFrame(() => session?.goToScene?.(sceneId));
                  }}
                />
              )}
            </>
          )
        }
        inspector={panels.inspector && <Inspector session={panelSession} canEdit={access.canEdit} opening={opening} />}
      />
      {focusMode && (
        <button type="button" className={styles.exitFocus} onClick={() => workspace.getState().setFocusMode(false)}>
          {t('workspace.exitFocusMode')} <kbd>{exitKey}</kbd>
        </button>
      )}
      {titlePage && <TitlePageDialog onClose={() => setTitlePage(false)} />}
      {headerFooter && (
        <HeaderFooterDialog
          onClose={() => {
            setHeaderFooter(false);
            stores.ui.getState().setHeaderFooter(false);
          }}
        />
      )}
      {panels.parts && workspaceSlots.parts.map((Part, at) => <Part key={at} session={panelSession} projectId={projectId} />)}
    </div>
  );
}

type RegionsProps = { compact: boolean; focusMode: boolean; navigator: ReactNode; editor: ReactNode; inspector: ReactNode };

function Regions({ compact, focusMode, navigator, editor, inspector }: RegionsProps) {
  const { t } = useTranslation();
  const { settings: settingsStore } = useStores();
  // The layout's own settings alone: the others change while the writer types (the words of the
  // day, the writing record), and the panels drawn again lay the whole workspace out again.
  const navigatorVisible = useSettingsStore((state) => state.settings['layout.navigator.visible']);
  const inspectorVisible = useSettingsStore((state) => state.settings['layout.inspector.visible']);
  const navigatorWidth = useSettingsStore((state) => state.settings['layout.navigator.width']);
  const inspectorWidth = useSettingsStore((state) => state.settings['layout.inspector.width']);
  const refs = { navigator: useRef<PanelImperativeHandle | null>(null), inspector: useRef<PanelImperativeHandle | null>(null) };
  const states = {
    navigator: panelState(navigatorVisible, focusMode, compact),
    inspector: panelState(inspectorVisible, focusMode, compact),
  };
  const widths = {
    navigator: panelWidth('navigator', navigatorWidth),
    inspector: panelWidth('inspector', inspectorWidth),
  };
  const anySheet = states.navigator.sheet || states.inspector.sheet;
  const hideBoth = () => {
    const { set } = settingsStore.getState();
    set('layout.navigator.visible', false);
    set('layout.inspector.visible', false);
  };


  useEffect(() => {
    for (const side of ['navigator', 'inspector'] as const) {
      const panel = refs[side].current;
      if (!panel) continue;
      if (states[side].expanded && panel.isCollapsed()) panel.resize(widths[side]);
      else if (!states[side].expanded && !panel.isCollapsed()) panel.collapse();
    }
  });

  useEffect(() => {
    if (!anySheet) return;
    const onKey = (event: KeyboardEvent) => {
      // The editor keeps every Escape to itself, so a press from it still closes the sheets.
      const fromEditor = event.target instanceof Element && event.target.closest('[contenteditable="true"]') !== null;
      if (event.key !== 'Escape' || (event.defaultPrevented && !fromEditor) || insideDialog(event.target)) return;
      event.preventDefault();
      hideBoth();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  const onLayoutChanged = (_layout: unknown, meta: { isUserInteraction: boolean }) => {
    if (!meta.isUserInteraction || focusMode || compact) return;
    const { set } = settingsStore.getState();
    for (const side of ['navigator', 'inspector'] as const) {
      const size = refs[side].current?.getSize().inPixels;
      if (size === undefined) continue;
      const outcome = resizeOutcome(side, size);
      set(visibilityKey[side], outcome.visible);
      if (outcome.visible) set(widthKey[side], outcome.width);
    }
  };

  const side = (name: Side, content: ReactNode) => {
    const state = states[name];
    const label = name === 'navigator' ? t('workspace.navigatorRegion') : t('workspace.inspectorRegion');
    return (
      <Panel
        id={name}
        panelRef={refs[name]}
        collapsible
        collapsedSize={0}
        minSize={panelLimits[name].min}
        maxSize={panelLimits[name].max}
        defaultSize={state.expanded ? widths[name] : 0}
        groupResizeBehavior="preserve-pixel-size"
        className={styles.sidePanel}
      >
        {!state.sheet && (
          <aside className={styles.region} data-region={name} aria-label={label} tabIndex={-1} inert={!state.expanded}>
            {content}
          </aside>
        )}
      </Panel>
    );
  };

  return (
    <div className={styles.regions}>
      <Group orientation="horizontal" className={styles.group} onLayoutChanged={onLayoutChanged}>
        {side('navigator', navigator)}
        <Separator className={styles.separator} disabled={!states.navigator.expanded} data-hidden={!states.navigator.expanded || undefined} />
        <Panel id="editor" minSize={compact ? 0 : editorMinWidth} className={styles.editorPanel}>
          <main className={styles.editorRegion} aria-label={t('workspace.editorRegion')}>
            {editor}
          </main>
        </Panel>
        <Separator className={styles.separator} disabled={!states.inspector.expanded} data-hidden={!states.inspector.expanded || undefined} />
        {side('inspector', inspector)}
      </Group>
      {anySheet && (
        <>
          <button type="button" className={styles.scrim} aria-label={t('workspace.closeSheet')} onClick={hideBoth} />
          {states.navigator.sheet && (
            <aside className={`${styles.sheet} ${styles.sheetStart}`} data-region="navigator" aria-label={t('workspace.navigatorRegion')} tabIndex={-1}>
              {navigator}
            </aside>
          )}
          {states.inspector.sheet && (
            <aside className={`${styles.sheet} ${styles.sheetEnd}`} data-region="inspector" aria-label={t('workspace.inspectorRegion')} tabIndex={-1}>
              {inspector}
            </aside>
          )}
        </>
      )}
    </div>
  );
}
