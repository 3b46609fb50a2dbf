/** Texts of asking for availability by link: the service's failures and who may ask. */
import type { SameKeys, TextGroup } from './table';

export const availabilityRequestGerman = {
  errors: {
    network: 'Keine Verbindung zum {{productName}}-Server. Prüfe deine Internetverbindung.',
    unauthorized: 'Deine Anmeldung gilt nicht mehr. Melde dich neu an.',
    forbidden: 'Das darf dein Konto nicht.',
    not_found: 'Diese Anfrage gibt es auf dem Server nicht mehr.',
    invalid_input: 'Der Server hat die Angaben nicht angenommen. Prüfe Adressen und Zeitraum.',
    too_large: 'Die Anfrage ist zu groß.',
    rate_limited: 'Für heute sind genug Mails verschickt (höchstens 100 in 24 Stunden). Versuch es später noch einmal.',
    unavailable: 'Der {{productName}}-Server ist gerade nicht erreichbar. Versuch es später noch einmal.',
    internal: 'Das hat nicht geklappt: {{message}}',
  },
  access: {
    account: 'Für Anfragen per Link brauchst du ein {{productName}}-Konto. Von Hand eintragen geht auch ohne.',
    expired: 'Deine Anmeldung ist abgelaufen. Melde dich neu an, um per Link anzufragen.',
  },
} as const satisfies TextGroup;

export const availabilityRequestEnglish: SameKeys<typeof availabilityRequestGerman> = {
  errors: {
    network: 'No connection to the {{productName}} server. Check your internet connection.',
    unauthorized: 'Your sign-in is no longer valid. Sign in again.',
    forbidden: 'Your account may not do that.',
    not_found: 'This request no longer exists on the server.',
    invalid_input: 'The server did not take the details. Check the addresses and the period.',
    too_large: 'The request is too large.',
    rate_limited: 'Enough mails were sent for today (at most 100 in 24 hours). Try again later.',
    unavailable: 'The {{productName}} server cannot be reached right now. Try again later.',
    internal: 'That did not work: {{message}}',
  },
  access: {
    account: 'Requests by link need a {{productName}} account. Entering by hand works without one.',
    expired: 'Your sign-in has expired. Sign in again to ask by link.',
  },
};
