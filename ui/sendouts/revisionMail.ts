/**
 * The changed pages of a revision round and who gets which of them: the cast the pages their
 * roles' scenes stand on, the crew all of them; and the sending of one PDF per person.
 */
import type { DocumentLayout, LayoutPage } from '../screenplay/layout/layoutDocument';
import type { Contact } from '../production/contacts/contacts';
import { dayPeople, type RoleRow } from '../production/schedule/people';
import { emailKey, recipientName } from './recipients';
import { sendInTurn } from './sendInTurn';
import { isValidEmail, type SendoutRecipientInput } from './validate';

export type SceneRoles = { sceneId: string; roles: readonly string[] };
export type RevisionPerson = { contact: Contact; roles: string[]; pages: LayoutPage[] };

/** A margin asterisk of the round, or a run of text revised in it. */
export function pageHasRound(page: LayoutPage, round: number): boolean {
  return page.lines.some(
    (line) => (line.role === 'revision' && line.revision === round) || (line.role === 'text' && line.runs.some((run) => run.revision === round)),
  );
}

export const changedPages = (layout: Pick<DocumentLayout, 'pages'>, round: number): LayoutPage[] => layout.pages.filter((page) => pageHasRound(page, round));

/** The printed label of a page ("12A" once the pages are locked), else its number. */
export const pageLabel = (page: LayoutPage, labels: readonly string[] | undefined): string => labels?.[page.number - 1] ?? String(page.number);

/** The pages on which a line or a picture belongs to one of the scenes. */
export function pagesOfScenes(pages: readonly LayoutPage[], sceneIds: ReadonlySet<string>): LayoutPage[] {
  const holds = (sceneId: string | undefined) => sceneId !== undefined && sceneIds.has(sceneId);
  return pages.filter((page) => page.lines.some((line) => holds(line.sceneId)) || (page.images ?? []).some((image) => holds(image.sceneId)));
}

/** The contacts concerned and their own pages: those of their roles' scenes, or all for the crew. */
export function revisionPeople(
  scenes: readonly SceneRoles[],
  actors: ReadonlyMap<string, string>,
  contacts: readonly Contact[],
  changed: readonly LayoutPage[],
): RevisionPerson[] {
  const rows: RoleRow[] = [];
  const seen = new Set<string>();
  for (const scene of scenes) {
    for (const role of scene.roles) {
      if (seen.has(role)) continue;
      seen.add(role);
      rows.push({ role, actor: actors.get(role) ?? '' });
    }
  }
  return dayPeople(rows, contacts).map(({ contact, roles }) => {
    if (roles.length === 0) return { contact, roles, pages: [...changed] };
    const own = new Set(scenes.filter((scene) => scene.roles.some((role) => roles.includes(role))).map((scene) => scene.sceneId));
    return { contact, roles, pages: pagesOfScenes(changed, own) };
  });
}

export const hasAddress = (contact: Pick<Contact, 'email'>): boolean => isValidEmail(contact.email.trim());

/**
 * A round's date as a medium date: "2026-05-32" rolls over into June; a part that is missing,
 * zero or no number leaves the text as it is.
 */
export function roundDateText(date: string, locale: string): string {
  const parts = date.split('-');
  if (parts.length !== 3) return date;
  const numbers = parts.map((part) => (/^\d+$/u.test(part) ? Number(part) : Number.NaN));
  if (numbers.some((value) => Number.isNaN(value) || value === 0)) return date;
  const [year, month, day] = numbers as [number, number, number];
  return new Intl.DateTimeFormat(locale, { dateStyle: 'medium' }).format(new Date(year, month - 1, day));
}

export type RevisionMail = { key: string; person: RevisionPerson; recipient: SendoutRecipientInput; pages: LayoutPage[] };

/** The mails of the selected persons with an address and pages, in person order. */
export function revisionMails(people: readonly { person: RevisionPerson; pages: LayoutPage[] }[]): RevisionMail[] {
  return people
    .filter(({ person, pages }) => hasAddress(person.contact) && pages.length > 0)
    .map(({ person, pages }) => {
      const email = person.contact.email.trim();
      return { key: emailKey(email), person, pages, recipient: { email, name: recipientName(person.contact.name) } };
    });
}

export type RevisionSend = {
  /** The PDF of the layout reduced to these pages, titled for the mail. */
  render(pages: readonly LayoutPage[], title: string): Promise<Uint8Array>;
  send(mail: RevisionMail, title: string, pdf: Uint8Array): Promise<void>;
  titleOf(mailName: string): string;
};

/** One PDF and one send-out per mail, one after another; `sent` keeps who already has theirs. */
export function sendRevisionMails(mails: readonly RevisionMail[], sent: Set<string>, how: RevisionSend, onSent?: (count: number) => void): Promise<void> {
  return sendInTurn(
    mails,
    sent,
    async (mail) => {
      const title = how.titleOf(mail.recipient.name || mail.recipient.email);
      const pdf = await how.render(mail.pages, title);
      await how.send(mail, title, pdf);
    },
    onSent,
  );
}
