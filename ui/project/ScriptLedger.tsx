/**
 * A list of screenplays in the project folder: arrow keys move through it, Enter or a click opens
 * an entry's document. Each entry shows its number, title and the facts of its document, and a
 * menu of its actions when it has any.
 */
import { DotsThree } from '@phosphor-icons/react';
import { GridList, GridListItem, MenuTrigger } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import { pageEighths } from '../library/ProjectCard';
import { formatEighths } from '../screenplay/pageMeasures';
import { Button, Menu, MenuItem, MenuPopover, relativeDateLabel, useDateLocale } from '../shell/controls';
import type { DocumentEntry } from '../shell/records';
import styles from './folder.module.css';

export type LedgerAction = { id: string; label: string; isDisabled: boolean; onAction(): void };
export type LedgerEntry = {
  id: string;
  documentId: string;
  number: string | null;
  title: string;
  draft?: boolean;
  actions?: { label?: string; items: LedgerAction[] };
};

export type ScriptLedgerProps = {
  label: string;
  entries: readonly LedgerEntry[];
  documents: readonly DocumentEntry[];
  onOpen(documentId: string): void;
};

export function ScriptLedger({ label, entries, documents, onOpen }: ScriptLedgerProps) {
  const { t } = useTranslation();
  const locale = useDateLocale();
  const facts = (documentId: string) => {
    const document = documents.find((candidate) => candidate.id === documentId);
    if (!document) return '';
    const parts = [t('library.scenes', { count: document.summary.sceneCount })];
    if (document.summary.pageEstimate > 0) parts.push(t('library.pages', { pages: formatEighths(pageEighths(document.summary.pageEstimate)) }));
    parts.push(relativeDateLabel(document.updatedAt, locale, { today: t('common.today'), yesterday: t('common.yesterday') }));
    return parts.join(' · ');
  };
  const byId = new Map(entries.map((entry) => [entry.id, entry]));

  return (
    <GridList aria-label={label} className={styles.ledger} items={entries} onAction={(key) => onOpen(byId.get(String(key))!.documentId)}>
      {(entry) => {
        const draftMark = t('drafts.folder.draft');
        return (
          <GridListItem id={entry.id} textValue={entry.draft ? `${draftMark} ${entry.title}` : entry.title} className={styles.ledgerEntry} data-draft={entry.draft ? 'true' : undefined}>
            <span className={styles.leaf} aria-hidden="true">
              {entry.number ?? ''}
            </span>
            <span className={styles.ledgerTitle} data-ledger-title>
              {entry.draft ? <span className={styles.draftMark}>{draftMark}</span> : null}
              {entry.title}
            </span>
            <span className={styles.ledgerFacts}>{facts(entry.documentId)}</span>
            {entry.actions && entry.actions.items.length > 0 ? (
              <MenuTrigger>
                <Button variant="ghost" size="sm" aria-label={entry.actions.label ?? entry.title} className={styles.ledgerMenu}>
                  <DotsThree size={16} aria-hidden="true" />
                </Button>
                <MenuPopover placement="bottom end">
                  <Menu
                    aria-label={entry.actions.label ?? entry.title}
                    disabledKeys={entry.actions.items.filter((item) => item.isDisabled).map((item) => item.id)}
                    onAction={(key) => entry.actions!.items.find((item) => item.id === key)?.onAction()}
                  >
                    {entry.actions.items.map((item) => (
                      <MenuItem key={item.id} id={item.id} label={item.label} />
                    ))}
                  </Menu>
                </MenuPopover>
              </MenuTrigger>
            ) : null}
          </GridListItem>
        );
      }}
    </GridList>
  );
}
