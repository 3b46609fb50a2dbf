/**
 * The title page dialog: a sheet laid out like the printed page of the script's profile, whose
 * fields write into the title page of the screenplay's metadata as they are typed.
 */
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog as AriaDialog, Heading, Modal, ModalOverlay } from 'react-aria-components';
import { Button } from '../../shell/controls';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { emptyTitlePage } from '../../screenplay/content';
import type { TitlePage } from '../../screenplay/contentSchema';
import { conventionsFor } from '../../screenplay/conventions';
import { resolveProfile } from '../../screenplay/profiles';
import { useOpenDocument, useOpenDocumentField } from '../../documents/useOpenDocument';
import styles from './workspace.module.css';

/** The names text as stored: one trimmed name per line, empty lines dropped. */
export function namesOf(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((name) => name.trim())
    .filter((name) => name !== '');
}

const oneLine = (text: string) => text.replace(/\s*[\r\n]+\s*/g, ' ');

export const titleRow = 20;

export function TitlePageDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const session = useOpenDocument();
  const access = useProjectAccess();
  const meta = useOpenDocumentField(session, (state) => state.meta, null);
  const titlePage = meta?.titlePage ?? emptyTitlePage('');
  const [names, setNames] = useState(titlePage.authors.join('\n'));
  const sheet = useRef<HTMLDivElement | null>(null);
  const readOnly = !access.canEdit || session?.updateTitlePage === undefined;

  useEffect(() => {
    sheet.current?.querySelector<HTMLElement>('[data-field="title"]')?.focus();
  }, []);

  const write = (changes: Partial<TitlePage>) => {
    if (!readOnly) session?.updateTitlePage?.({ ...titlePage, ...changes });
  };
  const nextOnEnter = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key !== 'Enter' || event.shiftKey) return;
    event.preventDefault();
    const fields = [...(sheet.current?.querySelectorAll<HTMLElement>('[data-field]') ?? [])];
    fields[fields.indexOf(event.currentTarget) + 1]?.focus();
  };

  const profile = resolveProfile(meta?.formatProfile ?? 'screenplay-a4', meta?.scriptFormat);
  const rows = Math.floor(profile.heightInches * 6);
  const columns = profile.widthInches * 10;
  const conventions = conventionsFor(meta?.language ?? 'de');
  const single = (field: 'title' | 'credit' | 'draftDate', placeholder: string) => (
    <input
      data-field={field}
      aria-label={t(`workspace.titlePage.fields.${field}`)}
      className={styles.sheetField}
      value={titlePage[field]}
      placeholder={placeholder}
      readOnly={readOnly}
      onKeyDown={nextOnEnter}
      onChange={(event) => write({ [field]: oneLine(event.target.value) })}
    />
  );
  const multi = (field: 'source' | 'contact', placeholder: string) => (
    <textarea
      data-field={field}
      aria-label={t(`workspace.titlePage.fields.${field}`)}
      className={styles.sheetField}
      value={titlePage[field]}
      placeholder={placeholder}
      readOnly={readOnly}
      rows={field === 'contact' ? 3 : 1}
      onChange={(event) => write({ [field]: event.target.value })}
    />
  );

  return (
    <ModalOverlay className={styles.sheetOverlay} isOpen isDismissable onOpenChange={(open) => !open && onClose()}>
      <Modal className={styles.sheetModal}>
        <AriaDialog className={styles.sheetDialog}>
          <header className={styles.sheetHead}>
            <Heading slot="title" className={styles.sectionTitle}>
              {t('workspace.titlePage.heading')}
            </Heading>
            <p className={styles.hint}>{t('workspace.titlePage.hint')}</p>
            <Button variant="primary" size="sm" onPress={onClose}>
              {t('workspace.titlePage.done')}
            </Button>
          </header>
          <div
            ref={sheet}
            className={styles.titleSheet}
            lang={meta?.language}
            style={
              {
                '--sheet-rows': rows,
                '--sheet-columns': columns,
                '--sheet-margin-left': profile.marginLeft,
                '--sheet-margin-top': profile.marginTop,
                '--title-row': titleRow,
              } as React.CSSProperties
            }
          >
            <div className={styles.sheetTop}>
              {single('title', t('workspace.titlePage.placeholders.title'))}
              {single('credit', conventions.defaultCredit)}
              <textarea
                data-field="authors"
                aria-label={t('workspace.titlePage.fields.authors')}
                className={styles.sheetField}
                value={names}
                placeholder={t('workspace.titlePage.placeholders.authors')}
                readOnly={readOnly}
                rows={2}
                onChange={(event) => {
                  setNames(event.target.value);
                  write({ authors: namesOf(event.target.value) });
                }}
              />
              {multi('source', t('workspace.titlePage.placeholders.source'))}
            </div>
            <div className={styles.sheetFoot}>
              {multi('contact', t('workspace.titlePage.placeholders.contact'))}
              {single('draftDate', t('workspace.titlePage.placeholders.draftDate'))}
            </div>
          </div>
        </AriaDialog>
      </Modal>
    </ModalOverlay>
  );
}
