/** The export menu's reports: an entry per report, each opening the reports dialog on the open script as it is then. */
import { lazy, Suspense, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ExportSectionContext, ExportSectionView } from '../../export/menuSections';
import type { ScreenplayContent } from '../../screenplay/contentSchema';
import { indexContent } from '../../screenplay/sceneIndex';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { reportKinds, type ReportKind } from './reportTables';

const ReportsDialog = lazy(async () => ({ default: (await import('./ReportsDialog')).ReportsDialog }));

const reportTitleKey = (kind: ReportKind) => (kind === 'genders' ? 'writingAids.genders.report.title' : `reports.kinds.${kind}`);
const reportDescriptionKey = (kind: ReportKind) => (kind === 'genders' ? 'writingAids.genders.report.description' : `reports.descriptions.${kind}`);

export function useReportsSection({ script, titleOf }: ExportSectionContext): ExportSectionView {
  const { t } = useTranslation();
  const [report, setReport] = useState<{ kind: ReportKind; content: ScreenplayContent } | null>(null);
  const projectId = useWorkspaceStore((state) => state.manifest?.id ?? null);
  return {
    title: t('reports.menu'),
    entries: reportKinds.map((kind) => ({
      id: `report:${kind}`,
      label: t(reportTitleKey(kind)),
      description: t(reportDescriptionKey(kind)),
      choose: () => {
        if (script !== null) setReport({ kind, content: script.content() });
      },
    })),
    dialogs:
      report !== null ? (
        <Suspense fallback={null}>
          <ReportsDialog
            initial={report.kind}
            title={titleOf(report.content)}
            source={indexContent(report.content)}
            language={report.content.meta.language}
            formatProfile={report.content.meta.formatProfile}
            projectId={projectId}
            onClose={() => setReport(null)}
          />
        </Suspense>
      ) : null,
  };
}
