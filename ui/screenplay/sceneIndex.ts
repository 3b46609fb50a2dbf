/**
 * The scene index: the one summary of a script that the other views read (scenes with numbers,
 * lengths and start pages, speaking characters, sections, choices, dual-dialogue runs, the
 * pagination and the totals). It is built in one linear pass plus the pagination, from parsed
 * content or from the editor's cached element entries; nothing here is stored.
 */
import type { DocumentSummary } from '../shell/records';
import { comicLabel } from './comic';
import { elementText } from './content';
import type { ElementType, PageStart, ScreenplayContent, ScriptElement, SceneData } from './contentSchema';
import { conventionsFor, countWords, normalizeSpaces, type ScriptConventions } from './conventions';
import { parseCue, stripDualCaret } from './cues';
import { parseHeading, type ParsedHeading } from './headings';
import { imageMetrics, type ImageData } from './images';
import { eighthsOfPage } from './pageMeasures';
import {
  emptyPagination,
  isSpeechBody,
  paginate,
  paginateLocked,
  type DualBlock,
  type LockedStart,
  type Pagination,
  type PaginationItem,
} from './pagination';
import { dualColumns, isDualType, resolveProfile, type ResolvedProfile } from './profiles';
import { numberScenes } from './sceneNumbers';
import { countWrappedLines } from './wrap';

export interface ElementView {
  id: string;
  type: ElementType;
  text: string;
  sceneMeta?: SceneData | undefined;
  dual: boolean;
  tags?: string[] | undefined;
  level?: number | undefined;
  target?: string | undefined;
  pageStart?: PageStart | undefined;
  image?: ImageData | undefined;
}

export interface ElementMetrics {
  words: number;
  lines: number;
  dualLines: number;
  dualMark: boolean;
  heading?: ParsedHeading | undefined;
  cueName?: string | undefined;
}

export interface IndexEntry {
  view: ElementView;
  metrics: ElementMetrics;
}

export interface ScriptContext {
  profile: ResolvedProfile;
  conventions: ScriptConventions;
}

export interface SceneEntry {
  id: string;
  index: number;
  number: string;
  headingText: string;
  heading: ParsedHeading;
  elementIndex: number;
  elementCount: number;
  characters: string[];
  wordCount: number;
  lines: number;
  meta: SceneData | undefined;
  tags: string[];
  eighths: number;
  page: number;
}

export interface CharacterEntry {
  name: string;
  cueCount: number;
  sceneCount: number;
  dialogueWords: number;
  firstSceneId: string | undefined;
  lastSceneId: string | undefined;
}

export interface SectionEntry {
  id: string;
  level: number;
  text: string;
  elementIndex: number;
  sceneIndex: number;
}

export interface ChoiceEntry {
  id: string;
  text: string;
  scene: string | undefined;
  target: string | undefined;
}

export interface DualRun {
  leftStart: number;
  rightStart: number;
  end: number;
  leftHeight: number;
  rightHeight: number;
  columns?: true;
}

export interface ScriptTotals {
  elements: number;
  scenes: number;
  words: number;
  dialogueWords: number;
  actionWords: number;
  lines: number;
  pages: number;
  characters: number;
}

export interface ScriptIndex {
  scenes: SceneEntry[];
  characters: CharacterEntry[];
  totals: ScriptTotals;
  sections: SectionEntry[];
  choices: ChoiceEntry[];
  prologue: { elementCount: number; lines: number };
  pagination: Pagination;
  dual: DualRun[];
}

export function emptyIndex(): ScriptIndex {
  return {
    scenes: [],
    characters: [],
    totals: { elements: 0, scenes: 0, words: 0, dialogueWords: 0, actionWords: 0, lines: 0, pages: 0, characters: 0 },
    sections: [],
    choices: [],
    prologue: { elementCount: 0, lines: 0 },
    pagination: emptyPagination(),
    dual: [],
  };
}

export function scriptContext(content: ScreenplayContent): ScriptContext {
  return {
    profile: resolveProfile(content.meta.formatProfile, content.meta.scriptFormat),
    conventions: conventionsFor(content.meta.language),
  };
}

export function elementView(element: ScriptElement): ElementView {
  const view: ElementView = {
    id: element.id,
    type: element.type,
    text: elementText(element),
    dual: element.type === 'character' && 'dual' in element && element.dual === true,
  };
  if (element.type === 'page_break') return view;
  if (element.pageStart !== undefined) view.pageStart = element.pageStart;
  if (element.type === 'image') {
    const caption = element.caption ?? '';
    view.image = {
      pixelWidth: element.pixelWidth,
      pixelHeight: element.pixelHeight,
      width: element.width,
      ...(caption !== '' ? { caption } : {}),
    };
    return view;
  }
  const tags: string[] = [];
  const seen = new Set<string>();
  for (const run of element.content) {
    for (const tag of run.tags ?? []) {
      if (!seen.has(tag)) {
        seen.add(tag);
        tags.push(tag);
      }
    }
  }
  view.tags = tags;
  if (element.type === 'scene_heading') view.sceneMeta = element.scene;
  if (element.type === 'section') view.level = element.level;
  if (element.type === 'choice' && element.target !== undefined) view.target = element.target;
  return view;
}

export function measureElement(view: ElementView, context: ScriptContext): ElementMetrics {
  const { profile, conventions } = context;
  const geometry = profile.elements[view.type];
  let display = geometry.uppercase ? view.text.toLocaleUpperCase(conventions.locale) : view.text;
  if (view.type === 'character') display = stripDualCaret(display);

  let lines: number;
  if (view.type === 'image') lines = view.image !== undefined ? imageMetrics(view.image, profile).lines : 0;
  else if (view.type === 'page_break' || !geometry.printable) lines = 0;
  else lines = countWrappedLines(display, geometry.width);

  const dualLines =
    lines > 0 && isDualType(view.type) && profile.columns === undefined
      ? countWrappedLines(display, dualColumns[view.type].width)
      : lines;

  const metrics: ElementMetrics = {
    words: countWords(view.text),
    lines,
    dualLines,
    dualMark: view.type === 'character' && /\^\s*$/u.test(view.text),
  };
  if (view.type === 'scene_heading') metrics.heading = parseHeading(view.text, conventions);
  if (view.type === 'character') {
    const name = parseCue(view.text, conventions.locale).name;
    if (name !== '') metrics.cueName = name;
  }
  return metrics;
}

type Typed = { type?: ElementType | undefined };
type Viewed = Typed | { view: Typed };

function typeAt(list: readonly Viewed[], index: number): ElementType | undefined {
  const entry = list[index];
  if (entry === undefined) return undefined;
  return 'view' in entry ? entry.view.type : entry.type;
}

/** Walking back over the speech body, the index of the cue it belongs to (the index itself when it is a cue). */
export function speechCueOf(views: readonly Viewed[], index: number): number | undefined {
  let i = index;
  while (i >= 0 && isSpeechBody(typeAt(views, i) ?? '')) i -= 1;
  return i >= 0 && typeAt(views, i) === 'character' ? i : undefined;
}

/** The index after the speech body that follows the index. */
export function speechEnd(views: readonly Viewed[], index: number): number {
  let i = index + 1;
  while (i < views.length && isSpeechBody(typeAt(views, i) ?? '')) i += 1;
  return i;
}

/** The last item whose `elementIndex` is at most the given one (items sorted by it). */
export function itemAtElement<T extends { elementIndex: number }>(items: readonly T[], elementIndex: number): T | undefined {
  let low = 0;
  let high = items.length - 1;
  let found: T | undefined;
  while (low <= high) {
    const mid = (low + high) >> 1;
    const item = items[mid]!;
    if (item.elementIndex <= elementIndex) {
      found = item;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return found;
}

function sideHeight(entries: readonly IndexEntry[], from: number, to: number, profile: ResolvedProfile): number {
  let height = 0;
  for (let i = from; i < to; i++) {
    const { view, metrics } = entries[i]!;
    if (metrics.dualLines <= 0) continue;
    height += metrics.dualLines + (i === from ? 0 : profile.elements[view.type].spaceBefore);
  }
  return height;
}

export function dualRuns(entries: readonly IndexEntry[], profile: ResolvedProfile): DualRun[] {
  const runs: DualRun[] = [];
  const push = (leftStart: number, rightStart: number, end: number, columns: boolean) => {
    const leftHeight = sideHeight(entries, leftStart, rightStart, profile);
    const rightHeight = sideHeight(entries, rightStart, end, profile);
    if (Math.max(leftHeight, rightHeight) > profile.linesPerPage) return;
    runs.push({ leftStart, rightStart, end, leftHeight, rightHeight, ...(columns ? { columns: true as const } : {}) });
  };

  const columns = profile.columns;
  if (columns !== undefined) {
    const typeOf = (i: number) => entries[i]!.view.type ?? 'action';
    let i = 0;
    while (i < entries.length) {
      if (!columns.left.includes(typeOf(i))) {
        i += 1;
        continue;
      }
      const leftStart = i;
      while (i < entries.length && columns.left.includes(typeOf(i))) i += 1;
      const rightStart = i;
      while (i < entries.length && columns.right.includes(typeOf(i))) i += 1;
      if (i > rightStart) push(leftStart, rightStart, i, true);
    }
    return runs;
  }

  let previousEnd = 0;
  let i = 0;
  while (i < entries.length) {
    const { view, metrics } = entries[i]!;
    if (view.type === 'character' && (view.dual || metrics.dualMark)) {
      let cue = i - 1;
      while (cue >= 0 && isSpeechBody(entries[cue]!.view.type)) cue -= 1;
      if (cue >= 0 && cue >= previousEnd && entries[cue]!.view.type === 'character') {
        const end = speechEnd(entries, i);
        const before = runs.length;
        push(cue, i, end, false);
        if (runs.length > before) {
          previousEnd = end;
          i = end;
          continue;
        }
      }
    }
    i += 1;
  }
  return runs;
}

interface SceneWork {
  entry: SceneEntry;
  lockedNumber: string | undefined;
  speakers: Set<string>;
  tags: Set<string>;
  omitted: boolean;
}

interface CharacterWork {
  entry: CharacterEntry;
  scenes: Set<string>;
}

const collators = new Map<string, Intl.Collator>();
function collatorFor(locale: string): Intl.Collator {
  let collator = collators.get(locale);
  if (collator === undefined) {
    collator = new Intl.Collator(locale);
    collators.set(locale, collator);
  }
  return collator;
}

function roundToEighths(pages: number): number {
  if (!(pages > 0)) return 0;
  return Math.max(1, Math.round(pages * 8)) / 8;
}

export function buildIndex(entries: readonly IndexEntry[], context: ScriptContext): ScriptIndex {
  const { profile, conventions } = context;
  const locale = conventions.locale;

  const dual = dualRuns(entries, profile);
  const effective = new Map<number, number>();
  const rightSide = new Set<number>();
  for (const run of dual) {
    for (let i = run.leftStart; i < run.rightStart; i++) effective.set(i, entries[i]!.metrics.dualLines);
    for (let i = run.rightStart; i < run.end; i++) {
      effective.set(i, i === run.rightStart ? Math.max(0, run.rightHeight - run.leftHeight) : 0);
      rightSide.add(i);
    }
  }

  const scenes: SceneWork[] = [];
  const characters = new Map<string, CharacterWork>();
  const sections: SectionEntry[] = [];
  const choices: ChoiceEntry[] = [];
  const prologue = { elementCount: 0, lines: 0 };
  const items: PaginationItem[] = [];
  const lockedStarts: LockedStart[] = [];
  const totals: ScriptTotals = { elements: 0, scenes: 0, words: 0, dialogueWords: 0, actionWords: 0, lines: 0, pages: 0, characters: 0 };

  let scene: SceneWork | undefined;
  let speaker: CharacterWork | undefined;
  let printedSeen = false;

  entries.forEach(({ view, metrics }, index) => {
    totals.elements += 1;
    const type = view.type;
    const opensScene = type === 'scene_heading' || type === 'page';
    const silenced = scene !== undefined && scene.omitted && !opensScene && type !== 'section';
    const lines = silenced ? 0 : metrics.lines;
    const words = silenced ? 0 : metrics.words;

    let height = 0;
    if (lines > 0) {
      const spaced = printedSeen && !rightSide.has(index);
      height = (effective.get(index) ?? lines) + (spaced ? profile.elements[type].spaceBefore : 0);
      printedSeen = true;
    }
    totals.lines += height;
    totals.words += words;
    items.push({ type, lines });
    if (view.pageStart !== undefined) {
      lockedStarts.push({ elementIndex: index, lineOffset: view.pageStart.line, page: view.pageStart.page });
    }

    if (type === 'choice') {
      choices.push({ id: view.id, text: normalizeSpaces(view.text), scene: scene?.entry.id, target: view.target });
    } else if (type === 'section') {
      sections.push({
        id: view.id,
        level: view.level ?? 1,
        text: normalizeSpaces(view.text),
        elementIndex: index,
        sceneIndex: scenes.length,
      });
      scene = undefined;
      speaker = undefined;
    } else if (opensScene) {
      scene = openScene(view, metrics, index, scenes.length, conventions);
      scenes.push(scene);
      speaker = undefined;
    }

    if (scene !== undefined) {
      scene.entry.elementCount += 1;
      scene.entry.wordCount += words;
      scene.entry.lines += height;
      for (const tag of view.tags ?? []) scene.tags.add(tag);
    } else if (scenes.length === 0) {
      prologue.elementCount += 1;
      prologue.lines += height;
    }

    switch (type) {
      case 'character': {
        speaker = undefined;
        const name = metrics.cueName;
        if (name === undefined) break;
        let character = characters.get(name);
        if (character === undefined) {
          character = {
            entry: { name, cueCount: 0, sceneCount: 0, dialogueWords: 0, firstSceneId: undefined, lastSceneId: undefined },
            scenes: new Set(),
          };
          characters.set(name, character);
        }
        character.entry.cueCount += 1;
        if (scene !== undefined) {
          const id = scene.entry.id;
          character.scenes.add(id);
          character.entry.firstSceneId ??= id;
          character.entry.lastSceneId = id;
          scene.speakers.add(name);
        }
        speaker = character;
        break;
      }
      case 'dialogue':
      case 'lyrics':
        totals.dialogueWords += words;
        if (speaker !== undefined) speaker.entry.dialogueWords += words;
        break;
      case 'parenthetical':
        break;
      case 'action':
      case 'shot':
      case 'centered':
        totals.actionWords += words;
        speaker = undefined;
        break;
      default:
        speaker = undefined;
    }
  });

  const blocks: DualBlock[] = dual.map((run) => ({
    start: run.leftStart,
    end: run.end,
    height: Math.max(run.leftHeight, run.rightHeight),
  }));
  const pagination =
    lockedStarts.length > 0 ? paginateLocked(items, profile, blocks, lockedStarts) : paginate(items, profile, blocks);

  const numbers = numberScenes(scenes.map((work) => work.lockedNumber));
  const sceneEntries = scenes.map((work, i) => {
    const entry = work.entry;
    entry.number = numbers[i]!;
    entry.characters = [...work.speakers];
    entry.tags = [...work.tags];
    entry.eighths = eighthsOfPage(entry.lines, profile.linesPerPage);
    entry.page = pagination.elementPages[entry.elementIndex] ?? 1;
    return entry;
  });

  const collator = collatorFor(locale);
  const characterEntries = [...characters.values()]
    .map((work) => ({ ...work.entry, sceneCount: work.scenes.size }))
    .sort((a, b) => b.cueCount - a.cueCount || collator.compare(a.name, b.name));

  totals.scenes = sceneEntries.length;
  totals.characters = characterEntries.length;
  totals.pages = roundToEighths(pagination.pages);

  return { scenes: sceneEntries, characters: characterEntries, totals, sections, choices, prologue, pagination, dual };
}

function openScene(
  view: ElementView,
  metrics: ElementMetrics,
  elementIndex: number,
  index: number,
  conventions: ScriptConventions,
): SceneWork {
  let headingText: string;
  let heading: ParsedHeading;
  if (view.type === 'page') {
    const text = normalizeSpaces(view.text);
    headingText = comicLabel('page', index + 1, text, conventions);
    heading = {
      prefix: undefined,
      setting: undefined,
      location: text !== '' ? text : comicLabel('page', index + 1, '', conventions),
      time: '',
      timeCategory: 'unknown',
    };
  } else {
    headingText = normalizeSpaces(view.text).toLocaleUpperCase(conventions.locale);
    heading = metrics.heading ?? parseHeading(view.text, conventions);
  }
  const meta = view.sceneMeta;
  return {
    entry: {
      id: view.id,
      index,
      number: '',
      headingText,
      heading,
      elementIndex,
      elementCount: 0,
      characters: [],
      wordCount: 0,
      lines: 0,
      meta,
      tags: [],
      eighths: 0,
      page: 1,
    },
    lockedNumber: meta?.lockedNumber,
    speakers: new Set(),
    tags: new Set(),
    omitted: meta?.omitted === true,
  };
}

export function indexContent(content: ScreenplayContent): ScriptIndex {
  const context = scriptContext(content);
  const entries = content.elements.map((element) => {
    const view = elementView(element);
    return { view, metrics: measureElement(view, context) };
  });
  return buildIndex(entries, context);
}

export function documentSummary(index: ScriptIndex): DocumentSummary {
  return {
    sceneCount: index.totals.scenes,
    wordCount: index.totals.words,
    pageEstimate: index.totals.pages,
    characterCount: index.totals.characters,
  };
}
