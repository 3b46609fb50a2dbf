/**
 * The schedule of a project: in the folder's tab the stripboard (or, once the calendar has
 * registered, the calendar by the setting "schedule.mode"), in the workspace the stripboard alone.
 */
import { Suspense, useMemo, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { useStores } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import type { ProjectViewProps } from '../../editor/workspace/views';
import { useNamedScripts, projectScriptSettings } from '../../documents/projectScripts';
import { draftAnchorOf } from '../../documents/drafts';
import type { FolderTabViewProps } from '../../documents/folderTabTypes';
import type { FormatProfile, ScriptLanguage } from '../../screenplay/contentSchema';
import { Select } from '../../shell/controls';
import { useSettingsStore } from '../../shell/frame';
import type { ProjectStructure } from '../../shell/records';
import type { BoardScript } from './board';
import { scheduleSlots } from './slots';
import { StripboardView, type StripboardProps } from './StripboardView';
import styles from './schedule.module.css';

type ScheduleProps = Omit<StripboardProps, 'switcher'>;

export function ScheduleView(props: ScheduleProps) {
  const { t } = useTranslation();
  const { settings } = useStores();
  const stored = useSettingsStore((state) => state.settings['schedule.mode']);
  const Calendar = scheduleSlots.calendar;
  if (Calendar === null) return <StripboardView {...props} />;
  const mode = stored === 'calendar' ? 'calendar' : 'board';
  const switcher = (
    <Select
      label={t('schedule.mode')}
      hideLabel
      value={mode}
      options={[
        { value: 'board', label: t('schedule.modes.board') },
        { value: 'calendar', label: t('schedule.modes.calendar') },
      ]}
      onChange={(value) => settings.getState().set('schedule.mode', value)}
    />
  );
  if (mode === 'board') return <StripboardView {...props} switcher={switcher} />;
  return (
    <Suspense fallback={null}>
      <Calendar projectId={props.projectId} scripts={props.scripts} projectTitle={props.projectTitle} switcher={switcher} />
    </Suspense>
  );
}

type ProjectSchedule = { status: 'loading' | 'ready' | 'error'; scripts: BoardScript[]; language: ScriptLanguage; formatProfile: FormatProfile };

/** The project's scripts as the board reads them, with the language and page format of its reports. */
export function useProjectSchedule(structure: ProjectStructure): ProjectSchedule {
  const { i18n } = useTranslation();
  const { status, scripts } = useNamedScripts(structure);
  return useMemo(() => {
    const boardScripts = scripts.map((script) => ({ ...script, documentPart: draftAnchorOf(structure, script.documentId) }));
    const settings = projectScriptSettings(structure, new Map(scripts.map((script) => [script.documentId, script])), i18n.language);
    return { status, scripts: boardScripts, language: settings.language, formatProfile: settings.pageFormat };
  }, [status, scripts, structure, i18n.language]);
}

function Loading() {
  const { t } = useTranslation();
  return <p className={styles.notice}>{t('catalog.loading')}</p>;
}

/** A schedule view over a project structure: its scripts, title, language and page format. */
function OverProject({ structure, onOpenScene, View }: { structure: ProjectStructure; onOpenScene: (documentId: string, sceneId: string) => void; View: ComponentType<ScheduleProps> }) {
  const project = useProjectSchedule(structure);
  if (project.status === 'loading' && project.scripts.length === 0) return <Loading />;
  return (
    <View
      projectId={structure.id}
      scripts={project.scripts}
      projectTitle={structure.title}
      language={project.language}
      formatProfile={project.formatProfile}
      onOpenScene={onOpenScene}
    />
  );
}

export function ScheduleTab({ structure, onOpenScene }: FolderTabViewProps) {
  return <OverProject structure={structure} onOpenScene={onOpenScene} View={ScheduleView} />;
}

export function ProjectStripboard({ structure, onOpenScene }: { structure: ProjectStructure; onOpenScene: (documentId: string, sceneId: string) => void }) {
  return <OverProject structure={structure} onOpenScene={onOpenScene} View={StripboardView} />;
}

/** The workspace's schedule view: a scene of the open script shows in place, another script opens at it. */
export function ScheduleWorkspaceView({ projectId, onOpenScene }: ProjectViewProps) {
  const manifest = useWorkspaceStore((state) => state.manifest);
  if (manifest === null || manifest.id !== projectId) return <Loading />;
  return <ProjectStripboard structure={manifest} onOpenScene={(documentId, sceneId) => onOpenScene(sceneId, documentId)} />;
}
