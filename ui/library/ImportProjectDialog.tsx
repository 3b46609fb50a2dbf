/**
 * Makes a new project of an imported screenplay file: shows what the reader found and its
 * warnings, lets the title, kind, page format and language be changed, and creates a film, or a
 * series with one episode per script of the file.
 */
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useLibraryStore } from './storeHooks';
import { useStores } from '../shell/services';
import type { FormatProfile, ScriptLanguage } from '../screenplay/contentSchema';
import { recordProjectImport } from '../writing/contentRecords';
import { Button, Dialog, DialogActions, SegmentedControl, TextInput } from '../shell/controls';
import { toStorageError } from '../shell/errors';
import type { CreateProjectInput, ProjectKind, ProjectStructure } from '../shell/records';
import { DialogForm } from './DialogForm';
import { ImportFound, ImportNotes, partsOf } from './importParts';
import { ScriptSettingsFields } from './ScriptSettingsFields';
import { catalogLabelsOf } from './importCatalog';
import { localeForLanguage } from '../i18n/textService';
import {
  filmKinds,
  isValidTitle,
  pageFormatFor,
  seriesKinds,
  titleMaxLength,
} from '../documents/projectInputs';
import { useImportedScript, type ChosenFile } from './useImportedScript';

export type ImportProjectDialogProps = {
  file: ChosenFile | null;
  onClose: () => void;
  onImported: (structure: ProjectStructure) => void;
};

export function ImportProjectDialog({ file, onClose, onImported }: ImportProjectDialogProps) {
  const { t, i18n } = useTranslation();
  const createProject = useLibraryStore((state) => state.createProject);
  const stores = useStores();
  const { result, build, summary, guessed, suggestedTitle, error: readError } = useImportedScript(file);
  const [title, setTitle] = useState<string | null>(null);
  const [kind, setKind] = useState<ProjectKind | null>(null);
  const [language, setLanguage] = useState<ScriptLanguage | null>(null);
  const [format, setFormat] = useState<FormatProfile | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [attempted, setAttempted] = useState(false);

  const parts = result === null ? [] : partsOf(result);
  const several = parts.length > 1;
  const effectiveTitle = title ?? suggestedTitle;
  const effectiveKind: ProjectKind = kind ?? (several ? 'series' : 'feature');
  const effectiveLanguage: ScriptLanguage = language ?? guessed ?? 'de';
  // The reader takes the paper from the file where it names one, else from the guessed language.
  const effectiveFormat: FormatProfile = format ?? result?.document.meta.formatProfile ?? pageFormatFor(guessed ?? effectiveLanguage);
  const shownError = error ?? readError;
  const partTitle = (text: string, position: number) => (text.trim() !== '' ? text : t('workspace.structure.episode', { number: position }));

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    setAttempted(true);
    if (result === null || build === null || busy || !isValidTitle(effectiveTitle)) return;
    setBusy(true);
    setError(null);
    let structure: ProjectStructure;
    let input: CreateProjectInput;
    try {
      const choices = {
        title: effectiveTitle,
        kind: effectiveKind,
        language: effectiveLanguage,
        format: effectiveFormat,
        episodeLabels: parts.map((_part, i) => t('workspace.structure.episode', { number: i + 1 })),
      };
      const built = await build({ kind: 'project', choices, catalog: { locale: localeForLanguage(i18n.language), labels: catalogLabelsOf(t) } });
      if (built.kind !== 'project') throw new Error('no project input');
      input = built.input;
      structure = await createProject(input);
    } catch (failure) {
      setError(t('library.createError', { message: toStorageError(failure).message }));
      setBusy(false);
      return;
    }
    // The project exists from here on: what follows only warns, so a retry makes no duplicate.
    try {
      recordProjectImport(stores.settings, input, structure);
    } catch (failure) {
      console.warn('The imported text could not be recorded.', failure);
    }
    setBusy(false);
    onImported(structure);
  };

  const kinds = several ? seriesKinds : filmKinds;
  return (
    <Dialog title={t('importProject.title')} isOpen={file !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogForm onSubmit={(event) => void submit(event)}>
        <ImportFound file={file} result={result} summary={summary} error={shownError} />
        {several && (
          <p>
            {t('importProject.episodes', { count: parts.length, list: parts.map((part, i) => partTitle(part.title, i + 1)).join(' · ') })}
          </p>
        )}
        <TextInput
          label={t('newProject.titleLabel')}
          placeholder={t('newProject.titlePlaceholder')}
          value={effectiveTitle}
          onChange={setTitle}
          maxLength={titleMaxLength}
          isRequired
          focusOnMount
          errorMessage={attempted && !isValidTitle(effectiveTitle) ? t('newProject.titleRequired') : undefined}
        />
        <SegmentedControl
          label={t('newProject.kindLabel')}
          value={effectiveKind}
          onChange={setKind}
          options={kinds.map((value) => ({ value, label: t(`project.kind.${value}`) }))}
        />
        <ScriptSettingsFields format={effectiveFormat} onFormat={setFormat} language={effectiveLanguage} onLanguage={setLanguage} />
        <ImportNotes result={result} error={shownError} />
        <DialogActions>
          <Button onPress={onClose}>{t('common.cancel')}</Button>
          <Button variant="primary" isDisabled={busy || result === null} onPress={() => void submit()}>
            {t('importProject.create')}
          </Button>
        </DialogActions>
      </DialogForm>
    </Dialog>
  );
}
