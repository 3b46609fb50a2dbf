/**
 * The project search dialog: flushes the open session, reads the saved content of every script
 * of the project, and searches it as the user types (on a deferred copy of the query). Choosing a
 * hit closes the dialog, flushes again and opens the hit's script at its scene with the find bar
 * preset to the query.
 */
import { Check } from '@phosphor-icons/react';
import { useDeferredValue, useEffect, useMemo, useState } from 'react';
import { Checkbox } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { useServices, useStores } from '../shell/services';
import { loadProjectScripts, scriptNames } from '../documents/projectScripts';
import { Button, Dialog, DialogActions, TextInput } from '../shell/controls';
import type { ProjectStructure } from '../shell/records';
import {
  dialogSearchLimit,
  emptyResult,
  hitAddress,
  hitSections,
  searchPattern,
  searchWith,
  type ProjectSearchHit,
  type SearchedScript,
} from './projectSearch';
import styles from './ProjectSearchDialog.module.css';

type Loaded = { status: 'loading' | 'ready' | 'error'; scripts: SearchedScript[] };

/** Flushes the session (a failure is ignored), then reads the project's scripts in their order. */
function useSearchedScripts(structure: ProjectStructure): Loaded {
  const { t } = useTranslation();
  const { storage } = useServices();
  const { workspace } = useStores();
  const [loaded, setLoaded] = useState<Loaded>({ status: 'loading', scripts: [] });
  useEffect(() => {
    let mounted = true;
    void (async () => {
      await workspace.getState().session?.flush().catch(() => undefined);
      const scripts = await loadProjectScripts(storage, structure);
      const named = scriptNames(structure, (number) => t('workspace.structure.episode', { number })).flatMap((entry) => {
        const script = scripts.get(entry.documentId);
        return script ? [{ documentId: entry.documentId, name: entry.name, document: script.document, index: script.index }] : [];
      });
      if (mounted) setLoaded({ status: 'ready', scripts: named });
    })().catch((failure: unknown) => {
      console.warn('Scripts of the project could not be read.', failure);
      if (mounted) setLoaded({ status: 'error', scripts: [] });
    });
    return () => {
      mounted = false;
    };
    // The names follow the language, but a language change does not read the scripts again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [storage, workspace, structure]);
  return loaded;
}

function OptionCheck({ label, isSelected, onChange }: { label: string; isSelected: boolean; onChange: (value: boolean) => void }) {
  return (
    <Checkbox isSelected={isSelected} onChange={onChange} className={styles.check}>
      {({ isSelected: on }) => (
        <>
          <span className={styles.box} aria-hidden="true">
            {on ? <Check size={12} weight="bold" /> : null}
          </span>
          <span>{label}</span>
        </>
      )}
    </Checkbox>
  );
}

export function ProjectSearchDialog({ structure, initialQuery }: { structure: ProjectStructure; initialQuery: string }) {
  const { t } = useTranslation();
  const stores = useStores();
  const navigate = useNavigate();
  const [query, setQuery] = useState(initialQuery);
  const [caseSensitive, setCaseSensitive] = useState(false);
  const [wholeWord, setWholeWord] = useState(false);
  const deferred = useDeferredValue(query);
  const { status, scripts } = useSearchedScripts(structure);

  const pattern = useMemo(() => searchPattern(deferred, { caseSensitive, wholeWord }), [deferred, caseSensitive, wholeWord]);
  const result = useMemo(() => (pattern === null ? emptyResult() : searchWith(scripts, pattern, dialogSearchLimit)), [pattern, scripts]);
  const sections = useMemo(() => hitSections(result.hits), [result]);

  const close = () => stores.ui.getState().closeProjectSearch();
  const open = async (hit: ProjectSearchHit) => {
    close();
    await stores.workspace.getState().session?.flush().catch(() => undefined);
    void navigate(hitAddress(structure.id, hit, deferred));
  };

  let statusText: string;
  if (status === 'loading' && scripts.length === 0) statusText = t('projectSearch.loading');
  else if (status === 'error') statusText = t('projectSearch.failed');
  else if (pattern === null) statusText = t('projectSearch.tooShort');
  else if (result.total === 0) statusText = t('projectSearch.nothing');
  else {
    statusText = t('projectSearch.summary', { count: result.total, scripts: t('projectSearch.scripts', { count: result.scripts }) });
    if (result.total > result.hits.length) statusText += ` ${t('projectSearch.shown', { shown: result.hits.length })}`;
  }
  const sceneText = (hit: ProjectSearchHit) =>
    hit.sceneId === null ? t('projectSearch.beforeFirstScene') : t('projectSearch.scene', { number: hit.sceneNumber, heading: hit.sceneHeading });

  return (
    <Dialog title={t('projectSearch.title')} isOpen size="large" onOpenChange={(isOpen) => !isOpen && close()}>
      <div className={styles.controls} data-testid="project-search">
        <TextInput label={t('projectSearch.field')} placeholder={t('projectSearch.placeholder')} value={query} onChange={setQuery} focusOnMount />
        <div className={styles.options}>
          <OptionCheck label={t('projectSearch.caseSensitive')} isSelected={caseSensitive} onChange={setCaseSensitive} />
          <OptionCheck label={t('projectSearch.wholeWord')} isSelected={wholeWord} onChange={setWholeWord} />
        </div>
      </div>
      <p className={styles.status} role="status" aria-live="polite">
        {statusText}
      </p>
      {sections.length > 0 && (
        <div className={styles.results} role="list" aria-label={t('projectSearch.results')}>
          {sections.map((section) => (
            <section key={section.documentId} className={styles.section} role="listitem" aria-label={section.scriptName}>
              <h3 className={styles.script}>{section.scriptName}</h3>
              <ul className={styles.hits}>
                {section.hits.map((hit, at) => (
                  <li key={at}>
                    <button
                      type="button"
                      className={styles.hit}
                      aria-label={`${sceneText(hit)}: ${hit.before}${hit.match}${hit.after}`}
                      onClick={() => void open(hit)}
                    >
                      <span className={styles.scene}>{sceneText(hit)}</span>
                      <span className={styles.snippet}>
                        {hit.before}
                        <mark className={styles.match}>{hit.match}</mark>
                        {hit.after}
                      </span>
                    </button>
                  </li>
                ))}
              </ul>
            </section>
          ))}
        </div>
      )}
      <DialogActions>
        <Button onPress={close}>{t('projectSearch.close')}</Button>
      </DialogActions>
    </Dialog>
  );
}

export default ProjectSearchDialog;
