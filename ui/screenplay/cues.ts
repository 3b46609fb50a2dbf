/**
 * Character cues (name, bracketed extensions, the dual-dialogue caret), transitions, and the
 * importers' looser cue and transition tests.
 */
import { conventionsFor, isUpperText, normalizeSpaces, type ScriptConventions } from './conventions';

export interface ParsedCue {
  name: string;
  extensions: string[];
  dual: boolean;
}

const maxCueLength = 60;
const maxTransitionLength = 40;
const trailingGroup = /\s*\(([^()]*)\)\s*$/u;

export function stripDualCaret(text: string): string {
  return text.replace(/\s*\^\s*$/u, '');
}

export function parseCue(text: string, locale: string): ParsedCue {
  let rest = normalizeSpaces(text).toLocaleUpperCase(locale);
  let dual = false;
  if (rest.endsWith('^')) {
    dual = true;
    rest = rest.slice(0, -1).trimEnd();
  }
  if (rest.startsWith('@')) rest = rest.slice(1).trimStart();
  const extensions: string[] = [];
  for (let group = trailingGroup.exec(rest); group !== null; group = trailingGroup.exec(rest)) {
    extensions.unshift(normalizeSpaces(group[1]!));
    rest = rest.slice(0, group.index).trimEnd();
  }
  return { name: rest, extensions, dual };
}

/** The cue repeated at the top of a page on which its speech continues. */
export function cueWithContinued(text: string, conventions: ScriptConventions): string {
  const cue = parseCue(text, conventions.locale);
  const continued = conventions.cueExtensions.continued;
  const parts = cue.name === '' ? [] : [cue.name];
  for (const extension of cue.extensions) if (extension !== continued) parts.push(`(${extension})`);
  parts.push(`(${continued})`);
  return parts.join(' ');
}

export function isKnownCue(text: string, knownNames: ReadonlySet<string>, conventions: ScriptConventions): boolean {
  const trimmed = text.trim();
  if (trimmed === '' || trimmed.length > maxCueLength || !isUpperText(trimmed, conventions.locale)) return false;
  const name = parseCue(trimmed, conventions.locale).name;
  return name !== '' && knownNames.has(name);
}

export function isTransition(text: string, conventions: ScriptConventions): boolean {
  const normalized = normalizeSpaces(text);
  if (normalized === '' || normalized.length > maxTransitionLength || !isUpperText(normalized, conventions.locale)) {
    return false;
  }
  return conventions.transitions.includes(normalized) || normalized.endsWith(conventions.transitionSuffix);
}

export function looksLikeTransition(text: string): boolean {
  const normalized = normalizeSpaces(text);
  if (!/\p{Ll}/u.test(normalized) && normalized.endsWith('TO:')) return true;
  return conventionsFor('de').transitions.includes(normalized);
}

export function looksLikeCue(text: string): boolean {
  const rest = text.replace(/\([^()]*\)/gu, '').replace(/\^\s*$/u, '');
  return /\p{L}/u.test(rest) && rest === rest.toUpperCase();
}
