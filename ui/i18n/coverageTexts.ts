/** Texts of the coverage request: its menu and palette entries and the send-out dialog's coverage wording. */
import type { SameKeys, TextGroup } from './table';

export const coverageGerman = {
  menu: {
    request: 'Coverage anfordern …',
    requestDescription: 'Das PDF an Leser, die einen Bogen ausfüllen, ohne Konto',
  },
  palette: {
    request: 'Coverage anfordern',
    keywords: 'Leser Bogen Lektorat Gutachten',
  },
  request: {
    title: 'Coverage anfordern',
    intro: 'Jede Person bekommt eine Mail mit einem eigenen Link. Dort liest sie das PDF und füllt einen Bogen aus, ohne Konto. Der Link gilt 30 Tage.',
    sent_one: 'Coverage bei {{count}} Person angefragt.',
    sent_other: 'Coverage bei {{count}} Personen angefragt.',
  },
} as const satisfies TextGroup;

export const coverageEnglish: SameKeys<typeof coverageGerman> = {
  menu: {
    request: 'Request coverage …',
    requestDescription: 'The PDF to readers who fill in a form, no account needed',
  },
  palette: {
    request: 'Request coverage',
    keywords: 'reader form report evaluation',
  },
  request: {
    title: 'Request coverage',
    intro: 'Everyone gets a mail with a link of their own. There they read the PDF and fill in a form, without an account. The link works for 30 days.',
    sent_one: 'Coverage requested from {{count}} person.',
    sent_other: 'Coverage requested from {{count}} people.',
  },
};
