/**
 * The place in the call-sheet dialog that the team service fills: the day's mailed call sheets,
 * the send button and the mail dialog. The composition root sets it; left empty the dialog offers
 * no mailing.
 */
import type { ComponentType, ReactNode } from 'react';
import type { Contact } from '../contacts/contacts';
import type { PlannedPerson } from '../schedule/people';

/** What the dialog puts where: the section under the notes, the button among its actions, the mail dialog, and the last mailing's notice for its status line. */
export type CallSheetMailParts = { section: ReactNode; sendButton: ReactNode; dialog: ReactNode; notice: string | null };

export type CallSheetMailingProps = {
  projectId: string;
  /** The day's send-out title; empty while the sheet is not built. */
  sendoutTitle: string;
  documentName: string;
  people: readonly PlannedPerson[];
  /** Null while the contacts load, or while there is no sheet to mail. */
  contacts: readonly Contact[] | null;
  render: () => Promise<Uint8Array>;
  personalMail?: {
    title(name: string): string;
    documentName(name: string): string;
    renderPdf(person: PlannedPerson | null, name: string): Promise<Uint8Array>;
  };
  children: (parts: CallSheetMailParts) => ReactNode;
};

export const callSheetSlots: { mailing: ComponentType<CallSheetMailingProps> | null } = { mailing: null };

/** The dialog's parts when nothing fills the place. */
export const noMailing: CallSheetMailParts = { section: null, sendButton: null, dialog: null, notice: null };
