/**
 * Spell-check exemptions: headings, cues, transitions and shots are never checked; in the other
 * text elements the character names and locations of the script and the host's extra words (the
 * project dictionary and the words of the breakdown elements' and the roles' names) are marked as
 * not to be checked. The host sends `enabled` and
 * `words` as a meta under the plugin's key.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import type { ScriptConventions } from '../../screenplay/conventions';
import { parseCue } from '../../screenplay/cues';
import { parseHeading } from '../../screenplay/headings';
import { replaceInsideElements, writtenElement, type ElementDecorations } from '../pageView/docElements';
import { elementAt, elementList, forEachElement } from '../schema/elements';
import { spellcheckExemptTypes } from '../schema/nodes';
import { elementNodeText } from '../schema/queries';

const wordPattern = /[\p{L}\p{N}](?:[\p{L}\p{N}'’-]*[\p{L}\p{N}])?/gu;
const maxWordLength = 64;

export function wordsOf(text: string): string[] {
  return [...text.matchAll(wordPattern)].map((match) => match[0]).filter((word) => word.length >= 2 && word.length <= maxWordLength);
}

export function dictionaryWord(text: string): string | undefined {
  const trimmed = text.trim();
  if (trimmed.length > maxWordLength) return undefined;
  const matches = [...trimmed.matchAll(wordPattern)];
  return matches.length === 1 && matches[0]![0] === trimmed ? trimmed : undefined;
}

export function wordAt(text: string, offset: number): string | undefined {
  for (const match of text.matchAll(wordPattern)) {
    if (match.index <= offset && offset <= match.index + match[0].length) return match[0];
  }
  return undefined;
}

export interface DictionaryState {
  enabled: boolean;
  words: string[];
  names: string;
  /** How many times each name occurs among the elements' names: a change counts its own elements in and out. */
  counts: ReadonlyMap<string, number>;
  pattern: RegExp | null;
  decorations: DecorationSet;
}

export type DictionaryMeta = { enabled?: boolean; words?: string[] };

export const dictionaryKey = new PluginKey<DictionaryState>('dictionary');

const noWords: readonly string[] = [];

function nodeNames(node: PMNode, conventions: ScriptConventions): readonly string[] {
  let source: string | undefined;
  if (node.type.name === 'character') source = parseCue(elementNodeText(node), conventions.locale).name;
  if (node.type.name === 'scene_heading') source = parseHeading(elementNodeText(node), conventions).location;
  return source === undefined ? noWords : wordsOf(source).map((word) => word.toLocaleLowerCase(conventions.locale));
}

type NamesCache = WeakMap<PMNode, readonly string[]>;

function cachedNames(node: PMNode, conventions: ScriptConventions, cache?: NamesCache): readonly string[] {
  let found = cache?.get(node);
  if (found === undefined) {
    found = nodeNames(node, conventions);
    cache?.set(node, found);
  }
  return found;
}

/** Each name of the document's cues and locations with the times it occurs; `cache` keeps each node's words (nodes never change). */
function nameCounts(doc: PMNode, conventions: ScriptConventions, cache?: NamesCache): Map<string, number> {
  const counts = new Map<string, number>();
  forEachElement(doc, (node) => {
    for (const word of cachedNames(node, conventions, cache)) counts.set(word, (counts.get(word) ?? 0) + 1);
  });
  return counts;
}

const namesLine = (counts: ReadonlyMap<string, number>) => [...counts.keys()].sort().join('\n');

/** The names of the cues and locations, one sorted line each. */
export function documentNames(doc: PMNode, conventions: ScriptConventions, cache?: NamesCache): string {
  return namesLine(nameCounts(doc, conventions, cache));
}

/** The top-level elements a change replaced and those that replaced them, found by identity from both ends. */
function replacedElements(beforeDoc: PMNode, afterDoc: PMNode): { replaced: PMNode[]; replacing: PMNode[] } {
  const before = elementList(beforeDoc);
  const after = elementList(afterDoc);
  let start = 0;
  const shorter = Math.min(before.length, after.length);
  while (start < shorter && before[start] === after[start]) start += 1;
  let endBefore = before.length;
  let endAfter = after.length;
  while (endBefore > start && endAfter > start && before[endBefore - 1] === after[endAfter - 1]) {
    endBefore -= 1;
    endAfter -= 1;
  }
  return { replaced: before.slice(start, endBefore), replacing: after.slice(start, endAfter) };
}

/**
 * Whether a change kept the names of the document: the top-level elements it replaced (found by
 * identity from both ends) hold the same names, counted, as the ones that replaced them.
 */
export function sameNamesAfter(before: PMNode, after: PMNode, conventions: ScriptConventions, cache?: NamesCache): boolean {
  const { replaced, replacing } = replacedElements(before, after);
  return sameNames(replaced, replacing, conventions, cache);
}

/**
 * The name counts after `replacing` took the place of `replaced`, with the names that came or
 * went; the counts given when no name did.
 */
function countedAfter(counts: ReadonlyMap<string, number>, replaced: readonly PMNode[], replacing: readonly PMNode[], conventions: ScriptConventions, cache: NamesCache): { counts: ReadonlyMap<string, number>; changed: string[] } {
  const delta = nameDelta(replaced, replacing, conventions, cache);
  let next: Map<string, number> | null = null;
  const changed: string[] = [];
  for (const [word, by] of delta) {
    if (by === 0) continue;
    next ??= new Map(counts);
    const was = next.get(word) ?? 0;
    const now = was + by;
    if (now > 0) next.set(word, now);
    else next.delete(word);
    if (was > 0 !== now > 0) changed.push(word);
  }
  return { counts: next ?? counts, changed };
}

/** How many more times each name occurs in `replacing` than in `replaced`. */
function nameDelta(replaced: readonly PMNode[], replacing: readonly PMNode[], conventions: ScriptConventions, cache?: NamesCache): Map<string, number> {
  const delta = new Map<string, number>();
  for (const node of replaced) for (const word of cachedNames(node, conventions, cache)) delta.set(word, (delta.get(word) ?? 0) - 1);
  for (const node of replacing) for (const word of cachedNames(node, conventions, cache)) delta.set(word, (delta.get(word) ?? 0) + 1);
  return delta;
}

function sameNames(replaced: readonly PMNode[], replacing: readonly PMNode[], conventions: ScriptConventions, cache?: NamesCache): boolean {
  for (const by of nameDelta(replaced, replacing, conventions, cache).values()) if (by !== 0) return false;
  return true;
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The words the exemptions match: the host's and the names, lower case. */
function patternWords(words: readonly string[], names: string, locale: string): Set<string> {
  const all = new Set<string>();
  for (const word of [...words, ...names.split('\n')]) {
    const lower = word.toLocaleLowerCase(locale);
    if (lower !== '') all.add(lower);
  }
  return all;
}

export function exemptionPattern(words: readonly string[], names: string, locale: string): RegExp | null {
  const all = patternWords(words, names, locale);
  if (all.size === 0) return null;
  const alternatives = [...all].sort((a, b) => b.length - a.length).map(escapeRegExp).join('|');
  return new RegExp(`(?<![\\p{L}\\p{N}])(?:${alternatives})(?:['’]s)?(?![\\p{L}\\p{N}])`, 'giu');
}

// Exempt element types carry spellcheck off in their own rendering (see the schema): a node
// decoration on each would sit in the document's top-level decorations, which the view walks
// once per element on every update.
function elementDecorations(node: PMNode, offset: number, pattern: RegExp | null, out: Decoration[]): void {
  if (!node.isTextblock || spellcheckExemptTypes.has(node.type.name) || pattern === null) return;
  const text = node.textBetween(0, node.content.size, undefined, '\ufffc');
  for (const match of text.matchAll(pattern)) {
    const from = offset + 1 + match.index;
    out.push(Decoration.inline(from, from + match[0].length, { spellcheck: 'false' }));
  }
}

/**
 * All elements' exemptions, built element by element: one set over the whole document's
 * decorations matches each element against every decoration not yet placed, which on a long
 * script took most of a second for each rebuild.
 */
function fullDecorations(doc: PMNode, pattern: RegExp | null): DecorationSet {
  const elements: ElementDecorations[] = [];
  forEachElement(doc, (node, pos) => {
    // Positions within the element: the set keeps the array given.
    const inner: Decoration[] = [];
    elementDecorations(node, -1, pattern, inner);
    if (inner.length > 0) elements.push({ pos, node, inner });
  });
  return replaceInsideElements(DecorationSet.empty, doc, elements);
}

// Every decoration of the set is the same inline exemption, so its range tells it apart; `fresh`
// is placed from `offset` on.
function sameRanges(mapped: readonly Decoration[], fresh: readonly Decoration[], offset: number): boolean {
  if (mapped.length !== fresh.length) return false;
  const sorted = [...mapped].sort((a, b) => a.from - b.from);
  return sorted.every((decoration, i) => decoration.from === fresh[i]!.from + offset && decoration.to === fresh[i]!.to + offset);
}

/** Top-level elements of the new document that a change touched. */
function touchedElements(tr: Transaction): [PMNode, number][] {
  const touched = new Map<number, PMNode>();
  tr.mapping.maps.forEach((map, i) => {
    const rest = tr.mapping.slice(i + 1);
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      const from = rest.map(newStart, -1);
      const to = Math.min(rest.map(newEnd, 1), tr.doc.content.size);
      forEachElement(tr.doc, (node, pos) => touched.set(pos, node), from, Math.max(from, to));
    });
  });
  return [...touched].map(([pos, node]) => [node, pos]);
}

/** Whether the element's text holds any of the words `probe` looks for, as the exemptions look for them. */
function mayMatch(node: PMNode, probe: RegExp): boolean {
  if (!node.isTextblock || spellcheckExemptTypes.has(node.type.name)) return false;
  return probe.test(node.textBetween(0, node.content.size, undefined, '\ufffc'));
}

export function dictionaryPlugin(conventions: ScriptConventions): Plugin<DictionaryState> {
  const cache: NamesCache = new WeakMap();
  const { locale } = conventions;
  const rebuild = (doc: PMNode, enabled: boolean, words: string[]): DictionaryState => {
    const counts = nameCounts(doc, conventions, cache);
    const names = namesLine(counts);
    const pattern = exemptionPattern(words, names, locale);
    return { enabled, words, names, counts, pattern, decorations: fullDecorations(doc, pattern) };
  };
  return new Plugin<DictionaryState>({
    key: dictionaryKey,
    state: {
      init: (_config, state) => rebuild(state.doc, true, []),
      apply(tr, previous) {
        const meta = tr.getMeta(dictionaryKey) as DictionaryMeta | undefined;
        const enabled = meta?.enabled ?? previous.enabled;
        const words = meta?.words !== undefined && meta.words.join('\n') !== previous.words.join('\n') ? meta.words : previous.words;
        if (words !== previous.words) return rebuild(tr.doc, enabled, words);
        if (!tr.docChanged) return enabled === previous.enabled ? previous : { ...previous, enabled };
        // A change inside one element (typing) counts that element's names alone.
        const written = writtenElement(tr);
        const { replaced, replacing } = written === null ? replacedElements(tr.before, tr.doc) : { replaced: [elementAt(tr.before, written.index)], replacing: [elementAt(tr.doc, written.index)] };
        const { counts, changed } = countedAfter(previous.counts, replaced, replacing, conventions, cache);
        const names = changed.length === 0 ? previous.names : namesLine(counts);
        let pattern = previous.pattern;
        // The words the exemptions gained or lost: only the elements that hold one of them match
        // anew (the host's words keep a name that left the script).
        let probe: RegExp | null = null;
        if (names !== previous.names) {
          pattern = exemptionPattern(words, names, locale);
          const was = patternWords(words, previous.names, locale);
          const now = patternWords(words, names, locale);
          const flipped = [...[...was].filter((word) => !now.has(word)), ...[...now].filter((word) => !was.has(word))];
          if (flipped.length > 0) probe = new RegExp(flipped.map(escapeRegExp).join('|'), 'iu');
        }
        const mapped = previous.decorations.map(tr.mapping, tr.doc);
        const touched = new Map<number, PMNode>(written === null ? touchedElements(tr).map(([node, pos]) => [pos, node]) : [[written.pos, elementAt(tr.doc, written.index)]]);
        if (probe !== null) {
          const search = probe;
          forEachElement(tr.doc, (node, pos) => {
            if (!touched.has(pos) && mayMatch(node, search)) touched.set(pos, node);
          });
        }
        // Each touched element's exemptions are put in its place in the set at once.
        const redrawn: ElementDecorations[] = [];
        for (const [pos, node] of [...touched].sort((a, b) => a[0] - b[0])) {
          const was = mapped.find(pos, pos + node.nodeSize);
          const now: Decoration[] = [];
          elementDecorations(node, -1, pattern, now);
          if (!sameRanges(was, now, pos + 1)) redrawn.push({ pos, node, inner: now });
        }
        const decorations = redrawn.length === 0 ? mapped : replaceInsideElements(mapped, tr.doc, redrawn);
        return { enabled, words, names, counts, pattern, decorations };
      },
    },
    props: {
      decorations: (state) => dictionaryKey.getState(state)?.decorations,
      attributes: (state): Record<string, string> => ({ spellcheck: dictionaryKey.getState(state)?.enabled === false ? 'false' : 'true' }),
    },
  });
}
