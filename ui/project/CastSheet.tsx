/**
 * The roles of the project in the overview: a table of the cast with each role's profile summary
 * and where it speaks, and the dialog of one role's short profile, written as the user types.
 */
import { useState } from 'react';
import { Label, TextArea, TextField } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import type { RoleProfile, RoleTextField } from '../material/roles';
import { Button, Dialog, DialogActions, TextInput } from '../shell/controls';
import type { CastEntry } from '../screenplay/cast';
import styles from './folder.module.css';

export type CastColumn = { documentId: string; mark: string; name: string };
export type FolderCastEntry = CastEntry<RoleProfile>;

/** The actor, then the age and the first line of the description; empty parts left out. */
export function profileSummary(profile: RoleProfile | null): string {
  if (!profile) return '';
  const firstLine = profile.description.split('\n')[0]!.trim();
  return [profile.actor.trim(), profile.age.trim(), firstLine].filter((part) => part !== '').join(' · ');
}

export type CastSheetProps = { entries: readonly FolderCastEntry[]; loading: boolean; columns: readonly CastColumn[] | null; onOpen(name: string): void };

export function CastSheet({ entries, loading, columns, onOpen }: CastSheetProps) {
  const { t } = useTranslation();
  if (entries.length === 0) return <p className={styles.muted}>{loading ? t('folder.rolesLoading') : t('folder.rolesEmpty')}</p>;
  return (
    <table className={styles.cast}>
      <thead className="visually-hidden">
        <tr>
          <th scope="col">{t('folder.role')}</th>
          <th scope="col">{columns ? t('folder.roleEpisodes') : t('folder.roleScenes')}</th>
        </tr>
      </thead>
      <tbody>
        {entries.map((entry) => {
          const summary = profileSummary(entry.profile);
          const speaksIn = columns?.filter((column) => entry.role?.appearances.some((appearance) => appearance.documentId === column.documentId)) ?? [];
          return (
            <tr key={entry.name}>
              <th scope="row" className={styles.castName}>
                <button type="button" className={styles.roleButton} onClick={() => onOpen(entry.name)}>
                  {entry.name}
                </button>
                {summary !== '' ? <span className={styles.muted}>{summary}</span> : null}
              </th>
              <td className={styles.castWhere}>
                {entry.role === null ? (
                  <span className={styles.muted}>{t('folder.silent')}</span>
                ) : columns ? (
                  <>
                    <span className={styles.marks} aria-hidden="true">
                      {columns.map((column) => (
                        <span
                          key={column.documentId}
                          className={styles.mark}
                          data-present={speaksIn.includes(column) ? 'true' : undefined}
                          title={column.name}
                        />
                      ))}
                    </span>
                    <span className="visually-hidden">{speaksIn.map((column) => column.name).join(', ')}</span>
                  </>
                ) : (
                  t('library.scenes', { count: entry.role.sceneCount })
                )}
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

function MultiLine({ label, value, placeholder, isReadOnly, onChange }: { label: string; value: string; placeholder?: string; isReadOnly: boolean; onChange(text: string): void }) {
  return (
    <TextField value={value} onChange={onChange} isReadOnly={isReadOnly} className={styles.multiField}>
      <Label className={styles.fieldLabel}>{label}</Label>
      <TextArea className={styles.textArea} placeholder={placeholder} rows={3} />
    </TextField>
  );
}

export type RoleProfileDialogProps = {
  entry: FolderCastEntry;
  columns: readonly CastColumn[] | null;
  canEdit: boolean;
  onChange(field: RoleTextField, text: string): void;
  /** Present only for a role without lines. */
  onRemove?: (() => void) | undefined;
  /** Closes the dialog and shows the role in the characters tab. */
  onOpenFullProfile(): void;
  onClose(): void;
};

export function RoleProfileDialog({ entry, columns, canEdit, onChange, onRemove, onOpenFullProfile, onClose }: RoleProfileDialogProps) {
  const { t } = useTranslation();
  const [values, setValues] = useState(() => ({
    description: entry.profile?.description ?? '',
    age: entry.profile?.age ?? '',
    actor: entry.profile?.actor ?? '',
    notes: entry.profile?.notes ?? '',
  }));
  const change = (field: keyof typeof values) => (text: string) => {
    setValues((current) => ({ ...current, [field]: text }));
    onChange(field, text);
  };
  const role = entry.role;
  const summary = role
    ? [
        t('library.scenes', { count: role.sceneCount }),
        t('folder.profile.cues', { count: role.cueCount }),
        t('folder.profile.words', { count: role.dialogueWords }),
      ].join(' · ')
    : t('folder.profile.silent');
  const speaksIn = role && columns ? columns.filter((column) => role.appearances.some((appearance) => appearance.documentId === column.documentId)) : [];

  return (
    <Dialog title={entry.name} isOpen onOpenChange={(open) => !open && onClose()}>
      <p className={styles.muted}>{summary}</p>
      {speaksIn.length > 0 ? <p className={styles.muted}>{t('folder.profile.speaksIn', { list: speaksIn.map((column) => column.name).join(', ') })}</p> : null}
      <MultiLine
        label={t('folder.profile.description')}
        value={values.description}
        placeholder={t('folder.profile.descriptionPlaceholder')}
        isReadOnly={!canEdit}
        onChange={change('description')}
      />
      <div className={styles.fieldRow}>
        <TextInput label={t('folder.profile.age')} value={values.age} maxLength={40} isReadOnly={!canEdit} onChange={change('age')} />
        <TextInput label={t('folder.profile.actor')} value={values.actor} maxLength={120} isReadOnly={!canEdit} onChange={change('actor')} />
      </div>
      <MultiLine label={t('folder.profile.notes')} value={values.notes} isReadOnly={!canEdit} onChange={change('notes')} />
      <p className={styles.muted}>{t('folder.profile.autosave')}</p>
      <DialogActions>
        {onRemove ? (
          <Button variant="danger" isDisabled={!canEdit} onPress={onRemove}>
            {t('folder.profile.remove')}
          </Button>
        ) : null}
        <Button onPress={onOpenFullProfile}>{t('characters.fullProfile')}</Button>
        <Button variant="primary" onPress={onClose}>
          {t('folder.profile.done')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
