/** The export menu, with the sections of the areas that fill its table's slots. */
import { exportSections } from '../export/menuSections';
import { useReportsSection } from '../production/reports/exportSection';
import { useSendoutsSection } from '../sendouts/exportSection';

Object.assign(exportSections, {
  reports: useReportsSection,
  sendouts: useSendoutsSection,
} satisfies typeof exportSections);

export { ExportMenu, WorkspaceExportMenu } from '../export/ExportMenu';
