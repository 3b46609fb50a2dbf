/**
 * The dialogue tuner: every speech of one character with its scene, the character's frequent
 * words and a word filter; each line is edited in place and written straight into the script.
 */
import { memo, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router';
import { useStores } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { elementText } from '../../screenplay/content';
import type { ScreenplayContent } from '../../screenplay/contentSchema';
import { conventionsFor } from '../../screenplay/conventions';
import { indexContent, type ScriptIndex } from '../../screenplay/sceneIndex';
import { useOpenDocumentField } from '../../documents/useOpenDocument';
import { Button, Dialog, Select, TextInput } from '../../shell/controls';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { lockTitle } from '../../editor/locks/texts';
import { useNumberFormat, useWritingSession, type WritingDocumentSession } from '../ui/hooks';
import { chooseCharacter, collectSpeeches, frequentWords, matchesFilter, speakerAt, tunerCharacters, type Speech, type TunerElement } from './speeches';
import styles from '../writing.module.css';

/** The lock text of a locked line, else null. */
type LockedLines = { lockText(elementId: string): string | null };
type TunerSession = WritingDocumentSession;

function elementsOf(session: TunerSession): { elements: TunerElement[]; content: ScreenplayContent | null } {
  const content = (session.getDocument?.() as ScreenplayContent | undefined) ?? null;
  const elements = content?.elements.map((element) => ({ id: element.id, type: element.type, text: elementText(element) })) ?? [];
  return { elements, content };
}

type LineProps = {
  id: string;
  type: Speech['lines'][number]['type'];
  text: string;
  label: string;
  language: string;
  readOnly: boolean;
  lock: string | null;
  onChange(id: string, text: string): void;
};

const TunerLine = memo(function TunerLine({ id, type, text, label, language, readOnly, lock, onChange }: LineProps) {
  const [draft, setDraft] = useState(text);
  const [focused, setFocused] = useState(false);
  const shown = focused ? draft : text;
  return (
    <label className={styles.tunerLine} data-type={type} data-locked={lock !== null ? 'true' : undefined} title={lock ?? undefined}>
      <span className={styles.visuallyHidden}>{label}</span>
      <textarea
        rows={1}
        lang={language}
        value={shown}
        readOnly={readOnly || lock !== null}
        data-line-id={id}
        onFocus={() => {
          setDraft(text);
          setFocused(true);
        }}
        onBlur={() => setFocused(false)}
        onChange={(event) => {
          setDraft(event.target.value);
          onChange(id, event.target.value);
        }}
        onKeyDown={(event) => {
          if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
          event.preventDefault();
          const all = [...document.querySelectorAll<HTMLTextAreaElement>('textarea[data-line-id]')];
          all[all.indexOf(event.currentTarget) + 1]?.focus();
        }}
      />
    </label>
  );
});

type SpeechProps = { speech: Speech; language: string; readOnly: boolean; locks: LockedLines | undefined; onChange(id: string, text: string): void; onShow(cueId: string): void };

const sameSpeech = (a: SpeechProps, b: SpeechProps) =>
  a.language === b.language &&
  a.readOnly === b.readOnly &&
  a.locks === b.locks &&
  a.onChange === b.onChange &&
  a.onShow === b.onShow &&
  a.speech.cueId === b.speech.cueId &&
  a.speech.cue === b.speech.cue &&
  a.speech.scene?.id === b.speech.scene?.id &&
  a.speech.scene?.number === b.speech.scene?.number &&
  a.speech.scene?.heading === b.speech.scene?.heading &&
  a.speech.lines.length === b.speech.lines.length &&
  a.speech.lines.every((line, i) => line.id === b.speech.lines[i]!.id && line.type === b.speech.lines[i]!.type && line.text === b.speech.lines[i]!.text);

const SpeechItem = memo(function SpeechItem({ speech, language, readOnly, locks, onChange, onShow }: SpeechProps) {
  const { t } = useTranslation();
  const scene = speech.scene;
  return (
    <li className={styles.speech} data-testid="tuner-speech">
      <div className={styles.speechHead}>
        <span className={styles.muted}>
          {scene === null ? t('dialogue.tuner.noScene') : `${scene.number !== '' ? `${t('dialogue.tuner.scene', { number: scene.number })} · ` : ''}${scene.heading}`}
        </span>
        <Button variant="ghost" size="sm" onPress={() => onShow(speech.cueId)}>
          {t('dialogue.tuner.show')}
        </Button>
      </div>
      <p className={styles.cue}>{speech.cue}</p>
      {speech.lines.map((line) => {
        const kind = t(`dialogue.tuner.lines.${line.type}`);
        const label = scene !== null && scene.number !== '' ? t('dialogue.tuner.lineIn', { line: kind, scene: scene.number }) : t('dialogue.tuner.lineOutside', { line: kind });
        return (
          <TunerLine
            key={line.id}
            id={line.id}
            type={line.type}
            text={line.text}
            label={label}
            language={language}
            readOnly={readOnly}
            lock={locks?.lockText(line.id) ?? null}
            onChange={onChange}
          />
        );
      })}
    </li>
  );
}, sameSpeech);

export function DialogueTuner() {
  const { workspace } = useStores();
  const session = useWritingSession() as TunerSession | null;
  const asked = useWorkspaceStore((state) => state.dialogueTuner);
  const [search, setSearch] = useSearchParams();
  const tunerParam = search.get('tuner');

  // The characters view opens the tuner through the address; the parameter is taken once.
  useEffect(() => {
    if (tunerParam === null || session === null) return;
    workspace.getState().setDialogueTuner(tunerParam);
    const next = new URLSearchParams(search);
    next.delete('tuner');
    setSearch(next, { replace: true });
  }, [tunerParam, session, search, setSearch, workspace]);

  if (session === null || typeof asked !== 'string') return null;
  return <TunerDialog key={session.documentId} session={session} asked={asked} onClose={() => workspace.getState().setDialogueTuner(null)} />;
}

function TunerDialog({ session, asked, onClose }: { session: TunerSession; asked: string; onClose: () => void }) {
  const { t, i18n } = useTranslation();
  const { workspace } = useStores();
  const access = useProjectAccess();
  const format = useNumberFormat();
  const storeIndex = useOpenDocumentField<ScriptIndex | null>(session, (state) => state.index, null);
  const language = useOpenDocumentField(session, (state) => state.meta.language, 'de');
  const current = useOpenDocumentField(session, (state) => state.current?.id ?? null, null);
  const locale = conventionsFor(language).locale;
  const { elements, content } = useMemo(() => elementsOf(session), [session, storeIndex]); // eslint-disable-line react-hooks/exhaustive-deps
  const index = useMemo(() => {
    if (storeIndex !== null && (storeIndex.totals.elements > 0 || content === null || content.elements.length === 0)) return storeIndex;
    return content === null ? storeIndex : indexContent(content);
  }, [storeIndex, content]);
  const characters = useMemo(() => (index === null ? [] : tunerCharacters(index, locale)), [index, locale]);
  const [start] = useState(() => (asked === '' ? speakerAt(elements, current, locale) : asked));
  const [chosen, setChosen] = useState<string | null>(() => chooseCharacter(characters, start));
  const name = chooseCharacter(characters, chosen);
  const [filter, setFilter] = useState('');
  const speeches = useMemo(() => (name === null || index === null ? [] : collectSpeeches(elements, name, index, locale)), [elements, name, index, locale]);
  const frequent = useMemo(() => frequentWords(speeches, language, locale), [speeches, language, locale]);
  const shown = useMemo(() => speeches.filter((speech) => matchesFilter(speech, filter, locale)), [speeches, filter, locale]);
  const readOnly = !access.canEdit || session.dialogue === undefined;
  const dialogue = session.dialogue;
  const onChange = useMemo(() => (id: string, text: string) => dialogue?.setElementText(id, text), [dialogue]);
  const onShow = useMemo(
    () => (cueId: string) => {
      onClose();
      workspace.getState().setView('script');
      requestAnimationFrame(() => session.goToScene?.(cueId));
    },
    [onClose, workspace, session],
  );
  const character = characters.find((entry) => entry.name === name);
  // Taken anew with the speeches, so that a lock set meanwhile shows on the next change.
  const locks = useMemo<LockedLines>(() => {
    const lock = session.lineLock;
    return {
      lockText(elementId) {
        const held = lock?.(elementId);
        return held === undefined ? null : lockTitle(held, t, i18n.language);
      },
    };
  }, [session, t, i18n.language, speeches]); // eslint-disable-line react-hooks/exhaustive-deps

  return (
    <Dialog title={t('dialogue.tuner.title')} size="wide" isOpen onOpenChange={(isOpen) => (isOpen ? undefined : onClose())}>
      <div className={styles.tunerHead}>
        <p className={styles.muted}>{readOnly ? t('dialogue.tuner.readOnly') : t('dialogue.tuner.hint')}</p>
        <Button variant="primary" onPress={onClose}>
          {t('dialogue.tuner.done')}
        </Button>
      </div>
      {characters.length === 0 || name === null ? (
        <p>{t('dialogue.tuner.noCharacters')}</p>
      ) : (
        <div className={styles.tuner}>
          <aside className={styles.tunerSide}>
            <Select<string>
              label={t('dialogue.tuner.character')}
              value={name}
              options={characters.map((entry) => ({ value: entry.name, label: entry.name }))}
              onChange={(value) => {
                setChosen(value);
                setFilter('');
              }}
            />
            <p data-testid="tuner-facts">
              {t('dialogue.tuner.speeches', { count: speeches.length })} · {t('dialogue.tuner.words', { count: character?.words ?? 0, formatted: format(character?.words ?? 0) })}
            </p>
            <h3 className={styles.sectionTitle}>{t('dialogue.tuner.frequent')}</h3>
            <p className={styles.muted}>{t('dialogue.tuner.frequentHint')}</p>
            {frequent.length === 0 ? (
              <p className={styles.muted}>{t('dialogue.tuner.noWords')}</p>
            ) : (
              <div className={styles.wordButtons}>
                {frequent.map((entry) => (
                  <button
                    type="button"
                    key={entry.word}
                    aria-pressed={filter === entry.word}
                    className={styles.wordButton}
                    onClick={() => setFilter(filter === entry.word ? '' : entry.word)}
                  >
                    {t('dialogue.tuner.wordButton', { word: entry.word, count: entry.count })}
                  </button>
                ))}
              </div>
            )}
          </aside>
          <section className={styles.tunerMain}>
            <TextInput label={t('dialogue.tuner.filter')} placeholder={t('dialogue.tuner.filterPlaceholder')} value={filter} onChange={setFilter} type="search" />
            {filter.trim() !== '' ? <p className={styles.muted}>{t('dialogue.tuner.shown', { shown: shown.length, total: speeches.length })}</p> : null}
            {speeches.length === 0 ? (
              <p>{t('dialogue.tuner.noLines')}</p>
            ) : shown.length === 0 ? (
              <p>{t('dialogue.tuner.noSpeeches')}</p>
            ) : (
              <ul className={styles.speeches}>
                {shown.map((speech) => (
                  <SpeechItem key={speech.cueId} speech={speech} language={language} readOnly={readOnly} locks={locks} onChange={onChange} onShow={onShow} />
                ))}
              </ul>
            )}
          </section>
        </div>
      )}
    </Dialog>
  );
}
