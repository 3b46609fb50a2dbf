/**
 * Reads a Final Draft XML document into content: paragraph types, emphasis, capitals set by the
 * file's styles, revision rounds, scene numbers and summaries, dual dialogue, the title page and
 * the script notes (gathered at the end).
 */
import { appendRun, emptyTitlePage, runsText } from '../screenplay/content';
import type {
  ElementType,
  FormatProfile,
  SceneHeadingElement,
  ScriptElement,
  TextElement,
  TextElementType,
  TextRun,
  TitlePage,
} from '../screenplay/contentSchema';
import { conventionsFor } from '../screenplay/conventions';
import { newElementId } from '../screenplay/ids';
import { resolveProfile } from '../screenplay/profiles';
import { todayIso } from '../screenplay/revisions';
import {
  buildImportedContent,
  ImportFormatError,
  lockImportedSceneNumbers,
  titlePageFromBlocks,
  profileForPaper,
  WarningList,
  withPaper,
  type ImportedNumber,
  type ImportOptions,
  type ImportResult,
} from './frame';
import { titleNoteKind } from './pageGrid';
import { fromDom, XmlElement } from './xml';

type Mapped = TextElementType | 'scene_heading' | 'choice';

const typeMap: Record<string, Mapped> = {
  'scene heading': 'scene_heading',
  action: 'action',
  general: 'action',
  'cast list': 'action',
  character: 'character',
  parenthetical: 'parenthetical',
  dialogue: 'dialogue',
  transition: 'transition',
  shot: 'shot',
  lyric: 'lyrics',
  lyrics: 'lyrics',
  sound: 'sound',
  music: 'music',
  page: 'page',
  panel: 'panel',
  caption: 'caption',
  choice: 'choice',
  'new act': 'centered',
  'end of act': 'centered',
  'cold opening': 'centered',
};

const centrable = new Set(['action', 'general', 'cast list']);

function styleParts(text: XmlElement): string[] {
  const style = text.attribute('Style');
  if (style === undefined || style === '') return [];
  return style
    .split('+')
    .map((part) => part.trim().toLowerCase())
    .filter((part) => part !== '');
}

interface Settings {
  newPage: Set<string>;
  allCaps: Set<string>;
}

function readSettings(root: XmlElement): Settings {
  const settings: Settings = { newPage: new Set(), allCaps: new Set() };
  for (const record of root.elements('ElementSettings')) {
    const type = (record.attribute('Type') ?? '').trim().toLowerCase();
    if (record.element('ParagraphSpec')?.attribute('StartsNewPage') === 'Yes') settings.newPage.add(type);
    const font = record.element('FontSpec');
    if (font !== undefined && styleParts(font).includes('allcaps')) settings.allCaps.add(type);
  }
  return settings;
}

class FdxReader {
  readonly elements: ScriptElement[] = [];
  readonly numbers: ImportedNumber[] = [];
  readonly revisions = new Set<number>();
  private readonly locale: string;
  private readonly geometry;

  constructor(
    private readonly settings: Settings,
    private readonly warnings: WarningList,
    options: ImportOptions,
  ) {
    this.locale = conventionsFor(options.language).locale;
    this.geometry = resolveProfile(options.formatProfile).elements;
  }

  paragraph(paragraph: XmlElement): void {
    let dual: XmlElement | undefined;
    let properties: XmlElement | undefined;
    const texts: XmlElement[] = [];
    for (const node of paragraph.nodes) {
      if (typeof node === 'string') continue;
      if (node.name === 'Text') texts.push(node);
      else if (node.name === 'DualDialogue') dual ??= node;
      else if (node.name === 'SceneProperties') properties ??= node;
    }
    if (dual !== undefined) {
      const first = this.elements.length;
      for (const inner of dual.elements('Paragraph')) this.paragraph(inner);
      const cues = this.elements.slice(first).filter((element) => element.type === 'character');
      const second = cues[1] as TextElement | undefined;
      if (second !== undefined) second.dual = true;
      return;
    }

    const fdxType = (paragraph.attribute('Type') ?? 'General').trim().toLowerCase();
    let type: Mapped | undefined = typeMap[fdxType];
    if (type === undefined) {
      this.warnings.add('unknown_paragraphs');
      type = 'action';
    }
    const centred = paragraph.attribute('Alignment') === 'Center';
    if (type === 'action' && centred && (centrable.has(fdxType) || typeMap[fdxType] === undefined)) type = 'centered';

    const runs = this.runs(texts, fdxType, type);
    if (fdxType === 'general' && runsText(runs).trim() === '') return;

    const newPage = paragraph.attribute('StartsNewPage') === 'Yes' || this.settings.newPage.has(fdxType);
    const last = this.elements[this.elements.length - 1];
    if (newPage && last !== undefined && last.type !== 'page_break') {
      this.elements.push({ id: newElementId(), type: 'page_break' });
    }

    if (type === 'scene_heading') {
      const heading: SceneHeadingElement = { id: newElementId(), type, content: runs };
      const summary = this.summary(properties);
      if (summary !== '') heading.scene = { synopsis: summary };
      const number = (paragraph.attribute('Number') ?? '').trim();
      if (number !== '') this.numbers.push({ heading, number });
      this.elements.push(heading);
      return;
    }
    this.elements.push({ id: newElementId(), type, content: runs } as ScriptElement);
  }

  private runs(texts: readonly XmlElement[], fdxType: string, type: Mapped): TextRun[] {
    const runs: TextRun[] = [];
    const upperByType = this.settings.allCaps.has(fdxType);
    const upperGeometry = this.geometry[type as ElementType].uppercase;
    for (const text of texts) {
      const style = styleParts(text);
      const marks = (['bold', 'italic', 'underline'] as const).filter((mark) => style.includes(mark));
      let value = text.text().replace(/\r\n?/gu, '\n');
      if (!upperGeometry && (upperByType || style.includes('allcaps'))) value = value.toLocaleUpperCase(this.locale);
      const id = (text.attribute('RevisionID') ?? '').trim();
      let revision = 0;
      if (/^\d+$/u.test(id) && Number(id) >= 1 && Number(id) <= 99) {
        revision = Number(id);
        this.revisions.add(revision);
      }
      appendRun(runs, value, marks, revision);
    }
    return runs;
  }

  private summary(properties: XmlElement | undefined): string {
    const summary = properties?.descendants('Summary')[0];
    if (summary === undefined) return '';
    return summary
      .elements('Paragraph')
      .map((inner) => inner.elements('Text').map((text) => text.text()).join(''))
      .join('\n')
      .trim();
  }
}

function titlePage(root: XmlElement, fallbackTitle: string): TitlePage {
  const content = root.element('TitlePage')?.element('Content');
  if (content === undefined) return emptyTitlePage(fallbackTitle);
  const centred: string[][] = [];
  const leftBlocks: string[][] = [];
  const right: string[] = [];
  let block: { alignment: string; lines: string[] } | undefined;
  const endBlock = () => {
    if (block?.alignment === 'Center') centred.push(block.lines);
    if (block?.alignment === 'Left') leftBlocks.push(block.lines);
    block = undefined;
  };
  for (const paragraph of content.elements('Paragraph')) {
    const text = paragraph
      .elements('Text')
      .map((run) => run.text())
      .join('')
      .replace(/\r\n?/gu, '\n')
      .trim();
    if (text === '') {
      endBlock();
      continue;
    }
    // Full (justified) and any other alignment read as left: no paragraph is left out.
    const given = paragraph.attribute('Alignment');
    const alignment = given === 'Center' || given === 'Right' ? given : 'Left';
    if (alignment === 'Right') right.push(text);
    if (block?.alignment !== alignment) {
      endBlock();
      block = { alignment, lines: [] };
    }
    block.lines.push(text);
  }
  endBlock();
  // A note at an edge of a block at the left does not open or close the contact: it joins the
  // lines under the authors, a line that only names a draft the draft date where none is set apart.
  const notes: string[] = [];
  const left = leftBlocks.flatMap((lines) => {
    const kept = [...lines];
    const take = (line: string) => (titleNoteKind(line) === 'note' || right.length > 0 ? notes : right).push(line);
    while (kept.length > 0 && titleNoteKind(kept[0]!) !== undefined) take(kept.shift()!);
    while (kept.length > 0 && titleNoteKind(kept[kept.length - 1]!) !== undefined) take(kept.pop()!);
    return kept;
  });
  const page = titlePageFromBlocks(centred, left, right, fallbackTitle);
  page.source = [page.source, ...notes].filter((text) => text !== '').join('\n');
  return page;
}

/** The root element of a parsed document, as a tree. */
function rootOf(document: XmlElement | Document): XmlElement | undefined {
  if (document instanceof XmlElement) return document;
  return document.documentElement === null ? undefined : fromDom(document.documentElement);
}

/** The profile of the paper the page layout names in inches, when it is one of ours. */
function paperOf(root: XmlElement): FormatProfile | undefined {
  const size = root.element('PageLayout')?.element('PageSize');
  if (size === undefined) return undefined;
  const inches = (name: string) => {
    const value = (size.attribute(name) ?? '').trim().replace(',', '.');
    return /^\d+(?:\.\d+)?$/u.test(value) ? Number(value) : Number.NaN;
  };
  return profileForPaper(inches('Width'), inches('Height'));
}

/** Reads the root element of a document; a DOM document is read through its tree. */
export function readFdx(document: XmlElement | Document, given: ImportOptions): ImportResult {
  const root = rootOf(document);
  const script = root?.name === 'FinalDraft' ? root.element('Content') : undefined;
  if (root === undefined || script === undefined) throw new ImportFormatError('unreadable', 'no Final Draft script');
  const options = withPaper(given, paperOf(root));

  const warnings = new WarningList();
  const reader = new FdxReader(readSettings(root), warnings, options);
  for (const paragraph of script.elements('Paragraph')) reader.paragraph(paragraph);

  const headingCount = reader.elements.filter((element) => element.type === 'scene_heading').length;
  if (lockImportedSceneNumbers(reader.numbers, headingCount)) warnings.add('scene_numbers_dropped');

  for (const note of root.descendants('ScriptNote')) {
    const text = note
      .descendants('Text')
      .map((run) => run.text())
      .join('')
      .trim();
    if (text === '') continue;
    reader.elements.push({ id: newElementId(), type: 'note', content: [{ text }] });
    warnings.add('notes_at_end');
  }

  const content = buildImportedContent(reader.elements, titlePage(root, options.fallbackTitle), options);
  if (reader.revisions.size > 0) {
    const date = todayIso();
    content.meta.revisions = {
      rounds: [...reader.revisions].sort((a, b) => a - b).map((round) => ({ round, date })),
      tracking: false,
    };
  }
  return { document: content, warnings: warnings.list() };
}

/** The text of the script's first content, for the language guess. */
export function fdxGuessText(document: XmlElement | Document): string {
  return rootOf(document)?.find('Content')?.text() ?? '';
}
