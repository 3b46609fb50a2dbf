/**
 * Scene headings: the prefix (INT., AUSSEN, …), location, time of day and its category, the
 * editor's typed-prefix test, the completion context, and the looser test the importers use.
 */
import { normalizeSpaces, type ScriptConventions, type TimeCategory } from './conventions';

export type SceneSetting = 'interior' | 'exterior' | 'interior_exterior';

export interface HeadingPrefix {
  readonly token: string;
  readonly setting: SceneSetting;
  readonly caseInsensitive: boolean;
  readonly requiresPeriod: boolean;
}

export interface ParsedHeading {
  prefix: string | undefined;
  setting: SceneSetting | undefined;
  location: string;
  time: string;
  timeCategory: TimeCategory;
}

export interface HeadingQuery {
  kind: 'location' | 'time';
  start: number;
  query: string;
}

/** Tried in this order: longer forms first. */
export const headingPrefixes: readonly HeadingPrefix[] = [
  { token: 'INT/EXT', setting: 'interior_exterior', caseInsensitive: true, requiresPeriod: false },
  { token: 'EXT/INT', setting: 'interior_exterior', caseInsensitive: true, requiresPeriod: false },
  { token: 'I/E', setting: 'interior_exterior', caseInsensitive: true, requiresPeriod: false },
  { token: 'INT', setting: 'interior', caseInsensitive: true, requiresPeriod: false },
  { token: 'EXT', setting: 'exterior', caseInsensitive: true, requiresPeriod: false },
  { token: 'EST', setting: 'exterior', caseInsensitive: true, requiresPeriod: true },
  { token: 'INNEN/AUSSEN', setting: 'interior_exterior', caseInsensitive: false, requiresPeriod: false },
  { token: 'AUSSEN/INNEN', setting: 'interior_exterior', caseInsensitive: false, requiresPeriod: false },
  { token: 'INNEN', setting: 'interior', caseInsensitive: false, requiresPeriod: false },
  { token: 'AUSSEN', setting: 'exterior', caseInsensitive: false, requiresPeriod: false },
];

interface PrefixPatterns {
  readonly prefix: HeadingPrefix;
  readonly parse: RegExp;
  readonly typing: RegExp;
  readonly anyCase: RegExp;
}

// The token's parts between "/" are literal and may carry a period before the "/": INT./EXT.
function tokenSource(token: string): string {
  return token
    .split('/')
    .map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'))
    .join('\\.?/');
}

const patterns: readonly PrefixPatterns[] = headingPrefixes.map((prefix) => {
  const token = tokenSource(prefix.token);
  return {
    prefix,
    parse: new RegExp(`^${token}(\\.?)(?=\\s|-|–|—|$)`, prefix.caseInsensitive ? 'iu' : 'u'),
    typing: new RegExp(`^${token}(\\.?)\\s$`, prefix.caseInsensitive ? 'iu' : 'u'),
    anyCase: new RegExp(`^${token}(\\.?)(?=\\s)`, 'iu'),
  };
});

function firstMatch(text: string, pick: (p: PrefixPatterns) => RegExp): { prefix: HeadingPrefix; length: number } | undefined {
  for (const entry of patterns) {
    const match = pick(entry).exec(text);
    if (match === null) continue;
    if (entry.prefix.requiresPeriod && match[1] !== '.') continue;
    return { prefix: entry.prefix, length: match[0].length };
  }
  return undefined;
}

export function parseHeading(text: string, conventions: ScriptConventions): ParsedHeading {
  const upper = normalizeSpaces(text).toLocaleUpperCase(conventions.locale);
  const match = firstMatch(upper, (p) => p.parse);
  let rest = upper;
  if (match !== undefined) {
    rest = upper
      .slice(match.length)
      .replace(/^[\s.]*/u, '')
      .replace(/^[-–—]+\s*/u, '');
  }
  rest = rest.replace(/\s+[-–—]+$/u, '');
  const parts = rest
    .split(/\s+[-–—]+\s+/u)
    .map((part) => part.trim())
    .filter((part) => part !== '');
  let location = parts[0] ?? '';
  let time = '';
  if (parts.length >= 2) {
    // "NIGHT - CONTINUOUS": the time of day and the continuity word after it are one time.
    const timeParts = parts.length >= 3 && continuedTimeOfDay(parts[parts.length - 2]!, parts[parts.length - 1]!, conventions) ? 2 : 1;
    time = parts.slice(-timeParts).join(' – ');
    location = parts.slice(0, -timeParts).join(' – ');
  }
  return {
    prefix: match?.prefix.token,
    setting: match?.prefix.setting,
    location,
    time,
    timeCategory: timeCategoryOf(time, conventions),
  };
}

const timesOfDay: ReadonlySet<TimeCategory> = new Set(['day', 'night', 'dusk', 'dawn']);
const continuity: ReadonlySet<TimeCategory> = new Set(['continuous', 'later']);

/** Whether `before` is a time of day and `last` a continuity word (CONTINUOUS, LATER, …) of the table. */
function continuedTimeOfDay(before: string, last: string, conventions: ScriptConventions): boolean {
  return timesOfDay.has(singleTimeCategory(before, conventions)) && continuity.has(singleTimeCategory(last, conventions));
}

/** The category of a time; "NIGHT – CONTINUOUS" is night. */
export function timeCategoryOf(time: string, conventions: ScriptConventions): TimeCategory {
  const parts = time.split(/\s+[-–—]+\s+/u);
  if (parts.length === 2 && continuedTimeOfDay(parts[0]!, parts[1]!, conventions)) return singleTimeCategory(parts[0]!, conventions);
  return singleTimeCategory(time, conventions);
}

function singleTimeCategory(time: string, conventions: ScriptConventions): TimeCategory {
  if (time.trim() === '') return 'unknown';
  const key = time
    .toLocaleUpperCase(conventions.locale)
    .replace(/\s*(?:\([^()]*\)|\[[^[\]]*\])\s*$/u, '')
    .replace(/[\s.:;,]+$/u, '')
    .trim();
  return conventions.timeOfDay.get(key) ?? 'other';
}

/** The prefix when the raw text is exactly a prefix and one white-space character. */
export function typedHeadingPrefix(text: string): HeadingPrefix | undefined {
  return firstMatch(text, (p) => p.typing)?.prefix;
}

export function headingQuery(text: string, conventions: ScriptConventions): HeadingQuery | undefined {
  const match = firstMatch(text, (p) => p.anyCase);
  if (match === undefined) return undefined;
  const separator = /^[\s.]*(?:[-–—]+\s*)?/u.exec(text.slice(match.length))![0];
  if (separator === '') return undefined;
  const bodyStart = match.length + separator.length;
  const body = text.slice(bodyStart);
  let start = bodyStart;
  let kind: HeadingQuery['kind'] = 'location';
  for (const dash of body.matchAll(/\s+[-–—]+\s+/gu)) {
    kind = 'time';
    start = bodyStart + dash.index + dash[0].length;
  }
  return { kind, start, query: text.slice(start).toLocaleUpperCase(conventions.locale) };
}

/** The importers' looser heading test. */
export function looksLikeHeading(text: string): boolean {
  if (/^(?:INT\.?\/EXT|EXT\.?\/INT|I\/E|INT|EXT|EST)[.\s]/iu.test(text)) return true;
  const firstWord = /^\S+\s/u.exec(text);
  return firstWord !== null && typedHeadingPrefix(firstWord[0]) !== undefined;
}
