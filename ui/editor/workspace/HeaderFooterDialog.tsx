/**
 * The header and footer dialog: three parts per band with fields shown in the interface's words,
 * an insertion menu for the fields, the first-page choice and a preview of page 2. Applying
 * writes the setting into the screenplay's shared document, or removes it for the standard.
 */
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog, DialogActions, Menu, MenuItem, MenuPopover } from '../../shell/controls';
import { MenuTrigger } from 'react-aria-components';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { todayIso } from '../../screenplay/revisions';
import { bandParts, defaultHeaderFooter, delocalizeFields, fieldValues, headerFooterFields, localizeFields, pageBands, sameHeaderFooter, type BandLine, type BandTexts, type FieldLabels, type HeaderFooter } from '../../screenplay/headerFooter';
import { observeHeaderFooter, readHeaderFooter, writeHeaderFooter } from '../../documents/headerFooterDoc';
import { useOpenDocument, useOpenDocumentField } from '../../documents/useOpenDocument';
import styles from './workspace.module.css';

export const partLimit = 120;
type Band = 'header' | 'footer';
type Part = keyof BandTexts;
type Target = { band: Band; part: Part };

const singleLine = (text: string) => text.replace(/[\t\r\n]+/g, ' ');

/** The draft with a field label inserted at the selection; null when it would pass the limit. */
export function insertField(text: string, label: string, selection: { start: number; end: number } | null): { text: string; caret: number } | null {
  const start = selection?.start ?? text.length;
  const end = selection?.end ?? text.length;
  const token = `{${label}}`;
  const next = text.slice(0, start) + token + text.slice(end);
  if (next.length > partLimit) return null;
  return { text: next, caret: start + token.length };
}

/** The lines of a band as monospaced text, each piece padded to its column. */
export function previewLines(lines: readonly BandLine[]): string[] {
  const rows: string[] = [];
  for (const piece of lines) {
    const row = rows[piece.line] ?? '';
    rows[piece.line] = row.padEnd(piece.column, ' ') + piece.text;
  }
  return Array.from({ length: rows.length }, (_, at) => rows[at] ?? '');
}

export function HeaderFooterDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const session = useOpenDocument();
  const access = useProjectAccess();
  const doc = session?.doc ?? null;
  const labels = useMemo(
    () => Object.fromEntries(headerFooterFields.map((field) => [field, t(`headerFooter.fields.${field}`)])) as FieldLabels,
    [t],
  );
  const [current, setCurrent] = useState<HeaderFooter | null>(() => (doc ? readHeaderFooter(doc) : null));
  const toDraft = (setting: HeaderFooter): HeaderFooter => ({
    firstPage: setting.firstPage,
    header: Object.fromEntries(bandParts.map((part) => [part, localizeFields(setting.header[part], labels)])) as BandTexts,
    footer: Object.fromEntries(bandParts.map((part) => [part, localizeFields(setting.footer[part], labels)])) as BandTexts,
  });
  const [draft, setDraft] = useState<HeaderFooter>(() => toDraft(current ?? defaultHeaderFooter));
  const [target, setTarget] = useState<Target>({ band: 'header', part: 'left' });
  const selections = useRef(new Map<string, { start: number; end: number }>());
  const inputs = useRef(new Map<string, HTMLInputElement>());
  const pageCount = useOpenDocumentField(session, (state) => state.index.pagination.pageCount, 0);
  const meta = useOpenDocumentField(session, (state) => state.meta, null);
  const canEdit = access.canEdit;

  useEffect(() => {
    if (!doc) return;
    return observeHeaderFooter(doc, () => setCurrent(readHeaderFooter(doc)));
  }, [doc]);
  useEffect(() => {
    if (session === null) onClose();
  }, [session, onClose]);
  useEffect(() => {
    inputs.current.get('header.left')?.focus();
  }, []);

  const stored = (value: HeaderFooter): HeaderFooter => ({
    firstPage: value.firstPage,
    header: Object.fromEntries(bandParts.map((part) => [part, delocalizeFields(value.header[part], labels)])) as BandTexts,
    footer: Object.fromEntries(bandParts.map((part) => [part, delocalizeFields(value.footer[part], labels)])) as BandTexts,
  });
  const setPart = (band: Band, part: Part, text: string) =>
    setDraft((previous) => ({ ...previous, [band]: { ...previous[band], [part]: singleLine(text).slice(0, partLimit) } }));

  const insert = (field: (typeof headerFooterFields)[number]) => {
    const key = `${target.band}.${target.part}`;
    const result = insertField(draft[target.band][target.part], labels[field], selections.current.get(key) ?? null);
    if (result === null) return;
    setPart(target.band, target.part, result.text);
    selections.current.set(key, { start: result.caret, end: result.caret });
    requestAnimationFrame(() => {
      const input = inputs.current.get(key);
      input?.focus();
      input?.setSelectionRange(result.caret, result.caret);
    });
  };

  const apply = () => {
    if (!doc || !canEdit) return;
    const value = stored(draft);
    const next = sameHeaderFooter(value, defaultHeaderFooter) ? null : value;
    const unchanged = next === null ? current === null : current !== null && sameHeaderFooter(next, current);
    if (!unchanged) writeHeaderFooter(doc, next);
    onClose();
  };

  const pages = Math.max(2, pageCount);
  const latestRound = meta?.revisions?.rounds.at(-1)?.round ?? null;
  const preview =
    meta === null
      ? { header: [], footer: [] }
      : pageBands(stored(draft), 2, fieldValues(meta, { label: '2', pages, round: latestRound, date: todayIso() }), 60);
  const overflow = [...preview.header, ...preview.footer].some((piece) => piece.line > 0);

  return (
    <Dialog title={t('headerFooter.title')} isOpen onOpenChange={(open) => !open && onClose()} size="large">
      <p className={styles.hint}>{t('headerFooter.intro')}</p>
      {(['header', 'footer'] as const).map((band) => (
        <fieldset key={band} className={styles.bandGroup}>
          <legend>{t(`headerFooter.${band}`)}</legend>
          {bandParts.map((part) => {
            const key = `${band}.${part}`;
            return (
              <label key={part} className={styles.field}>
                <span className={styles.label}>{t(`headerFooter.parts.${part}`)}</span>
                <input
                  ref={(element) => {
                    if (element) inputs.current.set(key, element);
                  }}
                  className={styles.textArea}
                  data-testid={`hf-${key}`}
                  value={draft[band][part]}
                  maxLength={partLimit}
                  readOnly={!canEdit}
                  onFocus={() => setTarget({ band, part })}
                  onSelect={(event) =>
                    selections.current.set(key, { start: event.currentTarget.selectionStart ?? 0, end: event.currentTarget.selectionEnd ?? 0 })
                  }
                  onChange={(event) => setPart(band, part, event.target.value)}
                />
              </label>
            );
          })}
        </fieldset>
      ))}
      <div className={styles.insertRow}>
        <MenuTrigger>
          <Button size="sm" isDisabled={!canEdit}>
            {t('headerFooter.insert')}
          </Button>
          <MenuPopover>
            <Menu onAction={(key) => insert(key as (typeof headerFooterFields)[number])}>
              {headerFooterFields.map((field) => (
                <MenuItem key={field} id={field} label={labels[field]} description={t(`headerFooter.fieldDescriptions.${field}`)} />
              ))}
            </Menu>
          </MenuPopover>
        </MenuTrigger>
        <span className={styles.muted}>
          {t('headerFooter.insertInto', { band: t(`headerFooter.${target.band}`), part: t(`headerFooter.parts.${target.part}`) })}
        </span>
      </div>
      <label className={styles.check}>
        <input
          type="checkbox"
          checked={draft.firstPage}
          disabled={!canEdit}
          onChange={(event) => setDraft((previous) => ({ ...previous, firstPage: event.target.checked }))}
        />
        <span>
          {t('headerFooter.firstPage')}
          <span className={styles.hint}>{t('headerFooter.firstPageHint')}</span>
        </span>
      </label>
      <figure className={styles.preview}>
        <figcaption>{t('headerFooter.preview', { page: 2, pages })}</figcaption>
        <pre lang={meta?.language} data-testid="hf-preview">
          {[...previewLines(preview.header), '…', ...previewLines(preview.footer)].join('\n')}
        </pre>
      </figure>
      {overflow && <p className={styles.warning}>{t('headerFooter.overflow')}</p>}
      <p className={styles.hint}>{t('headerFooter.elsewhere')}</p>
      {!canEdit && <p className={styles.hint}>{t('headerFooter.readOnly')}</p>}
      <DialogActions>
        <Button isDisabled={!canEdit} onPress={() => setDraft(toDraft(defaultHeaderFooter))}>
          {t('headerFooter.standard')}
        </Button>
        <Button onPress={onClose}>{t('headerFooter.cancel')}</Button>
        <Button variant="primary" isDisabled={!canEdit || session === null || !doc} onPress={apply}>
          {t('headerFooter.apply')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
