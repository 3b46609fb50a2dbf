/**
 * Reads a Celtx project: a ZIP package whose RDF manifest lists the project's documents. The
 * scripts are taken in project order, each script's HTML paragraphs become elements by their
 * class, and the manifest's cast and breakdown items and the drawings become the import's
 * catalogue.
 */
import { appendRun, emptyTitlePage } from '../screenplay/content';
import {
  breakdownCategories,
  type BreakdownCategory,
  type Mark,
  type SceneHeadingElement,
  type ScriptElement,
  type ScriptFormat,
  type TextElementType,
  type TextRun,
} from '../screenplay/contentSchema';
import { newElementId } from '../screenplay/ids';
import {
  buildImportedContent,
  childElements,
  decodeText,
  htmlBody,
  htmlTitle,
  ImportFormatError,
  lockImportedSceneNumbers,
  parseHtml,
  parseXml,
  WarningList,
  type ImportCatalog,
  type ImportedNumber,
  type ImportOptions,
  type ImportResult,
  type ImportSketch,
  type ImportWarning,
} from './frame';
import { convertSketch } from './sketch';
import { documentsRefusal, maxCeltxDocuments } from './refusals';
import { refuseDeepNesting } from './xml';
import { ZipArchive } from './zip';

const rdfNamespace = 'http://www.w3.org/1999/02/22-rdf-syntax-ns#';
const dcNamespace = 'http://purl.org/dc/elements/1.1/';
const celtxNamespace = 'http://celtx.com/NS/v1/';

type CeltxFormat = Exclude<ScriptFormat, 'interactive'>;

const scriptDoctypes: Record<string, CeltxFormat> = {
  ScriptDocument: 'screenplay',
  TheatreDocument: 'stageplay',
  RadioDocument: 'audio',
  AVDocument: 'av',
  ComicDocument: 'comic',
};
const sketchDoctypes = new Set(['SingleShotDocument', 'SketchDocument']);

export interface CeltxScript {
  title: string;
  html: Document;
  format: CeltxFormat | undefined;
}

export interface CeltxProject {
  title: string;
  scripts: CeltxScript[];
  catalog: ImportCatalog;
}

// ---- manifest --------------------------------------------------------------------------------

const attribute = (element: Element, namespace: string, name: string) => element.getAttributeNS(namespace, name);
const collapse = (text: string | null) => (text ?? '').replace(/\s+/gu, ' ').trim();

function firstChild(parent: Element, namespace: string, name: string): Element | undefined {
  return childElements(parent).find((node) => node.namespaceURI === namespace && node.localName === name);
}

interface ManifestScript {
  title: string;
  file: string;
  format: CeltxFormat;
}

/** The scripts in project order: depth first through the sequences from the project's components. */
function scriptOrder(manifest: Document, scripts: Map<string, ManifestScript>): ManifestScript[] {
  const sequences = new Map<string, string[]>();
  for (const seq of Array.from(manifest.getElementsByTagNameNS(rdfNamespace, 'Seq'))) {
    const items: string[] = [];
    for (const node of childElements(seq)) {
      if (node.namespaceURI === rdfNamespace && node.localName === 'li') {
        const resource = attribute(node, rdfNamespace, 'resource');
        if (resource !== null) items.push(resource);
      }
    }
    sequences.set(attribute(seq, rdfNamespace, 'about') ?? '', items);
  }
  const ordered: ManifestScript[] = [];
  const visited = new Set<string>();
  const visit = (resource: string) => {
    if (visited.has(resource)) return;
    visited.add(resource);
    const script = scripts.get(resource);
    if (script !== undefined) ordered.push(script);
    else for (const item of sequences.get(resource) ?? []) visit(item);
  };
  const project = manifest.getElementsByTagNameNS(celtxNamespace, 'Project')[0];
  const components = project === undefined ? undefined : project.getElementsByTagNameNS(celtxNamespace, 'components')[0];
  const start = components === undefined ? null : attribute(components, rdfNamespace, 'resource');
  if (start !== null) visit(start);
  const taken = new Set(ordered);
  for (const script of scripts.values()) if (!taken.has(script)) ordered.push(script);
  return ordered;
}

const breakdownWords: [string[], BreakdownCategory][] = [
  [['extra'], 'extras'],
  [['stunt'], 'stunts'],
  [['vehicle'], 'vehicles'],
  [['prop'], 'props'],
  [['wardrobe', 'costume'], 'wardrobe'],
  [['makeup', 'hair'], 'makeup'],
  [['animal', 'livestock'], 'animals'],
  [['optical', 'visual', 'vfx'], 'vfx'],
  [['effect', 'fx'], 'effects'],
  [['music'], 'music'],
  [['sound'], 'sound'],
  [['dressing', 'construction', 'set'], 'setDressing'],
  [['equipment', 'camera'], 'equipment'],
  [['weapon'], 'weapons'],
  [['green'], 'greenery'],
  [['security'], 'security'],
  [['labor', 'labour'], 'labor'],
  [['misc'], 'misc'],
];
const skippedKinds = new Set(['Actor', 'Location', 'Scene', 'Document', 'Project', 'DepartmentList', 'Department', 'Folder']);

export function breakdownCategoryOf(localName: string): BreakdownCategory | undefined {
  const lower = localName.toLowerCase();
  const found = breakdownWords.find(([words]) => words.some((word) => lower.includes(word)));
  return found !== undefined && breakdownCategories.includes(found[1]) ? found[1] : undefined;
}

function attributeByLocalName(element: Element, name: string): string {
  for (const attr of Array.from(element.attributes)) if (attr.localName === name) return attr.value.trim();
  return '';
}

function readCatalog(manifest: Document): ImportCatalog {
  const catalog: ImportCatalog = { roles: [], elements: [] };
  const roleNames = new Set<string>();
  const itemKeys = new Set<string>();
  for (const element of Array.from(manifest.getElementsByTagNameNS(celtxNamespace, '*'))) {
    const title = collapse(attribute(element, dcNamespace, 'title'));
    const kind = element.localName;
    if (title === '' || !/^\p{Lu}/u.test(kind) || skippedKinds.has(kind)) continue;
    const description = (attribute(element, dcNamespace, 'description') ?? '').trim();
    if (kind === 'Cast') {
      const key = title.toUpperCase();
      if (roleNames.has(key)) continue;
      roleNames.add(key);
      catalog.roles.push({
        name: title,
        description,
        fullName: attributeByLocalName(element, 'character-full-name'),
        function: attributeByLocalName(element, 'character-princ_func'),
        keywords: (attribute(element, celtxNamespace, 'tags') ?? '').trim(),
      });
      continue;
    }
    const category = breakdownCategoryOf(kind);
    if (category === undefined) continue;
    const key = `${category}\n${title.toLowerCase()}`;
    if (itemKeys.has(key)) continue;
    itemKeys.add(key);
    catalog.elements.push({ category, name: title, description });
  }
  return catalog;
}

function refuseLongManifest(bytes: Uint8Array): void {
  const documents = decodeText(bytes).match(/<(?:[A-Za-z_][\w.-]*:)?Document[\t\n\r />]/gu)?.length ?? 0;
  if (documents > maxCeltxDocuments) throw new ImportFormatError('too_large', documentsRefusal);
}

export async function readCeltxProject(bytes: Uint8Array): Promise<CeltxProject> {
  const archive = new ZipArchive(bytes);
  const manifestBytes = await archive.read('project.rdf');
  if (manifestBytes === undefined) throw new ImportFormatError('unreadable', 'no Celtx project');
  refuseLongManifest(manifestBytes);
  refuseDeepNesting(manifestBytes);
  const manifest = parseXml(manifestBytes);

  const scripts = new Map<string, ManifestScript>();
  const sketches: { title: string; file: string }[] = [];
  for (const document of Array.from(manifest.getElementsByTagNameNS(celtxNamespace, 'Document'))) {
    const file = attribute(document, celtxNamespace, 'localFile');
    const doctype = firstChild(document, celtxNamespace, 'doctype') ?? document.getElementsByTagNameNS(celtxNamespace, 'doctype')[0];
    const resource = doctype === undefined ? null : attribute(doctype, rdfNamespace, 'resource');
    if (file === null || resource === null || !resource.startsWith(celtxNamespace)) continue;
    const kind = resource.slice(celtxNamespace.length);
    if (sketchDoctypes.has(kind)) {
      sketches.push({ title: collapse(attribute(document, dcNamespace, 'title')), file });
      continue;
    }
    const format = scriptDoctypes[kind];
    if (format === undefined) continue;
    const about = attribute(document, rdfNamespace, 'about') ?? `#${scripts.size}`;
    if (!scripts.has(about)) scripts.set(about, { title: collapse(attribute(document, dcNamespace, 'title')), file, format });
  }

  let listed = scriptOrder(manifest, scripts);
  if (scripts.size === 0) {
    listed = archive.entries
      .filter((entry) => /^script-[A-Za-z0-9_-]+\.html$/u.test(entry.name))
      .map((entry) => ({ title: '', file: entry.name, format: 'screenplay' as const }));
  }

  const read: CeltxScript[] = [];
  const readFiles = new Map<string, Document>();
  for (const script of listed) {
    let html = readFiles.get(script.file);
    if (html === undefined) {
      const data = await archive.read(script.file);
      if (data === undefined) continue;
      html = parseHtml(data);
      readFiles.set(script.file, html);
    }
    read.push({ title: script.title, html, format: script.format === 'screenplay' ? undefined : script.format });
  }
  if (read.length === 0) throw new ImportFormatError('unreadable', 'no script in the project');

  const drawings: ImportSketch[] = [];
  for (const sketch of sketches) {
    if (archive.entry(sketch.file) === undefined) continue;
    try {
      const bytes = (await archive.read(sketch.file))!;
      refuseDeepNesting(bytes);
      const shapes = convertSketch(parseXml(bytes), newElementId);
      if (shapes.length > 0) drawings.push({ name: sketch.title, shapes });
    } catch (failure) {
      console.warn('A Celtx sketch could not be read.', failure);
    }
  }
  const catalog = readCatalog(manifest);
  if (drawings.length > 0) catalog.sketches = drawings;
  const project = manifest.getElementsByTagNameNS(celtxNamespace, 'Project')[0];
  return { title: project === undefined ? '' : collapse(attribute(project, dcNamespace, 'title')), scripts: read, catalog };
}

// ---- one script ------------------------------------------------------------------------------

type Mapped = TextElementType | 'scene_heading';
type Column = 'script' | 'audio' | 'av' | 'comic';

// Per class: screenplay and stage play, audio, AV, comic. Undefined means action with a warning.
const classMap: Record<string, [Mapped | undefined, Mapped | undefined, Mapped | undefined, Mapped | undefined]> = {
  sceneheading: ['scene_heading', 'scene_heading', 'scene_heading', 'scene_heading'],
  action: ['action', 'action', 'action', 'action'],
  character: ['character', 'character', 'character', 'character'],
  dialog: ['dialogue', 'dialogue', 'dialogue', 'dialogue'],
  parenthetical: ['parenthetical', 'parenthetical', 'parenthetical', 'parenthetical'],
  transition: ['transition', 'transition', 'transition', 'transition'],
  shot: ['shot', 'shot', 'shot', 'shot'],
  act: ['centered', 'centered', 'centered', 'centered'],
  caption: ['action', 'action', 'action', 'caption'],
  sound: ['action', 'sound', 'sound', 'sound'],
  voice: ['action', 'character', 'character', 'action'],
  music: ['action', 'music', 'music', 'action'],
  text: ['action', 'action', 'action', 'action'],
  '': ['action', 'action', 'action', 'action'],
  page: [undefined, undefined, undefined, 'page'],
  panel: [undefined, undefined, undefined, 'panel'],
  balloon: [undefined, undefined, undefined, 'dialogue'],
  sfx: [undefined, undefined, undefined, 'sound'],
};
const columnIndex: Record<Column, number> = { script: 0, audio: 1, av: 2, comic: 3 };

function columnOf(format: ScriptFormat | undefined): Column {
  if (format === 'audio' || format === 'av' || format === 'comic') return format;
  return 'script';
}

const classes = (element: Element) => (element.getAttribute('class') ?? '').trim().toLowerCase().split(/\s+/u);

function styleMarks(style: string): Mark[] {
  const marks: Mark[] = [];
  const value = (name: string) => new RegExp(`(?:^|;)\\s*${name}\\s*:\\s*([^;]*)`, 'iu').exec(style)?.[1]?.trim().toLowerCase() ?? '';
  const weight = value('font-weight');
  if (weight === 'bold' || (/^\d+$/u.test(weight) && Number(weight) >= 600 && Number(weight) <= 900)) marks.push('bold');
  if (value('font-style') === 'italic') marks.push('italic');
  if (/(?:^|;)\s*text-decoration[\w-]*\s*:[^;]*underline/iu.test(style)) marks.push('underline');
  return marks;
}

/** The runs of a paragraph, white space collapsed as a browser would, and the notes inside it. */
export function paragraphRuns(paragraph: Element): { runs: TextRun[]; notes: string[] } {
  const chars: { text: string; marks: Mark[] }[] = [];
  const notes: string[] = [];
  const last = () => chars[chars.length - 1]?.text;
  const walk = (node: Node, marks: Mark[]) => {
    if (node.nodeType === node.TEXT_NODE) {
      for (const character of node.nodeValue ?? '') {
        if (/[ \t\n\r\f]/u.test(character)) {
          if (chars.length === 0 || last() === ' ' || last() === '\n') continue;
          chars.push({ text: ' ', marks });
        } else {
          chars.push({ text: character, marks });
        }
      }
      return;
    }
    if (node.nodeType !== node.ELEMENT_NODE) return;
    const element = node as Element;
    const name = element.localName.toLowerCase();
    if (name === 'br') {
      if (chars.length === 0) return;
      if (last() === ' ') chars.pop();
      chars.push({ text: '\n', marks: [] });
      return;
    }
    const kinds = classes(element);
    if (kinds.includes('note')) {
      const note = (element.getAttribute('text') ?? '').trim();
      if (note !== '') notes.push(note);
      return;
    }
    if (kinds.includes('media')) return;
    const inner = new Set(marks);
    if (name === 'b' || name === 'strong') inner.add('bold');
    if (name === 'i' || name === 'em') inner.add('italic');
    if (name === 'u') inner.add('underline');
    for (const mark of styleMarks(element.getAttribute('style') ?? '')) inner.add(mark);
    for (let child = element.firstChild; child !== null; child = child.nextSibling) walk(child, [...inner]);
  };
  for (let child = paragraph.firstChild; child !== null; child = child.nextSibling) walk(child, []);
  while (last() === ' ' || last() === '\n') chars.pop();
  const runs: TextRun[] = [];
  for (const { text, marks } of chars) appendRun(runs, text, marks);
  return { runs, notes };
}

function metaLines(html: Document, name: string): string[] {
  for (const meta of Array.from(html.getElementsByTagName('meta'))) {
    if (meta.getAttribute('name') === name) {
      return (meta.getAttribute('content') ?? '')
        .trim()
        .split(/\r\n|\r|\n/u)
        .map((line) => line.trim())
        .filter((line) => line !== '');
    }
  }
  return [];
}

const labelOnly = /^(?:page|seite|panel)\s+[\p{L}\p{N}-]+\.?$/iu;

export function readCeltxScript(
  html: Document,
  options: ImportOptions,
): { document: ImportResult['document']; warnings: ImportWarning[] } {
  const warnings = new WarningList();
  const column = columnIndex[columnOf(options.scriptFormat)];
  const elements: ScriptElement[] = [];
  const numbers: ImportedNumber[] = [];
  for (const node of childElements(htmlBody(html))) {
    const name = node.localName.toLowerCase();
    if (name === 'div') {
      const lastElement = elements[elements.length - 1];
      if (classes(node).includes('hardbreak') && lastElement !== undefined && lastElement.type !== 'page_break') {
        elements.push({ id: newElementId(), type: 'page_break' });
      }
      continue;
    }
    if (name !== 'p') continue;
    const kind = (node.getAttribute('class') ?? '').trim().toLowerCase();
    let type = classMap[kind]?.[column];
    if (type === undefined) {
      warnings.add('unknown_paragraphs');
      type = 'action';
    }
    const read = paragraphRuns(node);
    const numbered = type === 'page' || type === 'panel';
    const runs = numbered && labelOnly.test(read.runs.map((run) => run.text).join('').trim()) ? [] : read.runs;
    if (runs.length > 0 || numbered) {
      if (type === 'scene_heading') {
        const heading: SceneHeadingElement = { id: newElementId(), type, content: runs };
        const number = (node.getAttribute('scenestr') ?? '').trim();
        if (number !== '') numbers.push({ heading, number });
        elements.push(heading);
      } else {
        elements.push({ id: newElementId(), type, content: runs } as ScriptElement);
      }
    }
    for (const note of read.notes) elements.push({ id: newElementId(), type: 'note', content: [{ text: note }] });
  }
  const headingCount = elements.filter((element) => element.type === 'scene_heading').length;
  if (lockImportedSceneNumbers(numbers, headingCount)) warnings.add('scene_numbers_dropped');

  const titlePage = emptyTitlePage(options.fallbackTitle);
  const title = htmlTitle(html);
  titlePage.title = title === '' ? options.fallbackTitle : title;
  titlePage.credit = metaLines(html, 'CX.byline').join(' ');
  titlePage.authors = metaLines(html, 'Author');
  titlePage.source = metaLines(html, 'DC.source').join('\n');
  titlePage.contact = metaLines(html, 'CX.contact').join('\n');
  if (metaLines(html, 'DC.rights').length > 0) warnings.add('unknown_title_fields');

  return { document: buildImportedContent(elements, titlePage, options), warnings: warnings.list() };
}

const hasCatalog = (catalog: ImportCatalog) => catalog.roles.length > 0 || catalog.elements.length > 0 || catalog.sketches !== undefined;

export function readCeltx(project: CeltxProject, options: ImportOptions): ImportResult {
  const read = project.scripts.map((script) => {
    const scriptOptions: ImportOptions = { ...options, fallbackTitle: script.title !== '' ? script.title : options.fallbackTitle };
    if (script.format !== undefined) scriptOptions.scriptFormat = script.format;
    else delete scriptOptions.scriptFormat;
    return { title: script.title, ...readCeltxScript(script.html, scriptOptions) };
  });
  const catalog = hasCatalog(project.catalog) ? { catalog: project.catalog } : {};
  const first = read[0]!;
  if (read.length === 1) {
    return { document: first.document, warnings: first.warnings, ...(project.title !== '' ? { title: project.title } : {}), ...catalog };
  }
  const warnings = new WarningList();
  for (const script of read) for (const code of script.warnings) warnings.add(code);
  return {
    document: first.document,
    warnings: warnings.list(),
    title: project.title !== '' ? project.title : options.fallbackTitle,
    parts: read.map((script) => ({ title: script.title, document: script.document })),
    ...catalog,
  };
}

/** The body text of every script, for the language guess. */
export function celtxPlainText(project: CeltxProject): string {
  return project.scripts.map((script) => htmlBody(script.html)?.textContent ?? '').join('\n');
}
