/** The project folder's reports: its button, and the reports over the whole project, fetched when first opened. */
import { lazy, Suspense, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../shell/controls';
import type { ProjectStructure } from '../../shell/records';

const ProjectReports = lazy(async () => ({ default: (await import('./ReportsDialog')).ProjectReports }));

export function ProjectReportsButton({ structure }: { structure: ProjectStructure }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button onPress={() => setOpen(true)}>{t('folder.reports')}</Button>
      {open && (
        <Suspense fallback={null}>
          <ProjectReports structure={structure} onClose={() => setOpen(false)} />
        </Suspense>
      )}
    </>
  );
}
