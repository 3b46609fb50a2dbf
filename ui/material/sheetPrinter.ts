/**
 * The print hook of the story boards: lays out sheets on the landscape page of the screenplay's
 * paper, renders them and saves them through the host's dialog, reporting in a status line.
 */
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices } from '../shell/services';
import { exportSheets, landscapePageSize } from '../export/printed';
import type { FormatProfile } from '../screenplay/contentSchema';
import { useDateLocale } from '../shell/controls/useDateLocale';
import { exportSheetsPdf, type PageSize, type SheetDocument } from './boardPdf';
import { reportSubtitle, useSaveStatus, type SaveStatus } from './saveStatus';

export type SheetScript = { scriptTitle: string; projectTitle: string; formatProfile: FormatProfile; language: 'de' | 'en' };
export type SheetLayout = (heading: { title: string; subtitle: string }, page: PageSize) => SheetDocument;

/** The file name of a sheet: script title, " – " and the sheet title, or the sheet title alone. */
export const sheetName = (scriptTitle: string, sheetTitle: string) => (scriptTitle.trim() === '' ? sheetTitle : `${scriptTitle.trim()} – ${sheetTitle}`);

export function useSheetPrinter(script: SheetScript | null): { status: SaveStatus; busy: boolean; print: (title: string, layout: SheetLayout) => void } {
  const { t } = useTranslation();
  const { platform } = useServices();
  const locale = useDateLocale();
  const { status, busy, run } = useSaveStatus();
  const print = useCallback(
    (title: string, layout: SheetLayout) => {
      if (!script || busy) return;
      const shownTitle = script.scriptTitle.trim() || script.projectTitle;
      const sheets = layout({ title, subtitle: reportSubtitle(t, shownTitle, locale) }, landscapePageSize(script.formatProfile));
      void run(() =>
        exportSheets((metadata, pageLabel) => exportSheetsPdf(sheets, metadata, pageLabel), {
          formatProfile: script.formatProfile,
          name: sheetName(script.scriptTitle, title),
          language: script.language,
          pageLabel: (page, pages) => t('material.reports.page', { page, pages }),
          platform,
          dialogTitle: title,
          typeName: t('material.reports.fileTypes.pdf'),
        }),
      );
    },
    [script, busy, t, locale, run, platform],
  );
  return { status, busy, print };
}
