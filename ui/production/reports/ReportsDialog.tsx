/**
 * The production reports one at a time: a choice of the kinds and the cost per scene, the shown
 * report as a table with its footnote, and the report saved as PDF or CSV through the save dialog.
 */
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices } from '../../shell/services';
import { useOpenDocument } from '../../documents/useOpenDocument';
import { useProjectDoc } from '../../documents/projectDoc';
import { exportTable } from '../../export/printed';
import { observeGenders, readGenders } from '../../material/roles';
import { reportSubtitle, useSaveStatus } from '../../material/saveStatus';
import { useRoleProfiles } from '../../material/useRoleProfiles';
import type { FormatProfile, ScriptLanguage } from '../../screenplay/contentSchema';
import { Button, Dialog, DialogActions, SegmentedControl, useDateLocale } from '../../shell/controls';
import { isSeriesKind } from '../../documents/projectInputs';
import type { ProjectStructure } from '../../shell/records';
import { buildReport, mergeEpisodeIndexes, reportKinds, type ReportKind, type ReportSource } from './reportTables';
import { costReportKind, costReportOrders, useCostReport, type CostReportOrder, type CostReportScope } from '../budget/costReport';
import { SceneCostAssumptionsDialog } from '../budget/SceneCostAssumptionsDialog';
import { useCostScripts } from '../budget/sceneCostModel';
import { useProjectSchedule } from '../schedule/ScheduleView';
import { useCatalog } from '../breakdown/useCatalog';
import styles from './reports.module.css';

export type DialogKind = ReportKind | typeof costReportKind;
const dialogKinds: readonly DialogKind[] = [...reportKinds, costReportKind];

export type ReportsDialogProps = {
  initial: DialogKind;
  title: string;
  source: ReportSource;
  language: ScriptLanguage;
  formatProfile: FormatProfile;
  projectId: string | null;
  /** Role name to actor; read from the project's role profiles when absent. */
  actors?: ReadonlyMap<string, string>;
  /** The screenplays the cost per scene covers; without it, those of the editor's project with the open one live. */
  costScope?: Omit<CostReportScope, 'projectId'>;
  onClose: () => void;
};

const textKey = (kind: DialogKind, part: 'title' | 'description' | 'empty') => {
  if (kind === costReportKind) return `sceneCost.report.${part}`;
  if (kind === 'genders') return `writingAids.genders.report.${part}`;
  return part === 'title' ? `reports.kinds.${kind}` : `reports.${part === 'description' ? 'descriptions' : 'empty'}.${kind}`;
};

export function ReportsDialog({ initial, title, source, language, formatProfile, projectId, actors, costScope, onClose }: ReportsDialogProps) {
  const { t } = useTranslation();
  const { platform } = useServices();
  const locale = useDateLocale();
  const [kind, setKind] = useState<DialogKind>(initial);
  const [order, setOrder] = useState<CostReportOrder>('scenes');
  const [assumptions, setAssumptions] = useState(false);
  const costShown = kind === costReportKind;
  const { status, busy, run } = useSaveStatus('reports');
  const { lookup } = useCatalog(projectId);
  const { profiles } = useRoleProfiles(actors === undefined ? projectId : null);
  const { data: genders } = useProjectDoc(projectId, readGenders, observeGenders);
  const actorMap = useMemo(
    () => actors ?? new Map([...(profiles ?? new Map())].filter(([, profile]) => profile.actor.trim() !== '').map(([name, profile]) => [name, profile.actor])),
    [actors, profiles],
  );
  const subtitle = reportSubtitle(t, title, locale, new Date(), 'reports');
  const session = useOpenDocument();
  const editorScripts = useCostScripts(costShown && costScope === undefined, session);
  const scope = useMemo(
    () => ({ projectId, ...(costScope ?? { ...editorScripts, openDocumentId: session?.documentId ?? null }) }),
    [projectId, costScope, editorScripts, session],
  );
  const cost = useCostReport(costShown, subtitle, order, scope);
  const listed = useMemo(
    () =>
      kind === costReportKind
        ? null
        : buildReport(kind, source, {
        labels: (key, values) => t(key, values),
        subtitle,
        locale: language === 'de' ? 'de-DE' : 'en-US',
        actors: actorMap,
        lookup,
        genders: genders ?? new Map(),
      }),
    [kind, source, subtitle, language, actorMap, lookup, genders, t],
  );
  const report = listed ?? cost.table;
  const costWaits = costShown && cost.loading;
  const save = (format: 'pdf' | 'csv') =>
    void run(() =>
      exportTable(costShown && format === 'csv' ? cost.csv : report, format, {
        formatProfile,
        name: `${title} – ${report.title}`,
        language: language === 'de' ? 'de' : 'en',
        pageLabel: (page, pages) => t('reports.page', { page, pages }),
        platform,
        dialogTitle: t('reports.title'),
        typeName: t(`reports.fileTypes.${format}`),
      }),
    );
  const strong = new Set(report.strongRows ?? []);
  let empty = t(textKey(kind, 'empty'));
  if (costShown && cost.noBudget) empty = t('sceneCost.report.noBudget');
  else if (costWaits) empty = t('sceneCost.loading');

  return (
    <Dialog title={t('reports.title')} size="large" isOpen onOpenChange={(open) => !open && onClose()} className={styles.dialog}>
      <SegmentedControl<DialogKind>
        label={t('reports.title')}
        hideLabel
        className={styles.kinds}
        size="sm"
        value={kind}
        options={dialogKinds.map((each) => ({ value: each, label: t(textKey(each, 'title')) }))}
        onChange={setKind}
      />
      <p className={styles.description} data-testid="report-description">
        {t(textKey(kind, 'description'))} · {t('reports.rows', { count: report.rows.length - strong.size })}
      </p>
      {costShown && !cost.noBudget && (
        <div className={styles.costChoices}>
          <SegmentedControl<CostReportOrder>
            label={t('sceneCost.report.order')}
            size="sm"
            value={order}
            options={costReportOrders.map((each) => ({ value: each, label: t(`sceneCost.report.orders.${each}`) }))}
            onChange={setOrder}
          />
          <Button size="sm" isDisabled={projectId === null || cost.loading} onPress={() => setAssumptions(true)}>
            {t('sceneCost.assumptionsButton')}
          </Button>
        </div>
      )}
      <span role="status" className={styles.status} data-kind={status?.kind}>
        {status?.text ?? ''}
      </span>
      <div className={styles.scroller}>
        {report.rows.length === 0 ? (
          <p className={styles.empty}>{empty}</p>
        ) : (
          <table className={styles.table} aria-label={report.title}>
            <thead>
              <tr>
                {report.columns.map((column, at) => (
                  <th key={at} scope="col" data-align={column.align}>
                    {column.title}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {report.rows.map((row, at) => (
                <tr key={at} data-strong={strong.has(at) ? 'true' : undefined}>
                  {row.map((cell, column) => (
                    <td key={column} data-align={report.columns[column]?.align}>
                      {cell}
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        )}
        {report.footnote !== undefined && <p className={styles.footnote}>{report.footnote}</p>}
      </div>
      <DialogActions>
        <Button isDisabled={busy || costWaits} onPress={() => save('csv')}>
          {t('reports.csv')}
        </Button>
        <Button isDisabled={busy || costWaits} onPress={() => save('pdf')}>
          {t('reports.pdf')}
        </Button>
        <Button variant="primary" onPress={onClose}>
          {t('common.close')}
        </Button>
      </DialogActions>
      {assumptions && projectId !== null && (
        <SceneCostAssumptionsDialog projectId={projectId} model={cost.model} onClose={() => setAssumptions(false)} />
      )}
    </Dialog>
  );
}

/**
 * The dialog over a whole project: its first screenplay, or all episodes of a series merged. It
 * opens at once; until the screenplays are first read it says so, and it keeps the ones read while
 * they are read again.
 */
export function ProjectReports({ structure, onClose }: { structure: ProjectStructure; onClose: () => void }) {
  const { t } = useTranslation();
  const project = useProjectSchedule(structure);
  const series = isSeriesKind(structure.kind);
  const source = useMemo(
    () => (series ? mergeEpisodeIndexes(project.scripts.map((script) => ({ mark: script.mark, index: script.index }))) : (project.scripts[0]?.index ?? noScenes)),
    [series, project.scripts],
  );
  // From the folder no screenplay is open: the cost per scene covers every screenplay of the project.
  const costScope = useMemo(() => ({ scripts: project.scripts, ready: true, openDocumentId: null }), [project.scripts]);
  if (project.status === 'loading' && project.scripts.length === 0) {
    return (
      <Dialog title={t('reports.title')} size="large" isOpen onOpenChange={(open) => !open && onClose()} className={styles.dialog}>
        <p className={styles.empty} role="status" data-testid="reports-loading">
          {t('reports.loading')}
        </p>
        <DialogActions>
          <Button variant="primary" onPress={onClose}>
            {t('common.close')}
          </Button>
        </DialogActions>
      </Dialog>
    );
  }
  return (
    <ReportsDialog
      initial="scenes"
      title={series ? `${structure.title} – ${t('folder.allEpisodes')}` : structure.title}
      source={source}
      language={project.language}
      formatProfile={project.formatProfile}
      projectId={structure.id}
      costScope={costScope}
      onClose={onClose}
    />
  );
}

const noScenes: ReportSource = { scenes: [], characters: [] };
