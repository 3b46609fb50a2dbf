/**
 * Reads a Word document (WordprocessingML in a ZIP package). Every paragraph becomes positioned
 * lines on the ten-columns-per-inch grid, placed by its style's name, indents, alignment and tab
 * stops. A document laid out like a screenplay page goes to the page-grid recognition; a
 * flush-left one is rewritten as Fountain text, its first page read as a title page when it
 * looks like one.
 */
import { appendRun, canonicalMarks, runsText } from '../screenplay/content';
import type { ElementType, FormatProfile, Mark, TextRun } from '../screenplay/contentSchema';
import { looksLikeHeading } from '../screenplay/headings';
import { readFountain } from './fountain';
import { childElements, ImportFormatError, parseXml, profileForPaper, withPaper, type ImportOptions, type ImportResult } from './frame';
import { recognizePageGrid, sceneNumberPattern, sliceRuns, trimRuns, type GridPage, type GridSegment } from './pageGrid';
import { refuseDeepNesting } from './xml';
import { ZipArchive } from './zip';

const wordNamespace = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const relationshipNamespace = 'http://schemas.openxmlformats.org/package/2006/relationships';

export interface DocxPackage {
  document: Document;
  styles: Document | undefined;
  settings: Document | undefined;
}

// ---- package ---------------------------------------------------------------------------------

/** Joins a target to a folder: "/" starts at the package root, "." and empty segments drop, ".." goes up. */
export function resolvePartPath(folder: string, target: string): string {
  const segments = target.startsWith('/') ? [] : folder.split('/').filter((segment) => segment !== '');
  for (const segment of target.split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') segments.pop();
    else segments.push(segment);
  }
  return segments.join('/');
}

const folderOf = (path: string) => path.slice(0, path.lastIndexOf('/') + 1);

/** A part of the package as XML; nesting too deep for its readers is refused before parsing. */
function parsePart(bytes: Uint8Array): Document {
  refuseDeepNesting(bytes);
  return parseXml(bytes);
}

/** Targets by relationship type (the last segment of its Type), the first of each type. */
async function relationships(archive: ZipArchive, path: string, folder: string): Promise<Map<string, string>> {
  const targets = new Map<string, string>();
  const bytes = await archive.read(path);
  if (bytes === undefined) return targets;
  for (const relationship of Array.from(parsePart(bytes).getElementsByTagNameNS(relationshipNamespace, 'Relationship'))) {
    if (relationship.getAttribute('TargetMode') === 'External') continue;
    const type = (relationship.getAttribute('Type') ?? '').split('/').pop() ?? '';
    const target = relationship.getAttribute('Target');
    if (target !== null && !targets.has(type)) targets.set(type, resolvePartPath(folder, target));
  }
  return targets;
}

async function optionalPart(archive: ZipArchive, path: string): Promise<Document | undefined> {
  const bytes = await archive.read(path);
  return bytes === undefined ? undefined : parsePart(bytes);
}

export async function readDocxPackage(bytes: Uint8Array): Promise<DocxPackage> {
  const archive = new ZipArchive(bytes);
  const packageRelationships = await relationships(archive, '_rels/.rels', '');
  const mainPath = packageRelationships.get('officeDocument') ?? 'word/document.xml';
  const mainBytes = await archive.read(mainPath);
  if (mainBytes === undefined) throw new ImportFormatError('unreadable', 'no Word document');
  const document = parsePart(mainBytes);
  if (document.documentElement.namespaceURI !== wordNamespace) throw new ImportFormatError('unreadable', 'no Word document');
  const folder = folderOf(mainPath);
  const fileName = mainPath.slice(folder.length);
  const documentRelationships = await relationships(archive, `${folder}_rels/${fileName}.rels`, folder);
  const stylesPath = documentRelationships.get('styles') ?? `${folder}styles.xml`;
  const settingsPath = documentRelationships.get('settings') ?? `${folder}settings.xml`;
  const styles = await optionalPart(archive, stylesPath);
  const settings = settingsPath === stylesPath ? undefined : await optionalPart(archive, settingsPath);
  return { document, styles, settings };
}

// ---- WordprocessingML helpers ----------------------------------------------------------------

function wordChildren(parent: Element | undefined, name?: string): Element[] {
  const found: Element[] = [];
  if (parent === undefined) return found;
  for (const node of childElements(parent)) {
    if (node.namespaceURI === wordNamespace && (name === undefined || node.localName === name)) found.push(node);
  }
  return found;
}

const wordChild = (parent: Element | undefined, name: string): Element | undefined => wordChildren(parent, name)[0];
const wordAttribute = (element: Element | undefined, name: string): string | null => element?.getAttributeNS(wordNamespace, name) ?? null;

const lengthUnits: Record<string, number> = { pt: 20, pc: 240, pi: 240, in: 1440, cm: 1440 / 2.54, mm: 144 / 2.54 };

/** A length in twips: a plain number, or a number with pt, pc, pi, in, cm or mm; else unset. */
export function parseLength(value: string | null): number | undefined {
  if (value === null) return undefined;
  const match = /^\s*(-?(?:\d+(?:\.\d*)?|\.\d+))\s*(pt|pc|pi|in|cm|mm)?\s*$/u.exec(value);
  if (match === null) return undefined;
  return Math.round(Number(match[1]) * (match[2] === undefined ? 1 : lengthUnits[match[2]]!));
}

/** An on/off property: absent is unset, present without a value on. */
export function onOff(element: Element | undefined): boolean | undefined {
  if (element === undefined) return undefined;
  const value = wordAttribute(element, 'val');
  if (value === null) return true;
  return !['false', '0', 'off', 'none'].includes(value.toLowerCase());
}

type Align = 'left' | 'center' | 'right';

interface ParagraphProps {
  left?: number;
  right?: number;
  firstLine?: number;
  align?: Align;
  pageBreakBefore?: boolean;
  tabs?: number[];
}

interface RunProps {
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  caps?: boolean;
  hidden?: boolean;
}

function overlay<T extends object>(base: T, top: T): T {
  const out = { ...base };
  for (const [key, value] of Object.entries(top)) if (value !== undefined) (out as Record<string, unknown>)[key] = value;
  return out;
}

function paragraphProps(pPr: Element | undefined): ParagraphProps {
  const props: ParagraphProps = {};
  if (pPr === undefined) return props;
  const ind = wordChild(pPr, 'ind');
  if (ind !== undefined) {
    props.left = parseLength(wordAttribute(ind, 'left')) ?? parseLength(wordAttribute(ind, 'start'));
    props.right = parseLength(wordAttribute(ind, 'right')) ?? parseLength(wordAttribute(ind, 'end'));
    const hanging = parseLength(wordAttribute(ind, 'hanging'));
    props.firstLine = hanging !== undefined ? -hanging : parseLength(wordAttribute(ind, 'firstLine'));
  }
  const jc = wordChild(pPr, 'jc');
  if (jc !== undefined) {
    const value = wordAttribute(jc, 'val');
    props.align = value === 'center' ? 'center' : value === 'right' || value === 'end' ? 'right' : 'left';
  }
  props.pageBreakBefore = onOff(wordChild(pPr, 'pageBreakBefore'));
  const tabs = wordChild(pPr, 'tabs');
  if (tabs !== undefined) {
    props.tabs = wordChildren(tabs, 'tab')
      .filter((tab) => wordAttribute(tab, 'val') !== 'clear')
      .map((tab) => parseLength(wordAttribute(tab, 'pos')))
      .filter((position) => position !== undefined)
      .sort((a, b) => a - b);
  }
  return props;
}

function runProps(rPr: Element | undefined): RunProps {
  if (rPr === undefined) return {};
  return {
    bold: onOff(wordChild(rPr, 'b')),
    italic: onOff(wordChild(rPr, 'i')),
    underline: onOff(wordChild(rPr, 'u')),
    caps: onOff(wordChild(rPr, 'caps')) ?? onOff(wordChild(rPr, 'smallCaps')),
    hidden: onOff(wordChild(rPr, 'vanish')),
  };
}

// ---- styles ----------------------------------------------------------------------------------

type Hint = Extract<ElementType, 'scene_heading' | 'action' | 'character' | 'dialogue' | 'parenthetical' | 'transition' | 'centered'>;

const styleHints: Record<string, Hint> = {};
for (const [hint, names] of Object.entries({
  scene_heading: ['sceneheading', 'slugline', 'scene', 'szene', 'szenenuberschrift', 'szenenueberschrift', 'szenenkopf'],
  action: ['action', 'general', 'description', 'handlung', 'beschreibung', 'szenenbeschreibung', 'shot', 'einstellung'],
  character: ['character', 'charactername', 'charakter', 'figur', 'rolle', 'sprecher'],
  dialogue: ['dialogue', 'dialog'],
  parenthetical: ['parenthetical', 'parenthetic', 'klammer'],
  transition: ['transition', 'ubergang', 'uebergang'],
  centered: ['centered', 'zentriert'],
})) {
  for (const name of names) styleHints[name] = hint as Hint;
}

export function styleHint(name: string): Hint | undefined {
  return styleHints[name.toLowerCase().normalize('NFKD').replace(/[^a-z0-9]/gu, '')];
}

interface StyleRecord {
  name: string;
  basedOn: string | undefined;
  paragraph: ParagraphProps;
  run: RunProps;
}

interface ResolvedStyle {
  hint: Hint | undefined;
  paragraph: ParagraphProps;
  run: RunProps;
}

class StyleSheet {
  private readonly records = new Map<string, StyleRecord>();
  private readonly resolved = new Map<string, ResolvedStyle>();
  private readonly defaults: { paragraph: ParagraphProps; run: RunProps };
  readonly defaultParagraph: string | undefined;

  constructor(styles: Document | undefined) {
    const root = styles?.documentElement ?? undefined;
    const docDefaults = wordChild(root, 'docDefaults');
    this.defaults = {
      paragraph: paragraphProps(wordChild(wordChild(docDefaults, 'pPrDefault'), 'pPr')),
      run: runProps(wordChild(wordChild(docDefaults, 'rPrDefault'), 'rPr')),
    };
    let defaultParagraph: string | undefined;
    for (const style of wordChildren(root, 'style')) {
      const id = wordAttribute(style, 'styleId');
      if (id === null) continue;
      const type = wordAttribute(style, 'type') ?? 'paragraph';
      this.records.set(`${type}:${id}`, {
        name: wordAttribute(wordChild(style, 'name'), 'val') ?? id,
        basedOn: wordAttribute(wordChild(style, 'basedOn'), 'val') ?? undefined,
        paragraph: paragraphProps(wordChild(style, 'pPr')),
        run: runProps(wordChild(style, 'rPr')),
      });
      const isDefault = ['1', 'true', 'on'].includes((wordAttribute(style, 'default') ?? '').toLowerCase());
      if (type === 'paragraph' && isDefault && defaultParagraph === undefined) defaultParagraph = id;
    }
    this.defaultParagraph = defaultParagraph;
  }

  /** The style and its ancestors, nearest first: at most 20, stopping at a repeat. */
  private chain(type: string, id: string): StyleRecord[] {
    const chain: StyleRecord[] = [];
    const seen = new Set<string>();
    for (let current: string | undefined = id; current !== undefined && chain.length < 20 && !seen.has(current); ) {
      seen.add(current);
      const record = this.records.get(`${type}:${current}`);
      if (record === undefined) break;
      chain.push(record);
      current = record.basedOn;
    }
    return chain;
  }

  paragraphStyle(id: string | undefined): ResolvedStyle {
    const key = id ?? '';
    let style = this.resolved.get(key);
    if (style === undefined) {
      const chain = id === undefined ? [] : this.chain('paragraph', id);
      let paragraph = this.defaults.paragraph;
      let run = this.defaults.run;
      for (const record of [...chain].reverse()) {
        paragraph = overlay(paragraph, record.paragraph);
        run = overlay(run, record.run);
      }
      style = { hint: chain.map((record) => styleHint(record.name)).find((hint) => hint !== undefined), paragraph, run };
      this.resolved.set(key, style);
    }
    return style;
  }

  characterRun(id: string): RunProps {
    let run: RunProps = {};
    for (const record of this.chain('character', id).reverse()) run = overlay(run, record.run);
    return run;
  }
}

// ---- paragraphs and lines --------------------------------------------------------------------

type Item = { text: string; marks: Mark[] } | 'tab';

interface RawLine {
  items: Item[];
  pageBefore: boolean;
}

interface Paragraph {
  props: ParagraphProps;
  hint: Hint | undefined;
  startsPage: boolean;
  lines: RawLine[];
}

const walkedInto = new Set(['hyperlink', 'ins', 'moveTo', 'smartTag', 'customXml', 'fldSimple', 'bdo', 'dir']);

function bodyParagraphs(container: Element, out: Element[]): Element[] {
  for (const child of wordChildren(container)) {
    if (child.localName === 'p') out.push(child);
    else if (child.localName === 'tbl') {
      for (const row of wordChildren(child, 'tr')) for (const cell of wordChildren(row, 'tc')) bodyParagraphs(cell, out);
    } else if (child.localName === 'sdt') {
      const content = wordChild(child, 'sdtContent');
      if (content !== undefined) bodyParagraphs(content, out);
    } else if (child.localName === 'customXml') bodyParagraphs(child, out);
  }
  return out;
}

function readParagraph(element: Element, sheet: StyleSheet): Paragraph {
  const pPr = wordChild(element, 'pPr');
  const style = sheet.paragraphStyle(wordAttribute(wordChild(pPr, 'pStyle'), 'val') ?? sheet.defaultParagraph);
  const props = overlay(style.paragraph, paragraphProps(pPr));
  const paragraph: Paragraph = { props, hint: style.hint, startsPage: props.pageBreakBefore === true, lines: [] };
  let line: RawLine = { items: [], pageBefore: false };
  const untouched = () => line.items.length === 0 && paragraph.lines.length === 0;

  const run = (r: Element) => {
    const rStyle = wordAttribute(wordChild(wordChild(r, 'rPr'), 'rStyle'), 'val');
    let props = style.run;
    if (rStyle !== null) props = overlay(props, sheet.characterRun(rStyle));
    props = overlay(props, runProps(wordChild(r, 'rPr')));
    if (props.hidden === true) return;
    const marks: Mark[] = [];
    if (props.bold === true) marks.push('bold');
    if (props.italic === true) marks.push('italic');
    if (props.underline === true) marks.push('underline');
    for (const child of wordChildren(r)) {
      switch (child.localName) {
        case 't': {
          const text = child.textContent ?? '';
          line.items.push({ text: props.caps === true ? text.toUpperCase() : text, marks });
          break;
        }
        case 'tab':
        case 'ptab':
          line.items.push('tab');
          break;
        case 'noBreakHyphen':
          line.items.push({ text: '-', marks });
          break;
        case 'br':
        case 'cr': {
          const page = child.localName === 'br' && wordAttribute(child, 'type') === 'page';
          if (page && untouched()) {
            paragraph.startsPage = true;
            break;
          }
          paragraph.lines.push(line);
          line = { items: [], pageBefore: page };
          break;
        }
        case 'lastRenderedPageBreak':
          if (untouched()) paragraph.startsPage = true;
          break;
      }
    }
  };

  const walk = (parent: Element) => {
    for (const child of wordChildren(parent)) {
      if (child.localName === 'r') run(child);
      else if (walkedInto.has(child.localName)) walk(child);
      else if (child.localName === 'sdt') {
        const content = wordChild(child, 'sdtContent');
        if (content !== undefined) walk(content);
      }
    }
  };
  walk(element);
  paragraph.lines.push(line);
  if (paragraph.startsPage) paragraph.lines[0]!.pageBefore = true;
  return paragraph;
}

interface PageSetup {
  leftMargin: number;
  textRight: number;
  defaultTab: number;
}

function pageSetup(body: Element, settings: Document | undefined): PageSetup {
  const sectPr = wordChild(body, 'sectPr');
  const width = parseLength(wordAttribute(wordChild(sectPr, 'pgSz'), 'w')) ?? 12240;
  const margins = wordChild(sectPr, 'pgMar');
  const leftMargin = parseLength(wordAttribute(margins, 'left')) ?? 1440;
  const rightMargin = parseLength(wordAttribute(margins, 'right')) ?? 1440;
  const tab = parseLength(wordAttribute(wordChild(settings?.documentElement ?? undefined, 'defaultTabStop'), 'val'));
  return { leftMargin, textRight: Math.max(leftMargin + 1440, width - rightMargin), defaultTab: tab !== undefined && tab > 0 ? tab : 720 };
}

export interface DocxLine {
  lineIndex: number;
  pageBefore: boolean;
  column: number;
  runs: TextRun[];
  text: string;
  align: Align | undefined;
  hint: Hint | undefined;
  paragraph: number;
}

const twipsPerColumn = 144;

function placeLine(raw: RawLine, index: number, paragraph: Paragraph, paragraphIndex: number, setup: PageSetup): DocxLine {
  const { props, hint } = paragraph;
  const left = props.left ?? 0;
  const nextStop = (x: number): number => {
    for (const tab of props.tabs ?? []) if (setup.leftMargin + tab > x + 1) return setup.leftMargin + tab;
    return setup.leftMargin + (Math.floor((x - setup.leftMargin) / setup.defaultTab) + 1) * setup.defaultTab;
  };
  let start = setup.leftMargin + left + (index === 0 ? (props.firstLine ?? 0) : 0);
  let at = 0;
  while (raw.items[at] === 'tab') {
    start = nextStop(start);
    at += 1;
  }
  const runs: TextRun[] = [];
  let length = 0;
  for (const item of raw.items.slice(at)) {
    if (item === 'tab') {
      const position = start + length * twipsPerColumn;
      const blanks = Math.max(3, Math.round((nextStop(position) - position) / twipsPerColumn));
      appendRun(runs, ' '.repeat(blanks));
      length += blanks;
    } else {
      appendRun(runs, item.text, item.marks);
      length += item.text.length;
    }
  }
  let lineRuns = runs;
  const trimmedLength = runsText(runs).trim().length;
  const base = Math.round(setup.leftMargin / twipsPerColumn);
  let column: number;
  if (hint !== undefined || props.align === 'center' || props.align === 'right') lineRuns = trimStart(runs);
  if (hint !== undefined) {
    const offsets: Record<Hint, number> = {
      character: 22,
      parenthetical: 16,
      dialogue: 10,
      transition: Math.max(25, 60 - trimmedLength),
      centered: Math.max(4, Math.round((60 - trimmedLength) / 2)),
      scene_heading: 0,
      action: 0,
    };
    column = base + offsets[hint];
  } else if (props.align === 'center' || props.align === 'right') {
    const leftEdge = (setup.leftMargin + left) / twipsPerColumn;
    const rightEdge = (setup.textRight - (props.right ?? 0)) / twipsPerColumn;
    column = Math.round(props.align === 'center' ? (leftEdge + rightEdge) / 2 - trimmedLength / 2 : rightEdge - trimmedLength);
  } else {
    column = Math.round(start / twipsPerColumn);
  }
  return {
    lineIndex: index,
    pageBefore: raw.pageBefore,
    column: Math.max(0, column),
    runs: lineRuns,
    text: runsText(lineRuns),
    align: props.align,
    hint,
    paragraph: paragraphIndex,
  };
}

function trimStart(runs: readonly TextRun[]): TextRun[] {
  const text = runsText(runs);
  return sliceRuns(runs, text.length - text.trimStart().length, text.length);
}

// ---- the two ways ----------------------------------------------------------------------------

const visible = (text: string) => /\S/u.test(text);
const lineStart = (line: DocxLine) => line.column + (line.text.length - line.text.trimStart().length);
const numberedHeading = /^(\d{1,4}[A-Z]{0,2}\.?)\s+(.*)$/su;

function looksLikeNumberedHeading(text: string): boolean {
  const trimmed = text.trim();
  if (looksLikeHeading(trimmed)) return true;
  const match = /^\d{1,4}[A-Z]{0,2}\.? {3,}(.*)$/u.exec(trimmed);
  return match !== null && looksLikeHeading(match[1]!);
}

function smallestMostFrequent(values: readonly number[]): number {
  const counts = new Map<number, number>();
  for (const value of values) counts.set(value, (counts.get(value) ?? 0) + 1);
  let best = values[0]!;
  for (const [value, count] of counts) if (count > counts.get(best)! || (count === counts.get(best)! && value < best)) best = value;
  return best;
}

export function docxMarginColumn(lines: readonly DocxLine[]): number {
  const headings = lines.filter((line) => looksLikeNumberedHeading(line.text));
  if (headings.length > 0) return smallestMostFrequent(headings.map(lineStart));
  const starts = lines.map(lineStart);
  if (starts.length === 0) return 0;
  const counts = new Map<number, number>();
  for (const start of starts) counts.set(start, (counts.get(start) ?? 0) + 1);
  const needed = Math.max(2, Math.ceil(lines.length / 10));
  const shared = [...counts].filter(([, count]) => count >= needed).map(([start]) => start);
  return Math.min(...(shared.length > 0 ? shared : starts));
}

function linesToPages(lines: readonly DocxLine[], margin: number): GridPage[] {
  const pages: GridPage[] = [{ lines: [] }];
  let row = 0;
  let previous: DocxLine | undefined;
  const inCue = (line: DocxLine) => lineStart(line) - margin >= 18 && lineStart(line) - margin <= 32;
  const inDialogue = (line: DocxLine) => lineStart(line) - margin >= 6 && lineStart(line) - margin < 19;
  for (const line of lines) {
    const page = pages[pages.length - 1]!;
    if (line.pageBefore && page.lines.length > 0) {
      pages.push({ lines: [] });
      row = 0;
      previous = undefined;
    }
    if (!visible(line.text)) {
      row += 1;
      previous = undefined;
      continue;
    }
    if (line.lineIndex === 0 && previous !== undefined) {
      const speech = (inCue(previous) && inDialogue(line)) || (inDialogue(previous) && inDialogue(line));
      if (!speech) row += 1;
    }
    pages[pages.length - 1]!.lines.push({ row, segments: lineSegments(line) });
    row += 1;
    previous = line;
  }
  return pages.filter((page) => page.lines.length > 0);
}

function lineSegments(line: DocxLine): GridSegment[] {
  const segments = [...line.text.matchAll(/\S+(?: {1,2}\S+)*/gu)].map((match) => ({
    column: line.column + match.index,
    runs: sliceRuns(line.runs, match.index, match.index + match[0].length),
    text: match[0],
  }));
  const [first, second, third] = segments;
  if (first !== undefined && second !== undefined && sceneNumberPattern.test(first.text) && looksLikeHeading(second.text)) {
    first.column = second.column - 4 - first.text.length;
    if (third !== undefined && segments.length === 3 && sceneNumberPattern.test(third.text)) third.column = second.column + 62;
  }
  return segments.map(({ column, runs }) => ({ column, runs }));
}

/** Fountain markup of runs: stars and underscores escaped, emphasis around the marked text. */
function fountainMarkup(runs: readonly TextRun[]): string {
  let out = '';
  for (const run of runs) {
    const text = run.text.replace(/\t/gu, ' ').replace(/[*_]/gu, (character) => `\\${character}`);
    const marks = canonicalMarks(run.marks);
    if (marks.length === 0 || text.trim() === '') {
      out += text;
      continue;
    }
    const lead = text.slice(0, text.length - text.trimStart().length);
    const tail = text.slice(text.trimEnd().length);
    let core = text.trim();
    const bold = marks.includes('bold');
    const italic = marks.includes('italic');
    const stars = bold && italic ? '***' : bold ? '**' : italic ? '*' : '';
    core = `${stars}${core}${stars}`;
    if (marks.includes('underline')) core = `_${core}_`;
    out += lead + core + tail;
  }
  return out;
}

const wholeInBrackets = (text: string) => /^\(.*\)$/su.test(text.trim());

function cueLike(text: string): boolean {
  const rest = text.trim().replace(/\s*\([^()]*\)\s*$/u, '');
  return (
    rest.length >= 1 &&
    rest.length <= 40 &&
    /\p{L}/u.test(rest) &&
    rest === rest.toUpperCase() &&
    !looksLikeHeading(rest) &&
    !/[.:!?]$/u.test(rest)
  );
}

/** One paragraph as Fountain text: its lines, a leading scene number in Fountain's form. */
function paragraphFountain(lines: readonly DocxLine[]): string {
  const out: string[] = [];
  lines.forEach((line, i) => {
    const { runs } = trimRuns(line.runs.map((run) => ({ ...run, text: run.text.replace(/\t/gu, ' ') })));
    const plain = runsText(runs);
    if (i === 0) {
      const match = numberedHeading.exec(plain);
      if (match !== null && looksLikeHeading(match[2]!)) {
        const rest = sliceRuns(runs, plain.length - match[2]!.length, plain.length);
        out.push(`${fountainMarkup(rest)} #${match[1]!.replace(/\.$/u, '')}#`);
        return;
      }
    }
    out.push(fountainMarkup(runs));
  });
  return out.join('\n');
}

function fountainText(paragraphs: readonly DocxLine[][]): string {
  const out: string[] = [];
  let previous: string | undefined;
  for (const lines of paragraphs) {
    const plain = lines.map((line) => line.text).join('\n');
    if (!visible(plain)) {
      out.push('');
      previous = undefined;
      continue;
    }
    if (previous !== undefined && !cueLike(previous) && !wholeInBrackets(previous) && !plain.trim().startsWith('(')) out.push('');
    out.push(paragraphFountain(lines));
    previous = plain;
  }
  return out.join('\n');
}

/** The profile of the paper the document's section names, when it is one of ours. */
function paperOf(body: Element): FormatProfile | undefined {
  const size = wordChild(wordChild(body, 'sectPr'), 'pgSz');
  const twips = (name: string) => parseLength(wordAttribute(size, name)) ?? Number.NaN;
  return profileForPaper(twips('w') / 1440, twips('h') / 1440);
}

export function readDocx(pkg: DocxPackage, given: ImportOptions): ImportResult {
  const body = wordChild(pkg.document.documentElement, 'body');
  if (body === undefined) throw new ImportFormatError('unreadable', 'no document body');
  const options = withPaper(given, paperOf(body));
  const sheet = new StyleSheet(pkg.styles);
  const setup = pageSetup(body, pkg.settings);
  const paragraphs = bodyParagraphs(body, []).map((element) => readParagraph(element, sheet));
  const placed = paragraphs.map((paragraph, p) => paragraph.lines.map((raw, i) => placeLine(raw, i, paragraph, p, setup)));
  const lines = placed.flat();
  if (!lines.some((line) => visible(line.text))) throw new ImportFormatError('no_text', 'empty document');

  const filled = lines.filter((line) => visible(line.text));
  const hinted = filled.filter((line) => line.hint !== undefined);
  const plainLeft = filled.filter((line) => line.hint === undefined && (line.align === undefined || line.align === 'left'));
  const margin = hinted.length >= 3 ? Math.round(setup.leftMargin / twipsPerColumn) : docxMarginColumn(plainLeft);
  if (hinted.length >= 3 || plainLeft.some((line) => Math.abs(lineStart(line) - margin) > 3)) {
    return recognizePageGrid(linesToPages(lines, margin), options);
  }

  const pageStart = paragraphs.findIndex((paragraph, i) => i > 0 && paragraph.startsPage);
  const candidate =
    pageStart > 0 && pageStart <= 40 && !placed.slice(0, pageStart).flat().some((line) => looksLikeHeading(line.text.trim()))
      ? placed.slice(0, pageStart)
      : undefined;
  const fountain = readFountain(fountainText(candidate === undefined ? placed : placed.slice(candidate.length)), options);
  if (candidate === undefined) return fountain;
  const titleLines = candidate.flat();
  const titlePage = recognizePageGrid(linesToPages(titleLines, docxMarginColumn(titleLines.filter((line) => visible(line.text)))), options)
    .document.meta.titlePage;
  return { ...fountain, document: { ...fountain.document, meta: { ...fountain.document.meta, titlePage } } };
}

/** The text of every paragraph, for the language guess. */
export function docxPlainText(pkg: DocxPackage): string {
  const body = wordChild(pkg.document.documentElement, 'body');
  if (body === undefined) return '';
  return bodyParagraphs(body, [])
    .map((paragraph) => Array.from(paragraph.getElementsByTagNameNS(wordNamespace, 't'), (t) => t.textContent ?? '').join(''))
    .join('\n');
}
