/**
 * Reads a Final Draft XML document into content: paragraph types, emphasis, capitals set by the
 * file's styles, revision rounds, scene numbers and summaries, dual dialogue, the title page and
 * the script notes (gathered at the end).
 */
import { appendRun, emptyTitlePage, runsText } from '../screenplay/content';
import type {
  ElementType,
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
  WarningList,
  type ImportedNumber,
  type ImportOptions,
  type ImportResult,
} from './frame';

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

function children(parent: Element, name: string): Element[] {
  const found: Element[] = [];
  for (let node = parent.firstElementChild; node !== null; node = node.nextElementSibling) if (node.nodeName === name) found.push(node);
  return found;
}

function child(parent: Element, name: string): Element | undefined {
  return children(parent, name)[0];
}

function styleParts(text: Element): string[] {
  const style = text.getAttribute('Style');
  if (style === null || style === '') return [];
  return style
    .split('+')
    .map((part) => part.trim().toLowerCase())
    .filter((part) => part !== '');
}

interface Settings {
  newPage: Set<string>;
  allCaps: Set<string>;
}

function readSettings(root: Element): Settings {
  const settings: Settings = { newPage: new Set(), allCaps: new Set() };
  for (const record of children(root, 'ElementSettings')) {
    const type = (record.getAttribute('Type') ?? '').trim().toLowerCase();
    if (child(record, 'ParagraphSpec')?.getAttribute('StartsNewPage') === 'Yes') settings.newPage.add(type);
    const font = child(record, 'FontSpec');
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

  paragraph(paragraph: Element): void {
    let dual: Element | undefined;
    let properties: Element | undefined;
    const texts: Element[] = [];
    for (let node = paragraph.firstElementChild; node !== null; node = node.nextElementSibling) {
      if (node.nodeName === 'Text') texts.push(node);
      else if (node.nodeName === 'DualDialogue') dual ??= node;
      else if (node.nodeName === 'SceneProperties') properties ??= node;
    }
    if (dual !== undefined) {
      const first = this.elements.length;
      for (const inner of children(dual, 'Paragraph')) this.paragraph(inner);
      const cues = this.elements.slice(first).filter((element) => element.type === 'character');
      const second = cues[1] as TextElement | undefined;
      if (second !== undefined) second.dual = true;
      return;
    }

    const fdxType = (paragraph.getAttribute('Type') ?? 'General').trim().toLowerCase();
    let type: Mapped | undefined = typeMap[fdxType];
    if (type === undefined) {
      this.warnings.add('unknown_paragraphs');
      type = 'action';
    }
    const centred = paragraph.getAttribute('Alignment') === 'Center';
    if (type === 'action' && centred && (centrable.has(fdxType) || typeMap[fdxType] === undefined)) type = 'centered';

    const runs = this.runs(texts, fdxType, type);
    if (fdxType === 'general' && runsText(runs).trim() === '') return;

    const newPage = paragraph.getAttribute('StartsNewPage') === 'Yes' || this.settings.newPage.has(fdxType);
    const last = this.elements[this.elements.length - 1];
    if (newPage && last !== undefined && last.type !== 'page_break') {
      this.elements.push({ id: newElementId(), type: 'page_break' });
    }

    if (type === 'scene_heading') {
      const heading: SceneHeadingElement = { id: newElementId(), type, content: runs };
      const summary = this.summary(properties);
      if (summary !== '') heading.scene = { synopsis: summary };
      const number = (paragraph.getAttribute('Number') ?? '').trim();
      if (number !== '') this.numbers.push({ heading, number });
      this.elements.push(heading);
      return;
    }
    this.elements.push({ id: newElementId(), type, content: runs } as ScriptElement);
  }

  private runs(texts: readonly Element[], fdxType: string, type: Mapped): TextRun[] {
    const runs: TextRun[] = [];
    const upperByType = this.settings.allCaps.has(fdxType);
    const upperGeometry = this.geometry[type as ElementType].uppercase;
    for (const text of texts) {
      const style = styleParts(text);
      const marks = (['bold', 'italic', 'underline'] as const).filter((mark) => style.includes(mark));
      let value = (text.textContent ?? '').replace(/\r\n?/gu, '\n');
      if (!upperGeometry && (upperByType || style.includes('allcaps'))) value = value.toLocaleUpperCase(this.locale);
      const id = (text.getAttribute('RevisionID') ?? '').trim();
      let revision = 0;
      if (/^\d+$/u.test(id) && Number(id) >= 1 && Number(id) <= 99) {
        revision = Number(id);
        this.revisions.add(revision);
      }
      appendRun(runs, value, marks, revision);
    }
    return runs;
  }

  private summary(properties: Element | undefined): string {
    const summary = properties?.getElementsByTagName('Summary')[0];
    if (summary === undefined) return '';
    return children(summary, 'Paragraph')
      .map((inner) => children(inner, 'Text').map((text) => text.textContent ?? '').join(''))
      .join('\n')
      .trim();
  }
}

function titlePage(root: Element, fallbackTitle: string): TitlePage {
  const content = child(root, 'TitlePage') && child(child(root, 'TitlePage')!, 'Content');
  if (content === undefined) return emptyTitlePage(fallbackTitle);
  const centred: string[][] = [];
  const left: string[] = [];
  const right: string[] = [];
  let block: { alignment: string; lines: string[] } | undefined;
  const endBlock = () => {
    if (block?.alignment === 'Center') centred.push(block.lines);
    block = undefined;
  };
  for (const paragraph of children(content, 'Paragraph')) {
    const text = children(paragraph, 'Text')
      .map((run) => run.textContent ?? '')
      .join('')
      .replace(/\r\n?/gu, '\n')
      .trim();
    if (text === '') {
      endBlock();
      continue;
    }
    const alignment = paragraph.getAttribute('Alignment') ?? 'Left';
    if (alignment === 'Left') left.push(text);
    if (alignment === 'Right') right.push(text);
    if (block?.alignment !== alignment) {
      endBlock();
      block = { alignment, lines: [] };
    }
    block.lines.push(text);
  }
  endBlock();
  return titlePageFromBlocks(centred, left, right, fallbackTitle);
}

export function readFdx(document: Document, options: ImportOptions): ImportResult {
  const root = document.documentElement;
  const script = root?.nodeName === 'FinalDraft' ? child(root, 'Content') : undefined;
  if (root === null || script === undefined) throw new ImportFormatError('unreadable', 'no Final Draft script');

  const warnings = new WarningList();
  const reader = new FdxReader(readSettings(root), warnings, options);
  for (const paragraph of children(script, 'Paragraph')) reader.paragraph(paragraph);

  const headingCount = reader.elements.filter((element) => element.type === 'scene_heading').length;
  if (lockImportedSceneNumbers(reader.numbers, headingCount)) warnings.add('scene_numbers_dropped');

  for (const note of Array.from(document.getElementsByTagName('ScriptNote'))) {
    const text = Array.from(note.getElementsByTagName('Text'))
      .map((run) => run.textContent ?? '')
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
export function fdxGuessText(document: Document): string {
  return document.getElementsByTagName('Content')[0]?.textContent ?? '';
}
