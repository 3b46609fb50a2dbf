/**
 * The rows of a send-out's recipients: a name with the project's contacts as suggestions, an
 * address with its problem, a remove button; below them the add button and the count. The
 * numbers start after `offset`, so a dialog with fixed recipients above can continue them.
 */
import { useState } from 'react';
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

export function RecipientsEditor({ rows, onChange, contacts, problems, offset = 0, isDisabled = false }: RecipientsEditorProps) {
  const { t } = useTranslation();
  const [added, setAdded] = useState<string | null>(null);
  const replace = (key: string, next: RecipientRow) => onChange(rows.map((row) => (row.key === key ? next : row)));
  const count = offset + rows.length;
  return (
    <div className={styles.rows}>
      {rows.map((row, position) => {
        const number = offset + position + 1;
        const problem = problems.get(row.key);
        const options = recipientSuggestions(contacts, rows, row);
        return (
          <fieldset key={row.key} className={styles.row} disabled={isDisabled}>
            <legend className={styles.hidden}>{t('sendouts.recipients.person', { number })}</legend>
            <ComboField
              label={t('sendouts.recipients.name')}
              value={row.name}
              onChange={(name) => replace(row.key, { ...row, name })}
              options={options}
              onPick={(id) => {
                const contact = contacts.find((candidate) => candidate.id === id);
                if (contact !== undefined) replace(row.key, pickContact(row, contact));
              }}
              maxLength={maxRecipientName}
              name={`recipient-name-${number}`}
              isReadOnly={isDisabled}
              focusOnMount={row.key === added}
            />
            <TextInput
              label={t('sendouts.recipients.email')}
              type="email"
              value={row.email}
              onChange={(email) => replace(row.key, { ...row, email })}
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
              onPress={() => onChange(rows.filter((other) => other.key !== row.key))}
            >
              ✕
            </Button>
          </fieldset>
        );
      })}
      <div className={styles.below}>
        <Button
          size="sm"
          isDisabled={isDisabled || count >= maxRecipients}
          onPress={() => {
            const row = newRecipientRow();
            setAdded(row.key);
            onChange([...rows, row]);
          }}
        >
          {t('sendouts.recipients.add')}
        </Button>
        <span className={styles.muted}>{t('sendouts.recipients.count', { count, max: maxRecipients })}</span>
      </div>
    </div>
  );
}
