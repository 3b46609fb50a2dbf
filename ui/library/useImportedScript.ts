/** Reads a chosen file with its import reader; a reading that ends after the file changed is dropped. */
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ScriptLanguage } from '../screenplay/contentSchema';
import { ImportFormatError, optionsFor, titleFromFile, type ImportResult } from '../import/frame';
import { ImportInput, readerForFile, readImport } from '../import/registry';
import { pageFormatFor } from './projectInputs';

export type ChosenFile = { fileName: string; data: Uint8Array };

export type ImportedScript = {
  result: ImportResult | null;
  guessed: ScriptLanguage | null;
  suggestedTitle: string;
  error: string | null;
};

const reasonKeys = { unreadable: 'library.importInvalid', no_text: 'library.importNoText', encrypted: 'library.importEncrypted' } as const;

const nothingRead: ImportedScript = { result: null, guessed: null, suggestedTitle: '', error: null };

export function suggestedTitleOf(result: ImportResult, fallbackTitle: string): string {
  return [result.title ?? '', result.document.meta.titlePage.title, fallbackTitle].find((title) => title.trim() !== '') ?? fallbackTitle;
}

export function useImportedScript(file: ChosenFile | null): ImportedScript {
  const { t } = useTranslation();
  const [state, setState] = useState<{ file: ChosenFile; read: ImportedScript } | null>(null);

  useEffect(() => {
    const reader = file === null ? undefined : readerForFile(file.fileName);
    if (file === null || reader === undefined) return;
    let current = true;
    const fallbackTitle = titleFromFile(file.fileName);
    const input = new ImportInput(file.data);
    void (async () => {
      try {
        const guessed = await reader.guessLanguage(input);
        const options = { ...optionsFor(guessed, fallbackTitle), formatProfile: pageFormatFor(guessed) };
        const result = await readImport(reader, input, options);
        if (current) setState({ file, read: { result, guessed, suggestedTitle: suggestedTitleOf(result, fallbackTitle), error: null } });
      } catch (failure) {
        if (!current) return;
        const error =
          failure instanceof ImportFormatError
            ? t(reasonKeys[failure.reason], { file: file.fileName })
            : t('library.importReadError', { file: file.fileName, message: failure instanceof Error ? failure.message : String(failure) });
        setState({ file, read: { ...nothingRead, error } });
      }
    })();
    return () => {
      current = false;
    };
  }, [file, t]);

  return state !== null && state.file === file ? state.read : nothingRead;
}
