/**
 * The command palette: a modal search field over the grouped entries of the moment. The arrow
 * keys move through the shown entries while the focus stays in the field, Enter runs the active
 * one, Escape or a click outside closes the palette. The groups are rebuilt whenever a store they
 * read changes.
 */
import { useEffect, useId, useReducer, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { Dialog, Modal, ModalOverlay } from 'react-aria-components';
import { useStore } from 'zustand';
import { useStores } from '../shell/services';
import { asOpenDocument, type OpenDocumentFields } from '../documents/openDocument';
import { matchesCommand } from '../shell/shortcuts/shortcuts';
import { useShortcutFormatter } from '../shell/shortcuts/useShortcutLabel';
import { useProjectAccess } from '../cloud/useProjectAccess';
import { useActiveUndo } from '../shell/undo';
import { filterGroups } from './filter';
import { buildPalette, runEntry, type PaletteContext } from './groups';
import type { PaletteEntry } from './types';
import styles from './CommandPalette.module.css';
import { useSendoutAccess } from '../account/sendoutAccess';

/** Re-renders whenever the open session's store changes. */
function useSessionStoreVersion(): void {
  const { workspace } = useStores();
  const session = asOpenDocument(useStore(workspace, (state) => state.session));
  const store = session?.store;
  const [, bump] = useReducer((count: number) => count + 1, 0);
  useEffect(() => (store ? store.subscribe((next: OpenDocumentFields, previous: OpenDocumentFields) => {
    if (next.index !== previous.index || next.meta !== previous.meta) bump();
  }) : undefined), [store]);
}

export function CommandPalette() {
  const { t, i18n } = useTranslation();
  const stores = useStores();
  const navigate = useNavigate();
  const access = useProjectAccess();
  const shortcut = useShortcutFormatter();
  const activeUndo = useActiveUndo();
  const { canSend } = useSendoutAccess();
  // Every store the entries read: a change rebuilds the groups.
  useStore(stores.workspace);
  useStore(stores.settings);
  useStore(stores.library, (state) => state.projects);
  useSessionStoreVersion();
  const [query, setQuery] = useState('');
  const [active, setActive] = useState(0);
  const listId = useId();
  const field = useRef<HTMLInputElement | null>(null);

  const context: PaletteContext = {
    stores,
    commandContext: { stores, access },
    t: (key, options) => t(key, options ?? {}),
    query,
    shortcut,
    activeUndo,
    openHeaderFooter: () => stores.ui.getState().setHeaderFooter(true),
    canSend,
  };
  const groups = filterGroups(buildPalette(context), query, i18n.language);
  const shown = groups.flatMap((group) => group.entries);
  const current = shown[Math.min(active, shown.length - 1)];

  useEffect(() => {
    field.current?.focus();
  }, []);
  useEffect(() => {
    document.getElementById(optionId(listId, current?.id))?.scrollIntoView({ block: 'nearest' });
  }, [listId, current?.id]);

  const close = () => stores.ui.getState().setPalette(false);
  const choose = (entry: PaletteEntry) =>
    void runEntry(entry, {
      closePalette: close,
      nextFrame: (run) => requestAnimationFrame(() => run()),
      flush: async () => stores.workspace.getState().session?.flush(),
      navigate: (to) => void navigate(to),
      focusEditor: () => asOpenDocument(stores.workspace.getState().session)?.focus?.(),
    });

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    // The window's keys leave a dialog alone; the palette's own key closes it here.
    if (matchesCommand(event.nativeEvent, 'app.commandPalette')) {
      event.preventDefault();
      close();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (shown.length === 0) return;
      const at = Math.min(active, shown.length - 1);
      setActive((at + (event.key === 'ArrowDown' ? 1 : shown.length - 1)) % shown.length);
    } else if (event.key === 'Home' || event.key === 'End') {
      if (event.ctrlKey || event.metaKey) {
        event.preventDefault();
        setActive(event.key === 'Home' ? 0 : shown.length - 1);
      }
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (current) choose(current);
    }
  };

  return (
    <ModalOverlay className={styles.overlay} isOpen isDismissable onOpenChange={(open) => !open && close()}>
      <Modal className={styles.modal}>
        <Dialog className={styles.palette} aria-label={t('palette.title')} data-testid="command-palette">
          <input
            ref={field}
            className={styles.field}
            type="text"
            role="combobox"
            aria-label={t('palette.field')}
            aria-expanded="true"
            aria-controls={listId}
            aria-autocomplete="list"
            aria-activedescendant={current ? optionId(listId, current.id) : undefined}
            placeholder={t('palette.placeholder')}
            value={query}
            spellCheck={false}
            autoComplete="off"
            onChange={(event) => {
              setQuery(event.target.value);
              setActive(0);
            }}
            onKeyDown={onKeyDown}
          />
          <div id={listId} role="listbox" aria-label={t('palette.title')} className={styles.list}>
            {groups.length === 0 ? (
              <p className={styles.nothing} role="status">
                {t('palette.nothing')}
              </p>
            ) : (
              groups.map((group) => (
                <div key={group.id} role="group" aria-labelledby={`${listId}-${group.id}`} className={styles.group}>
                  <div id={`${listId}-${group.id}`} role="presentation" className={styles.groupTitle}>
                    {group.title}
                  </div>
                  {group.entries.map((entry) => (
                    <div
                      key={entry.id}
                      id={optionId(listId, entry.id)}
                      role="option"
                      aria-selected={entry === current}
                      data-entry={entry.id}
                      className={styles.option}
                      onPointerMove={() => setActive(shown.indexOf(entry))}
                      onMouseDown={(event) => event.preventDefault()}
                      onClick={() => choose(entry)}
                    >
                      <span className={styles.label}>{entry.label}</span>
                      {entry.shortcut && <kbd className={styles.shortcut}>{entry.shortcut}</kbd>}
                    </div>
                  ))}
                </div>
              ))
            )}
          </div>
        </Dialog>
      </Modal>
    </ModalOverlay>
  );
}

function optionId(listId: string, entryId: string | undefined): string {
  return `${listId}-option-${encodeURIComponent(entryId ?? '')}`;
}

export default CommandPalette;
