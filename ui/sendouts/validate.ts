/**
 * The checks a send-out passes in the interface before it leaves: they mirror the back end's,
 * with a stricter address rule, and leave the project id and the PDF's content to it.
 * Lengths count UTF-16 code units, as the interface counts text.
 */
import { ServerError } from '../shell/errors';
import { emailPattern } from '../shell/email';
import { maxSendoutMessage } from './records';

export { emailPattern };

export const maxEmailLength = 254;
export const maxRecipients = 50;
export const maxRecipientName = 100;
export const maxSendoutTitle = 200;
export const maxPdfBytes = 10_485_760;

export const recipientCountMessage = 'Bitte 1 bis 50 Empfänger.';
export const invalidEmailMessage = 'Eine E-Mail-Adresse ist ungültig.';
export const nameTooLongMessage = 'Ein Name ist zu lang.';
export const titleMessage = 'Der Titel fehlt oder ist zu lang.';
export const messageTooLongMessage = 'Die Nachricht ist zu lang.';
export const documentNameMessage = 'Der Dateiname fehlt.';
export const pdfTooLargeMessage = 'Das PDF ist größer als 10 MB.';

export function isValidEmail(address: string): boolean {
  return address.length <= maxEmailLength && emailPattern.test(address);
}

export type SendoutRecipientInput = { email: string; name: string };

export type SendoutRequest = {
  kind: 'approval' | 'callsheet' | 'revision' | 'coverage';
  projectId: string | null;
  title: string;
  message: string;
  documentName: string;
  recipients: readonly SendoutRecipientInput[];
  pdf: Uint8Array;
};

/** The first failing check as a `ServerError`, or null. */
export function validateSendoutRequest(request: SendoutRequest): ServerError | null {
  const { recipients } = request;
  if (recipients.length < 1 || recipients.length > maxRecipients) return new ServerError('invalid_input', recipientCountMessage);
  if (!recipients.every((r) => isValidEmail(r.email))) return new ServerError('invalid_input', invalidEmailMessage);
  if (recipients.some((r) => r.name.length > maxRecipientName)) return new ServerError('invalid_input', nameTooLongMessage);
  const title = request.title.trim();
  if (title.length < 1 || title.length > maxSendoutTitle) return new ServerError('invalid_input', titleMessage);
  if (request.message.length > maxSendoutMessage) return new ServerError('invalid_input', messageTooLongMessage);
  if (request.documentName.trim() === '') return new ServerError('invalid_input', documentNameMessage);
  if (request.pdf.byteLength > maxPdfBytes) return new ServerError('too_large', pdfTooLargeMessage);
  return null;
}
