/**
 * Sending the changed pages of a revision round: one PDF of exactly a person's pages, laid out
 * as printed, to each concerned contact with an address. The document is the one of the moment
 * the dialog opened; a run that fails part way keeps who already has their pages.
 */
import { useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices } from '../shell/services';
import { cutText } from '../documents/beatBoard';
import type { HeaderFooter } from '../screenplay/headerFooter';
import { exportNameStem } from '../export/csv';
import { CheckBox } from '../export/PdfOptionsForm';
import { pdfLanguage, renderPdf } from '../export/pdf';
import { collectExportImages, type ImageLoader } from '../export/registry';
import { scriptFaces } from '../export/scriptFaces';
import { branding } from '../i18n/branding';
import { useRoleProfiles } from '../material/useRoleProfiles';
import { castOfScene, type CatalogLookup } from '../production/breakdown/catalog';
import type { Contact } from '../production/contacts/contacts';
import { useCatalog } from '../production/breakdown/useCatalog';
import { useContacts } from '../production/contacts/useContacts';
import { useWorkspaceStore } from '../documents/storeHooks';
import { scriptTitleNow } from '../documents/scriptTitle';
import { currentScriptTitle } from '../screenplay/content';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { layoutDocument, type LayoutPage } from '../screenplay/layout/layoutDocument';
import { roundLabel } from '../screenplay/revisions';
import { indexContent } from '../screenplay/sceneIndex';
import { Button, Dialog, DialogActions, Select } from '../shell/controls';
import { useDateLocale } from '../shell/controls/useDateLocale';
import { useSendoutAccess, useSendoutErrorText } from './hooks';
import { changedPages, hasAddress, pageLabel, revisionMails, revisionPeople, roundDateText, sendRevisionMails, type RevisionPerson } from './revisionMail';
import { maxSendoutTitle } from './validate';
import { SendoutMessageField } from './SendoutMessageField';
import styles from './Sendouts.module.css';

export type RevisionMailDialogProps = {
  projectId: string;
  projectTitle: string;
  /** The title the open script's document has, which its title page takes when it is made. */
  documentTitle?: string | undefined;
  content: ScreenplayContent;
  headerFooter: HeaderFooter | null;
  sceneNumbers: boolean;
  loadImage?: ImageLoader | undefined;
  onClose: () => void;
  /** Told when a send starts, so the host keeps the dialog while it runs and after. */
  onBusy?: () => void;
};


/** The dialog with the project's contacts, role profiles and catalogue. */
export function RevisionMailDialog(props: RevisionMailDialogProps) {
  const { contacts } = useContacts(props.projectId);
  const { profiles } = useRoleProfiles(props.projectId);
  const catalog = useCatalog(props.projectId);
  const actors = useMemo(() => new Map([...(profiles ?? new Map()).entries()].map(([role, profile]) => [role, profile.actor ?? ''])), [profiles]);
  return <RevisionMailView {...props} contacts={contacts} actors={actors} lookup={catalog.lookup} />;
}

export type RevisionMailViewProps = RevisionMailDialogProps & {
  /** None while they load. */
  contacts: readonly Contact[] | null;
  actors: ReadonlyMap<string, string>;
  lookup: CatalogLookup;
};

export function RevisionMailView({ projectId, projectTitle, documentTitle, content, headerFooter, sceneNumbers, loadImage, onClose, onBusy, contacts, actors, lookup }: RevisionMailViewProps) {
  const { t, i18n } = useTranslation();
  const { server } = useServices();
  const locale = useDateLocale();
  const access = useSendoutAccess();
  // The open project's picture names the script as it is now; without one, the titles handed in.
  const manifest = useWorkspaceStore((state) => (state.manifest?.id === projectId ? state.manifest : null));
  const documentId = useWorkspaceStore((state) => state.session?.documentId ?? null);
  const errorText = useSendoutErrorText();
  const language = i18n.resolvedLanguage === 'en' ? 'en' : 'de';
  // The document of the moment the dialog opened, and its layout, taken once.
  const [opened] = useState(() => ({
    content,
    layout: layoutDocument(content, { sceneNumbers, titlePage: false, headerFooter }),
    index: indexContent(content),
  }));
  const rounds = opened.content.meta.revisions?.rounds ?? [];
  const [round, setRound] = useState(() => rounds[rounds.length - 1]?.round ?? 0);
  const [off, setOff] = useState<ReadonlySet<string>>(new Set());
  const [allPages, setAllPages] = useState<ReadonlySet<string>>(new Set());
  const [colors, setColors] = useState(true);
  const [message, setMessage] = useState('');
  const [submitted, setSubmitted] = useState(false);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const sent = useRef(new Set<string>());
  const [sentCount, setSentCount] = useState(0);
  const [total, setTotal] = useState<number | null>(null);
  const [done, setDone] = useState<number | null>(null);

  const changed = useMemo(() => changedPages(opened.layout, round), [opened, round]);
  const labels = (pages: readonly LayoutPage[]) => pages.map((page) => pageLabel(page, opened.index.pagination.labels)).join(', ');
  const people = useMemo(() => {
    const scenes = opened.index.scenes.map((scene) => ({ sceneId: scene.id, roles: castOfScene(scene, lookup, locale) }));
    return revisionPeople(scenes, actors, contacts ?? [], changed);
  }, [opened, actors, lookup, locale, contacts, changed]);

  const pagesOf = (person: RevisionPerson) => (person.roles.length === 0 || allPages.has(person.contact.id) ? changed : person.pages);
  const withAddress = people.filter((person) => hasAddress(person.contact));
  const withoutAddress = people.filter((person) => !hasAddress(person.contact));
  const selected = withAddress.filter((person) => !off.has(person.contact.id) && pagesOf(person).length > 0);
  const mails = revisionMails(selected.map((person) => ({ person, pages: pagesOf(person) })));
  const displayName = (contact: Contact) => contact.name.trim() || contact.email.trim();
  const displayLine = (person: RevisionPerson) => {
    const about = person.roles.length > 0 ? person.roles.join(', ') : person.contact.job.trim() || t(`contacts.departments.${person.contact.department}`);
    return `${displayName(person.contact)} (${about})`;
  };
  const page = opened.content.meta.titlePage.title;
  const scriptTitle = (manifest ? scriptTitleNow(manifest, documentId, page) : currentScriptTitle(page, documentTitle, projectTitle)) || t('workspace.structure.screenplay');
  const roundName = roundLabel(round, language);

  const send = async () => {
    if (sending) return;
    setSubmitted(true);
    setError(null);
    if (mails.length === 0 || !access.canSend) return;
    setSending(true);
    onBusy?.();
    setTotal(mails.length);
    setSentCount(sent.current.size);
    try {
      const images = await collectExportImages(opened.content, loadImage);
      const faces = await scriptFaces();
      await sendRevisionMails(
        mails,
        sent.current,
        {
          titleOf: (name) => cutText(t('revisionMail.sendoutTitle', { title: scriptTitle, round: roundName, name }), maxSendoutTitle),
          render: (pages, title) =>
            renderPdf(
              { ...opened.layout, titlePage: null, pages: [...pages] },
              faces,
              { title, author: '', creator: branding.productName, language: pdfLanguage(opened.content) },
              { revisionColors: colors },
              images,
            ),
          send: async (mail, title, pdf) => {
            await server.send({
              kind: 'revision',
              projectId,
              title,
              message: message.trim(),
              documentName: `${exportNameStem(title, t('revisionMail.title'))}.pdf`,
              recipients: [mail.recipient],
              pdf,
            });
          },
        },
        setSentCount,
      );
      setDone(sent.current.size);
    } catch (failure) {
      const text = errorText(failure);
      setError(sent.current.size > 0 ? t('revisionMail.partial', { sent: sent.current.size, total: mails.length, error: text }) : text);
    } finally {
      setSending(false);
      setTotal(null);
    }
  };

  const toggle = (set: ReadonlySet<string>, id: string, on: boolean) => {
    const next = new Set(set);
    if (on) next.add(id);
    else next.delete(id);
    return next;
  };
  const pagesText = (count: number) => t('revisionMail.pages', { count });
  const locked = sending || sentCount > 0;

  return (
    <Dialog title={t('revisionMail.title')} size="large" isOpen isDismissable={!sending} onOpenChange={(open) => (open || sending ? undefined : onClose())}>
      {done !== null ? (
        <>
          <p>{t('revisionMail.done', { count: done })}</p>
          <p className={styles.muted}>{t('revisionMail.doneHint')}</p>
          <DialogActions>
            <Button variant="primary" onPress={onClose}>
              {t('common.close')}
            </Button>
          </DialogActions>
        </>
      ) : (
        <form
          noValidate
          onSubmit={(event) => {
            event.preventDefault();
            void send();
          }}
        >
          <div className={styles.form}>
            <p className={styles.muted}>{t('revisionMail.intro')}</p>
            {access.hint !== null ? (
              <p className={styles.problem} role="alert">
                {access.hint}
              </p>
            ) : null}
            <Select
              label={t('revisionMail.round')}
              value={String(round)}
              isDisabled={locked}
              options={[...rounds].reverse().map((entry) => ({
                value: String(entry.round),
                label: t('revisionMail.roundOption', { name: roundLabel(entry.round, language), date: roundDateText(entry.date, locale) }),
              }))}
              onChange={(value) => setRound(Number(value))}
            />
            <p className={styles.muted}>
              {changed.length === 0 ? t('revisionMail.unchanged') : t('revisionMail.changed', { count: changed.length, pages: labels(changed) })}
            </p>
            <section className={styles.section}>
              <h3 className={styles.sectionTitle}>{t('revisionMail.people')}</h3>
              <p className={styles.muted}>{t('revisionMail.peopleHint')}</p>
              {contacts === null ? <p className={styles.muted}>{t('sendouts.list.loading')}</p> : null}
              {contacts !== null && withAddress.length === 0 ? <p className={styles.muted}>{t('revisionMail.nobody')}</p> : null}
              {withAddress.map((person) => {
                const pages = pagesOf(person);
                const about = person.roles.length > 0 ? t('sendouts.callSheet.plays', { roles: person.roles.join(', ') }) : person.contact.job.trim() || t(`contacts.departments.${person.contact.department}`);
                return (
                  <div key={person.contact.id} className={styles.person}>
                    <CheckBox
                      label={displayName(person.contact)}
                      description={[about, pages.length > 0 ? pagesText(pages.length) : t('revisionMail.noPages'), person.contact.email.trim()].join(' · ')}
                      isSelected={!off.has(person.contact.id) && pages.length > 0}
                      isDisabled={sending || pages.length === 0}
                      onChange={(on) => setOff(toggle(off, person.contact.id, !on))}
                    />
                    {person.roles.length > 0 && changed.length > 0 ? (
                      <Select
                        label={t('revisionMail.scope', { name: displayName(person.contact) })}
                        hideLabel
                        variant="quiet"
                        isDisabled={sending}
                        value={allPages.has(person.contact.id) ? 'all' : 'own'}
                        options={[
                          { value: 'own', label: t('revisionMail.scopeOwn') },
                          { value: 'all', label: t('revisionMail.scopeAll') },
                        ]}
                        onChange={(value) => setAllPages(toggle(allPages, person.contact.id, value === 'all'))}
                      />
                    ) : null}
                  </div>
                );
              })}
              {withoutAddress.length > 0 ? (
                <p className={styles.muted}>{t('revisionMail.withoutEmail', { names: withoutAddress.map((person) => displayName(person.contact)).join(', ') })}</p>
              ) : null}
            </section>
            <section className={styles.section}>
              <h3 className={styles.sectionTitle}>{t('revisionMail.preview')}</h3>
              {mails.length === 0 ? <p className={styles.muted}>{t('revisionMail.previewNobody')}</p> : null}
              <ul className={styles.recipients}>
                {mails.map((mail, position) => (
                  <li key={`${mail.person.contact.id}/${position}`} className={styles.recipient}>
                    {t('revisionMail.previewLine', { who: displayLine(mail.person), pages: pagesText(mail.pages.length), labels: labels(mail.pages) })}
                  </li>
                ))}
              </ul>
              {withAddress.some((person) => pagesOf(person).length === 0) ? (
                <p className={styles.muted}>
                  {t('revisionMail.previewNothing', {
                    names: withAddress
                      .filter((person) => pagesOf(person).length === 0)
                      .map(displayLine)
                      .join(', '),
                  })}
                </p>
              ) : null}
              {submitted && mails.length === 0 ? (
                <p className={styles.problem} role="alert">
                  {t('revisionMail.none')}
                </p>
              ) : null}
            </section>
            <CheckBox label={t('revisionMail.colors')} description={t('revisionMail.colorsHint')} isSelected={colors} isDisabled={sending} onChange={setColors} />
            <SendoutMessageField value={message} onChange={setMessage} isReadOnly={sending} />
          </div>
          {error !== null ? (
            <p className={styles.problem} role="alert">
              {error}
            </p>
          ) : null}
          <DialogActions>
            <div className={styles.footer}>
              <span className={styles.muted} role="status">
                {total !== null ? t('revisionMail.progress', { sent: sentCount, total }) : ''}
              </span>
              <Button variant="secondary" isDisabled={sending} onPress={onClose}>
                {t('common.cancel')}
              </Button>
              <Button variant="primary" type="submit" isDisabled={sending || !access.canSend}>
                {t('revisionMail.submit')}
              </Button>
            </div>
          </DialogActions>
        </form>
      )}
    </Dialog>
  );
}
