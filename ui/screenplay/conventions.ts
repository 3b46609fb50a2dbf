/**
 * The script conventions of each script language (times of day, transitions, cue extensions and
 * the labels printing puts on the page) and the small text tests every syntax check shares. Script
 * syntax is always compared on text upper-cased in the script's locale.
 */
import type { ScriptLanguage } from './contentSchema';

export type ScriptLocale = 'en-US' | 'de-DE';

export type TimeCategory = 'day' | 'night' | 'dusk' | 'dawn' | 'continuous' | 'later' | 'other' | 'unknown';

export type CueExtensionKind = 'off' | 'voice_over' | 'continued';
export const cueExtensionKinds: readonly CueExtensionKind[] = ['off', 'voice_over', 'continued'];

export interface ScriptConventions {
  readonly language: ScriptLanguage;
  readonly locale: ScriptLocale;
  readonly timeOfDay: ReadonlyMap<string, TimeCategory>;
  readonly transitions: readonly string[];
  readonly transitionSuffix: string;
  readonly headingSeparator: string;
  readonly suggestedTimes: readonly string[];
  readonly cueExtensions: Readonly<Record<CueExtensionKind, string>>;
  readonly moreLabel: string;
  readonly defaultCredit: string;
  readonly pageLabel: string;
  readonly panelLabel: string;
  readonly captionLabel: string;
  readonly omittedLabel: string;
  /** "{number}" stands for the target scene's number. */
  readonly choiceTarget: string;
  readonly imageLabel: string;
}

const englishTimes: [string, TimeCategory][] = [
  ['DAY', 'day'],
  ['NIGHT', 'night'],
  ['MORNING', 'day'],
  ['AFTERNOON', 'day'],
  ['NOON', 'day'],
  ['EVENING', 'dusk'],
  ['DAWN', 'dawn'],
  ['SUNRISE', 'dawn'],
  ['DUSK', 'dusk'],
  ['SUNSET', 'dusk'],
  ['MAGIC HOUR', 'dusk'],
  ['CONTINUOUS', 'continuous'],
  ['SAME TIME', 'continuous'],
  ['LATER', 'later'],
  ['MOMENTS LATER', 'later'],
];

const germanTimes: [string, TimeCategory][] = [
  ['TAG', 'day'],
  ['NACHT', 'night'],
  ['MORGEN', 'day'],
  ['VORMITTAG', 'day'],
  ['MITTAG', 'day'],
  ['NACHMITTAG', 'day'],
  ['ABEND', 'dusk'],
  ['DÄMMERUNG', 'dusk'],
  ['ABENDDÄMMERUNG', 'dusk'],
  ['SONNENUNTERGANG', 'dusk'],
  ['MORGENDÄMMERUNG', 'dawn'],
  ['MORGENGRAUEN', 'dawn'],
  ['SONNENAUFGANG', 'dawn'],
  ['KONTINUIERLICH', 'continuous'],
  ['DURCHGEHEND', 'continuous'],
  ['GLEICHZEITIG', 'continuous'],
  ['SPÄTER', 'later'],
  ['ETWAS SPÄTER', 'later'],
  ['KURZ DARAUF', 'later'],
];

const englishTransitions = [
  'CUT TO:',
  'SMASH CUT TO:',
  'MATCH CUT TO:',
  'JUMP CUT TO:',
  'DISSOLVE TO:',
  'CUT TO BLACK.',
  'FADE OUT.',
  'FADE TO BLACK.',
];

const germanTransitions = ['SCHNITT:', 'HARTER SCHNITT:', 'ÜBERBLENDE:', 'ÜBERBLENDUNG:', 'ABBLENDE.', 'SCHWARZBILD.'];

const english: ScriptConventions = {
  language: 'en',
  locale: 'en-US',
  timeOfDay: new Map(englishTimes),
  transitions: englishTransitions,
  transitionSuffix: 'TO:',
  headingSeparator: ' - ',
  suggestedTimes: ['DAY', 'NIGHT', 'MORNING', 'EVENING', 'CONTINUOUS', 'LATER', 'DAWN', 'DUSK'],
  cueExtensions: { off: 'O.S.', voice_over: 'V.O.', continued: "CONT'D" },
  moreLabel: 'MORE',
  defaultCredit: 'Written by',
  pageLabel: 'PAGE',
  panelLabel: 'PANEL',
  captionLabel: 'CAPTION',
  omittedLabel: 'OMITTED',
  choiceTarget: 'go to scene {number}',
  imageLabel: 'IMAGE',
};

const german: ScriptConventions = {
  language: 'de',
  locale: 'de-DE',
  timeOfDay: new Map([...englishTimes, ...germanTimes]),
  transitions: [...germanTransitions, ...englishTransitions],
  transitionSuffix: 'TO:',
  headingSeparator: ' – ',
  suggestedTimes: ['TAG', 'NACHT', 'MORGEN', 'ABEND', 'KONTINUIERLICH', 'SPÄTER', 'MORGENDÄMMERUNG', 'ABENDDÄMMERUNG'],
  cueExtensions: { off: 'OFF', voice_over: 'V.O.', continued: 'FORTS.' },
  moreLabel: 'WEITER',
  defaultCredit: 'Drehbuch von',
  pageLabel: 'SEITE',
  panelLabel: 'PANEL',
  captionLabel: 'ERZÄHLTEXT',
  omittedLabel: 'AUSGELASSEN',
  choiceTarget: 'weiter mit Szene {number}',
  imageLabel: 'BILD',
};

const byLanguage: Record<ScriptLanguage, ScriptConventions> = { en: english, de: german };

export function conventionsFor(language: ScriptLanguage): ScriptConventions {
  return byLanguage[language];
}

export function normalizeSpaces(text: string): string {
  // Single blanks stay as they are: replacing every one anew took seconds on a line of megabytes.
  return text.replace(/[^\S ]\s*|\s{2,}/g, ' ').trim();
}

export function isUpperText(text: string, locale: string): boolean {
  return /\p{L}/u.test(text) && text === text.toLocaleUpperCase(locale);
}

const word = /[\p{L}\p{M}\p{N}]+(?:['’-][\p{L}\p{M}\p{N}]+)*/gu;

export function countWords(text: string): number {
  let count = 0;
  word.lastIndex = 0;
  // `test` moves on as `exec` does without making each match's array: every key counts its line.
  while (word.test(text)) count += 1;
  return count;
}
