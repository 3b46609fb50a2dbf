/**
 * What every screenplay reader shares: options and results, the one error type, text decoding,
 * guarded XML parsing, the language guess, the title page and scene number builders, and the
 * final check of a result against the content schema.
 */
import { DOMParser, onWarningStopParsing } from '@xmldom/xmldom';
import type { Shape } from '../documents/sketchShapes';
import { createElement, emptyTitlePage } from '../screenplay/content';
import {
  screenplayContentSchema,
  type BreakdownCategory,
  type FormatProfile,
  type SceneHeadingElement,
  type ScreenplayContent,
  type ScriptElement,
  type ScriptFormat,
  type ScriptLanguage,
  type TitlePage,
} from '../screenplay/contentSchema';
import { pageProfiles } from '../screenplay/profiles';
import { importedSceneNumber } from '../screenplay/sceneNumbers';
import { boundDocument, undrawableRefusal } from './bounds';
import { elementsRefusal, markupRefusal, maxImportElements, maxTextCharacters, maxXmlTags, textLengthRefusal, timeRefusal, workRefusal } from './refusals';

export { maxImportElements, maxXmlTags } from './refusals';

export const importWarningCodes = [
  'unknown_title_fields',
  'boneyard',
  'unknown_paragraphs',
  'notes_at_end',
  'layout_guess',
  'scene_numbers_dropped',
] as const;
export type ImportWarning = (typeof importWarningCodes)[number];

export interface ImportOptions {
  language: ScriptLanguage;
  formatProfile: FormatProfile;
  fallbackTitle: string;
  scriptFormat?: ScriptFormat;
}

export interface ImportPart {
  title: string;
  document: ScreenplayContent;
}

export interface ImportRole {
  name: string;
  description: string;
  fullName: string;
  function: string;
  keywords: string;
}

export interface ImportCatalogItem {
  category: BreakdownCategory;
  name: string;
  description: string;
}

export interface ImportSketch {
  name: string;
  shapes: Shape[];
}

/** Roles, breakdown items and sketches a file brings beside its scripts. */
export interface ImportCatalog {
  roles: ImportRole[];
  elements: ImportCatalogItem[];
  sketches?: ImportSketch[];
}

export interface ImportResult {
  document: ScreenplayContent;
  warnings: ImportWarning[];
  title?: string;
  parts?: ImportPart[];
  catalog?: ImportCatalog;
}

export type ImportErrorReason = 'unreadable' | 'no_text' | 'encrypted' | 'too_large' | 'too_long' | 'too_marked';

export class ImportFormatError extends Error {
  readonly reason: ImportErrorReason;

  constructor(reason: ImportErrorReason = 'unreadable', message: string = reason) {
    super(message);
    this.name = 'ImportFormatError';
    this.reason = reason;
  }
}

/**
 * The work one import may do, counted in steps the readers charge as they go (delimiters
 * searched, XML nodes and paragraphs read, elements made). Reaching the limit ends the read with
 * the reason too_large, so a small file that unfolds into endless work fails instead of hanging.
 */
export class ImportBudget {
  private spent = 0;
  private nextClockCheck = clockStride;

  /** `deadline` is a `Date.now()` time after which the read ends as well. */
  constructor(
    readonly limit: number,
    readonly deadline = Number.POSITIVE_INFINITY,
  ) {}

  charge(steps: number): void {
    this.spent += steps;
    if (this.spent > this.limit) throw new ImportFormatError('too_large', workRefusal);
    if (this.spent < this.nextClockCheck) return;
    this.nextClockCheck = this.spent + clockStride;
    if (Date.now() > this.deadline) throw new ImportFormatError('too_large', timeRefusal);
  }

  get used(): number {
    return this.spent;
  }
}

// The clock is read once per this many steps.
const clockStride = 4096;

/** Steps a read of the largest files this program is meant for stays well below. */
export const defaultImportWork = 200_000_000;
/** The longest an import reads before it ends with the reason too_large. */
export const importTimeLimitMs = 60_000;

let activeBudget: ImportBudget | null = null;

/** Charges the budget of the import that runs now; outside an import nothing is counted. */
export function chargeImportWork(steps: number): void {
  activeBudget?.charge(steps);
}

/** Runs one import's read under `budget`; reads run one at a time, so one budget is active. */
export async function withImportBudget<T>(budget: ImportBudget, read: () => Promise<T>): Promise<T> {
  const outer = activeBudget;
  activeBudget = budget;
  try {
    return await read();
  } finally {
    activeBudget = outer;
  }
}

/** Collects warning codes, each once, in the order first given. */
export class WarningList {
  private readonly codes: ImportWarning[] = [];

  add(code: ImportWarning): void {
    if (!this.codes.includes(code)) this.codes.push(code);
  }

  list(): ImportWarning[] {
    return [...this.codes];
  }
}

export function optionsFor(language: ScriptLanguage, fallbackTitle: string): ImportOptions {
  return { language, formatProfile: language === 'de' ? 'screenplay-a4' : 'screenplay-us-letter', fallbackTitle };
}

/** How far, in inches, a file's paper may lie from a profile's and still be that paper. */
export const paperTolerance = 0.15;

/**
 * The page profile whose paper a file's page of `width` by `height` inches is (either way round),
 * within the tolerance; none when the size is no profile's or not a size at all.
 */
export function profileForPaper(width: number, height: number): FormatProfile | undefined {
  if (!Number.isFinite(width) || !Number.isFinite(height) || width <= 0 || height <= 0) return undefined;
  const [short, long] = width <= height ? [width, height] : [height, width];
  const fits = Object.values(pageProfiles).filter(
    (profile) => Math.abs(profile.widthInches - short) <= paperTolerance && Math.abs(profile.heightInches - long) <= paperTolerance,
  );
  const distance = (profile: (typeof fits)[number]) => Math.abs(profile.widthInches - short) + Math.abs(profile.heightInches - long);
  return fits.sort((a, b) => distance(a) - distance(b))[0]?.id;
}

/** The options with the paper the file names, where it names one; else the language's. */
export function withPaper(options: ImportOptions, paper: FormatProfile | undefined): ImportOptions {
  return paper === undefined || paper === options.formatProfile ? options : { ...options, formatProfile: paper };
}

/** The file name without its extension, underscores as blanks, white space collapsed. */
export function titleFromFile(name: string): string {
  const dot = name.lastIndexOf('.');
  const base = dot > 0 ? name.slice(0, dot) : name;
  return base.replace(/_+/gu, ' ').replace(/\s+/gu, ' ').trim();
}

export function fileExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

const germanWords = new Set(['und', 'der', 'die', 'das', 'nicht', 'ist', 'ich', 'innen', 'aussen', 'nacht', 'tag']);
const englishWords = new Set(['the', 'and', 'not', 'is', 'you', 'night', 'day']);

// The guess reads this much of a text's start: a script's language shows within its first pages.
const guessedCharacters = 200_000;

export function guessScriptLanguage(text: string): ScriptLanguage {
  const lower = text.slice(0, guessedCharacters).toLowerCase();
  let german = 0;
  let english = 0;
  for (const word of lower.match(/[\p{L}\p{N}]+/gu) ?? []) {
    if (germanWords.has(word)) german += 1;
    if (englishWords.has(word)) english += 1;
  }
  german += (lower.match(/[äöüß]/gu) ?? []).length;
  english += (lower.match(/(?<![\p{L}\p{N}])cut to(?![\p{L}\p{N}])/gu) ?? []).length;
  return german > english ? 'de' : 'en';
}

// Windows-1252 at 0x80 to 0x9F; the five unassigned bytes keep their C1 control code points.
const cp1252High =
  '\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D\u017D\u008F' +
  '\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u009D\u017E\u0178';

/** Strict UTF-8, else Windows-1252 (decoded here: not every engine's decoder knows it). */
export function decodeText(bytes: Uint8Array): string {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    let text = '';
    for (const byte of bytes) text += byte >= 0x80 && byte < 0xa0 ? cp1252High[byte - 0x80] : String.fromCharCode(byte);
    return text;
  }
}

/** Refuses a text file too long for one script, before any reader parses it. */
export function refuseOverlongText(text: string): string {
  if (text.length > maxTextCharacters) throw new ImportFormatError('too_long', textLengthRefusal);
  return text;
}

/** Refuses a text that declares entities, before any parser sees it. */
export function refuseEntityDeclarations(text: string): void {
  if (text.includes('<!') && /<!ENTITY/iu.test(text)) throw new ImportFormatError('unreadable', 'entity declarations');
}

/** Refuses markup of more tags than any script needs, counted on the bytes in one quick pass. */
export function refuseOversizedMarkup(bytes: Uint8Array): void {
  let tags = 0;
  for (let i = bytes.indexOf(0x3c); i >= 0; i = bytes.indexOf(0x3c, i + 1)) {
    if (++tags > maxXmlTags) throw new ImportFormatError('too_large', markupRefusal);
  }
  chargeImportWork(tags);
}

/**
 * Parses bytes as XML; a text that declares entities is refused before the parser sees it. The
 * parser is a script of its own rather than the page's: the readers run in the import's worker,
 * where there is no DOM. It offers the part of the DOM the readers use (no `firstElementChild`,
 * `body` or `title`: `childElements`, `htmlBody` and `htmlTitle` stand in).
 */
export function parseXml(bytes: Uint8Array): Document {
  refuseOversizedMarkup(bytes);
  const text = decodeText(bytes);
  refuseEntityDeclarations(text);
  let document: Document;
  try {
    // Any complaint of the parser ends the read, as a conforming XML parser would stop.
    document = new DOMParser({ onError: onWarningStopParsing }).parseFromString(text, 'application/xml') as unknown as Document;
  } catch {
    throw new ImportFormatError('unreadable', 'no XML');
  }
  if (document.documentElement === null) throw new ImportFormatError('unreadable', 'no XML');
  return document;
}

/** Parses an HTML text as leniently as HTML is written; the markup is counted first as for XML. */
export function parseHtml(bytes: Uint8Array): Document {
  refuseOversizedMarkup(bytes);
  return new DOMParser({ onError: () => undefined }).parseFromString(decodeText(bytes), 'text/html') as unknown as Document;
}

/** The child elements of a node, in order. */
export function childElements(parent: Node | null | undefined): Element[] {
  const found: Element[] = [];
  for (let node = parent?.firstChild ?? null; node !== null; node = node.nextSibling) if (node.nodeType === 1) found.push(node as Element);
  return found;
}

/** The body element of an HTML document. */
export const htmlBody = (html: Document): Element | undefined => html.getElementsByTagName('body')[0];

/** The title of an HTML document, its white space collapsed as a browser does. */
export const htmlTitle = (html: Document): string => (html.getElementsByTagName('title')[0]?.textContent ?? '').replace(/[\t\n\f\r ]+/gu, ' ').trim();

/**
 * A Fountain file that numbers only some of its scenes means the others to count on by position
 * (1 … 16, then 17B, 18 …). Those get their position as a locked number, unless the file gave
 * that number to another scene; they then keep the letters after the locked number before them.
 * Numbers that come out as just 1 to n are left automatic.
 */
export function numberUnlockedScenes(elements: readonly ScriptElement[]): void {
  const scenes = elements.filter((element) => element.type === 'scene_heading' || element.type === 'page');
  if (scenes.some((scene) => scene.type === 'page')) return;
  const headings = scenes as SceneHeadingElement[];
  const taken = new Set(headings.flatMap((heading) => (heading.scene?.lockedNumber === undefined ? [] : [heading.scene.lockedNumber])));
  if (taken.size === 0) return;
  const numbers = headings.map((heading, i) => heading.scene?.lockedNumber ?? (taken.has(String(i + 1)) ? undefined : String(i + 1)));
  const automatic = numbers.every((number, i) => number === String(i + 1));
  headings.forEach((heading, i) => {
    const number = automatic ? undefined : numbers[i];
    if (number !== undefined) {
      heading.scene = { ...heading.scene, lockedNumber: number };
      return;
    }
    if (heading.scene?.lockedNumber === undefined) return;
    const scene = { ...heading.scene };
    delete scene.lockedNumber;
    if (Object.keys(scene).length > 0) heading.scene = scene;
    else delete heading.scene;
  });
}

export function buildImportedContent(
  elements: ScriptElement[],
  titlePage: TitlePage,
  options: ImportOptions,
): ScreenplayContent {
  return {
    formatVersion: 1,
    meta: {
      titlePage,
      language: options.language,
      formatProfile: options.formatProfile,
      ...(options.scriptFormat !== undefined && options.scriptFormat !== 'screenplay'
        ? { scriptFormat: options.scriptFormat }
        : {}),
    },
    elements: elements.length > 0 ? elements : [createElement('scene_heading', '') as ScriptElement],
  };
}

const creditStart = /^(?:written|screenplay|teleplay|story|drehbuch|buch)(?![\p{L}\p{N}])/iu;
const creditEnd = /(?:^|[^\p{L}\p{N}])(?:by|von)\s*:?$/iu;

export function isCreditLine(text: string): boolean {
  const trimmed = text.trim();
  return creditStart.test(trimmed) || creditEnd.test(trimmed);
}

export function titlePageFromBlocks(
  centred: readonly (readonly string[])[],
  left: readonly string[],
  right: readonly string[],
  fallbackTitle: string,
): TitlePage {
  const page = emptyTitlePage(fallbackTitle);
  let next = 0;
  const first = centred[next++];
  const title = first?.join(' ') ?? '';
  page.title = title === '' ? fallbackTitle : title;
  const creditBlock = centred[next];
  if (creditBlock !== undefined && creditBlock[0] !== undefined && isCreditLine(creditBlock[0])) {
    page.credit = creditBlock.join(' ');
    next += 1;
  }
  const authorBlock = centred[next++];
  page.authors = authorBlock === undefined ? [] : [...authorBlock];
  page.source = centred
    .slice(next)
    .map((block) => block.join('\n'))
    .join('\n');
  page.draftDate = right.join(' ');
  page.contact = left.join('\n');
  return page;
}

export interface ImportedNumber {
  heading: SceneHeadingElement;
  number: string;
}

/**
 * Keeps the file's scene numbers as locked numbers unless they are just 1 to n. A number too long
 * to lock leaves its scene numbered automatically; the answer says whether that happened.
 */
export function lockImportedSceneNumbers(numbers: readonly ImportedNumber[], headingCount: number): boolean {
  if (numbers.length === headingCount && numbers.every((entry, i) => entry.number === String(i + 1))) return false;
  let dropped = false;
  for (const { heading, number } of numbers) {
    const locked = importedSceneNumber(number);
    if (locked === undefined) {
      dropped = true;
      continue;
    }
    heading.scene = { ...heading.scene, lockedNumber: locked };
  }
  return dropped;
}

/**
 * The result as the editor gets it: refused when its scripts hold more text or emphasis than the
 * editor draws smoothly, or more elements than any script, or anything the content schema would
 * not store; else with its runs merged and its over-long elements split.
 */
export function checkImportResult(read: ImportResult): ImportResult {
  // With several scripts, the document is the first of them.
  const scripts = (result: ImportResult) => (result.parts === undefined ? [result.document] : result.parts.map((part) => part.document));
  const refusal = undrawableRefusal(scripts(read));
  if (refusal) throw new ImportFormatError(refusal.reason, refusal.message);
  const parts = read.parts?.map((part) => ({ ...part, document: boundDocument(part.document) }));
  const document = parts?.[0]?.document ?? boundDocument(read.document);
  const result: ImportResult = { ...read, document, ...(parts === undefined ? {} : { parts }) };
  const documents = scripts(result);
  const elements = documents.reduce((sum, document) => sum + document.elements.length, 0);
  if (elements > maxImportElements) throw new ImportFormatError('too_large', elementsRefusal);
  for (const document of documents) {
    const checked = screenplayContentSchema.safeParse(document);
    if (!checked.success) {
      const issue = checked.error.issues[0];
      const path = issue?.path.map(String).join('.') ?? '';
      throw new ImportFormatError('unreadable', `invalid content: ${path} ${issue?.message ?? ''}`.trim());
    }
  }
  return result;
}
