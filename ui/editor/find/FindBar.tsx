/**
 * The search bar above the script: the search field with the match status, previous and next,
 * the match-case and whole-word toggles, the replace row, and closing.
 */
import type { Editor } from '@tiptap/core';
import { ArrowsLeftRight, CaretDown, CaretUp, MagnifyingGlass, X } from '@phosphor-icons/react';
import { useCallback, useEffect, useRef, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import { IconButton, IconToggle } from '../../shell/controls';
import { useShortcutLabel } from '../../shell/shortcuts/useShortcutLabel';
import { applySearch, clearSearch, findNext, findPrevious, matchCount, replaceAll, replaceCurrent, type SearchSettings } from './commands';
import type { FindStore } from './findStore';
import styles from './find.module.css';
import './find.css';

type Translate = (key: string, values?: Record<string, unknown>) => string;

/** The status line: a replace-all result, else the match position or total. */
export function findStatus(t: Translate, text: string, count: { count: number; current: number }, result: { replaced: number; skipped: number } | null): string {
  if (result !== null && (result.replaced > 0 || result.skipped > 0)) {
    return result.skipped > 0 ? t('editor.find.replacedSkipped', { replaced: result.replaced, count: result.skipped }) : t('editor.find.replaced', { count: result.replaced });
  }
  if (text === '') return '';
  if (count.count === 0) return t('editor.find.none');
  return count.current > 0 ? t('editor.find.position', { current: count.current, count: count.count }) : t('editor.find.total', { count: count.count });
}

/** A count of the editor's transactions while `open`: the closed bar renders nothing, so typing leaves it alone. */
function useEditorVersion(editor: Editor, open: boolean): number {
  const version = useRef(0);
  const subscribe = useCallback(
    (listener: () => void) => {
      if (!open) return () => undefined;
      const onTransaction = () => {
        version.current += 1;
        listener();
      };
      editor.on('transaction', onTransaction);
      return () => void editor.off('transaction', onTransaction);
    },
    [editor, open],
  );
  return useSyncExternalStore(subscribe, () => version.current);
}

export function FindBar({ editor, store, canEdit }: { editor: Editor; store: FindStore; canEdit: boolean }) {
  const { t } = useTranslation();
  const open = useStore(store, (state) => state.open);
  const mode = useStore(store, (state) => state.mode);
  const settings = useStore(store, (state) => state.settings);
  const request = useStore(store, (state) => state.request);
  const focus = useStore(store, (state) => state.focus);
  const result = useStore(store, (state) => state.result);
  const nextKey = useShortcutLabel('app.findNext');
  const previousKey = useShortcutLabel('app.findPrevious');
  useEditorVersion(editor, open);
  const searchField = useRef<HTMLInputElement>(null);
  const replaceField = useRef<HTMLInputElement>(null);
  const applied = useRef<SearchSettings | null>(null);

  useEffect(() => {
    if (!open || editor.isDestroyed) return;
    const before = applied.current;
    const reselect = before === null || before.text !== settings.text || before.caseSensitive !== settings.caseSensitive || before.wholeWord !== settings.wholeWord;
    applied.current = settings;
    applySearch(editor.state, editor.view.dispatch, settings, reselect);
  }, [editor, open, settings]);

  useEffect(() => {
    if (!open) return;
    const field = focus === 'replace' ? replaceField.current : searchField.current;
    field?.focus();
    field?.select();
  }, [open, request, focus]);

  const close = useCallback(() => {
    store.getState().close();
    applied.current = null;
    if (!editor.isDestroyed) clearSearch(editor.state, editor.view.dispatch);
    requestAnimationFrame(() => {
      if (!editor.isDestroyed) editor.view.focus();
    });
  }, [editor, store]);

  // Escape closes the bar wherever the focus is in it: a field, a button or a toggle. It is
  // caught on its way down, before a button's tooltip takes the key to close itself.
  const bar = useRef<HTMLElement>(null);
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || !(event.target instanceof Node) || !bar.current?.contains(event.target)) return;
      event.preventDefault();
      close();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open, close]);

  if (!open || editor.isDestroyed) return null;
  const count = matchCount(editor.state);
  const run = (command: (state: typeof editor.state, dispatch: typeof editor.view.dispatch) => unknown) => {
    if (!editor.isDestroyed) command(editor.state, editor.view.dispatch);
  };
  const doReplaceAll = () => {
    if (!canEdit || editor.isDestroyed) return;
    const before = editor.state;
    const outcome = replaceAll(editor.state, editor.view.dispatch);
    store.getState().setResult(outcome.replaced > 0 && editor.state === before ? null : outcome);
  };
  const none = count.count === 0;
  const status = findStatus(t, settings.text, count, result);

  return (
    <search ref={bar} className={styles.bar} aria-label={t('editor.find.region')} data-testid="find-bar">
      <div className={styles.row}>
        <MagnifyingGlass size={16} aria-hidden="true" className={styles.icon} />
        <input
          ref={searchField}
          className={styles.field}
          type="text"
          spellCheck={false}
          placeholder={t('editor.find.search')}
          aria-label={t('editor.find.search')}
          value={settings.text}
          onChange={(event) => store.getState().setSettings({ text: event.target.value })}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              run(event.shiftKey ? findPrevious : findNext);
            }
          }}
        />
        <span className={styles.status} role="status" aria-live="polite">
          {status}
        </span>
        <IconButton size="sm" icon={<CaretUp size={14} aria-hidden="true" />} label={t('editor.find.previous')} shortcutLabel={previousKey} isDisabled={none} onPress={() => run(findPrevious)} />
        <IconButton size="sm" icon={<CaretDown size={14} aria-hidden="true" />} label={t('editor.find.next')} shortcutLabel={nextKey} isDisabled={none} onPress={() => run(findNext)} />
        <IconToggle
          size="sm"
          icon={<span className={styles.toggleText}>Aa</span>}
          label={t('editor.find.matchCase')}
          isSelected={settings.caseSensitive}
          onChange={(caseSensitive) => store.getState().setSettings({ caseSensitive })}
        />
        <IconToggle
          size="sm"
          icon={<span className={styles.toggleText}>{t('editor.find.wholeWordShort')}</span>}
          label={t('editor.find.wholeWord')}
          isSelected={settings.wholeWord}
          onChange={(wholeWord) => store.getState().setSettings({ wholeWord })}
        />
        <IconToggle
          size="sm"
          icon={<ArrowsLeftRight size={14} aria-hidden="true" />}
          label={t('editor.find.showReplace')}
          isDisabled={!canEdit}
          isSelected={mode === 'replace'}
          onChange={(selected) => store.getState().setMode(selected ? 'replace' : 'find')}
        />
        <IconButton size="sm" icon={<X size={14} aria-hidden="true" />} label={t('editor.find.close')} onPress={close} />
      </div>
      {mode === 'replace' && (
        <div className={styles.row}>
          <span className={styles.icon} aria-hidden="true" />
          <input
            ref={replaceField}
            className={styles.field}
            type="text"
            spellCheck={false}
            placeholder={t('editor.find.replaceWith')}
            aria-label={t('editor.find.replaceWith')}
            value={settings.replace}
            readOnly={!canEdit}
            onChange={(event) => store.getState().setSettings({ replace: event.target.value })}
            onKeyDown={(event) => {
              if (event.key === 'Enter') {
                event.preventDefault();
                if (canEdit) run(replaceCurrent);
              }
            }}
          />
          <button type="button" className={styles.action} disabled={!canEdit || none} onClick={() => canEdit && run(replaceCurrent)}>
            {t('editor.find.replace')}
          </button>
          <button type="button" className={styles.action} disabled={!canEdit || none} onClick={doReplaceAll}>
            {t('editor.find.replaceAll')}
          </button>
        </div>
      )}
    </search>
  );
}
