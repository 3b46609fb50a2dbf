/**
 * The coverage forms that came back for the project: a list of the coverage send-outs with who
 * handed in a form, one form to read, and one or all forms saved as a PDF.
 */
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices } from '../shell/services';
import { backEndFailureText } from '../shell/backEndText';
import { exportPrintDocument } from '../export/printed';
import type { FormatProfile } from '../screenplay/contentSchema';
import { Button, Dialog, DialogActions } from '../shell/controls';
import { useDateLocale } from '../shell/controls/useDateLocale';
import {
  averageText,
  coverageAverage,
  coverageDocument,
  coverageEntries,
  coverageTextFields,
  entryOfRecipient,
  readerName,
  type CoverageEntry,
} from './coverage';
import { useSendoutAccess, useSendouts } from './hooks';
import { momentText } from './moments';
import { coverageScoreNames } from './records';
import styles from './Sendouts.module.css';

export type CoverageDialogProps = {
  projectId: string;
  scriptTitle: string;
  language: 'de' | 'en';
  formatProfile: FormatProfile;
  onClose: () => void;
};

export function CoverageDialog({ projectId, scriptTitle, language, formatProfile, onClose }: CoverageDialogProps) {
  const { t } = useTranslation();
  const { platform } = useServices();
  const locale = useDateLocale();
  const access = useSendoutAccess();
  const list = useSendouts(projectId, access.canSend);
  const [openKey, setOpenKey] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const words = { today: t('common.today'), yesterday: t('common.yesterday') };
  const groups = list.sendouts === null ? [] : coverageEntries(list.sendouts);
  const all = groups.flatMap((group) => group.entries);
  const open = openKey === null ? undefined : all.find((entry) => entry.key === openKey);
  const translate = (key: string, options?: Record<string, unknown>) => t(key, options ?? {});

  const save = async (entries: readonly CoverageEntry[]) => {
    setStatus(t('reports.working'));
    try {
      const { document, fileName } = coverageDocument(entries, scriptTitle, translate, locale);
      const outcome = await exportPrintDocument(document, 'portrait', {
        formatProfile,
        name: fileName,
        language,
        pageLabel: (page, pages) => t('reports.page', { page, pages }),
        platform,
        dialogTitle: t('coverage.forms.title'),
        typeName: t('reports.fileTypes.pdf'),
      });
      setStatus(outcome.saved ? t('reports.saved', { file: outcome.fileName }) : null);
    } catch (failure) {
      setStatus(t('reports.failed', { message: backEndFailureText(t, failure) }));
    }
  };

  const summary = (entry: CoverageEntry) => {
    const average = coverageAverage(entry.coverage.scores);
    return [
      t(`coverage.verdicts.${entry.coverage.verdict}`),
      average === null ? '' : t('coverage.forms.average', { value: averageText(average, locale) }),
      momentText(entry.answeredAt, locale, words),
    ]
      .filter((part) => part !== '')
      .join(' · ');
  };

  return (
    <Dialog title={t('coverage.forms.title')} size="large" isOpen onOpenChange={(shown) => (shown ? undefined : onClose())}>
      {open === undefined ? (
        <>
          <div className={styles.toolbar}>
            <span className={styles.muted}>{list.loading ? t('sendouts.list.loading') : ''}</span>
            <Button size="sm" isDisabled={!access.canSend} onPress={list.reload}>
              {t('sendouts.list.reload')}
            </Button>
          </div>
          {access.hint !== null ? <p className={styles.muted}>{access.hint}</p> : null}
          {list.error !== null ? (
            <p className={styles.problem} role="alert">
              {list.error}
            </p>
          ) : null}
          {list.sendouts !== null && groups.length === 0 ? <p className={styles.muted}>{t('coverage.forms.empty')}</p> : null}
          {groups.length > 0 ? (
            <ul className={styles.list}>
              {groups.map(({ sendout, entries }) => (
                <li key={sendout.id} className={styles.sendout} data-withdrawn={sendout.withdrawn || undefined}>
                  <div className={styles.head}>
                    <h3>{sendout.title}</h3>
                    {sendout.withdrawn ? <span className={styles.badge}>{t('sendouts.list.withdrawn')}</span> : null}
                  </div>
                  <p className={styles.muted}>
                    {[
                      t('coverage.forms.requested', { moment: momentText(sendout.createdAt, locale, words) }),
                      t('coverage.forms.count', { reviewed: entries.length, total: sendout.recipients.length }),
                    ].join(' · ')}
                  </p>
                  <ul className={styles.recipients}>
                    {sendout.recipients.map((recipient, position) => {
                      const entry = entryOfRecipient(entries, recipient.email);
                      return (
                        <li key={`${recipient.email}/${position}`} className={styles.recipient}>
                          <span>{recipient.name === '' ? recipient.email : `${recipient.name} ${recipient.email}`}</span>
                          {entry === undefined ? (
                            <span className={styles.muted}>{t('coverage.forms.waiting')}</span>
                          ) : (
                            <>
                              <span className={styles.status} data-status="reviewed">
                                {summary(entry)}
                              </span>
                              <Button
                                size="sm"
                                variant="ghost"
                                aria-label={t('coverage.forms.readLabel', { name: readerName(entry) })}
                                onPress={() => {
                                  setStatus(null);
                                  setOpenKey(entry.key);
                                }}
                              >
                                {t('coverage.forms.read')}
                              </Button>
                            </>
                          )}
                        </li>
                      );
                    })}
                  </ul>
                </li>
              ))}
            </ul>
          ) : null}
        </>
      ) : (
        <CoverageForm entry={open} onBack={() => setOpenKey(null)} />
      )}
      <DialogActions>
        <div className={styles.footer}>
          <span className={styles.muted} role="status">
            {status ?? ''}
          </span>
          {open === undefined ? (
            <Button isDisabled={all.length === 0} onPress={() => void save(all)}>
              {t('coverage.forms.allPdf')}
            </Button>
          ) : (
            <Button onPress={() => void save([open])}>{t('coverage.forms.pdf')}</Button>
          )}
          <Button variant="secondary" onPress={onClose}>
            {t('common.close')}
          </Button>
        </div>
      </DialogActions>
    </Dialog>
  );
}

function CoverageForm({ entry, onBack }: { entry: CoverageEntry; onBack: () => void }) {
  const { t } = useTranslation();
  const locale = useDateLocale();
  const words = { today: t('common.today'), yesterday: t('common.yesterday') };
  const { coverage } = entry;
  const facts = [
    entry.name.trim() === '' ? '' : entry.email,
    t('coverage.forms.about', { title: entry.title }),
    t('coverage.forms.handedIn', { moment: momentText(entry.answeredAt, locale, words) }),
  ].filter((fact) => fact !== '');
  return (
    <div className={styles.form}>
      <div>
        <Button size="sm" variant="ghost" onPress={onBack}>
          {t('coverage.forms.back')}
        </Button>
      </div>
      <h3 className={styles.sectionTitle}>{readerName(entry)}</h3>
      <p className={styles.muted}>{facts.join(' · ')}</p>
      <dl className={styles.terms}>
        <div className={styles.term}>
          <dt>{t('coverage.fields.verdict')}</dt>
          <dd>{t(`coverage.verdicts.${coverage.verdict}`)}</dd>
        </div>
        {coverageScoreNames.map((score) => (
          <div key={score} className={styles.term}>
            <dt>{t(`coverage.scores.${score}`)}</dt>
            <dd>{coverage.scores[score] ?? t('coverage.noScore')}</dd>
          </div>
        ))}
      </dl>
      {coverageTextFields
        .filter((field) => coverage[field].trim() !== '')
        .map((field) => (
          <section key={field} className={styles.section}>
            <h4 className={styles.sectionTitle}>{t(`coverage.fields.${field}`)}</h4>
            <p className={styles.longText}>{coverage[field]}</p>
          </section>
        ))}
    </div>
  );
}
