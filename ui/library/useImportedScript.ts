/**
 * Reads a chosen file with its import reader, off the page where the reader allows; a reading
 * that ends after the file changed or the dialog closed is stopped and dropped.
 */
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ScriptLanguage } from '../screenplay/contentSchema';
import { defaultImportWork, ImportFormatError, importTimeLimitMs, titleFromFile, type ImportResult } from '../import/frame';
import { readImportFile } from '../import/importRun';
import type { ImportSummary } from '../import/importSummary';
import { formatForFile } from '../import/formats';
import { localeForLanguage } from '../i18n/textService';
import {
  archiveSizeRefusal,
  documentsRefusal,
  elementsRefusal,
  entriesRefusal,
  entrySizeRefusal,
  markupRefusal,
  markupSizeRefusal,
  maxCeltxDocuments,
  maxEmphasisChanges,
  maxImportElements,
  maxMarkupBytes,
  maxMarkupDepth,
  maxScriptCharacters,
  maxTextCharacters,
  maxXmlTags,
  nestingRefusal,
  textLengthRefusal,
  timeRefusal,
  workRefusal,
  zipEntryLimit,
  zipMaxEntries,
  zipTotalLimit,
} from '../import/refusals';
import type { ImportBuild, ImportBuilt } from '../import/importedInputs';

/** A chosen file; with `refusal` it was refused before it could be read (its name may be empty). */
export type ChosenFile = { fileName: string; data: Uint8Array; refusal?: string };

export type ImportedScript = {
  result: ImportResult | null;
  /** Makes the inputs of a project or episodes of the whole result, off the page where it was read off it. */
  build: ((build: ImportBuild) => Promise<ImportBuilt>) | null;
  /** Worked out with the read, off the page where the read ran there. */
  summary: ImportSummary | null;
  guessed: ScriptLanguage | null;
  suggestedTitle: string;
  error: string | null;
};

const reasonKeys = {
  unreadable: 'library.importInvalid',
  no_text: 'library.importNoText',
  encrypted: 'library.importEncrypted',
  too_large: 'library.importTooLarge',
  too_long: 'library.importTooLong',
  too_marked: 'library.importTooMarked',
} as const;

/** The text of a reader's refusal, naming its cause: the text's key and its values. */
export function importRefusal(failure: ImportFormatError, fileName: string): { key: string; values: Record<string, string | number> } {
  const file = { file: fileName };
  if (failure.reason === 'no_text' && formatForFile(fileName)?.format !== 'pdf') return { key: 'library.importNoTextFile', values: file };
  if (failure.reason === 'too_large') {
    if (failure.message === nestingRefusal) return { key: 'library.importTooDeep', values: { ...file, max: maxMarkupDepth } };
    if (failure.message === documentsRefusal) return { key: 'library.importTooManyDocuments', values: { ...file, max: maxCeltxDocuments } };
    const megabytes = (bytes: number) => bytes / (1024 * 1024);
    if (failure.message === markupRefusal) return { key: 'library.importTooMuchMarkup', values: { ...file, max: maxXmlTags } };
    if (failure.message === markupSizeRefusal) return { key: 'library.importPartTooLarge', values: { ...file, max: megabytes(maxMarkupBytes) } };
    if (failure.message === entrySizeRefusal) return { key: 'library.importPartTooLarge', values: { ...file, max: megabytes(zipEntryLimit) } };
    if (failure.message === archiveSizeRefusal) return { key: 'library.importArchiveTooLarge', values: { ...file, max: megabytes(zipTotalLimit) } };
    if (failure.message === elementsRefusal) return { key: 'library.importTooManyElements', values: { ...file, max: maxImportElements } };
    if (failure.message === entriesRefusal) return { key: 'library.importTooManyParts', values: { ...file, max: zipMaxEntries } };
    if (failure.message === timeRefusal) return { key: 'library.importTooSlow', values: { ...file, seconds: importTimeLimitMs / 1000 } };
    if (failure.message === workRefusal) return { key: 'library.importTooMuchWork', values: { ...file, max: defaultImportWork } };
  }
  if (failure.reason === 'too_long') {
    if (failure.message === textLengthRefusal) return { key: 'library.importTextTooLong', values: { ...file, max: maxTextCharacters } };
    return { key: 'library.importTooLong', values: { ...file, max: maxScriptCharacters } };
  }
  if (failure.reason === 'too_marked') return { key: 'library.importTooMarked', values: { ...file, max: maxEmphasisChanges } };
  return { key: reasonKeys[failure.reason], values: file };
}

/** The refusal's values with its figures written as the interface's language writes numbers. */
export function withFigures(values: Record<string, string | number>, language: string): Record<string, string> {
  const number = new Intl.NumberFormat(localeForLanguage(language));
  return Object.fromEntries(Object.entries(values).map(([name, value]) => [name, typeof value === 'number' ? number.format(value) : value]));
}

const nothingRead: ImportedScript = { result: null, build: null, summary: null, guessed: null, suggestedTitle: '', error: null };

export function suggestedTitleOf(result: ImportResult, fallbackTitle: string): string {
  return [result.title ?? '', result.document.meta.titlePage.title, fallbackTitle].find((title) => title.trim() !== '') ?? fallbackTitle;
}

export function useImportedScript(file: ChosenFile | null): ImportedScript {
  const { t, i18n } = useTranslation();
  const [state, setState] = useState<{ file: ChosenFile; read: ImportedScript } | null>(null);

  useEffect(() => {
    const format = file === null ? undefined : formatForFile(file.fileName);
    if (file === null || format === undefined || file.refusal !== undefined) return;
    let current = true;
    const stop = new AbortController();
    const fallbackTitle = titleFromFile(file.fileName);
    void (async () => {
      try {
        const { result, build, summary, guessed } = await readImportFile(file.fileName, file.data, { signal: stop.signal });
        if (current) setState({ file, read: { result, build, summary, guessed, suggestedTitle: suggestedTitleOf(result, fallbackTitle), error: null } });
      } catch (failure) {
        if (!current) return;
        const error =
          failure instanceof ImportFormatError
            ? (({ key, values }) => t(key, withFigures(values, i18n.language)))(importRefusal(failure, file.fileName))
            : t('library.importReadError', { file: file.fileName, message: failure instanceof Error ? failure.message : String(failure) });
        setState({ file, read: { ...nothingRead, error } });
      }
    })();
    return () => {
      current = false;
      stop.abort();
    };
  }, [file, t, i18n]);

  if (file?.refusal !== undefined) return { ...nothingRead, error: file.refusal };
  return state !== null && state.file === file ? state.read : nothingRead;
}
