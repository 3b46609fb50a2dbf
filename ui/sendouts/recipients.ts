/**
 * The recipients of a send-out as the editor holds them, and how its rows become the list that
 * is sent: addresses compared by key, problems per row, and the list's own problem.
 */
import { cutText } from '../documents/beatBoard';
import { newElementId } from '../screenplay/ids';
import { suggestionsFor, type ComboOption } from '../shell/controls/suggestions';
import { isValidEmail, maxRecipientName, maxRecipients, type SendoutRecipientInput } from './validate';

export type RecipientRow = { key: string; name: string; email: string };
export type RecipientProblem = 'invalid' | 'duplicate';
export type RecipientListProblem = 'none' | 'tooMany';
export type RecipientMerge = {
  recipients: SendoutRecipientInput[];
  problems: ReadonlyMap<string, RecipientProblem>;
  list: RecipientListProblem | null;
};
/** What the suggestions read of a contact. */
export type RecipientContact = { id: string; name: string; email: string };

export const newRecipientRow = (): RecipientRow => ({ key: newElementId(), name: '', email: '' });

/** Two addresses are one recipient when their keys are equal. */
export const emailKey = (address: string): string => address.trim().toLowerCase();

export const recipientName = (name: string): string => cutText(name.trim(), maxRecipientName);

export function mergeRecipients(rows: readonly RecipientRow[], preset: readonly SendoutRecipientInput[] = []): RecipientMerge {
  const recipients: SendoutRecipientInput[] = [];
  const problems = new Map<string, RecipientProblem>();
  const keys = new Set<string>();
  for (const entry of preset) {
    const key = emailKey(entry.email);
    if (keys.has(key)) continue;
    keys.add(key);
    recipients.push({ email: entry.email.trim(), name: recipientName(entry.name) });
  }
  for (const row of rows) {
    const email = row.email.trim();
    const name = recipientName(row.name);
    if (email === '' && name === '') continue;
    if (!isValidEmail(email)) {
      problems.set(row.key, 'invalid');
      continue;
    }
    const key = emailKey(email);
    if (keys.has(key)) {
      problems.set(row.key, 'duplicate');
      continue;
    }
    keys.add(key);
    recipients.push({ email, name });
  }
  const list = recipients.length === 0 && problems.size === 0 ? 'none' : recipients.length > maxRecipients ? 'tooMany' : null;
  return { recipients, problems, list };
}

/** The contacts that may be suggested: those with a valid address. */
export function contactsWithEmail<C extends RecipientContact>(contacts: readonly C[]): C[] {
  return contacts.filter((contact) => isValidEmail(contact.email.trim()));
}

/** A row's suggestions: contacts whose address no other row uses, the first 8 whose shown text holds the typed name. */
export function recipientSuggestions(contacts: readonly RecipientContact[], rows: readonly RecipientRow[], row: RecipientRow): ComboOption[] {
  const used = new Set(rows.filter((other) => other.key !== row.key).map((other) => emailKey(other.email)));
  const options = contacts
    .filter((contact) => !used.has(emailKey(contact.email)))
    .map((contact) => ({ id: contact.id, label: contact.name.trim() || contact.email.trim(), hint: contact.email.trim() }));
  return suggestionsFor(options, row.name);
}

/** The row after picking a contact. */
export const pickContact = (row: RecipientRow, contact: RecipientContact): RecipientRow => ({
  ...row,
  name: recipientName(contact.name),
  email: contact.email.trim(),
});
