/**
 * The dialogue tuner's readings of a script: the speaking characters, every speech of one of
 * them with its scene, the character's most frequent words and the word filter.
 */
import type { ScriptLanguage } from '../../screenplay/contentSchema';
import { normalizeSpaces } from '../../screenplay/conventions';
import { parseCue, stripDualCaret } from '../../screenplay/cues';
import type { ScriptIndex } from '../../screenplay/sceneIndex';
import { stopWords } from './stopWords';

export type TunerElement = { id: string; type: string; text: string };
export type TunerCharacter = { name: string; speeches: number; words: number };
export type SpeechLine = { id: string; type: 'dialogue' | 'parenthetical' | 'lyrics'; text: string };
export type Speech = { cueId: string; cue: string; scene: { id: string; number: string; heading: string } | null; lines: SpeechLine[] };
export type FrequentWord = { word: string; count: number };

export const maxFrequentWords = 20;
const lineTypes: ReadonlySet<string> = new Set(['dialogue', 'parenthetical', 'lyrics']);
const wordRule = /[\p{L}\p{M}\p{N}]+(?:['’-][\p{L}\p{M}\p{N}]+)*/gu;

export function tunerCharacters(index: ScriptIndex, locale: string): TunerCharacter[] {
  const collator = new Intl.Collator(locale);
  return index.characters
    .map((character) => ({ name: character.name, speeches: character.cueCount, words: character.dialogueWords }))
    .sort((a, b) => b.speeches - a.speeches || collator.compare(a.name, b.name));
}

/** The cue name of the speech holding an element, walking back over its lines; else null. */
export function speakerAt(elements: readonly TunerElement[], elementId: string | null | undefined, locale: string): string | null {
  let at = elements.findIndex((element) => element.id === elementId);
  if (at < 0) return null;
  while (at >= 0 && lineTypes.has(elements[at]!.type)) at -= 1;
  if (at < 0 || elements[at]!.type !== 'character') return null;
  const name = parseCue(elements[at]!.text, locale).name;
  return name === '' ? null : name;
}

/** The character shown: the asked name when it speaks, else the first of the list. */
export function chooseCharacter(characters: readonly TunerCharacter[], asked: string | null): string | null {
  if (asked !== null && characters.some((character) => character.name === asked)) return asked;
  return characters[0]?.name ?? null;
}

export function collectSpeeches(elements: readonly TunerElement[], name: string, index: ScriptIndex, locale: string): Speech[] {
  const scenes = new Map(index.scenes.map((scene) => [scene.id, scene]));
  const speeches: Speech[] = [];
  let scene: Speech['scene'] = null;
  for (let at = 0; at < elements.length; at += 1) {
    const element = elements[at]!;
    if (element.type === 'scene_heading' || element.type === 'page' || element.type === 'panel') {
      if (element.type === 'panel') continue;
      const entry = scenes.get(element.id);
      scene = {
        id: element.id,
        number: entry?.number ?? '',
        heading: entry?.headingText ?? normalizeSpaces(element.text).toLocaleUpperCase(locale),
      };
    } else if (element.type === 'section') scene = null;
    else if (element.type === 'character' && parseCue(element.text, locale).name === name) {
      const lines: SpeechLine[] = [];
      while (at + 1 < elements.length && lineTypes.has(elements[at + 1]!.type)) {
        const line = elements[at + 1]!;
        lines.push({ id: line.id, type: line.type as SpeechLine['type'], text: line.text });
        at += 1;
      }
      if (lines.length > 0) {
        const cue = normalizeSpaces(stripDualCaret(element.text)).toLocaleUpperCase(locale);
        speeches.push({ cueId: element.id, cue, scene, lines });
      }
    }
  }
  return speeches;
}

const wordKey = (word: string, locale: string) => word.toLocaleLowerCase(locale).replace(/’/g, "'");

export function wordKeys(text: string, locale: string): string[] {
  return [...text.matchAll(wordRule)].map((match) => wordKey(match[0], locale));
}

export function frequentWords(speeches: readonly Speech[], language: ScriptLanguage, locale: string): FrequentWord[] {
  const stop = stopWords[language];
  const counts = new Map<string, { count: number; forms: Map<string, number> }>();
  for (const speech of speeches) {
    for (const line of speech.lines) {
      if (line.type === 'parenthetical') continue;
      for (const match of line.text.matchAll(wordRule)) {
        const form = match[0];
        const key = wordKey(form, locale);
        if (key.length < 2 || /^\d+$/.test(key) || stop.has(key)) continue;
        const entry = counts.get(key) ?? { count: 0, forms: new Map<string, number>() };
        entry.count += 1;
        entry.forms.set(form, (entry.forms.get(form) ?? 0) + 1);
        counts.set(key, entry);
      }
    }
  }
  const collator = new Intl.Collator(locale);
  return [...counts]
    .sort(([a, left], [b, right]) => right.count - left.count || collator.compare(a, b))
    .slice(0, maxFrequentWords)
    .map(([, entry]) => {
      let best = '';
      let bestCount = 0;
      // Forms keep the order they were first seen in, so the earlier form wins a tie.
      for (const [form, count] of entry.forms) {
        if (count > bestCount) {
          best = form;
          bestCount = count;
        }
      }
      return { word: best, count: entry.count };
    });
}

export function matchesFilter(speech: Speech, filter: string, locale: string): boolean {
  const wanted = wordKeys(filter, locale);
  if (wanted.length === 0) return true;
  const have = wordKeys([speech.cue, ...speech.lines.map((line) => line.text)].join('\n'), locale);
  return wanted.every((prefix) => have.some((key) => key.startsWith(prefix)));
}
