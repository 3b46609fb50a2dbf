/**
 * The interface settings: the schema with ranges and defaults, the normalisation that repairs a
 * stored map so that every key holds a valid value, the theme resolution and the zoom steps.
 * Normalising never fails: a missing or broken value takes its default, unknown keys are dropped.
 * Keys whose records belong to an area (the writing records) are declared by that area in
 * `SuppliedSettings`, and their normalisers are given to `normalizeSettingsWith`.
 */
import { isPlainObject } from './json';

export const themeChoices = ['system', 'light', 'dark'] as const;
export type ThemeChoice = (typeof themeChoices)[number];
export type AppliedTheme = 'light' | 'dark';

export const zoomSteps = [0.8, 0.9, 1, 1.1, 1.25, 1.4, 1.6] as const;

export type VoiceEntry = { narrator?: string; characters?: Record<string, string>; at?: number };
export type VoiceChoices = Record<string, VoiceEntry>;

export type FrameSettings = {
  'appearance.theme': ThemeChoice;
  'ui.language': 'system' | 'de' | 'en';
  'layout.navigator.visible': boolean;
  'layout.navigator.width': number;
  'layout.inspector.visible': boolean;
  'layout.inspector.width': number;
  'editor.zoom': number;
  'editor.showSceneNumbers': boolean;
  'editor.dialogueEnter': 'action' | 'character';
  'editor.spellcheck': boolean;
  'autosave.snapshotIntervalMinutes': number;
  'comments.author': string;
  'breakdown.showTags': boolean;
  'cards.mode': 'cards' | 'outline';
  'shots.mode': 'list' | 'board';
  'schedule.mode': 'board' | 'calendar';
  'goals.tracking': boolean;
  'goals.toolbar': boolean;
  'readThrough.voices': VoiceChoices;
  'readThrough.rate': number;
  'readThrough.headings': boolean;
  'readThrough.action': boolean;
  'readThrough.parentheticals': boolean;
  'readThrough.transitions': boolean;
  'editor.typewriter': boolean;
  'sprints.minutes': number;
  'sceneCost.inspector': boolean;
  'proof.tracking': boolean;
};

/**
 * The keys an area normalises itself, with their value types; the area adds them by declaration
 * merging (`declare module '…/shell/settings' { interface SuppliedSettings { … } }`).
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type -- filled by declaration merging
export interface SuppliedSettings {}

export type Settings = FrameSettings & SuppliedSettings;
export type SettingKey = keyof Settings;

/** One normaliser per supplied key: any stored value, or undefined when absent, to a valid one. */
export type SettingNormalizers = { readonly [K in keyof SuppliedSettings]: (value: unknown) => SuppliedSettings[K] };

/** One key of the schema: its value check, or the normaliser of a value that repairs itself. */
type SettingRule<T> =
  | { readonly check: (value: unknown) => value is T; readonly fallback: () => T }
  | { readonly normalize: (value: unknown) => T };

const isTextOf = (value: unknown, min: number, max: number): value is string =>
  typeof value === 'string' && value.length >= min && value.length <= max;

/** A voice entry with its three optional fields; an entry that breaks a rule reads as empty. */
function readVoiceEntry(value: unknown): VoiceEntry {
  if (!isPlainObject(value)) return {};
  const entry: VoiceEntry = {};
  if (Object.hasOwn(value, 'narrator')) {
    if (!isTextOf(value.narrator, 1, 500)) return {};
    entry.narrator = value.narrator;
  }
  if (Object.hasOwn(value, 'characters')) {
    const characters = value.characters;
    if (!isPlainObject(characters)) return {};
    const pairs = Object.entries(characters);
    if (!pairs.every(([name, voice]) => isTextOf(name, 1, 500) && isTextOf(voice, 1, 500))) return {};
    entry.characters = Object.fromEntries(pairs) as Record<string, string>;
  }
  if (Object.hasOwn(value, 'at')) {
    if (typeof value.at !== 'number' || !Number.isFinite(value.at)) return {};
    entry.at = value.at;
  }
  return entry;
}

/**
 * A value that is not a map, or one with a key outside 1 to 200 units, becomes an empty map;
 * each entry is read on its own.
 */
export function normalizeVoiceChoices(value: unknown): VoiceChoices {
  if (!isPlainObject(value)) return {};
  const entries = Object.entries(value);
  if (entries.some(([key]) => !isTextOf(key, 1, 200))) return {};
  return Object.fromEntries(entries.map(([key, entry]) => [key, readVoiceEntry(entry)]));
}

// Plain checks rather than schemas: the settings are normalised before the first view, and
// building a schema per key costs more at start than the checks themselves.
const oneOf = <const T extends readonly [string, ...string[]]>(values: T, fallback: T[number]): SettingRule<T[number]> => ({
  check: (value): value is T[number] => typeof value === 'string' && values.includes(value),
  fallback: () => fallback,
});
const flag = (fallback: boolean): SettingRule<boolean> => ({
  check: (value) => typeof value === 'boolean',
  fallback: () => fallback,
});
const isNumberIn = (value: unknown, min: number, max: number): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value >= min && value <= max;
const range = (min: number, max: number, fallback: number): SettingRule<number> => ({
  check: (value) => isNumberIn(value, min, max),
  fallback: () => fallback,
});
const wholeRange = (min: number, max: number, fallback: number): SettingRule<number> => ({
  check: (value): value is number => isNumberIn(value, min, max) && Number.isSafeInteger(value),
  fallback: () => fallback,
});

/** The frame's schema, in its order; the supplied keys follow in the order they are given. */
const frameSchema: { readonly [K in keyof FrameSettings]: SettingRule<FrameSettings[K]> } = {
  'appearance.theme': oneOf(themeChoices, 'system'),
  'ui.language': oneOf(['system', 'de', 'en'], 'system'),
  'layout.navigator.visible': flag(true),
  'layout.navigator.width': range(200, 520, 272),
  'layout.inspector.visible': flag(true),
  'layout.inspector.width': range(220, 520, 300),
  'editor.zoom': range(0.7, 1.8, 1),
  'editor.showSceneNumbers': flag(true),
  'editor.dialogueEnter': oneOf(['action', 'character'], 'action'),
  'editor.spellcheck': flag(true),
  'autosave.snapshotIntervalMinutes': wholeRange(0, 240, 10),
  // In UTF-16 units.
  'comments.author': { check: (value) => isTextOf(value, 0, 60), fallback: () => '' },
  'breakdown.showTags': flag(true),
  'cards.mode': oneOf(['cards', 'outline'], 'cards'),
  'shots.mode': oneOf(['list', 'board'], 'list'),
  'schedule.mode': oneOf(['board', 'calendar'], 'board'),
  'goals.tracking': flag(true),
  'goals.toolbar': flag(true),
  'readThrough.voices': { normalize: normalizeVoiceChoices },
  'readThrough.rate': range(0.5, 2, 1),
  'readThrough.headings': flag(true),
  'readThrough.action': flag(true),
  'readThrough.parentheticals': flag(false),
  'readThrough.transitions': flag(false),
  'editor.typewriter': flag(false),
  'sprints.minutes': wholeRange(5, 90, 25),
  'sceneCost.inspector': flag(true),
  'proof.tracking': flag(true),
};


/** The window width from which a first start shows the inspector. */
export const inspectorWidthThreshold = 1400;

function normalizeOne(rule: SettingRule<unknown>, key: string, stored: Record<string, unknown>): unknown {
  const present = Object.hasOwn(stored, key);
  if ('normalize' in rule) return rule.normalize(present ? stored[key] : undefined);
  if (!present) return rule.fallback();
  const value = stored[key];
  return rule.check(value) ? value : rule.fallback();
}

export type SettingsSchema = {
  /** Every key, in the order of every normalised map. */
  keys: readonly SettingKey[];
  /** Every key with a valid value, from any stored map and the page's width at start. */
  normalize(stored: unknown, windowWidth: number): Settings;
};

/** The schema of the frame's keys and of the supplied keys with the given normalisers. */
export function normalizeSettingsWith(supplied: SettingNormalizers): SettingsSchema {
  const rules = new Map<string, SettingRule<unknown>>(Object.entries(frameSchema));
  for (const [key, normalize] of Object.entries(supplied) as [string, (value: unknown) => unknown][]) {
    rules.set(key, { normalize });
  }
  return {
    keys: [...rules.keys()] as SettingKey[],
    normalize(stored, windowWidth) {
      const map = isPlainObject(stored) ? stored : {};
      const settings = Object.fromEntries([...rules].map(([key, rule]) => [key, normalizeOne(rule, key, map)])) as unknown as Settings;
      if (!Object.hasOwn(map, 'layout.inspector.visible')) {
        settings['layout.inspector.visible'] = windowWidth >= inspectorWidthThreshold;
      }
      return settings;
    },
  };
}

export function resolveTheme(setting: ThemeChoice, systemPrefersDark: boolean): AppliedTheme {
  if (setting === 'light' || setting === 'dark') return setting;
  return systemPrefersDark ? 'dark' : 'light';
}

/** The next zoom step in a direction; the current zoom when there is none that way. */
export function zoomStep(current: number, direction: number): number {
  if (direction > 0) return zoomSteps.find((step) => step > current + 0.001) ?? current;
  return [...zoomSteps].reverse().find((step) => step < current - 0.001) ?? current;
}
