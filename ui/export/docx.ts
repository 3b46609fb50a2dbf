/**
 * Writes a script as a Word document (WordprocessingML in a ZIP package): one paragraph style per
 * element type with the element's indents, spacing, capitals and keep rules, a title page section,
 * dual dialogue as two-column tables, pictures as inline drawings, header and footer, and the
 * document properties. Notes, sections and page-break elements give no paragraphs; omitted scenes
 * keep only their heading, as the omitted label.
 */
import {
  expandSlotKeeping,
  fieldValues,
  type BandTexts,
  type HeaderFooter,
  type HeaderFooterField,
} from '../screenplay/headerFooter';
import { imagePlaceholder } from '../screenplay/comic';
import { canonicalMarks } from '../screenplay/content';
import type { ElementType, ImageElement, ScreenplayContent, ScriptElement, TextRun } from '../screenplay/contentSchema';
import { conventionsFor } from '../screenplay/conventions';
import type { ElementGeometry } from '../screenplay/formats';
import { imageMetrics } from '../screenplay/images';
import { layoutDocument, type LayoutPage } from '../screenplay/layout/layoutDocument';
import { dualColumns, isDualType, resolveProfile, type ResolvedProfile } from '../screenplay/profiles';
import { todayIso } from '../screenplay/revisions';
import { indexContent, type DualRun } from '../screenplay/sceneIndex';
import { writeZip, type ZipEntry } from '../screenplay/zip/zipWriter';
import { escapeXmlText, withoutTrailingCaret } from './writerText';

export type DocxImages = ReadonlyMap<string, { mime: string; data: Uint8Array }>;

export interface DocxOptions {
  /** The product name, written as the application of the document. */
  creator: string;
  images?: DocxImages | undefined;
  /** The script's own header and footer; none gives the standard page number. */
  headerFooter?: HeaderFooter | null | undefined;
  /** The date for the header and footer field, YYYY-MM-DD; today's local date when absent. */
  date?: string | undefined;
  /** The time of writing; now when absent. */
  now?: Date | undefined;
}

const twipsPerColumn = 144;
const twipsPerRow = 240;
const emuPerColumn = 91440;
const emuPerRow = 152400;
const textColumns = 60;
const fontName = 'Courier New';

const ns = {
  w: 'http://schemas.openxmlformats.org/wordprocessingml/2006/main',
  r: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
  wp: 'http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing',
  a: 'http://schemas.openxmlformats.org/drawingml/2006/main',
  pic: 'http://schemas.openxmlformats.org/drawingml/2006/picture',
  rel: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
  pkg: 'http://schemas.openxmlformats.org/package/2006/relationships',
};

const declaration = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';

interface StyleSpec {
  id: string;
  name: string;
  keepNext?: true;
  keepLines?: true;
}

export const elementStyles: Readonly<Partial<Record<ElementType, StyleSpec>>> = {
  scene_heading: { id: 'SceneHeading', name: 'Scene Heading', keepNext: true, keepLines: true },
  action: { id: 'Action', name: 'Action' },
  character: { id: 'Character', name: 'Character', keepNext: true, keepLines: true },
  parenthetical: { id: 'Parenthetical', name: 'Parenthetical', keepNext: true, keepLines: true },
  dialogue: { id: 'Dialogue', name: 'Dialogue', keepLines: true },
  transition: { id: 'Transition', name: 'Transition', keepLines: true },
  shot: { id: 'Shot', name: 'Shot', keepNext: true },
  lyrics: { id: 'Lyrics', name: 'Lyrics', keepLines: true },
  centered: { id: 'Centered', name: 'Centered' },
  sound: { id: 'Sound', name: 'Sound' },
  music: { id: 'Music', name: 'Music' },
  page: { id: 'ComicPage', name: 'Comic Page', keepNext: true },
  panel: { id: 'Panel', name: 'Panel', keepNext: true },
  caption: { id: 'Caption', name: 'Caption' },
  choice: { id: 'Choice', name: 'Choice' },
};

export interface PageSetup {
  width: number;
  height: number;
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/** Page size and margins in twips: wider than 8.4 inches is US Letter, otherwise A4. */
export function pageSetup(profile: ResolvedProfile): PageSetup {
  const letter = profile.widthInches > 8.4;
  const width = letter ? 12240 : 11906;
  const height = letter ? 15840 : 16838;
  const left = Math.round(profile.marginLeft * twipsPerColumn);
  const top = profile.marginTop * twipsPerRow;
  return {
    width,
    height,
    left,
    right: width - left - textColumns * twipsPerColumn,
    top,
    bottom: height - top - profile.linesPerPage * twipsPerRow,
  };
}

const esc = (text: string) => escapeXmlText(text);
const attr = (text: string) => escapeXmlText(text, true);

function sectionXml(setup: PageSetup, references: string, extra: string, bottomLess = 0): string {
  return (
    `<w:sectPr>${references}` +
    `<w:pgSz w:w="${setup.width}" w:h="${setup.height}"/>` +
    `<w:pgMar w:top="${setup.top}" w:right="${setup.right}" w:bottom="${setup.bottom - bottomLess}" w:left="${setup.left}" w:header="720" w:footer="720" w:gutter="0"/>` +
    `${extra}</w:sectPr>`
  );
}

function runXml(run: TextRun): string {
  const marks = canonicalMarks(run.marks);
  let props = '';
  if (marks.includes('bold')) props += '<w:b/>';
  if (marks.includes('italic')) props += '<w:i/>';
  if (marks.includes('underline')) props += '<w:u w:val="single"/>';
  const pieces = run.text.split('\n').map((piece) => `<w:t xml:space="preserve">${esc(piece)}</w:t>`);
  return `<w:r>${props !== '' ? `<w:rPr>${props}</w:rPr>` : ''}${pieces.join('<w:br/>')}</w:r>`;
}

function textRun(text: string): string {
  return `<w:r><w:t xml:space="preserve">${esc(text)}</w:t></w:r>`;
}

interface ParagraphExtras {
  pageBreak?: boolean;
  keepNext?: boolean;
  indent?: { left: number; right: number };
}

function paragraphXml(style: string | undefined, inner: string, extras: ParagraphExtras = {}): string {
  let props = style !== undefined ? `<w:pStyle w:val="${style}"/>` : '';
  if (extras.keepNext === true) props += '<w:keepNext/>';
  if (extras.pageBreak === true) props += '<w:pageBreakBefore/>';
  if (extras.indent !== undefined) props += `<w:ind w:left="${extras.indent.left}" w:right="${extras.indent.right}"/>`;
  return `<w:p>${props !== '' ? `<w:pPr>${props}</w:pPr>` : ''}${inner}</w:p>`;
}

type TextualElement = Exclude<ScriptElement, { type: 'page_break' | 'image' }>;

interface Walk {
  content: ScreenplayContent;
  profile: ResolvedProfile;
  setup: PageSetup;
  locale: string;
  omittedLabel: string;
  media: Map<string, Media>;
  images: DocxImages;
}

interface Media {
  relId: string;
  fileName: string;
  extension: 'png' | 'jpeg';
  data: Uint8Array;
}

/** The element's runs as they print: a cue without its caret, upper case where the geometry asks for it. */
function printedRuns(element: TextualElement, geometry: ElementGeometry, locale: string): TextRun[] {
  const runs = element.type === 'character' ? withoutTrailingCaret(element.content) : element.content;
  return runs
    .map((run) => (geometry.uppercase ? { ...run, text: run.text.toLocaleUpperCase(locale) } : run))
    .filter((run) => run.text !== '');
}

function elementParagraph(element: TextualElement, walk: Walk, extras: ParagraphExtras, omitted = false): string {
  const style = elementStyles[element.type]!.id;
  const geometry = walk.profile.elements[element.type];
  const inner = omitted ? textRun(walk.omittedLabel) : printedRuns(element, geometry, walk.locale).map(runXml).join('');
  return paragraphXml(style, inner, extras);
}

const printable = (element: ScriptElement, profile: ResolvedProfile): element is TextualElement =>
  element.type !== 'page_break' && element.type !== 'image' && elementStyles[element.type] !== undefined && profile.elements[element.type].printable;

/** The picture's kind read from its bytes; only PNG and JPEG are embedded. */
export function pictureKind(data: Uint8Array): 'png' | 'jpeg' | undefined {
  if (data.length >= 8 && [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a].every((byte, i) => data[i] === byte)) return 'png';
  if (data.length >= 3 && data[0] === 0xff && data[1] === 0xd8 && data[2] === 0xff) return 'jpeg';
  return undefined;
}

function mediaFor(element: ImageElement, walk: Walk): Media | undefined {
  const known = walk.media.get(element.asset);
  if (known !== undefined) return known;
  const stored = walk.images.get(element.asset);
  const kind = stored !== undefined && /^image\/(png|jpe?g)$/u.test(stored.mime) ? pictureKind(stored.data) : undefined;
  if (stored === undefined || kind === undefined) return undefined;
  const media: Media = {
    relId: `rIdImage${walk.media.size + 1}`,
    fileName: `${element.asset}.${kind}`,
    extension: kind,
    data: stored.data,
  };
  walk.media.set(element.asset, media);
  return media;
}

function drawingXml(element: ImageElement, media: Media, id: number, walk: Walk): string {
  const metrics = imageMetrics(element, walk.profile);
  const cx = Math.round(metrics.width * emuPerColumn);
  const cy = Math.round(metrics.height * emuPerRow);
  const caption = element.caption?.trim() ?? '';
  const description = caption !== '' ? ` descr="${attr(caption)}"` : '';
  return (
    `<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0">` +
    `<wp:extent cx="${cx}" cy="${cy}"/><wp:effectExtent l="0" t="0" r="0" b="0"/>` +
    `<wp:docPr id="${id}" name="Picture ${id}"${description}/>` +
    `<wp:cNvGraphicFramePr><a:graphicFrameLocks xmlns:a="${ns.a}" noChangeAspect="1"/></wp:cNvGraphicFramePr>` +
    `<a:graphic xmlns:a="${ns.a}"><a:graphicData uri="${ns.pic}"><pic:pic xmlns:pic="${ns.pic}">` +
    `<pic:nvPicPr><pic:cNvPr id="${id}" name="${attr(media.fileName)}"/><pic:cNvPicPr/></pic:nvPicPr>` +
    `<pic:blipFill><a:blip r:embed="${media.relId}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>` +
    `<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr>` +
    `</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>`
  );
}

/** The cell paragraphs of one side of a dual block or column pair. */
function cellXml(elements: readonly ScriptElement[], walk: Walk, offset: number, width: number, columns: boolean): string {
  const paragraphs: string[] = [];
  for (const element of elements) {
    if (!printable(element, walk.profile)) continue;
    const own = walk.profile.elements[element.type];
    const geometry = !columns && isDualType(element.type) ? dualColumns[element.type] : { indent: own.indent - offset, width: own.width };
    const left = Math.max(0, geometry.indent);
    const indent = { left: left * twipsPerColumn, right: Math.max(0, (width - left - geometry.width) * twipsPerColumn) };
    paragraphs.push(elementParagraph(element, walk, { indent }));
  }
  return paragraphs.length > 0 ? paragraphs.join('') : '<w:p/>';
}

function tableRowXml(run: DualRun, walk: Walk, leftWidth: number): string {
  const elements = walk.content.elements;
  const rightWidth = textColumns - leftWidth;
  const columns = run.columns === true;
  const cell = (width: number, inner: string) => `<w:tc><w:tcPr><w:tcW w:w="${width * twipsPerColumn}" w:type="dxa"/></w:tcPr>${inner}</w:tc>`;
  return (
    '<w:tr><w:trPr><w:cantSplit/></w:trPr>' +
    cell(leftWidth, cellXml(elements.slice(run.leftStart, run.rightStart), walk, 0, leftWidth, columns)) +
    cell(rightWidth, cellXml(elements.slice(run.rightStart, run.end), walk, leftWidth, rightWidth, columns)) +
    '</w:tr>'
  );
}

function tableStart(leftWidth: number): string {
  return (
    '<w:tbl><w:tblPr><w:tblStyle w:val="TableNormal"/>' +
    `<w:tblW w:w="${textColumns * twipsPerColumn}" w:type="dxa"/><w:tblLayout w:type="fixed"/><w:tblLook w:val="0000"/></w:tblPr>` +
    `<w:tblGrid><w:gridCol w:w="${leftWidth * twipsPerColumn}"/><w:gridCol w:w="${(textColumns - leftWidth) * twipsPerColumn}"/></w:tblGrid>`
  );
}

/** One paragraph per grid row of the title page, from the top margin to its last used row. */
function titlePageXml(page: LayoutPage, walk: Walk): string {
  const { profile, setup } = walk;
  const rows = new Map<number, { column: number; text: string }[]>();
  let last = profile.marginTop;
  for (const line of page.lines) {
    const text = line.runs.map((run) => run.text).join('');
    const pieces = rows.get(line.row) ?? [];
    pieces.push({ column: line.column, text });
    rows.set(line.row, pieces);
    last = Math.max(last, line.row);
  }
  const out: string[] = [];
  for (let row = profile.marginTop; row <= last; row++) {
    const pieces = (rows.get(row) ?? []).sort((a, b) => a.column - b.column);
    let text = '';
    let end = pieces[0]?.column ?? 0;
    for (const [i, piece] of pieces.entries()) {
      if (i > 0) text += ' '.repeat(Math.max(3, piece.column - end));
      text += piece.text;
      end = piece.column + piece.text.length;
    }
    let props = '';
    if (pieces.length > 0) props += `<w:ind w:left="${(pieces[0]!.column - profile.marginLeft) * twipsPerColumn}" w:right="-720"/>`;
    if (row === last) props += sectionXml(setup, '', '', twipsPerRow);
    out.push(`<w:p>${props !== '' ? `<w:pPr>${props}</w:pPr>` : ''}${text !== '' ? textRun(text) : ''}</w:p>`);
  }
  return out.join('');
}

function bodyXml(walk: Walk, dual: readonly DualRun[], titlePage: LayoutPage | null, model: HeaderFooter | null): string {
  const { content, profile } = walk;
  const out: string[] = [];
  let pending = false;
  // Anything at all (the title page too) and anything of the script.
  let written = false;
  let scriptWritten = false;
  let lastWasTable = false;
  let tableOpen = false;
  let pictureId = 0;
  const leftWidth = profile.columns?.rightColumn ?? dualColumns.rightColumn;
  const closeTable = () => {
    if (tableOpen) out.push('</w:tbl>');
    tableOpen = false;
  };
  const paragraph = (xml: string) => {
    closeTable();
    out.push(xml);
    pending = false;
    written = true;
    scriptWritten = true;
    lastWasTable = false;
  };

  if (titlePage !== null && titlePage.lines.length > 0) {
    out.push(titlePageXml(titlePage, walk));
    pending = true;
    written = true;
  }

  const blocks = new Map(dual.map((run) => [run.leftStart, run]));
  let omitted = false;
  const elements = content.elements;
  for (let i = 0; i < elements.length; i++) {
    const element = elements[i]!;
    if (element.type === 'scene_heading') omitted = element.scene?.omitted === true;
    else if (omitted) continue;

    if (element.type === 'page_break') {
      if (written) pending = true;
      continue;
    }
    const block = blocks.get(i);
    if (block !== undefined) {
      // Right after the title page its section break already starts the page; a break run there
      // would leave a blank page.
      if (pending && scriptWritten) paragraph('<w:p><w:r><w:br w:type="page"/></w:r></w:p>');
      pending = false;
      if (!tableOpen) out.push(tableStart(leftWidth));
      tableOpen = true;
      out.push(tableRowXml(block, walk, leftWidth));
      written = true;
      scriptWritten = true;
      lastWasTable = true;
      i = block.end - 1;
      continue;
    }
    if (element.type === 'image') {
      const media = mediaFor(element, walk);
      const caption = element.caption?.trim() ?? '';
      if (media === undefined) {
        paragraph(paragraphXml('ScriptImage', textRun(imagePlaceholder(element, conventionsFor(content.meta.language))), { pageBreak: pending }));
        continue;
      }
      pictureId += 1;
      paragraph(paragraphXml('ScriptImage', drawingXml(element, media, pictureId, walk), { pageBreak: pending, keepNext: caption !== '' }));
      if (caption !== '') paragraph(paragraphXml('ScriptImageCaption', textRun(caption)));
      continue;
    }
    if (!printable(element, profile)) continue;
    paragraph(elementParagraph(element, walk, { pageBreak: pending }, element.type === 'scene_heading' && omitted));
  }
  closeTable();
  if (!scriptWritten || lastWasTable) out.push('<w:p/>');

  let references = '<w:headerReference w:type="default" r:id="rIdHeader"/><w:headerReference w:type="first" r:id="rIdFirstHeader"/>';
  if (model !== null) references += '<w:footerReference w:type="default" r:id="rIdFooter"/><w:footerReference w:type="first" r:id="rIdFirstFooter"/>';
  out.push(sectionXml(walk.setup, references, '<w:pgNumType w:start="1"/><w:titlePg/>'));
  return out.join('');
}

function documentXml(body: string, drawings: boolean): string {
  const wp = drawings ? ` xmlns:wp="${ns.wp}"` : '';
  return `${declaration}<w:document xmlns:w="${ns.w}" xmlns:r="${ns.r}"${wp}><w:body>${body}</w:body></w:document>`;
}

function stylesXml(content: ScreenplayContent, profile: ResolvedProfile, language: string): string {
  const fonts = `<w:rFonts w:ascii="${fontName}" w:hAnsi="${fontName}" w:cs="${fontName}" w:eastAsia="${fontName}"/>`;
  const styles: string[] = [
    `<w:docDefaults><w:rPrDefault><w:rPr>${fonts}<w:sz w:val="24"/><w:szCs w:val="24"/><w:lang w:val="${language}"/></w:rPr></w:rPrDefault>` +
      '<w:pPrDefault><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="exact"/></w:pPr></w:pPrDefault></w:docDefaults>',
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>',
    '<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/>' +
      '<w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="0" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="0" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>',
  ];
  const custom = (id: string, name: string, pPr: string, rPr = '') =>
    `<w:style w:type="paragraph" w:customStyle="1" w:styleId="${id}"><w:name w:val="${name}"/><w:basedOn w:val="Normal"/><w:qFormat/>` +
    `<w:pPr>${pPr}</w:pPr>${rPr !== '' ? `<w:rPr>${rPr}</w:rPr>` : ''}</w:style>`;

  for (const [type, spec] of Object.entries(elementStyles) as [ElementType, StyleSpec][]) {
    const geometry = profile.elements[type];
    if (!geometry.printable) continue;
    let pPr = '';
    if (spec.keepNext === true) pPr += '<w:keepNext/>';
    if (spec.keepLines === true) pPr += '<w:keepLines/>';
    pPr += `<w:spacing w:before="${geometry.spaceBefore * twipsPerRow}" w:after="0" w:line="240" w:lineRule="exact"/>`;
    pPr += `<w:ind w:left="${geometry.indent * twipsPerColumn}" w:right="${Math.max(0, (textColumns - geometry.indent - geometry.width) * twipsPerColumn)}"/>`;
    if (geometry.align !== 'left') pPr += `<w:jc w:val="${geometry.align}"/>`;
    let rPr = '';
    if (geometry.italic) rPr += '<w:i/>';
    if (geometry.uppercase) rPr += '<w:caps/>';
    styles.push(custom(spec.id, spec.name, pPr, rPr));
  }
  if (content.elements.some((element) => element.type === 'image')) {
    const before = profile.elements.image.spaceBefore * twipsPerRow;
    styles.push(custom('ScriptImage', 'Script Image', `<w:spacing w:before="${before}" w:after="0" w:line="240" w:lineRule="auto"/><w:jc w:val="center"/>`));
    styles.push(custom('ScriptImageCaption', 'Script Image Caption', '<w:keepLines/><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="exact"/><w:jc w:val="center"/>'));
  }
  return `${declaration}<w:styles xmlns:w="${ns.w}">${styles.join('')}</w:styles>`;
}

function settingsXml(language: string): string {
  return (
    `${declaration}<w:settings xmlns:w="${ns.w}"><w:defaultTabStop w:val="720"/><w:characterSpacingControl w:val="doNotCompress"/>` +
    '<w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat>' +
    `<w:themeFontLang w:val="${language}"/></w:settings>`
  );
}

function fieldRuns(instruction: string, placeholder: string): string {
  return (
    '<w:r><w:fldChar w:fldCharType="begin"/></w:r>' +
    `<w:r><w:instrText xml:space="preserve"> ${instruction} </w:instrText></w:r>` +
    '<w:r><w:fldChar w:fldCharType="separate"/></w:r>' +
    `<w:r><w:t>${placeholder}</w:t></w:r>` +
    '<w:r><w:fldChar w:fldCharType="end"/></w:r>'
  );
}

const liveFields: readonly HeaderFooterField[] = ['page', 'pages'];

function bandXml(band: BandTexts, values: Parameters<typeof expandSlotKeeping>[2]): string {
  const parts = (['left', 'center', 'right'] as const).map((part) =>
    expandSlotKeeping(band[part], liveFields, values)
      .map((piece) => (typeof piece === 'string' ? textRun(piece) : piece.field === 'page' ? fieldRuns('PAGE', '2') : fieldRuns('SECTIONPAGES', '1')))
      .join(''),
  );
  while (parts.length > 1 && parts[parts.length - 1] === '') parts.pop();
  const tabs = '<w:tabs><w:tab w:val="center" w:pos="4320"/><w:tab w:val="right" w:pos="8640"/></w:tabs>';
  return `<w:p><w:pPr>${tabs}</w:pPr>${parts.join('<w:r><w:tab/></w:r>')}</w:p>`;
}

function headerFooterPart(kind: 'hdr' | 'ftr', paragraph: string): string {
  return `${declaration}<w:${kind} xmlns:w="${ns.w}" xmlns:r="${ns.r}">${paragraph}</w:${kind}>`;
}

function headerFooterParts(content: ScreenplayContent, model: HeaderFooter | null, date: string): ZipEntry[] {
  if (model === null) {
    return [
      { name: 'word/header1.xml', data: headerFooterPart('hdr', `<w:p><w:pPr><w:jc w:val="right"/></w:pPr>${fieldRuns('PAGE', '2')}${textRun('.')}</w:p>`) },
      { name: 'word/header2.xml', data: headerFooterPart('hdr', '<w:p/>') },
    ];
  }
  const values = { ...fieldValues(content.meta, { label: '', pages: 1, round: null, date }), revision: '' };
  const header = bandXml(model.header, values);
  const footer = bandXml(model.footer, values);
  return [
    { name: 'word/header1.xml', data: headerFooterPart('hdr', header) },
    { name: 'word/header2.xml', data: headerFooterPart('hdr', model.firstPage ? header : '<w:p/>') },
    { name: 'word/footer1.xml', data: headerFooterPart('ftr', footer) },
    { name: 'word/footer2.xml', data: headerFooterPart('ftr', model.firstPage ? footer : '<w:p/>') },
  ];
}

function contentTypesXml(media: readonly Media[], model: boolean): string {
  const main = 'application/vnd.openxmlformats-officedocument.wordprocessingml';
  const defaults = [
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>',
    '<Default Extension="xml" ContentType="application/xml"/>',
    ...[...new Set(media.map((item) => item.extension))].map((extension) => `<Default Extension="${extension}" ContentType="image/${extension}"/>`),
  ];
  const override = (part: string, type: string) => `<Override PartName="${part}" ContentType="${type}"/>`;
  const overrides = [
    override('/word/document.xml', `${main}.document.main+xml`),
    override('/word/styles.xml', `${main}.styles+xml`),
    override('/word/settings.xml', `${main}.settings+xml`),
    override('/word/header1.xml', `${main}.header+xml`),
    override('/word/header2.xml', `${main}.header+xml`),
    ...(model ? [override('/word/footer1.xml', `${main}.footer+xml`), override('/word/footer2.xml', `${main}.footer+xml`)] : []),
    override('/docProps/core.xml', 'application/vnd.openxmlformats-package.core-properties+xml'),
    override('/docProps/app.xml', 'application/vnd.openxmlformats-officedocument.extended-properties+xml'),
  ];
  return `${declaration}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">${defaults.join('')}${overrides.join('')}</Types>`;
}

function relationshipsXml(list: readonly [string, string, string][]): string {
  const items = list.map(([id, type, target]) => `<Relationship Id="${id}" Type="${type}" Target="${attr(target)}"/>`).join('');
  return `${declaration}<Relationships xmlns="${ns.pkg}">${items}</Relationships>`;
}

function coreXml(content: ScreenplayContent, language: string, now: Date): string {
  const title = content.meta.titlePage.title.trim();
  const authors = content.meta.titlePage.authors.map((author) => author.trim()).filter((author) => author !== '');
  const stamp = `${now.toISOString().slice(0, 19)}Z`;
  return (
    `${declaration}<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" ` +
    'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">' +
    (title !== '' ? `<dc:title>${esc(title)}</dc:title>` : '') +
    (authors.length > 0 ? `<dc:creator>${esc(authors.join(', '))}</dc:creator>` : '') +
    `<dc:language>${language}</dc:language>` +
    `<dcterms:created xsi:type="dcterms:W3CDTF">${stamp}</dcterms:created><dcterms:modified xsi:type="dcterms:W3CDTF">${stamp}</dcterms:modified>` +
    '</cp:coreProperties>'
  );
}

function appXml(creator: string): string {
  return `${declaration}<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>${esc(creator)}</Application></Properties>`;
}

export async function exportDocx(content: ScreenplayContent, options: DocxOptions): Promise<Uint8Array> {
  const profile = resolveProfile(content.meta.formatProfile, content.meta.scriptFormat);
  const conventions = conventionsFor(content.meta.language);
  const language = conventions.locale;
  const model = options.headerFooter ?? null;
  const now = options.now ?? new Date();
  const walk: Walk = {
    content,
    profile,
    setup: pageSetup(profile),
    locale: conventions.locale,
    omittedLabel: conventions.omittedLabel,
    media: new Map(),
    images: options.images ?? new Map(),
  };
  const titlePage = layoutDocument(content, { sceneNumbers: false, titlePage: true }).titlePage;
  const body = bodyXml(walk, indexContent(content).dual, titlePage, model);
  const media = [...walk.media.values()];

  const documentRels: [string, string, string][] = [
    ['rIdStyles', `${ns.rel}/styles`, 'styles.xml'],
    ['rIdSettings', `${ns.rel}/settings`, 'settings.xml'],
    ['rIdHeader', `${ns.rel}/header`, 'header1.xml'],
    ['rIdFirstHeader', `${ns.rel}/header`, 'header2.xml'],
    ...(model !== null
      ? ([
          ['rIdFooter', `${ns.rel}/footer`, 'footer1.xml'],
          ['rIdFirstFooter', `${ns.rel}/footer`, 'footer2.xml'],
        ] as [string, string, string][])
      : []),
    ...media.map((item): [string, string, string] => [item.relId, `${ns.rel}/image`, `media/${item.fileName}`]),
  ];
  const [header1, header2, ...footers] = headerFooterParts(content, model, options.date ?? todayIso(now));
  const entries: ZipEntry[] = [
    { name: '[Content_Types].xml', data: contentTypesXml(media, model !== null) },
    {
      name: '_rels/.rels',
      data: relationshipsXml([
        ['rId1', `${ns.rel}/officeDocument`, 'word/document.xml'],
        ['rId2', 'http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties', 'docProps/core.xml'],
        ['rId3', `${ns.rel}/extended-properties`, 'docProps/app.xml'],
      ]),
    },
    { name: 'word/_rels/document.xml.rels', data: relationshipsXml(documentRels) },
    { name: 'word/document.xml', data: documentXml(body, media.length > 0) },
    { name: 'word/styles.xml', data: stylesXml(content, profile, language) },
    { name: 'word/settings.xml', data: settingsXml(language) },
    header1!,
    header2!,
    ...footers,
    { name: 'docProps/core.xml', data: coreXml(content, language, now) },
    { name: 'docProps/app.xml', data: appXml(options.creator) },
    ...media.map((item) => ({ name: `word/media/${item.fileName}`, data: item.data })),
  ];
  return writeZip(entries, now);
}
