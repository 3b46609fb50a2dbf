/**
 * Adds the scripts of an imported file as new episodes at the end of a season of the open
 * series: one episode per script of the file, or one titled in the dialog; the file's material is
 * stored with the first. Episodes added before a failure stay; the dialog cannot be dismissed
 * while it adds.
 */
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices, useStores } from '../shell/services';
import type { FormatProfile, ScriptLanguage } from '../screenplay/contentSchema';
import { recordEpisodeImport } from '../writing/contentRecords';
import { Button, Dialog, DialogActions, SegmentedControl, TextInput } from '../shell/controls';
import { toStorageError } from '../shell/errors';
import type { ProjectStructure, SeasonEntry } from '../shell/records';
import { DialogForm } from './DialogForm';
import { ImportFound, ImportNotes, partsOf } from './importParts';
import { ScriptSettingsFields } from './ScriptSettingsFields';
import { catalogLabelsOf, mergeImportedMaterial } from './importCatalog';
import { localeForLanguage } from '../i18n/textService';
import { pageFormatFor, titleMaxLength } from '../documents/projectInputs';
import { useImportedScript, type ChosenFile } from './useImportedScript';
import styles from './LibraryView.module.css';

export type ImportEpisodesDialogProps = {
  file: ChosenFile | null;
  seriesTitle: string;
  seasons: SeasonEntry[];
  pageFormat: FormatProfile | null;
  onClose: () => void;
  onImported: (structure: ProjectStructure) => void;
};

export function ImportEpisodesDialog({ file, seriesTitle, seasons, pageFormat, onClose, onImported }: ImportEpisodesDialogProps) {
  const { t, i18n } = useTranslation();
  const stores = useStores();
  const { storage } = useServices();
  const { result, build, summary, guessed, suggestedTitle, error: readError } = useImportedScript(file);
  const [episodeTitle, setEpisodeTitle] = useState<string | null>(null);
  const [seasonId, setSeasonId] = useState<string | null>(null);
  const [language, setLanguage] = useState<ScriptLanguage | null>(null);
  const [format, setFormat] = useState<FormatProfile | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const parts = result === null ? [] : partsOf(result);
  const several = parts.length > 1;
  const count = Math.max(1, parts.length);
  const effectiveTitle = episodeTitle ?? suggestedTitle;
  const season = seasons.find((candidate) => candidate.id === seasonId) ?? seasons.at(-1) ?? null;
  const effectiveLanguage: ScriptLanguage = language ?? guessed ?? 'de';
  // The series' paper; without it, the paper the file names, else the language's.
  const effectiveFormat: FormatProfile = format ?? pageFormat ?? result?.document.meta.formatProfile ?? pageFormatFor(effectiveLanguage);
  const shownError = error ?? readError;
  const seasonLabel = (entry: SeasonEntry) => entry.title || t('workspace.structure.season', { number: entry.number });
  const partTitle = (text: string, position: number) => (text.trim() !== '' ? text : t('workspace.structure.episode', { number: position }));

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (result === null || build === null || season === null || busy) return;
    setBusy(true);
    setError(null);
    let structure: ProjectStructure | null = null;
    let material: string | undefined;
    try {
      const choices = { seriesTitle, episodeTitle: effectiveTitle, language: effectiveLanguage, format: effectiveFormat };
      const built = await build({ kind: 'episodes', choices, catalog: { locale: localeForLanguage(i18n.language), labels: catalogLabelsOf(t) } });
      if (built.kind !== 'episodes') throw new Error('no episodes');
      material = built.projectDoc;
      for (const [i, episode] of built.episodes.entries()) {
        // The material goes in with the first episode: no episode of the file exists without it.
        structure = await stores.workspace.getState().addEpisode(season.id, episode.title, episode.document, i === 0 ? material : undefined);
        try {
          recordEpisodeImport(stores.settings, structure, season.id, episode.document);
        } catch (failure) {
          console.warn('The imported text could not be recorded.', failure);
        }
      }
    } catch (failure) {
      setError(t('folder.changeError', { message: toStorageError(failure).message }));
      setBusy(false);
      return;
    }
    if (structure !== null && material !== undefined) await mergeImportedMaterial(storage, structure.id, material);
    setBusy(false);
    if (structure !== null) onImported(structure);
  };

  return (
    <Dialog title={t('folder.import.title')} isOpen={file !== null} isDismissable={!busy} onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogForm onSubmit={(event) => void submit(event)}>
        <ImportFound file={file} result={result} summary={summary} error={shownError} />
        {several ? (
          <p>{t('folder.import.several', { count: parts.length, list: parts.map((part, i) => partTitle(part.title, i + 1)).join(' · ') })}</p>
        ) : (
          <TextInput label={t('folder.episodeTitle')} value={effectiveTitle} onChange={setEpisodeTitle} maxLength={titleMaxLength} focusOnMount />
        )}
        {seasons.length > 1 && season !== null && (
          <SegmentedControl
            label={t('folder.import.season')}
            value={season.id}
            onChange={setSeasonId}
            options={seasons.map((entry) => ({ value: entry.id, label: seasonLabel(entry) }))}
          />
        )}
        <ScriptSettingsFields format={effectiveFormat} onFormat={setFormat} language={effectiveLanguage} onLanguage={setLanguage} />
        {season !== null && <p className={styles.muted}>{t('folder.import.where', { count, season: seasonLabel(season) })}</p>}
        <ImportNotes result={result} error={shownError} />
        <DialogActions>
          <Button isDisabled={busy} onPress={onClose}>
            {t('common.cancel')}
          </Button>
          <Button variant="primary" isDisabled={busy || result === null || season === null} onPress={() => void submit()}>
            {t('folder.import.submit', { count })}
          </Button>
        </DialogActions>
      </DialogForm>
    </Dialog>
  );
}
