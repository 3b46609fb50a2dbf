/**
 * The call sheet's send-outs: the person behind an address, the day's general and personal
 * send-outs in the project's list, their confirmations, and the sending of personal call
 * sheets one recipient after another.
 */
import type { Contact } from '../production/contacts/contacts';
import type { PlannedPerson } from '../production/schedule/people';
import type { ServerAdapter } from '../shell/services';
import { cutText } from '../documents/beatBoard';
import { emailKey } from './recipients';
import type { Sendout } from './records';
import { sendInTurn } from './sendInTurn';
import { maxSendoutTitle, type SendoutRecipientInput } from './validate';

/** The day's person with that address, else a contact with it as a person without roles. */
export function findPerson(address: string, people: readonly PlannedPerson[], contacts: readonly Contact[]): PlannedPerson | null {
  const key = emailKey(address);
  const person = people.find((candidate) => emailKey(candidate.contact.email) === key);
  if (person !== undefined) return person;
  const contact = contacts.find((candidate) => emailKey(candidate.email) === key);
  return contact === undefined ? null : { contact, roles: [] };
}

export type PersonalSendout = { name: string; sendout: Sendout };

/** The day's call-sheet send-outs: those titled as the day, and those titled as the day, " – " and a name. */
export function splitCallSheetSendouts(sendouts: readonly Sendout[], dayTitle: string): { general: Sendout[]; personal: PersonalSendout[] } {
  const general: Sendout[] = [];
  const personal: PersonalSendout[] = [];
  const prefix = `${dayTitle} – `;
  for (const sendout of sendouts) {
    if (sendout.kind !== 'callsheet') continue;
    if (sendout.title === dayTitle) general.push(sendout);
    else if (sendout.title.startsWith(prefix) && sendout.title.length > prefix.length) personal.push({ name: sendout.title.slice(prefix.length), sendout });
  }
  return { general, personal };
}

/** Among the personal send-outs not withdrawn: how many, and how many all of whose recipients confirmed. */
export function personalConfirmations(entries: readonly PersonalSendout[]): { confirmed: number; total: number } {
  const live = entries.filter((entry) => !entry.sendout.withdrawn);
  const confirmed = live.filter(({ sendout }) => sendout.recipients.length > 0 && sendout.recipients.every((recipient) => recipient.status === 'confirmed'));
  return { confirmed: confirmed.length, total: live.length };
}

/** What the personal call sheets of a day give for a recipient's display name. */
export type PersonalMail = {
  title(name: string): string;
  documentName(name: string): string;
  renderPdf(person: PlannedPerson | null, name: string): Promise<Uint8Array>;
};

export type PersonalJob = {
  projectId: string;
  message: string;
  recipients: readonly { recipient: SendoutRecipientInput; person: PlannedPerson | null }[];
  mail: PersonalMail;
};

export const displayNameOf = (recipient: SendoutRecipientInput): string => recipient.name.trim() || recipient.email.trim();

/** One send-out per recipient with its own call sheet; `sent` keeps the address keys that went out. */
export function sendPersonalCallSheets(
  server: Pick<ServerAdapter, 'send'>,
  job: PersonalJob,
  sent: Set<string>,
  onSent?: (count: number) => void,
): Promise<void> {
  const mails = job.recipients.map((entry) => ({ ...entry, key: emailKey(entry.recipient.email) }));
  return sendInTurn(
    mails,
    sent,
    async ({ recipient, person }) => {
      const name = displayNameOf(recipient);
      const pdf = await job.mail.renderPdf(person, name);
      await server.send({
        kind: 'callsheet',
        projectId: job.projectId,
        title: cutText(job.mail.title(name), maxSendoutTitle),
        message: job.message,
        documentName: job.mail.documentName(name),
        recipients: [recipient],
        pdf,
      });
    },
    onSent,
  );
}
