/**
 * The notice that the open script holds what a peer wrote in a form this program does not know:
 * it names what was kept aside, as text, and can be dismissed until something new is met. And
 * the notice that one stored copy of the script was damaged and the project file kept aside.
 */
import { useTranslation } from 'react-i18next';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { useState } from 'react';
import { useStore } from 'zustand';
import { Button } from '../shell/controls';
import { KeptAsideList, type KeptAside } from './schema/lenient';
import type { DamagedCopyKept } from './document/loader';
import styles from './DocumentView.module.css';

export type KeptAsideStore = StoreApi<{ items: readonly KeptAside[]; dismissed: number }>;

/** How many names the notice lists, and how long each may be, of what a peer chose to call them. */
export const keptAsideShown = 6;
export const keptAsideNameLength = 40;

/** A store fed by `keep`, starting with what the load kept aside. */
export function createKeptAsideStore(loaded: readonly KeptAside[]): { store: KeptAsideStore; keep: (item: KeptAside) => void } {
  const list = new KeptAsideList();
  for (const item of loaded) list.keep(item);
  const store: KeptAsideStore = createStore(() => ({ items: [...list.items], dismissed: 0 }));
  return {
    store,
    keep(item) {
      const before = list.items.length;
      list.keep(item);
      if (list.items.length !== before) store.setState({ items: [...list.items] });
    },
  };
}

const cut = (name: string) => (name.length > keptAsideNameLength ? `${name.slice(0, keptAsideNameLength)}…` : name);

const nameOf = (item: Exclude<KeptAside, { kind: 'long' }>): string => {
  if (item.kind === 'attribute') return `${cut(item.element)}.${cut(item.name)}`;
  if (item.kind === 'misplaced') return `${cut(item.element)} in ${cut(item.parent)}`;
  return cut(item.name);
};

/** The names of what was kept aside, a text drawn in part aside (the notice says that apart). */
export function keptAsideNames(items: readonly KeptAside[]): string {
  const named = items.filter((item): item is Exclude<KeptAside, { kind: 'long' }> => item.kind !== 'long');
  const names = named.slice(0, keptAsideShown).map(nameOf);
  return named.length > keptAsideShown ? `${names.join(', ')}, …` : names.join(', ');
}

export function KeptAsideNotice({ store }: { store: KeptAsideStore }) {
  const { t } = useTranslation();
  const items = useStore(store, (state) => state.items);
  const dismissed = useStore(store, (state) => state.dismissed);
  if (items.length === 0 || dismissed === items.length) return null;
  const names = keptAsideNames(items);
  const long = items.some((item) => item.kind === 'long');
  return (
    <div className={styles.keptAside} role="alert" data-testid="kept-aside-notice">
      <span>
        {names !== '' && t('editor.keptAside.text', { names })}
        {names !== '' && long && ' '}
        {long && t('editor.keptAside.long')}
      </span>
      <Button size="sm" variant="ghost" onPress={() => store.setState({ dismissed: items.length })}>
        {t('editor.keptAside.dismiss')}
      </Button>
    </div>
  );
}

export function DamagedCopyNotice({ kept }: { kept: DamagedCopyKept }) {
  const { t } = useTranslation();
  const [dismissed, setDismissed] = useState(false);
  if (dismissed) return null;
  return (
    <div className={styles.keptAside} role="alert" data-testid="damaged-copy-notice">
      <span>{t(`editor.damagedCopy.${kept.copy}`, { file: kept.file })}</span>
      <Button size="sm" variant="ghost" onPress={() => setDismissed(true)}>
        {t('editor.keptAside.dismiss')}
      </Button>
    </div>
  );
}
