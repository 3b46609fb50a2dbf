/**
 * STUB of the server adapter (owners: proofs, team service and production planning): it only
 * carries the language getter that mail-sending commands pass on.
 */
export type MailLanguage = 'de' | 'en';

export interface ServerAdapter {
  readonly available: boolean;
  /** The language of mail sent through the service. */
  language(): MailLanguage;
}

export function createServerAdapter(language: () => MailLanguage): ServerAdapter {
  return { available: true, language };
}
