/**
 * The folder's tabs: a tab list with one tab stop, the selected tab, and the panel of the selected
 * tab. The side arrows (wrapping around), Home and End move to a tab and select it, as does a
 * click. The panel is in the tab order itself only while nothing in it is; that is looked up
 * without styles or layout, so drawing the panel forces neither.
 */
import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import styles from './folder.module.css';

/** A tab; its label may be a component of its own (a count, say). */
export type StripTab = { id: string; label: ReactNode };

export type TabStripProps = {
  label: string;
  tabs: readonly StripTab[];
  selectedId: string;
  onSelect(id: string): void;
  /** The content of the selected tab's panel. */
  children: ReactNode;
};

// The elements the keyboard can reach unless they are hidden.
const tabbable = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[contenteditable]:not([contenteditable="false"])',
  '[tabindex]:not([tabindex^="-"])',
].join(',');

/** The place of the tab a key moves to from `at`, or null for a key that moves none. */
export function tabAfterKey(key: string, at: number, count: number): number | null {
  switch (key) {
    case 'ArrowRight':
      return (at + 1) % count;
    case 'ArrowLeft':
      return (at - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

export function TabStrip({ label, tabs, selectedId, onSelect, children }: TabStripProps) {
  const base = useId();
  const listRef = useRef<HTMLDivElement | null>(null);
  const panelRef = useRef<HTMLDivElement | null>(null);
  const [panelHasStop, setPanelHasStop] = useState(true);
  const tabId = (id: string) => `${base}-tab-${id}`;
  const panelId = `${base}-panel`;

  // Follows the panel's content, which lazy views change after they load.
  useEffect(() => {
    const panel = panelRef.current;
    if (!panel) return;
    const look = () => setPanelHasStop(panel.querySelector(tabbable) !== null);
    look();
    const observer = new MutationObserver(look);
    observer.observe(panel, { childList: true, subtree: true, attributes: true, attributeFilter: ['disabled', 'tabindex', 'href', 'contenteditable'] });
    return () => observer.disconnect();
  }, [selectedId]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const at = tabs.findIndex((tab) => tab.id === selectedId);
    const next = event.altKey || event.ctrlKey || event.metaKey ? null : tabAfterKey(event.key, Math.max(0, at), tabs.length);
    if (next === null) return;
    event.preventDefault();
    const target = tabs[next]!;
    listRef.current?.querySelector<HTMLElement>(`[data-key="${CSS.escape(target.id)}"]`)?.focus();
    if (target.id !== selectedId) onSelect(target.id);
  };

  return (
    <div className={styles.tabs}>
      <div ref={listRef} role="tablist" aria-label={label} aria-orientation="horizontal" className={styles.tabList} onKeyDown={onKeyDown}>
        {tabs.map((tab) => {
          const selected = tab.id === selectedId;
          return (
            <div
              key={tab.id}
              id={tabId(tab.id)}
              role="tab"
              aria-selected={selected}
              aria-controls={selected ? panelId : undefined}
              tabIndex={selected ? 0 : -1}
              data-key={tab.id}
              data-selected={selected ? 'true' : undefined}
              className={styles.tab}
              onClick={() => !selected && onSelect(tab.id)}
            >
              {tab.label}
            </div>
          );
        })}
      </div>
      <div ref={panelRef} id={panelId} role="tabpanel" aria-labelledby={tabId(selectedId)} tabIndex={panelHasStop ? undefined : 0} className={styles.panel}>
        {children}
      </div>
    </div>
  );
}
