/**
 * The toolbar's spelling menu (checking on or off, the word at the cursor into the project
 * dictionary, the dictionary dialog) and the dictionary dialog.
 */
import { TextAa } from '@phosphor-icons/react';
import { useState, type Key } from 'react';
import { MenuTrigger } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import type * as Y from 'yjs';
import { useStores } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { useProjectDoc } from '../../documents/projectDoc';
import { Button, Dialog, DialogActions, Menu, MenuItem, MenuPopover, TextInput, Tooltip } from '../../shell/controls';
import { useSettingsStore } from '../../shell/frame';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { nextFrame, useWritingSession } from '../ui/hooks';
import { addDictionaryWord, dictionaryWords, hasDictionaryWord, maxDictionaryWordLength, normalizeDictionaryWord, observeDictionary, removeDictionaryWord } from './dictionary';
import styles from '../writing.module.css';

function DictionaryDialog({ doc, words, canEdit, onClose }: { doc: Y.Doc; words: readonly string[]; canEdit: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const word = normalizeDictionaryWord(text);
  const known = word !== null && hasDictionaryWord(words, word);
  const problem = text.trim() === '' ? undefined : word === null ? t('spelling.notAWord') : known ? t('spelling.known', { word }) : undefined;
  const add = () => {
    if (!canEdit || word === null || known) return;
    if (addDictionaryWord(doc, word)) setText('');
  };
  return (
    <Dialog title={t('spelling.dictionary')} isOpen onOpenChange={(isOpen) => (isOpen ? undefined : onClose())}>
      <p className={styles.muted}>{t('spelling.dictionaryHint')}</p>
      <form
        className={styles.fieldRow}
        onSubmit={(event) => {
          event.preventDefault();
          add();
        }}
      >
        <TextInput label={t('spelling.newWord')} value={text} maxLength={maxDictionaryWordLength} focusOnMount isReadOnly={!canEdit} onChange={setText} errorMessage={problem} />
        <Button variant="primary" type="submit" isDisabled={!canEdit || word === null || known}>
          {t('spelling.addButton')}
        </Button>
      </form>
      <section aria-label={t('spelling.words')}>
        <h3 className={styles.sectionTitle}>{t('spelling.words')}</h3>
        {words.length === 0 ? (
          <p className={styles.muted}>{t('spelling.empty')}</p>
        ) : (
          <ul className={styles.wordList} data-testid="dictionary-words">
            {words.map((known) => (
              <li key={known}>
                <span>{known}</span>
                <Button variant="ghost" size="sm" isDisabled={!canEdit} aria-label={t('spelling.remove', { word: known })} onPress={() => removeDictionaryWord(doc, known)}>
                  ×
                </Button>
              </li>
            ))}
          </ul>
        )}
      </section>
      <DialogActions>
        <Button variant="primary" onPress={onClose}>
          {t('spelling.done')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}

export function SpellingMenu() {
  const { t } = useTranslation();
  const { settings } = useStores();
  const session = useWritingSession();
  const projectId = useWorkspaceStore((state) => state.projectId);
  const access = useProjectAccess();
  const checking = useSettingsStore((state) => state.settings['editor.spellcheck']);
  const { data: words, doc } = useProjectDoc(projectId, dictionaryWords, observeDictionary);
  const [cursorWord, setCursorWord] = useState<string | null>(null);
  const [dialog, setDialog] = useState(false);
  const list = words ?? [];
  const inDictionary = cursorWord !== null && hasDictionaryWord(list, cursorWord);

  const onAction = (key: Key) => {
    if (key === 'spelling:check') settings.getState().set('editor.spellcheck', !checking);
    else if (key === 'spelling:add' && doc !== null && cursorWord !== null) addDictionaryWord(doc, cursorWord);
    else if (key === 'spelling:edit') setDialog(true);
    if (key === 'spelling:check' || key === 'spelling:add') nextFrame(() => session?.focus?.());
  };
  const disabled = [...(!access.canEdit || cursorWord === null || inDictionary || doc === null ? ['spelling:add'] : []), ...(doc === null ? ['spelling:edit'] : [])];

  return (
    <>
      <MenuTrigger onOpenChange={(open) => open && setCursorWord(session?.wordAtCursor?.() ?? null)}>
        <Tooltip label={t('spelling.button')}>
          <Button variant="ghost" size="sm" isDisabled={projectId === null} aria-label={t('spelling.button')}>
            <TextAa size={14} aria-hidden="true" />
            <span className={styles.toolLabel}>{t('spelling.button')}</span>
          </Button>
        </Tooltip>
        <MenuPopover placement="bottom end">
          <Menu onAction={onAction} aria-label={t('spelling.button')} shouldCloseOnSelect disabledKeys={disabled} selectionMode="multiple" selectedKeys={checking ? ['spelling:check'] : []}>
            <MenuItem id="spelling:check" label={t('spelling.check')} description={t('spelling.checkDescription')} />
            <MenuItem
              id="spelling:add"
              label={cursorWord === null ? t('spelling.addNone') : inDictionary ? t('spelling.known', { word: cursorWord }) : t('spelling.add', { word: cursorWord })}
            />
            <MenuItem id="spelling:edit" label={t('spelling.edit')} description={t('spelling.count', { count: list.length })} />
          </Menu>
        </MenuPopover>
      </MenuTrigger>
      {dialog && doc !== null ? <DictionaryDialog doc={doc} words={list} canEdit={access.canEdit} onClose={() => setDialog(false)} /> : null}
    </>
  );
}
