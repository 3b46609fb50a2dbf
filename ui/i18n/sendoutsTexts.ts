/** Texts of the send-outs: the access hints and the wording of every failure of the team service. */
import { callSheetSendoutsEnglish, callSheetSendoutsGerman } from './callSheetTexts';
import type { SameKeys, TextGroup } from './table';

export const sendoutsGerman = {
  access: {
    account: 'Dafür brauchst du ein {{productName}}-Konto.',
    expired: 'Deine Anmeldung ist abgelaufen. Melde dich neu an.',
  },
  errors: {
    network: 'Keine Verbindung zum {{productName}}-Server. Prüfe deine Internetverbindung.',
    unauthorized: 'Deine Anmeldung gilt nicht mehr. Melde dich neu an.',
    forbidden: 'Das darf dein Konto nicht.',
    not_found: 'Diesen Versand gibt es auf dem Server nicht mehr.',
    invalid_input: 'Der Server hat die Angaben nicht angenommen. Prüfe die Adressen.',
    too_large: 'Das PDF ist zu groß. Erlaubt sind höchstens 10 MB.',
    rate_limited: 'Für heute sind genug Mails verschickt (höchstens 100 Empfänger in 24 Stunden). Versuch es später noch einmal.',
    unavailable: 'Der {{productName}}-Server ist gerade nicht erreichbar. Versuch es später noch einmal.',
    internal: 'Das hat nicht geklappt: {{message}}',
  },
  callSheet: callSheetSendoutsGerman,
} as const satisfies TextGroup;

export const sendoutsEnglish: SameKeys<typeof sendoutsGerman> = {
  access: {
    account: 'This needs a {{productName}} account.',
    expired: 'Your sign-in has expired. Please sign in again.',
  },
  errors: {
    network: 'No connection to the {{productName}} server. Please check your internet connection.',
    unauthorized: 'Your sign-in is no longer valid. Please sign in again.',
    forbidden: 'Your account may not do this.',
    not_found: 'This sendout is no longer on the server.',
    invalid_input: 'The server did not accept the details. Please check the addresses.',
    too_large: 'The PDF is too large. At most 10 MB are allowed.',
    rate_limited: 'Enough mails for today (at most 100 recipients in 24 hours). Please try again later.',
    unavailable: 'The {{productName}} server cannot be reached right now. Please try again later.',
    internal: 'That did not work: {{message}}',
  },
  callSheet: callSheetSendoutsEnglish,
};
