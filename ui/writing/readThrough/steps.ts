/**
 * The spoken units of a script: which elements are read, in which kind, by whom, from which
 * range, and with the text prepared for a speech engine.
 */
import { comicNumbers } from '../../screenplay/comic';
import type { ScriptLanguage } from '../../screenplay/contentSchema';
import { conventionsFor } from '../../screenplay/conventions';
import { parseCue } from '../../screenplay/cues';
import { parseHeading } from '../../screenplay/headings';
import { deShout, nameWordsOf } from './deShout';

export type ReadKind = 'heading' | 'action' | 'speech' | 'parenthetical' | 'transition' | 'caption';
export type ReadStep = { elementId: string; elementIndex: number; kind: ReadKind; speaker: string | null; text: string };
export type ReadElement = { id: string; type: string; text: string; omitted?: boolean };
export type ReadPosition = { index: number; offset: number };
/** `to` null reads to the end of the script; an offset null ends with its element. */
export type ReadRange = { from: ReadPosition; to: { index: number; offset: number | null } | null };
export type ReadOptions = { headings: boolean; action: boolean; parentheticals: boolean; transitions: boolean };
export type ReadFrom = 'cursor' | 'scene' | 'selection';
export type ReadSelection = { from: ReadPosition; to: ReadPosition; empty: boolean };

const speechTypes: ReadonlySet<string> = new Set(['parenthetical', 'dialogue', 'lyrics']);
const forcedTypes: ReadonlySet<string> = new Set(['transition', 'shot', 'sound', 'music']);
const actionTypes: ReadonlySet<string> = new Set(['action', 'shot', 'centered', 'sound', 'music', 'choice']);
const settingWords: Record<ScriptLanguage, Record<string, string>> = {
  de: { interior: 'Innen', exterior: 'Außen', interior_exterior: 'Innen und außen' },
  en: { interior: 'Interior', exterior: 'Exterior', interior_exterior: 'Interior and exterior' },
};

export function stepEnabled(step: ReadStep, options: ReadOptions): boolean {
  switch (step.kind) {
    case 'speech':
    case 'caption':
      return true;
    case 'heading':
      return options.headings;
    case 'action':
      return options.action;
    case 'parenthetical':
      return options.parentheticals;
    case 'transition':
      return options.transitions;
  }
}

function kindOf(type: string, underCue: boolean): ReadKind | null {
  if (type === 'scene_heading' || type === 'page' || type === 'panel') return 'heading';
  if (type === 'dialogue') return 'speech';
  if (type === 'lyrics') return underCue ? 'speech' : 'action';
  if (type === 'parenthetical') return 'parenthetical';
  if (type === 'transition') return 'transition';
  if (type === 'caption') return 'caption';
  return actionTypes.has(type) ? 'action' : null;
}

function cueOwner(elements: readonly ReadElement[], at: number): number | null {
  let back = at;
  while (back >= 0 && speechTypes.has(elements[back]!.type)) back -= 1;
  return back >= 0 && back !== at && elements[back]!.type === 'character' ? back : null;
}

export function cleanText(text: string, language: ScriptLanguage): string {
  return text
    .replace(/&/g, language === 'de' ? ' und ' : ' and ')
    .replace(/[<>]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

function sentences(parts: readonly string[]): string {
  return parts
    .filter((part) => part !== '')
    .map((part) => (/[.!?:]$/u.test(part) ? part : `${part}.`))
    .join(' ');
}

/** The range of a read from the cursor, from its scene's start, or of the selection. */
export function readRange(
  from: ReadFrom,
  selection: ReadSelection,
  elementCount: number,
  scenes: readonly { elementIndex: number; elementCount: number }[],
): ReadRange {
  const at = Math.max(0, Math.min(elementCount - 1, selection.from.index));
  if (from === 'cursor') return { from: { index: at, offset: 0 }, to: null };
  if (from === 'scene') {
    let scene: { elementIndex: number; elementCount: number } | undefined;
    for (const candidate of scenes) if (candidate.elementIndex <= at) scene = candidate;
    if (scene === undefined) return { from: { index: 0, offset: 0 }, to: null };
    const inside = at < scene.elementIndex + scene.elementCount;
    return { from: { index: inside ? scene.elementIndex : at, offset: 0 }, to: null };
  }
  if (selection.empty) return { from: { index: at, offset: 0 }, to: { index: at, offset: null } };
  return { from: selection.from, to: selection.to };
}

export function buildReadSteps(elements: readonly ReadElement[], range: ReadRange, language: ScriptLanguage): ReadStep[] {
  const conventions = conventionsFor(language);
  const locale = conventions.locale;
  const cueNames = elements.filter((element) => element.type === 'character').map((element) => parseCue(element.text, locale).name);
  const names = nameWordsOf(cueNames);
  const comic = comicNumbers(elements);
  const last = range.to === null ? elements.length - 1 : Math.min(range.to.index, elements.length - 1);
  const steps: ReadStep[] = [];
  let omitted = false;
  for (let at = 0; at <= last; at += 1) {
    const element = elements[at]!;
    if (element.type === 'scene_heading' || element.type === 'page') omitted = element.omitted === true;
    else if (element.type === 'section') omitted = false;
    if (omitted || at < range.from.index) continue;
    const owner = cueOwner(elements, at);
    const kind = kindOf(element.type, owner !== null);
    if (kind === null) continue;
    let text = element.text;
    if (range.to !== null && at === range.to.index && range.to.offset !== null) text = text.slice(0, range.to.offset);
    if (at === range.from.index) text = text.slice(range.from.offset);
    const cleaned = cleanText(text, language);
    const forced = (part: string) => deShout(part, true, names, locale);
    let spoken: string;
    if (element.type === 'scene_heading') {
      const heading = parseHeading(cleaned, conventions);
      const setting = heading.setting === undefined ? '' : settingWords[language][heading.setting]!;
      spoken = sentences([setting, ...heading.location.split(' – '), heading.time].map((part) => forced(part.trim())));
    } else if (element.type === 'page' || element.type === 'panel') {
      const label = `${element.type === 'page' ? conventions.pageLabel : conventions.panelLabel} ${comic.get(element.id) ?? ''}`.trim();
      spoken = sentences([forced(label), forced(cleaned)]);
    } else if (element.type === 'parenthetical') {
      spoken = deShout(cleaned.replace(/^\(\s*/u, '').replace(/\s*\)$/u, ''), false, names, locale);
    } else spoken = deShout(cleaned, forcedTypes.has(element.type), names, locale);
    if (!/[\p{L}\p{N}]/u.test(spoken)) continue;
    let speaker: string | null = null;
    if (owner !== null && kind === 'speech') {
      const name = parseCue(elements[owner]!.text, locale).name;
      speaker = name === '' ? null : name;
    }
    steps.push({ elementId: element.id, elementIndex: at, kind, speaker, text: spoken });
  }
  return steps;
}

const sampleLength = 160;

/** A sample for a voice: the first text of that speaker (or the first heading or action), cut. */
export function sampleText(steps: readonly ReadStep[], speaker: string | null, fallback: string): string {
  const step = steps.find((candidate) => (speaker === null ? candidate.kind === 'heading' || candidate.kind === 'action' : candidate.speaker === speaker));
  if (step === undefined) return fallback;
  if (step.text.length <= sampleLength) return step.text;
  const blank = step.text.lastIndexOf(' ', sampleLength);
  return `${step.text.slice(0, blank < 0 ? sampleLength : blank)} …`;
}
