/**
 * The new-project dialog. Its values live as long as its owner (the library view): the cancel
 * button closes it and keeps title and first-episode title for the next opening; dismissing it
 * (Escape, a click outside) clears them. Kind, language, page format and script format always
 * keep their last values. After a failed creation the focus returns to the title field.
 */
import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { scriptFormats, type FormatProfile, type ScriptFormat, type ScriptLanguage } from '../screenplay/contentSchema';
import { Button, Dialog, DialogActions, SegmentedControl, Select, TextInput } from '../shell/controls';
import { toStorageError } from '../shell/errors';
import type { ProjectKind, ProjectStructure } from '../shell/records';
import { useLibraryStore } from './storeHooks';
import { filmProjectInput, isSeriesKind, isValidTitle, newSeriesInput, pageFormatFor, projectKinds, titleMaxLength } from '../documents/projectInputs';
import { DialogForm } from './DialogForm';
import { ScriptSettingsFields } from './ScriptSettingsFields';
import styles from './LibraryView.module.css';

export type NewProjectDialogProps = {
  isOpen: boolean;
  onOpenChange: (isOpen: boolean) => void;
  onCreated: (structure: ProjectStructure) => void;
  defaultLanguage: ScriptLanguage;
};

const arrowKeys = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown']);

/**
 * The dialog's segmented choices behave as radio groups: the segment an arrow key moved the focus
 * to is chosen. The group keeps the key press to itself; its release reaches the new segment.
 */
function chooseOnArrow(event: KeyboardEvent<HTMLElement>) {
  const segment = event.target;
  if (!arrowKeys.has(event.key) || !(segment instanceof HTMLElement) || segment !== document.activeElement) return;
  if (segment.closest('[role="radiogroup"]') !== null && segment.getAttribute('aria-checked') === 'false') segment.click();
}

export function NewProjectDialog({ isOpen, onOpenChange, onCreated, defaultLanguage }: NewProjectDialogProps) {
  const { t } = useTranslation();
  const createProject = useLibraryStore((state) => state.createProject);
  const [title, setTitle] = useState('');
  const [kind, setKind] = useState<ProjectKind>('feature');
  const [episodeTitle, setEpisodeTitle] = useState('');
  const [language, setLanguage] = useState<ScriptLanguage>(defaultLanguage);
  const [format, setFormat] = useState<FormatProfile>(() => pageFormatFor(defaultLanguage));
  const [scriptFormat, setScriptFormat] = useState<ScriptFormat>('screenplay');
  const [attempted, setAttempted] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const titleField = useRef<HTMLInputElement>(null);

  // A failed creation leaves the focus in the dialog, on the title, with the message announced.
  useEffect(() => {
    if (error !== null) titleField.current?.focus();
  }, [error]);

  const clearTyped = () => {
    setTitle('');
    setEpisodeTitle('');
    setAttempted(false);
    setError(null);
  };

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    setAttempted(true);
    if (!isValidTitle(title) || busy) return;
    setBusy(true);
    setError(null);
    try {
      const input = isSeriesKind(kind)
        ? newSeriesInput(title, kind, language, format, episodeTitle, scriptFormat)
        : filmProjectInput(title, kind, language, format, scriptFormat);
      const structure = await createProject(input);
      clearTyped();
      onCreated(structure);
    } catch (failure) {
      setError(t('library.createError', { message: toStorageError(failure).message }));
    } finally {
      setBusy(false);
    }
  };

  const kindPrefix = scriptFormat === 'screenplay' || scriptFormat === 'interactive' ? 'project.kind' : 'project.workKind';
  return (
    <Dialog
      title={t('newProject.title')}
      isOpen={isOpen}
      onOpenChange={(open) => {
        if (!open) clearTyped();
        onOpenChange(open);
      }}
    >
      <DialogForm onSubmit={(event) => void submit(event)}>
        <TextInput
          label={t('newProject.titleLabel')}
          placeholder={t('newProject.titlePlaceholder')}
          value={title}
          onChange={setTitle}
          maxLength={titleMaxLength}
          isRequired
          focusOnMount
          inputRef={titleField}
          errorMessage={attempted && !isValidTitle(title) ? t('newProject.titleRequired') : undefined}
        />
        <Select
          label={t('newProject.scriptFormatLabel')}
          value={scriptFormat}
          onChange={setScriptFormat}
          options={scriptFormats.map((value) => ({ value, label: t(`scriptFormats.${value}`) }))}
        />
        <div style={{ display: 'contents' }} onKeyUp={chooseOnArrow}>
        <SegmentedControl
          label={t('newProject.kindLabel')}
          value={kind}
          onChange={setKind}
          options={projectKinds.map((value) => ({ value, label: t(`${kindPrefix}.${value}`) }))}
        />
        {isSeriesKind(kind) && (
          <TextInput
            label={t('newProject.episodeLabel')}
            placeholder={t('newProject.episodePlaceholder')}
            description={t('newProject.seriesHint')}
            value={episodeTitle}
            onChange={setEpisodeTitle}
            maxLength={titleMaxLength}
          />
        )}
        <ScriptSettingsFields format={format} onFormat={setFormat} language={language} onLanguage={setLanguage} />
        </div>
        {error !== null && (
          <p role="alert" className={styles.formError}>
            {error}
          </p>
        )}
        <DialogActions>
          <Button onPress={() => onOpenChange(false)}>{t('common.cancel')}</Button>
          <Button variant="primary" isDisabled={busy} onPress={() => void submit()}>
            {t('newProject.create')}
          </Button>
        </DialogActions>
      </DialogForm>
    </Dialog>
  );
}
