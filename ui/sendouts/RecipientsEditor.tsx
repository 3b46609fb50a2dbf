/**
 * The rows of a send-out's recipients: a name with the project's contacts as suggestions, an
 * address with its problem, a remove button; below them the add button and the count. The
 * numbers start after `offset`, so a dialog with fixed recipients above can continue them.
 */
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, ComboField, TextInput } from '../shell/controls';
import { maxEmailLength, maxRecipientName, maxRecipients } from './validate';
import { newRecipientRow, pickContact, recipientSuggestions, type RecipientContact, type RecipientProblem, type RecipientRow } from './recipients';
import styles from './Sendouts.module.css';

export type RecipientsEditorProps = {
  rows: readonly RecipientRow[];
  onChange: (rows: RecipientRow[]) => void;
  contacts: readonly RecipientContact[];
  problems: ReadonlyMap<string, RecipientProblem>;
  offset?: number;
  isDisabled?: boolean;
};

type RowUpdate = (key: string, update: (row: RecipientRow) => RecipientRow | null) => void;

export function RecipientsEditor({ rows, onChange, contacts, problems, offset = 0, isDisabled = false }: RecipientsEditorProps) {
  const { t } = useTranslation();
  const [added, setAdded] = useState<string | null>(null);
  // Every change starts from the rows of the last change, not from those of the last render, so
  // two events handled before the dialog renders again both stay; the callbacks stay the same
  // objects, so a key typed into one row renders that row alone.
  const latest = useRef({ rows, onChange });
  useLayoutEffect(() => {
    latest.current = { rows, onChange };
  });
  const update = useCallback<RowUpdate>((key, change) => {
    const next = latest.current.rows.flatMap((row) => {
      if (row.key !== key) return [row];
      const changed = change(row);
      return changed === null ? [] : [changed];
    });
    latest.current.rows = next;
    latest.current.onChange(next);
  }, []);
  const count = offset + rows.length;
  return (
    <div className={styles.rows}>
      {rows.map((row, position) => (
        <RecipientRowFields
          key={row.key}
          row={row}
          number={offset + position + 1}
          problem={problems.get(row.key)}
          contacts={contacts}
          otherAddresses={rows.filter((other) => other.key !== row.key).map((other) => other.email).join('\n')}
          update={update}
          isDisabled={isDisabled}
          focusOnMount={row.key === added}
        />
      ))}
      <div className={styles.below}>
        <Button
          size="sm"
          isDisabled={isDisabled || count >= maxRecipients}
          onPress={() => {
            const row = newRecipientRow();
            setAdded(row.key);
            const next = [...latest.current.rows, row];
            latest.current.rows = next;
            latest.current.onChange(next);
          }}
        >
          {t('sendouts.recipients.add')}
        </Button>
        <span className={styles.muted}>{t('sendouts.recipients.count', { count, max: maxRecipients })}</span>
      </div>
    </div>
  );
}

type RowFieldsProps = {
  row: RecipientRow;
  number: number;
  problem: RecipientProblem | undefined;
  contacts: readonly RecipientContact[];
  /** The addresses of the other rows, one a line: a row's suggestions change only when one of them does. */
  otherAddresses: string;
  update: RowUpdate;
  isDisabled: boolean;
  focusOnMount: boolean;
};

const RecipientRowFields = memo(function RecipientRowFields({ row, number, problem, contacts, otherAddresses, update, isDisabled, focusOnMount }: RowFieldsProps) {
  const { t } = useTranslation();
  const options = useMemo(() => {
    const others = otherAddresses === '' ? [] : otherAddresses.split('\n').map((email) => ({ key: '', name: '', email }));
    return recipientSuggestions(contacts, others, row);
  }, [contacts, otherAddresses, row]);
  return (
    <fieldset className={styles.row} disabled={isDisabled}>
      <legend className={styles.hidden}>{t('sendouts.recipients.person', { number })}</legend>
      <ComboField
        label={t('sendouts.recipients.name')}
        value={row.name}
        onChange={(name) => update(row.key, (current) => ({ ...current, name }))}
        options={options}
        onPick={(id) => {
          const contact = contacts.find((candidate) => candidate.id === id);
          if (contact !== undefined) update(row.key, (current) => pickContact(current, contact));
        }}
        maxLength={maxRecipientName}
        name={`recipient-name-${number}`}
        isReadOnly={isDisabled}
        focusOnMount={focusOnMount}
      />
      <TextInput
        label={t('sendouts.recipients.email')}
        type="email"
        value={row.email}
        onChange={(email) => update(row.key, (current) => ({ ...current, email }))}
        maxLength={maxEmailLength}
        name={`recipient-email-${number}`}
        isReadOnly={isDisabled}
        errorMessage={problem === undefined ? undefined : t(`sendouts.recipients.${problem}`)}
      />
      <Button
        variant="ghost"
        size="sm"
        className={styles.remove}
        isDisabled={isDisabled}
        aria-label={t('sendouts.recipients.remove', { number })}
        onPress={() => update(row.key, () => null)}
      >
        ✕
      </Button>
    </fieldset>
  );
});
