/** Texts of the availability answers as a contact's details show them. */
import type { SameKeys, TextGroup } from './table';

export const availabilityGerman = {
  contact: {
    title: 'Verfügbarkeit',
    no: 'Kann nicht: {{days}}',
    maybe: 'Vielleicht: {{days}}',
    yes_one: 'Kann an {{count}} weiteren Tag.',
    yes_other: 'Kann an {{count}} weiteren Tagen.',
    where: 'Zuletzt {{source}}. Ändern im Drehplan unter „Verfügbarkeit“.',
  },
  sources: { link: 'per Link, {{date}}', manual: 'von Hand, {{date}}' },
  conflicts: { no: 'Hat für diesen Tag „kann nicht“ gesagt', maybe: 'Hat für diesen Tag „vielleicht“ gesagt' },
} as const satisfies TextGroup;

export const availabilityEnglish: SameKeys<typeof availabilityGerman> = {
  contact: {
    title: 'Availability',
    no: 'Can’t: {{days}}',
    maybe: 'Maybe: {{days}}',
    yes_one: 'Can on {{count}} more day.',
    yes_other: 'Can on {{count}} more days.',
    where: 'Last {{source}}. Change it in the schedule under “Availability”.',
  },
  sources: { link: 'by link, {{date}}', manual: 'by hand, {{date}}' },
  conflicts: { no: 'Said “can’t” for this day', maybe: 'Said “maybe” for this day' },
};
