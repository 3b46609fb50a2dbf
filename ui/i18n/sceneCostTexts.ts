/** Texts of the scene cost estimate in the inspector. */
import type { SameKeys, TextGroup } from './table';

export const sceneCostGerman = {
  title: 'Kosten (geschätzt)',
  loading: 'Wird berechnet …',
  nothing: 'Keine Position des Budgets betrifft diese Szene.',
  noBudget: 'Noch kein Budget. Leg im Projektordner ein Budget an, dann steht hier, was die Szene kostet.',
  toBudget: 'Zum Budget',
  biggest: 'Größte Posten',
  unnamedLine: 'Position ohne Namen',
  basis: {
    schedule: 'Nach Drehplan: Drehtag {{day}} mit {{pages}} Seiten.',
    pages: 'Nach Seiten: noch nicht im Drehplan, {{pages}} Seiten je Drehtag.',
  },
  unrelated_one: 'Nicht szenenbezogen: {{amount}} in {{count}} Position.',
  unrelated_other: 'Nicht szenenbezogen: {{amount}} in {{count}} Positionen.',
  note: 'Geschätzt aus Budget, Fringes und Drehplan, ohne Rücklage.',
  nightOf: 'Nachtzuschlag ({{percent}} %)',
  categories: {
    cast: 'Besetzung',
    days: 'Team und Technik je Tag',
    elements: 'Elemente',
    place: 'Motiv',
  },
  palette: {
    group: 'Kosten je Szene',
    hide: 'Kosten je Szene im Inspector ausblenden',
    show: 'Kosten je Szene im Inspector zeigen',
    keywords: 'Budget Geld Kosten Szene Inspector',
  },
} as const satisfies TextGroup;

export const sceneCostEnglish: SameKeys<typeof sceneCostGerman> = {
  title: 'Cost (estimated)',
  loading: 'Calculating …',
  nothing: 'No line of the budget concerns this scene.',
  noBudget: 'No budget yet. Set one up in the project folder, and this shows what the scene costs.',
  toBudget: 'Go to the budget',
  biggest: 'Largest items',
  unnamedLine: 'Unnamed line',
  basis: {
    schedule: 'By the schedule: shooting day {{day}} with {{pages}} pages.',
    pages: 'By pages: not on the schedule yet, {{pages}} pages per shooting day.',
  },
  unrelated_one: 'Not scene-related: {{amount}} in {{count}} line.',
  unrelated_other: 'Not scene-related: {{amount}} in {{count}} lines.',
  note: 'Estimated from the budget, fringes and schedule, without contingency.',
  nightOf: 'Night premium ({{percent}} %)',
  categories: {
    cast: 'Cast',
    days: 'Crew and equipment per day',
    elements: 'Elements',
    place: 'Location',
  },
  palette: {
    group: 'Cost per scene',
    hide: 'Hide the cost per scene in the inspector',
    show: 'Show the cost per scene in the inspector',
    keywords: 'budget money cost scene inspector',
  },
};
