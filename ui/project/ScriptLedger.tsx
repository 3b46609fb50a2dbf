/**
 * A list of screenplays in the project folder: a grid with one tab stop, the row last focused.
 * Arrow keys, Home, End and the page keys move through it, typed letters go to the row whose name
 * starts with them, the side arrows move between a row and its menu button, and Enter, Space or a
 * click opens an entry's document. Each entry shows its number, title and the facts of its
 * document, and a button for the menu of its actions when it has any.
 *
 * The rows are plain elements with no handlers of their own: the grid handles the keys, clicks
 * and focus of all of them. The ledger holds one menu for all its entries: a row's button opens it
 * below itself with that row's items, which are made only then. A row re-renders only when its own
 * entry, its facts or its tab stop change.
 */
import { memo, useCallback, useId, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent, type MouseEvent, type RefObject } from 'react';
import { DotsThree } from '@phosphor-icons/react';
import { useTranslation } from 'react-i18next';
import { pageEighths } from '../library/ProjectCard';
import { formatEighths } from '../screenplay/pageMeasures';
import { Menu, MenuItem, MenuPopover, relativeDateLabel, useDateLocale } from '../shell/controls';
import type { DocumentEntry } from '../shell/records';
import { rowAfterKey, Typeahead } from './ledgerKeys';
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

// The ledgers of one overview share its document list: it is indexed once for all of them.
const documentIndexes = new WeakMap<readonly DocumentEntry[], Map<string, DocumentEntry>>();
function documentIndex(documents: readonly DocumentEntry[]): Map<string, DocumentEntry> {
  let index = documentIndexes.get(documents);
  if (!index) {
    index = new Map(documents.map((document) => [document.id, document]));
    documentIndexes.set(documents, index);
  }
  return index;
}

const rowOf = (target: EventTarget | null) => (target instanceof Element ? target.closest<HTMLElement>('[role="row"]') : null);

/** How many rows of `row`'s height fit in the visible part of its scrolling container. */
function rowsPerPage(row: HTMLElement): number {
  let visible = window.innerHeight;
  for (let element = row.parentElement; element; element = element.parentElement) {
    const overflow = getComputedStyle(element).overflowY;
    if ((overflow === 'auto' || overflow === 'scroll') && element.scrollHeight > element.clientHeight) {
      visible = element.clientHeight;
      break;
    }
  }
  const height = row.getBoundingClientRect().height;
  return height > 0 ? Math.floor(visible / height) : 1;
}

export const ScriptLedger = memo(function ScriptLedger({ label, entries, documents, onOpen }: ScriptLedgerProps) {
  const { t, i18n } = useTranslation();
  const locale = useDateLocale();
  const menuId = useId();
  const [menuState] = useState(() => new MenuState());
  const triggerRef = useRef<HTMLElement | null>(null);
  const gridRef = useRef<HTMLDivElement | null>(null);
  const [focusedId, setFocusedId] = useState<string | null>(null);
  const pressed = useRef<string | null>(null);
  const typeahead = useMemo(() => new Typeahead(i18n.resolvedLanguage ?? i18n.language), [i18n.resolvedLanguage, i18n.language]);

  const facts = useMemo(() => {
    const words = { today: t('common.today'), yesterday: t('common.yesterday') };
    // Many scripts share a scene count or a length: each label is translated once.
    const scenes = remembered((count: number) => t('library.scenes', { count }));
    const pages = remembered((estimate: number) => t('library.pages', { pages: formatEighths(pageEighths(estimate)) }));
    const index = documentIndex(documents);
    const byDocument = new Map<string, string>();
    for (const entry of entries) {
      const document = index.get(entry.documentId);
      if (!document || byDocument.has(document.id)) continue;
      const parts = [scenes(document.summary.sceneCount)];
      if (document.summary.pageEstimate > 0) parts.push(pages(document.summary.pageEstimate));
      parts.push(relativeDateLabel(document.updatedAt, locale, words));
      byDocument.set(document.id, parts.join(' · '));
    }
    return byDocument;
  }, [entries, documents, locale, t]);
  const draftMark = t('drafts.folder.draft');
  const names = useMemo(() => entries.map((entry) => (entry.draft ? `${draftMark} ${entry.title}` : entry.title)), [entries, draftMark]);
  // The tab stop stays on the row last focused while it is listed, else it is on the first row.
  const tabStop = focusedId !== null && entries.some((entry) => entry.id === focusedId) ? focusedId : (entries[0]?.id ?? null);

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

  const located = (target: EventTarget | null) => {
    const row = rowOf(target);
    if (!row || row.parentElement !== gridRef.current) return null;
    const at = entries.findIndex((entry) => entry.id === row.dataset.key);
    return at < 0 ? null : { row, at, entry: entries[at]! };
  };
  const focusRow = (at: number) => (gridRef.current?.children[at] as HTMLElement | undefined)?.focus();

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const place = located(event.target);
    if (!place) return;
    const { row, at, entry } = place;
    const onRow = event.target === row;
    const { key } = event;
    if (key === 'ArrowLeft' || key === 'ArrowRight') {
      // A row holds at most one control: either side arrow moves between the row and its button.
      const target = onRow ? row.querySelector<HTMLElement>('button') : row;
      if (!target) return;
      event.preventDefault();
      target.focus();
      return;
    }
    const modified = event.ctrlKey || event.metaKey || event.altKey;
    if (!modified && key.length === 1 && (key !== ' ' || typeahead.active(event.timeStamp))) {
      const found = typeahead.type(key, event.timeStamp, names, at);
      if (key === ' ') event.preventDefault();
      if (found !== null && found !== at) focusRow(found);
      return;
    }
    if (onRow && (key === 'Enter' || key === ' ')) {
      event.preventDefault();
      if (!event.repeat) pressed.current = entry.id;
      return;
    }
    if (event.altKey) return;
    const next = rowAfterKey(key, at, entries.length, key === 'PageDown' || key === 'PageUp' ? rowsPerPage(row) : 1);
    if (next === null) return;
    event.preventDefault();
    if (next !== at) focusRow(next);
  };
  const onKeyUp = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    // Only a press that also went down on this row opens it: not the release of a key that closed a dialog.
    const started = pressed.current;
    pressed.current = null;
    const place = located(event.target);
    if (place && event.target === place.row && started === place.entry.id) onOpen(place.entry.documentId);
  };
  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const place = located(event.target);
    if (place && event.button === 0) onOpen(place.entry.documentId);
  };
  const onFocus = (event: { target: EventTarget }) => {
    const place = located(event.target);
    if (place) setFocusedId(place.entry.id);
  };

  return (
    <>
      <div ref={gridRef} role="grid" aria-label={label} className={styles.ledger} onKeyDown={onKeyDown} onKeyUp={onKeyUp} onClick={onClick} onFocus={onFocus}>
        {entries.map((entry, at) => (
          <LedgerRow
            key={entry.id}
            entry={entry}
            name={names[at]!}
            facts={facts.get(entry.documentId) ?? ''}
            draftMark={draftMark}
            tabbable={entry.id === tabStop}
            menuId={menuId}
            menuState={menuState}
            onOpenMenu={openMenu}
          />
        ))}
      </div>
      <LedgerMenu menuId={menuId} menuState={menuState} triggerRef={triggerRef} />
    </>
  );
});

type LedgerRowProps = {
  entry: LedgerEntry;
  name: string;
  facts: string;
  draftMark: string;
  tabbable: boolean;
  menuId: string;
  menuState: MenuState;
  onOpenMenu(entry: LedgerEntry, trigger: Element, autoFocus: FocusStrategy): void;
};

/** One entry: a row named by its title, with a single cell laid out by the row's own grid. */
const LedgerRow = memo(function LedgerRow({ entry, name, facts, draftMark, tabbable, menuId, menuState, onOpenMenu }: LedgerRowProps) {
  return (
    <div role="row" tabIndex={tabbable ? 0 : -1} aria-label={name} data-key={entry.id} className={styles.ledgerEntry} data-draft={entry.draft ? 'true' : undefined}>
      <div role="gridcell" className={styles.ledgerCell}>
        <span className={styles.leaf} aria-hidden="true">
          {entry.number ?? ''}
        </span>
        <span className={styles.ledgerTitle} data-ledger-title>
          {entry.draft ? <span className={styles.draftMark}>{draftMark}</span> : null}
          {entry.title}
        </span>
        <span className={styles.ledgerFacts}>{facts}</span>
        {entry.actions ? <MenuButton entry={entry} menuId={menuId} menuState={menuState} onOpenMenu={onOpenMenu} /> : null}
      </div>
    </div>
  );
});

type MenuButtonProps = {
  entry: LedgerEntry;
  menuId: string;
  menuState: MenuState;
  onOpenMenu(entry: LedgerEntry, trigger: Element, autoFocus: FocusStrategy): void;
};

/**
 * A row's menu button: a plain button out of the tab order, reached with the side arrows from its
 * row. It opens the menu as a menu button does: on pointer down, on Enter or Space, and on Alt
 * with an arrow key. The presses it takes stop here, so they do not open the row's script; plain
 * arrows go on to the grid.
 */
function MenuButton({ entry, menuId, menuState, onOpenMenu }: MenuButtonProps) {
  const expanded = useSyncExternalStore(menuState.subscribe, () => menuState.current()?.entryId === entry.id);
  return (
    <button
      type="button"
      tabIndex={-1}
      aria-label={entry.actions!.label}
      aria-haspopup="true"
      aria-expanded={expanded}
      aria-controls={expanded ? menuId : undefined}
      className={styles.ledgerMenu}
      onPointerDown={(event) => {
        event.stopPropagation();
        if (event.button === 0 && event.pointerType !== 'touch') onOpenMenu(entry, event.currentTarget, true);
      }}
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
