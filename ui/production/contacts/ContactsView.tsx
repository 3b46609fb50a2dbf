/**
 * The project's contacts: the list by department with search and a new-contact dialog, and the
 * details of the contact picked, every field written as it is typed; cast contacts carry the
 * roles they play, and everybody's answers to availability requests show below.
 */
import { Plus, Trash, X } from '@phosphor-icons/react';
import { useMemo, useState } from 'react';
import { Button as AriaButton } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import { Button, ComboField, Dialog, DialogActions, masterDetail, Select, TextInput } from '../../shell/controls';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { contactLimits, departments, searchContacts, withRole, type Contact, type ContactField, type Department } from './contacts';
import { FollowingText, ListPane, shownKey, type ListSection } from '../fields';
import { availabilitySummary, type AvailabilityReading, type AvailabilitySummary } from '../availability/availability';
import { useAvailability } from '../availability/useAvailability';
import { useContacts, type Contacts } from './useContacts';
import styles from '../Breakdown.module.css';

export type ContactsViewProps = { projectId: string; roles: readonly string[] };

export function ContactsView({ projectId, roles }: ContactsViewProps) {
  const { t } = useTranslation();
  const store = useContacts(projectId);
  const availability = useAvailability(projectId);
  const canEdit = useProjectAccess().canEdit;
  const [query, setQuery] = useState('');
  const [picked, setPicked] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const shown = useMemo(() => (store.contacts === null ? [] : searchContacts(store.contacts, query)), [store.contacts, query]);
  const sections: ListSection<Contact>[] = departments.flatMap((department) => {
    const items = shown.filter((contact) => contact.department === department);
    return items.length === 0 ? [] : [{ key: department, title: t(`contacts.departments.${department}`), count: items.length, items }];
  });
  const selectedId = shownKey(picked, shown.map((contact) => contact.id));
  const selected = shown.find((contact) => contact.id === selectedId) ?? null;
  const unnamed = (contact: Contact) => (contact.name === '' ? t('contacts.unnamed') : contact.name);

  return (
    <>
      <ListPane
        className={styles.view}
        title={t('contacts.title')}
        aside={
          <Button size="sm" isDisabled={!canEdit || store.contacts === null} onPress={() => setCreating(true)}>
            <Plus size={14} aria-hidden="true" />
            {t('contacts.add')}
          </Button>
        }
        searchLabel={t('contacts.search')}
        query={query}
        onQuery={setQuery}
        loading={store.contacts === null}
        shown={shown.length}
        noMatch={t('contacts.noMatch')}
        empty={t('contacts.empty')}
        error={store.error === null ? null : t('contacts.storeError')}
        sections={sections}
        keyOf={(contact) => contact.id}
        selected={selectedId}
        onSelect={setPicked}
        render={(contact) => (
          <span className={styles.itemLines}>
            <span className={masterDetail.itemName}>{unnamed(contact)}</span>
            <span className={styles.itemSub}>{contact.department === 'cast' ? contact.roles.join(', ') : contact.job}</span>
          </span>
        )}
        detailsLabel={t('contacts.details')}
        pick={t('contacts.pick')}
        details={
          selected === null ? null : (
            <ContactDetails key={selected.id} contact={selected} store={store} canEdit={canEdit} roles={roles} title={unnamed(selected)} answers={availability.data} />
          )
        }
      />
      {creating && (
        <NewContactDialog
          canEdit={canEdit}
          onCancel={() => setCreating(false)}
          onCreate={(name, department) => {
            const id = store.add(name, department);
            if (id === null) return false;
            setPicked(id);
            setCreating(false);
            return true;
          }}
        />
      )}
    </>
  );
}

function NewContactDialog({ canEdit, onCancel, onCreate }: { canEdit: boolean; onCancel: () => void; onCreate: (name: string, department: Department) => boolean }) {
  const { t } = useTranslation();
  const [name, setName] = useState('');
  const [department, setDepartment] = useState<Department>('cast');
  const [full, setFull] = useState(false);
  const options = useDepartmentOptions();
  const submit = () => {
    if (name.trim() === '' || !canEdit) return;
    setFull(!onCreate(name.trim(), department));
  };
  return (
    <Dialog title={t('contacts.newTitle')} isOpen onOpenChange={(open) => !open && onCancel()}>
      <form
        className={styles.fields}
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <TextInput label={t('contacts.fields.name')} value={name} onChange={setName} maxLength={contactLimits.field} isRequired focusOnMount />
        <Select label={t('contacts.department')} value={department} options={options} onChange={setDepartment} />
        {full && (
          <p className={styles.notice} role="alert">
            {t('contacts.full')}
          </p>
        )}
        <DialogActions>
          <Button onPress={onCancel}>{t('common.cancel')}</Button>
          <Button variant="primary" type="submit" isDisabled={!canEdit || name.trim() === ''}>
            {t('contacts.create')}
          </Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}

function useDepartmentOptions() {
  const { t } = useTranslation();
  return useMemo(() => departments.map((value) => ({ value, label: t(`contacts.departments.${value}`) })), [t]);
}

/** The contact's answers: days they cannot or may not work, how many they can, their note, and where the newest came from. */
function AvailabilityOfContact({ summary }: { summary: AvailabilitySummary | null }) {
  const { t, i18n } = useTranslation();
  const locale = i18n.language === 'de' ? 'de-DE' : 'en-US';
  if (summary === null) return null;
  const dayLabel = new Intl.DateTimeFormat(locale, { weekday: 'short', day: '2-digit', month: '2-digit', year: 'numeric', timeZone: 'UTC' });
  const days = (list: readonly string[]) => list.map((day) => dayLabel.format(new Date(`${day}T00:00:00Z`))).join(', ');
  const date = new Intl.DateTimeFormat(locale, { day: '2-digit', month: '2-digit' }).format(new Date(summary.latest.at));
  return (
    <section className={masterDetail.usage} aria-labelledby="contact-availability">
      <h3 id="contact-availability" className={masterDetail.subtitle}>
        {t('availability.contact.title')}
      </h3>
      {summary.no.length > 0 && <p>{t('availability.contact.no', { days: days(summary.no) })}</p>}
      {summary.maybe.length > 0 && <p>{t('availability.contact.maybe', { days: days(summary.maybe) })}</p>}
      {summary.yes > 0 && <p>{t('availability.contact.yes', { count: summary.yes })}</p>}
      {summary.note !== null && <blockquote className={styles.quote}>{summary.note}</blockquote>}
      <p className={masterDetail.muted}>{t('availability.contact.where', { source: t(`availability.sources.${summary.latest.source}`, { date }) })}</p>
    </section>
  );
}

type DetailsProps = { contact: Contact; store: Contacts; canEdit: boolean; roles: readonly string[]; title: string; answers: AvailabilityReading | null };

function ContactDetails({ contact, store, canEdit, roles, title, answers }: DetailsProps) {
  const { t } = useTranslation();
  const options = useDepartmentOptions();
  const [role, setRole] = useState('');
  const [deleting, setDeleting] = useState(false);
  const field = (name: ContactField, max: number, extra: { placeholder?: string; multiline?: boolean } = {}) => (
    <FollowingText
      label={t(`contacts.fields.${name}`)}
      value={contact[name]}
      maxLength={max}
      readOnly={!canEdit}
      onChange={(value) => store.setField(contact.id, name, value)}
      {...extra}
    />
  );
  const suggestions = roles.filter((name) => !contact.roles.includes(name)).map((name) => ({ id: name, label: name }));
  const addRole = (typed: string) => {
    store.setRoles(contact.id, withRole(contact.roles, typed));
    setRole('');
  };
  return (
    <>
      <h2 className={masterDetail.subtitle}>{title}</h2>
      <div className={styles.row}>
        {field('name', contactLimits.field)}
        <Select label={t('contacts.department')} value={contact.department} options={options} isDisabled={!canEdit} onChange={(department) => store.setDepartment(contact.id, department)} />
      </div>
      {field('job', contactLimits.field, { placeholder: t('contacts.jobPlaceholder') })}
      <div className={styles.row}>
        {field('phone', contactLimits.field)}
        {field('email', contactLimits.email)}
      </div>
      {contact.department === 'cast' && (
        <div className={masterDetail.usage}>
          <h3 className={masterDetail.subtitle}>{t('contacts.plays')}</h3>
          {contact.roles.length === 0 ? (
            <p className={masterDetail.muted}>{t('contacts.noRoles')}</p>
          ) : (
            <ul className={styles.chips}>
              {contact.roles.map((name) => (
                <li key={name} className={styles.chip}>
                  <span className={styles.chipName}>{name}</span>
                  <AriaButton
                    className={styles.chipRemove}
                    aria-label={t('contacts.removeRole', { name })}
                    isDisabled={!canEdit}
                    onPress={() => store.setRoles(contact.id, contact.roles.filter((other) => other !== name))}
                  >
                    <X size={12} aria-hidden="true" />
                  </AriaButton>
                </li>
              ))}
            </ul>
          )}
          <form
            className={styles.tools}
            onSubmit={(event) => {
              event.preventDefault();
              if (canEdit) addRole(role);
            }}
            // The suggestion list keeps Enter to itself; without a suggestion chosen, Enter adds the typed role.
            onKeyDownCapture={(event) => {
              if (event.key !== 'Enter' || !(event.target instanceof HTMLInputElement) || event.target.getAttribute('aria-activedescendant')) return;
              event.preventDefault();
              event.stopPropagation();
              if (canEdit && role.trim() !== '') addRole(role);
            }}
          >
            <ComboField label={t('contacts.addRole')} value={role} onChange={setRole} options={suggestions} onPick={addRole} isReadOnly={!canEdit} />
            <Button size="sm" type="submit" isDisabled={!canEdit || role.trim() === ''}>
              {t('inspector.breakdown.add')}
            </Button>
          </form>
        </div>
      )}
      {field('notes', contactLimits.notes, { placeholder: t('contacts.notesPlaceholder'), multiline: true })}
      <AvailabilityOfContact summary={availabilitySummary(answers, contact.id)} />
      <div className={masterDetail.actions}>
        <Button variant="danger" isDisabled={!canEdit} onPress={() => setDeleting(true)}>
          <Trash size={14} aria-hidden="true" />
          {t('contacts.delete')}
        </Button>
      </div>
      <Dialog title={t('contacts.deleteTitle')} role="alertdialog" isOpen={deleting} onOpenChange={setDeleting}>
        <p>{t('contacts.deleteText', { name: title })}</p>
        <DialogActions>
          <Button onPress={() => setDeleting(false)}>{t('common.cancel')}</Button>
          <Button
            variant="danger"
            onPress={() => {
              setDeleting(false);
              store.remove(contact.id);
            }}
          >
            {t('contacts.delete')}
          </Button>
        </DialogActions>
      </Dialog>
    </>
  );
}
