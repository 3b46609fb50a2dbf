/**
 * The workspace's top bar: back to the project folder, the breadcrumb, the view switcher, the
 * collaborators present in a cloud project, its cloud entry and the tools of the open screenplay, then the panel
 * toggles, focus mode and the theme button.
 */
import { useRef, type ReactNode } from 'react';
import { Button as AriaButton } from 'react-aria-components';
import { ArrowLeft, CornersOut, FileText, SidebarSimple } from '@phosphor-icons/react';
import { useTranslation } from 'react-i18next';
import { IconButton, IconToggle, SegmentedControl, Select, ThemeCycleButton } from '../../shell/controls';
import { useStores } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { useSettingsStore } from '../../shell/frame';
import type { ProjectStructure } from '../../shell/records';
import { useShortcutLabel } from '../../shell/shortcuts/useShortcutLabel';
import { isSeriesKind } from '../../documents/projectInputs';
import type { ScriptFormat } from '../../screenplay/contentSchema';
import { ScriptTools } from '../scriptTools/ScriptTools';
import { CollaboratorList } from '../../cloud/CollaboratorList';
import { ProjectCloudButton } from '../../cloud/ProjectCloudButton';
import { ElementMenuButton } from './ElementMenuButton';
import { BarLabel, BarTooltip, ShortBarProvider, useBarFit } from '../../shell/controls/shortBar';
import { workspaceSlots } from './slots';
import { useOpenDocument } from '../../documents/useOpenDocument';
import { offeredViews, type WorkspaceViewId } from './views';
import styles from './workspace.module.css';
import { drawnText } from '../../shell/truncateText';

export type TopBarProps = {
  structure: ProjectStructure;
  documentId: string | null;
  scriptFormat: ScriptFormat;
  compact: boolean;
  hasSession: boolean;
  onBack: () => void;
  onTitlePage: () => void;
  /** The save status of the open screenplay, first among its tools. */
  status?: ReactNode;
  /** The tools after the title page button. */
  tools?: ReactNode;
};

/** Season and document of the breadcrumb, or only the document's noun outside a series. */
export function useBreadcrumb(structure: ProjectStructure, documentId: string | null, scriptFormat: ScriptFormat): string[] {
  const { t } = useTranslation();
  const crumbs = [structure.title];
  if (documentId === null) return crumbs;
  if (isSeriesKind(structure.kind)) {
    for (const season of structure.seasons) {
      const episode = season.episodes.find((candidate) => candidate.documentId === documentId);
      if (episode === undefined) continue;
      crumbs.push(drawnText(season.title) || t('workspace.structure.season', { number: season.number }));
      const label = t('workspace.structure.episode', { number: episode.number });
      crumbs.push(episode.title ? `${label} · ${drawnText(episode.title)}` : label);
      return crumbs;
    }
  }
  crumbs.push(t(`scriptNouns.${scriptFormat}`));
  return crumbs;
}

export function TopBar({ structure, documentId, scriptFormat, compact, hasSession, onBack, onTitlePage, status, tools }: TopBarProps) {
  const { t } = useTranslation();
  const { settings: settingsStore, workspace } = useStores();
  const view = useWorkspaceStore((state) => state.view);
  const navigatorVisible = useSettingsStore((state) => state.settings['layout.navigator.visible']);
  const inspectorVisible = useSettingsStore((state) => state.settings['layout.inspector.visible']);
  const navigatorKey = useShortcutLabel('app.toggleNavigator');
  const inspectorKey = useShortcutLabel('app.toggleInspector');
  const focusKey = useShortcutLabel('app.toggleFocusMode');
  const crumbs = useBreadcrumb(structure, documentId, scriptFormat);
  const session = useOpenDocument();
  const views = offeredViews(compact, scriptFormat === 'interactive');
  const set = settingsStore.getState().set;
  const bar = useRef<HTMLElement>(null);
  const end = useRef<HTMLDivElement>(null);
  const fit = useBarFit(bar, end);
  const short = fit !== 'labelled';
  const viewOptions = views.map((value) => ({ value, label: value === 'script' ? t(`scriptNouns.${scriptFormat}`) : t(`workspace.view.${value}`) }));
  const chooseView = (value: WorkspaceViewId) => {
    workspace.getState().setView(value);
    // Back in the script the page stands where the writer left it, wherever the caret is.
    if (value === 'script') requestAnimationFrame(() => session?.focus?.({ keepScroll: true }));
  };

  return (
    <ShortBarProvider value={short}>
    <header ref={bar} className={styles.topbar} data-region="toolbar" aria-label={t('workspace.toolbar')} tabIndex={-1} data-fit={fit}>
      <div className={styles.topbarStart}>
        <IconButton icon={<ArrowLeft size={16} aria-hidden="true" />} label={t('workspace.backToFolder')} onPress={onBack} />
        <nav aria-label={structure.title} className={styles.breadcrumb}>
          <ol>
            {crumbs.map((crumb, at) => (
              <li key={at} aria-current={at === crumbs.length - 1 ? 'page' : undefined}>
                {/* Beside another view, the document leads back to the script, where the caret stayed. */}
                {at === crumbs.length - 1 && documentId !== null && view !== 'script' ? (
                  <button type="button" className={styles.crumbLink} onClick={() => chooseView('script')}>
                    {crumb}
                  </button>
                ) : (
                  crumb
                )}
              </li>
            ))}
          </ol>
        </nav>
        {documentId !== null ? workspaceSlots.crumbTools.map((Tool, at) => <Tool key={at} documentId={documentId} />) : null}
      </div>
      <div className={styles.topbarMiddle}>
        {views.length > 1 &&
          (fit === 'narrow' ? (
            <Select label={t('workspace.view.label')} hideLabel value={view as WorkspaceViewId} options={viewOptions} onChange={chooseView} variant="quiet" />
          ) : (
            <SegmentedControl label={t('workspace.view.label')} hideLabel size="sm" value={view as WorkspaceViewId} options={viewOptions} onChange={chooseView} />
          ))}
      </div>
      <div className={styles.topbarEnd} ref={end}>
        <CollaboratorList structure={structure} />
        <ProjectCloudButton structure={structure} />
        {/* A place of its own, so that no tool moves when the text appears or changes. */}
        <span className={styles.statusSlot}>{status}</span>
        <ElementMenuButton session={session} />
        <BarTooltip label={t('workspace.titlePage.button')}>
          <AriaButton className={styles.textTool} isDisabled={!hasSession} onPress={onTitlePage}>
            {short && <FileText size={14} aria-hidden="true" />}
            <BarLabel>{t('workspace.titlePage.button')}</BarLabel>
          </AriaButton>
        </BarTooltip>
        {tools}
        <ScriptTools />
        <IconToggle
          icon={<SidebarSimple size={16} aria-hidden="true" />}
          label={t('workspace.toggleNavigator')}
          shortcutLabel={navigatorKey}
          isSelected={navigatorVisible}
          onChange={(selected) => set('layout.navigator.visible', selected)}
        />
        <IconToggle
          icon={<SidebarSimple size={16} mirrored aria-hidden="true" />}
          label={t('workspace.toggleInspector')}
          shortcutLabel={inspectorKey}
          isSelected={inspectorVisible}
          onChange={(selected) => set('layout.inspector.visible', selected)}
        />
        {!compact && (
          <IconButton
            icon={<CornersOut size={16} aria-hidden="true" />}
            label={t('workspace.focusMode')}
            shortcutLabel={focusKey}
            isDisabled={!hasSession}
            onPress={() => workspace.getState().setFocusMode(true)}
          />
        )}
        <ThemeCycleButton />
      </div>
    </header>
    </ShortBarProvider>
  );
}
