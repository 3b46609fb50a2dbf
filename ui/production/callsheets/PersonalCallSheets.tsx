/**
 * The call-sheet dialog's section of personal call sheets: each person's own call, pick-up, pick-up
 * place and note, written at once, with the day's values as placeholders, and a preview of the
 * person's sheet that also saves it as a PDF.
 */
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices } from '../../shell/services';
import { exportPrintDocument, layoutPrintDocument } from '../../export/printed';
import { PrintedPages } from '../../export/PrintedPages';
import { useSaveStatus } from '../../material/saveStatus';
import type { FormatProfile, ScriptLanguage } from '../../screenplay/contentSchema';
import { resolveProfile } from '../../screenplay/profiles';
import { Button, Dialog, DialogActions } from '../../shell/controls';
import type { PlannedPerson } from '../schedule/people';
import { scheduleLimits, type PersonalCallField } from '../schedule/schedule';
import { TextField } from '../TextField';
import type { PersonalSheets } from './personal';
import styles from '../labor/labor.module.css';
import personalStyles from './PersonalCallSheets.module.css';

/** The name a person is shown by: the contact's name, else the e-mail address, else "Ohne Namen". */
export function usePersonName(): (person: PlannedPerson) => string {
  const { t } = useTranslation();
  return (person) => person.contact.name.trim() || person.contact.email.trim() || t('contacts.unnamed');
}

type SectionProps = {
  people: readonly PlannedPerson[];
  sheets: PersonalSheets;
  readOnly: boolean;
  write: (contactId: string, field: PersonalCallField, text: string) => void;
  formatProfile: FormatProfile;
  language: ScriptLanguage;
};

export function PersonalCallSheets({ people, sheets, readOnly, write, formatProfile, language }: SectionProps) {
  const { t } = useTranslation();
  const nameOf = usePersonName();
  const [preview, setPreview] = useState<PlannedPerson | null>(null);
  const fields: { field: PersonalCallField; label: string; limit: number; placeholder: (person: PlannedPerson) => string }[] = [
    { field: 'call', label: 'personalCallSheets.callOf', limit: scheduleLimits.shortText, placeholder: (person) => sheets.defaultsOf(person).call },
    { field: 'pickup', label: 'personalCallSheets.pickupOf', limit: scheduleLimits.shortText, placeholder: (person) => sheets.defaultsOf(person).pickup },
    { field: 'pickupPlace', label: 'personalCallSheets.pickupPlaceOf', limit: scheduleLimits.dayText, placeholder: () => '' },
    { field: 'note', label: 'personalCallSheets.noteFor', limit: scheduleLimits.longNote, placeholder: () => '' },
  ];
  return (
    <section className={styles.section} data-testid="personal-call-sheets">
      <h3 className={styles.sectionTitle}>{t('personalCallSheets.section')}</h3>
      <p className={styles.hint}>{t('personalCallSheets.hint')}</p>
      {people.length === 0 ? (
        <p className={styles.hint}>{t('personalCallSheets.nobody')}</p>
      ) : (
        <table className={`${styles.table} ${personalStyles.table}`}>
          <thead>
            <tr>
              <th>{t('personalCallSheets.person')}</th>
              <th>{t('personalCallSheets.call')}</th>
              <th>{t('personalCallSheets.pickup')}</th>
              <th>{t('personalCallSheets.pickupPlace')}</th>
              <th>{t('personalCallSheets.noteColumn')}</th>
              <th>
                <span className="visually-hidden">{t('personalCallSheets.previewColumn')}</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {people.map((person) => {
              const name = nameOf(person);
              const own = sheets.ownOf(person);
              const does =
                person.roles.length > 0
                  ? t('sendouts.callSheet.plays', { roles: person.roles.join(', ') })
                  : person.contact.job.trim() || t(`contacts.departments.${person.contact.department}`);
              return (
                <tr key={person.contact.id}>
                  <td>
                    <strong>{name}</strong>
                    <br />
                    <span className={styles.hint}>{does}</span>
                  </td>
                  {fields.map(({ field, label, limit, placeholder }) => (
                    <td key={field}>
                      <TextField
                        label={t(label, { name })}
                        stored={own[field]}
                        placeholder={placeholder(person)}
                        maxLength={limit}
                        readOnly={readOnly}
                        className={personalStyles.fill}
                        commit={(text) => write(person.contact.id, field, text)}
                      />
                    </td>
                  ))}
                  <td>
                    <Button size="sm" variant="ghost" aria-label={t('personalCallSheets.previewOf', { name })} onPress={() => setPreview(person)}>
                      {t('personalCallSheets.previewColumn')}
                    </Button>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {preview !== null && (
        <PersonalPreview person={preview} name={nameOf(preview)} sheets={sheets} formatProfile={formatProfile} language={language} onClose={() => setPreview(null)} />
      )}
    </section>
  );
}

type PreviewProps = { person: PlannedPerson; name: string; sheets: PersonalSheets; formatProfile: FormatProfile; language: ScriptLanguage; onClose: () => void };

function PersonalPreview({ person, name, sheets, formatProfile, language, onClose }: PreviewProps) {
  const { t } = useTranslation();
  const { platform } = useServices();
  const { status, busy, run } = useSaveStatus('reports');
  const pageLabel = (page: number, pages: number) => t('reports.page', { page, pages });
  const document = useMemo(() => sheets.documentOf(person, name), [sheets, person, name]);
  const layout = useMemo(
    () => layoutPrintDocument(document, resolveProfile(formatProfile), 'portrait', (page, pages) => t('reports.page', { page, pages })),
    [document, formatProfile, t],
  );
  const save = () =>
    void run(() =>
      exportPrintDocument(document, 'portrait', {
        formatProfile,
        name: sheets.titleOf(name),
        language,
        pageLabel,
        platform,
        dialogTitle: t('callSheet.title'),
        typeName: t('reports.fileTypes.pdf'),
      }),
    );
  return (
    <Dialog title={t('personalCallSheets.previewTitle', { name })} isOpen onOpenChange={(isOpen) => !isOpen && onClose()} size="large">
      <PrintedPages layout={layout} label={t('personalCallSheets.pagesOf', { name })} />
      <p role="status" className={styles.hint} data-kind={status?.kind}>
        {status?.text ?? ''}
      </p>
      <DialogActions>
        <Button isDisabled={busy} onPress={save}>
          {t('personalCallSheets.savePdf')}
        </Button>
        <Button onPress={onClose}>{t('callSheet.close')}</Button>
      </DialogActions>
    </Dialog>
  );
}
