/** The pieces both import dialogs show: what the file holds and its notes. */
import { useTranslation } from 'react-i18next';
import { branding } from '../i18n/branding';
import type { ImportResult } from '../import/frame';
import type { ChosenFile } from './useImportedScript';
import { catalogEntryCount } from './importCatalog';
import type { ImportSummary } from '../import/importSummary';
import styles from './LibraryView.module.css';

export { importSummary, partsOf } from '../import/importSummary';

/** The file's name, then what the reader found (or that it still reads) and the catalog hint. */
export function ImportFound({
  file,
  result,
  summary,
  error,
}: {
  file: ChosenFile | null;
  result: ImportResult | null;
  summary: ImportSummary | null;
  error: string | null;
}) {
  const { t } = useTranslation();
  const catalog = catalogEntryCount(result?.catalog);
  return (
    <>
      <p className={styles.muted}>{file !== null && file.fileName !== '' && t('importProject.source', { file: file.fileName })}</p>
      {summary !== null ? (
        <p data-testid="import-found">
          {t('importProject.found', {
            scenes: t('importProject.scenes', { count: summary.scenes }),
            characters: t('importProject.characters', { count: summary.characters }),
            pages: t('importProject.pages', { count: summary.pages }),
          })}
        </p>
      ) : (
        error === null && <p className={styles.muted}>{t('importProject.reading')}</p>
      )}
      {catalog > 0 && <p data-testid="import-catalog">{t('importProject.catalog.found', { count: catalog })}</p>}
    </>
  );
}

/** One hint per warning of the reading, then the error line. */
export function ImportNotes({ result, error }: { result: ImportResult | null; error: string | null }) {
  const { t } = useTranslation();
  return (
    <>
      {result?.warnings.map((code) => (
        <p key={code} className={styles.muted} data-testid="import-warning">
          {t(`importProject.warnings.${code}`, { productName: branding.productName })}
        </p>
      ))}
      {error !== null && (
        <p role="alert" className={styles.formError}>
          {error}
        </p>
      )}
    </>
  );
}
