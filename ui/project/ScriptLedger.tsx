/**
 * A list of screenplays in the project folder: arrow keys move through it, Enter or a click opens
 * an entry's document. Each entry shows its number, title and the facts of its document, and a
 * button for the menu of its actions when it has any.
 *
 * The ledger holds one menu for all its entries: a row's button opens it below itself with that
 * row's items, which are made only then. A row re-renders only when its own entry or facts change.
 */
import { memo, useCallback, useId, useMemo, useRef, useState, useSyncExternalStore, type Key, type RefObject } from 'react';
import { DotsThree } from '@phosphor-icons/react';
import { GridList, GridListItem } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import { pageEighths } from '../library/ProjectCard';
import { formatEighths } from '../screenplay/pageMeasures';
import { Menu, MenuItem, MenuPopover, relativeDateLabel, useDateLocale } from '../shell/controls';
import type { DocumentEntry } from '../shell/records';
import styles from './folder.module.css';

export type LedgerAction = { id: string; label: string; isDisabled: boolean; onAction(): void };
/** An entry's menu: its name, shown on the entry's button, and its items, made when it opens. */
export type LedgerActions = { label: string; items(): LedgerAction[] };
export type LedgerEntry = {
  id: string;
  documentId: string;
  number: string | null;
  title: string;
  draft?: boolean;
  actions?: LedgerActions;
};

export type ScriptLedgerProps = {
  label: string;
  entries: readonly LedgerEntry[];
  documents: readonly DocumentEntry[];
  onOpen(documentId: string): void;
};

/** `label` that keeps each answer for the next call with the same value. */
export function remembered<K, V>(label: (key: K) => V): (key: K) => V {
  const answers = new Map<K, V>();
  return (key) => {
    if (answers.has(key)) return answers.get(key)!;
    const answer = label(key);
    answers.set(key, answer);
    return answer;
  };
}

type FocusStrategy = 'first' | 'last' | true;
type OpenMenu = { entryId: string; label: string; items: LedgerAction[]; autoFocus: FocusStrategy };

/** Which entry's menu is open; each row's button follows only its own entry. */
class MenuState {
  private open: OpenMenu | null = null;
  private readonly listeners = new Set<() => void>();
  readonly subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  current = () => this.open;
  set(open: OpenMenu | null) {
    this.open = open;
    for (const listener of this.listeners) listener();
  }
}

export const ScriptLedger = memo(function ScriptLedger({ label, entries, documents, onOpen }: ScriptLedgerProps) {
  const { t } = useTranslation();
  const locale = useDateLocale();
  const menuId = useId();
  const [menuState] = useState(() => new MenuState());
  const triggerRef = useRef<HTMLElement | null>(null);

  const facts = useMemo(() => {
    const words = { today: t('common.today'), yesterday: t('common.yesterday') };
    // Many scripts share a scene count or a length: each label is translated once.
    const scenes = remembered((count: number) => t('library.scenes', { count }));
    const pages = remembered((estimate: number) => t('library.pages', { pages: formatEighths(pageEighths(estimate)) }));
    const byDocument = new Map<string, string>();
    for (const document of documents) {
      const parts = [scenes(document.summary.sceneCount)];
      if (document.summary.pageEstimate > 0) parts.push(pages(document.summary.pageEstimate));
      parts.push(relativeDateLabel(document.updatedAt, locale, words));
      byDocument.set(document.id, parts.join(' · '));
    }
    return byDocument;
  }, [documents, locale, t]);
  const draftMark = t('drafts.folder.draft');

  const openMenu = useCallback(
    (entry: LedgerEntry, trigger: Element, autoFocus: FocusStrategy) => {
      if (!entry.actions || !(trigger instanceof HTMLElement)) return;
      triggerRef.current = trigger;
      // The menu gives focus back to what had it when it opened: the row's button, however it was pressed.
      if (document.activeElement !== trigger) trigger.focus({ preventScroll: true });
      menuState.set({ entryId: entry.id, label: entry.actions.label, items: entry.actions.items(), autoFocus });
    },
    [menuState],
  );
  const onAction = (key: Key) => {
    const entry = entries.find((candidate) => candidate.id === String(key));
    if (entry) onOpen(entry.documentId);
  };

  return (
    <>
      <GridList aria-label={label} className={styles.ledger} items={entries} dependencies={[facts, draftMark, openMenu]} onAction={onAction}>
        {(entry) => (
          <GridListItem id={entry.id} textValue={entry.draft ? `${draftMark} ${entry.title}` : entry.title} className={styles.ledgerEntry} data-draft={entry.draft ? 'true' : undefined}>
            <span className={styles.leaf} aria-hidden="true">
              {entry.number ?? ''}
            </span>
            <span className={styles.ledgerTitle} data-ledger-title>
              {entry.draft ? <span className={styles.draftMark}>{draftMark}</span> : null}
              {entry.title}
            </span>
            <span className={styles.ledgerFacts}>{facts.get(entry.documentId) ?? ''}</span>
            {entry.actions ? <MenuButton entry={entry} menuId={menuId} menuState={menuState} onOpenMenu={openMenu} /> : null}
          </GridListItem>
        )}
      </GridList>
      <LedgerMenu menuId={menuId} menuState={menuState} triggerRef={triggerRef} />
    </>
  );
});

type MenuButtonProps = {
  entry: LedgerEntry;
  menuId: string;
  menuState: MenuState;
  onOpenMenu(entry: LedgerEntry, trigger: Element, autoFocus: FocusStrategy): void;
};

/**
 * A row's menu button: a plain button, as a list holds hundreds. It opens the menu as a menu
 * button does: on pointer down, on Enter or Space, and on Alt with an arrow key. The presses it
 * takes stop here, so they neither open the row's script nor move the row's selection; plain
 * arrows go on to the list.
 */
function MenuButton({ entry, menuId, menuState, onOpenMenu }: MenuButtonProps) {
  const expanded = useSyncExternalStore(menuState.subscribe, () => menuState.current()?.entryId === entry.id);
  const stop = (event: { stopPropagation(): void }) => event.stopPropagation();
  return (
    <button
      type="button"
      aria-label={entry.actions!.label}
      aria-haspopup="true"
      aria-expanded={expanded}
      aria-controls={expanded ? menuId : undefined}
      className={styles.ledgerMenu}
      onPointerDown={(event) => {
        event.stopPropagation();
        if (event.button === 0 && event.pointerType !== 'touch') onOpenMenu(entry, event.currentTarget, true);
      }}
      onMouseDown={stop}
      onPointerUp={stop}
      onMouseUp={stop}
      onClick={(event) => {
        event.stopPropagation();
        // A touch opens on release; a click without a pointer (assistive technology) opens on the first item.
        if (menuState.current()?.entryId === entry.id) return;
        if (event.detail === 0 || (event.nativeEvent as PointerEvent).pointerType === 'touch') onOpenMenu(entry, event.currentTarget, event.detail === 0 ? 'first' : true);
      }}
      onKeyDown={(event) => {
        const alt = event.altKey && (event.key === 'ArrowDown' || event.key === 'ArrowUp');
        if (event.key !== 'Enter' && event.key !== ' ' && !alt) return;
        event.preventDefault();
        event.stopPropagation();
        onOpenMenu(entry, event.currentTarget, event.key === 'ArrowUp' ? 'last' : 'first');
      }}
      onKeyUp={(event) => {
        if (event.key === 'Enter' || event.key === ' ') event.stopPropagation();
      }}
    >
      <DotsThree size={16} aria-hidden="true" />
    </button>
  );
}

type LedgerMenuProps = { menuId: string; menuState: MenuState; triggerRef: RefObject<HTMLElement | null> };

/** The ledger's one menu, below the button that opened it; focus goes back to its row when it closes. */
function LedgerMenu({ menuId, menuState, triggerRef }: LedgerMenuProps) {
  const open = useSyncExternalStore(menuState.subscribe, menuState.current);
  const close = () => menuState.set(null);
  if (open === null) return null;
  return (
    <MenuPopover triggerRef={triggerRef} isOpen onOpenChange={(isOpen) => !isOpen && close()} placement="bottom end">
      <Menu
        id={menuId}
        aria-label={open.label}
        autoFocus={open.autoFocus}
        disabledKeys={open.items.filter((item) => item.isDisabled).map((item) => item.id)}
        onAction={(key) => open.items.find((item) => item.id === key)?.onAction()}
        onClose={close}
      >
        {open.items.map((item) => (
          <MenuItem key={item.id} id={item.id} label={item.label} />
        ))}
      </Menu>
    </MenuPopover>
  );
}
