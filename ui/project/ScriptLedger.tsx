/**
 * A list of screenplays in the project folder: a grid with one tab stop, the row last focused.
 * Arrow keys, Home, End and the page keys move through it, typed letters go to the row whose name
 * starts with them, the side arrows move between a row and its menu button, and Enter, Space or a
 * click opens an entry's document. Each entry shows its number, title and the facts of its
 * document, and a button for the menu of its actions when it has any.
 *
 * The rows are plain elements with no handlers of their own: the grid handles the keys, clicks
 * and focus of all of them. A ledger first draws the rows in and near the view, in blocks, with
 * a gap of their height for the others, and draws those after the first paint, a few blocks a
 * frame; a key that moves to a row not drawn yet draws them all at once. The ledger holds one menu for all its entries: a row's button opens it
 * below itself with that row's items, which are made only then. A row re-renders only when its own
 * entry, its facts or its tab stop change.
 */
import { memo, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type CSSProperties, type FocusEvent, type KeyboardEvent, type MouseEvent, type PointerEvent, type ReactNode, type RefObject } from 'react';
import { flushSync } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { pageEighths } from '../library/ProjectCard';
import { formatEighths } from '../screenplay/pageMeasures';
import { Menu, MenuItem, MenuPopover, relativeDateLabel, useDateLocale } from '../shell/controls';
import type { DocumentEntry } from '../shell/records';
import { blocksInView, moreDrawn, rowAfterKey, rowBlock, Typeahead } from '../shell/controls/ledgerKeys';
import styles from './folder.module.css';

export type LedgerAction = { id: string; label: string; isDisabled: boolean; onAction(): void };
/** An entry's menu: its name, shown on the entry's button and made when its row is drawn, and its items, made when it opens. */
export type LedgerActions = { label(): string; items(): LedgerAction[] };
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
  /** The facts of the entries' documents, from `useLedgerFacts`. */
  facts: ReadonlyMap<string, string>;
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

/**
 * A text with one value, such as "Aktionen für {{name}}", for many values: translated once with a
 * stand-in, then filled in by joining. A text that does not give the stand-in back exactly once
 * is translated on every call.
 */
export function filledIn(translate: (values: Record<string, string>) => string, value: string): (filling: string) => string {
  const standIn = '\u0000';
  const parts = translate({ [value]: standIn }).split(standIn);
  if (parts.length !== 2) return (filling) => translate({ [value]: filling });
  const [before, after] = parts as [string, string];
  return (filling) => before + filling + after;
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

/** The facts of each document as a ledger's row shows them: its scenes, its length and its last change. */
export function useLedgerFacts(documents: readonly DocumentEntry[]): ReadonlyMap<string, string> {
  const { t } = useTranslation();
  const locale = useDateLocale();
  return useMemo(() => {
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

export const ScriptLedger = memo(function ScriptLedger({ label, entries, facts, onOpen }: ScriptLedgerProps) {
  const { t, i18n } = useTranslation();
  const menuId = useId();
  const [menuState] = useState(() => new MenuState());
  const openEntry = useSyncExternalStore(menuState.subscribe, () => menuState.current()?.entryId ?? null);
  const triggerRef = useRef<HTMLElement | null>(null);
  const gridRef = useRef<HTMLDivElement | null>(null);
  const [focusedId, setFocusedId] = useState<string | null>(null);
  const pressed = useRef<string | null>(null);
  const typeahead = useRef<Typeahead | null>(null);
  const [drawn, setDrawn] = useState<Drawn>('measure');
  const isDrawn = (at: number) => drawn === 'all' || (drawn !== 'measure' && drawn.has(Math.floor(at / rowBlock)));

  // Before the first paint: which blocks are in or near the view. Without a layout (a test's
  // document), or when they are all of them, every row is drawn.
  useLayoutEffect(() => {
    const grid = gridRef.current;
    if (drawn !== 'measure' || !grid) return;
    const { top, height } = grid.getBoundingClientRect();
    const margin = window.innerHeight / 2;
    const blocks = blocksInView(entries.length, top, entries.length > 0 ? height / entries.length : 0, -margin, window.innerHeight + margin);
    setDrawn(blocks.length === 0 && height > 0 ? new Set() : blocks.length === 0 || blocks.length * rowBlock >= entries.length ? 'all' : new Set(blocks));
  }, [drawn, entries.length]);
  // After the first paint: the other rows, a few blocks a frame, each frame's in a task of its own.
  useEffect(() => {
    if (drawn === 'measure' || drawn === 'all') return;
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => setDrawn((current) => (current === 'measure' || current === 'all' ? current : moreDrawn(current, entries.length))));
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [drawn, entries.length]);

  const draftMark = t('drafts.folder.draft');
  const names = useMemo(() => entries.map((entry) => (entry.draft ? `${draftMark} ${entry.title}` : entry.title)), [entries, draftMark]);
  // The tab stop stays on the row last focused while it is listed, else it is on the first row.
  const tabStop = focusedId !== null && entries.some((entry) => entry.id === focusedId) ? focusedId : (entries[0]?.id ?? null);

  const openMenu = (entry: LedgerEntry, trigger: HTMLElement, autoFocus: FocusStrategy) => {
    if (!entry.actions) return;
    triggerRef.current = trigger;
    // The menu gives focus back to what had it when it opened: the row's button, however it was pressed.
    if (document.activeElement !== trigger) trigger.focus({ preventScroll: true });
    menuState.set({ entryId: entry.id, label: entry.actions.label(), items: entry.actions.items(), autoFocus });
  };

  /** The row of an event's target in this grid, its place, and the row's menu button when the target is in it. */
  const located = (target: EventTarget | null) => {
    const row = rowOf(target);
    if (!row || row.parentElement !== gridRef.current) return null;
    const at = entries.findIndex((entry) => entry.id === row.dataset.key);
    if (at < 0) return null;
    const button = (target as Element).closest<HTMLElement>('[data-ledger-menu]');
    return { row, at, entry: entries[at]!, button: button && row.contains(button) ? button : null };
  };
  const focusRow = (at: number) => {
    const key = entries[at]?.id;
    if (key === undefined) return;
    if (!isDrawn(at)) flushSync(() => setDrawn('all'));
    const children = gridRef.current?.children ?? [];
    ([...children] as HTMLElement[]).find((row) => row.dataset.key === key)?.focus();
  };

  // A row's menu button opens the menu as a menu button does: on pointer down, on Enter or Space,
  // and on Alt with an arrow key; a touch opens on release, a click without a pointer (assistive
  // technology) on the first item. The presses it takes do not open the row's script.
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    const place = located(event.target);
    if (place?.button && event.button === 0 && event.pointerType !== 'touch') openMenu(place.entry, place.button, true);
  };
  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const place = located(event.target);
    if (!place || event.button !== 0) return;
    if (!place.button) return onOpen(place.entry.documentId);
    if (menuState.current()?.entryId === place.entry.id) return;
    const touch = (event.nativeEvent as globalThis.PointerEvent).pointerType === 'touch';
    if (event.detail === 0 || touch) openMenu(place.entry, place.button, event.detail === 0 ? 'first' : true);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const place = located(event.target);
    if (!place) return;
    const { row, at, entry, button } = place;
    const { key } = event;
    if (button && (key === 'Enter' || key === ' ' || (event.altKey && (key === 'ArrowDown' || key === 'ArrowUp')))) {
      event.preventDefault();
      openMenu(entry, button, key === 'ArrowUp' ? 'last' : 'first');
      return;
    }
    if (key === 'ArrowLeft' || key === 'ArrowRight') {
      // A row holds at most one control: either side arrow moves between the row and its button.
      const target = event.target === row ? row.querySelector<HTMLElement>('[data-ledger-menu]') : row;
      if (!target) return;
      event.preventDefault();
      target.focus();
      return;
    }
    const modified = event.ctrlKey || event.metaKey || event.altKey;
    if (!modified && key.length === 1 && (key !== ' ' || typeahead.current?.active(event.timeStamp))) {
      typeahead.current ??= new Typeahead(i18n.resolvedLanguage ?? i18n.language);
      const found = typeahead.current.type(key, event.timeStamp, names, at);
      if (key === ' ') event.preventDefault();
      if (found !== null && found !== at) focusRow(found);
      return;
    }
    if (event.target === row && (key === 'Enter' || key === ' ')) {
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
  const onFocus = (event: FocusEvent<HTMLDivElement>) => {
    // The grid holds the tab stop itself while its row is not drawn, and hands it on to the row.
    if (event.target === gridRef.current) {
      const at = entries.findIndex((entry) => entry.id === tabStop);
      if (at >= 0) focusRow(at);
      return;
    }
    const place = located(event.target);
    if (place) setFocusedId(place.entry.id);
  };

  const rows: ReactNode[] = [];
  let gap = 0;
  entries.forEach((entry, at) => {
    if (!isDrawn(at)) {
      gap += 1;
      return;
    }
    if (gap > 0) rows.push(<LedgerGap key={`gap-${at}`} rows={gap} />);
    gap = 0;
    rows.push(
      <LedgerRow
        key={entry.id}
        entry={entry}
        at={at}
        name={names[at]!}
        facts={facts.get(entry.documentId) ?? ''}
        draftMark={draftMark}
        tabbable={entry.id === tabStop}
        expanded={entry.id === openEntry}
        menuId={menuId}
      />,
    );
  });
  if (gap > 0) rows.push(<LedgerGap key="gap-end" rows={gap} />);
  const tabStopAt = entries.findIndex((entry) => entry.id === tabStop);

  return (
    <>
      <div
        ref={gridRef}
        role="grid"
        aria-label={label}
        aria-rowcount={entries.length}
        tabIndex={tabStopAt >= 0 && !isDrawn(tabStopAt) ? 0 : undefined}
        className={styles.ledger}
        style={{ '--ledger-rows': entries.length } as CSSProperties}
        data-drawn={drawn === 'measure' ? 'none' : drawn === 'all' ? 'all' : 'view'}
        onPointerDown={onPointerDown}
        onClick={onClick}
        onKeyDown={onKeyDown}
        onKeyUp={onKeyUp}
        onFocus={onFocus}
      >
        {rows}
      </div>
      <LedgerMenu menuId={menuId} menuState={menuState} triggerRef={triggerRef} />
    </>
  );
});

type Drawn = 'measure' | 'all' | ReadonlySet<number>;

/** Rows not drawn yet: their place, as high as they will be. */
function LedgerGap({ rows }: { rows: number }) {
  return <div aria-hidden="true" className={styles.ledgerGap} style={{ '--ledger-gap': rows } as CSSProperties} />;
}

type LedgerRowProps = { entry: LedgerEntry; at: number; name: string; facts: string; draftMark: string; tabbable: boolean; expanded: boolean; menuId: string };

/**
 * One entry: a row named by its title, with a single cell laid out by the row's own grid, and the
 * button of its menu when it has one: a plain button out of the tab order, reached with the side
 * arrows from its row.
 */
const LedgerRow = memo(function LedgerRow({ entry, at, name, facts, draftMark, tabbable, expanded, menuId }: LedgerRowProps) {
  return (
    <div role="row" aria-rowindex={at + 1} tabIndex={tabbable ? 0 : -1} aria-label={name} data-key={entry.id} className={styles.ledgerEntry} data-draft={entry.draft ? 'true' : undefined}>
      <div role="gridcell" className={styles.ledgerCell}>
        <span className={styles.leaf} aria-hidden="true">
          {entry.number ?? ''}
        </span>
        <span className={styles.ledgerTitle} data-ledger-title>
          {entry.draft ? <span className={styles.draftMark}>{draftMark}</span> : null}
          {entry.title}
        </span>
        <span className={styles.ledgerFacts}>{facts}</span>
        {entry.actions ? (
          <button
            type="button"
            tabIndex={-1}
            data-ledger-menu
            aria-label={entry.actions.label()}
            aria-haspopup="true"
            aria-expanded={expanded}
            aria-controls={expanded ? menuId : undefined}
            className={styles.ledgerMenu}
          />
        ) : null}
      </div>
    </div>
  );
});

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
