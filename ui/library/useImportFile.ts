/**
 * The import button's file: the system's open dialog for the readable formats, and a counter that
 * gives every chosen file a fresh dialog. A choice without a reader, a file the host refuses (too
 * large, unreadable) or a failed dialog come as a refused file, so the import dialog tells why.
 * `reading` holds from the button's press until the host hands over the file or none: the host
 * reads a large file for a second or two after it was chosen, before the import dialog can open.
 */
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices } from '../shell/services';
import { backEndText } from '../shell/backEndText';
import { toStorageError } from '../shell/errors';
import type { ChosenFile } from './useImportedScript';

export type ImportFile = { file: ChosenFile | null; counter: number; reading: boolean; choose(): Promise<void>; drop(): void };

/** `preload` fetches the dialog's code meanwhile, so that it shows as soon as the file is there. */
export function useImportFile(setNotice: (notice: string | null) => void, preload?: () => Promise<unknown>): ImportFile {
  const { t } = useTranslation();
  const { platform } = useServices();
  const [file, setFile] = useState<ChosenFile | null>(null);
  const [counter, setCounter] = useState(0);
  const [reading, setReading] = useState(false);
  const open = (chosen: ChosenFile) => {
    setCounter((value) => value + 1);
    setFile(chosen);
  };
  const choose = async () => {
    if (reading) return;
    setNotice(null);
    setReading(true);
    void preload?.().catch(() => undefined);
    try {
      // The formats load with the first import; their readers only once a file is read.
      const { importExtensions, formatForFile } = await import('../import/formats');
      const chosen = await platform.openFile({
        title: t('library.importDialogTitle'),
        types: [{ name: t('library.importTypes'), extensions: [...importExtensions] }],
      });
      if (chosen === null) return;
      const refusal = formatForFile(chosen.fileName) === undefined ? t('library.importUnsupported', { file: chosen.fileName }) : undefined;
      open(refusal === undefined ? chosen : { ...chosen, refusal });
    } catch (failure) {
      open({ fileName: '', data: new Uint8Array(0), refusal: t('library.importOpenError', { message: backEndText(t, toStorageError(failure).message) }) });
    } finally {
      setReading(false);
    }
  };
  return { file, counter, reading, choose, drop: () => setFile(null) };
}
