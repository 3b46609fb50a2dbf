/**
 * The frame's part of the desktop `server` object: the service is always available in the
 * desktop host, and mail sent through it goes out in the interface's language. The areas that
 * talk to the service add their members beside these (the composition root assembles them).
 */
export type MailLanguage = 'de' | 'en';

export interface ServerFrame {
  readonly available: boolean;
  /** The language of mail sent through the service. */
  language(): MailLanguage;
}

export function createServerFrame(language: () => MailLanguage): ServerFrame {
  return { available: true, language };
}
