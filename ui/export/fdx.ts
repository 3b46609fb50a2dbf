/**
 * Writes a script as a Final Draft document (FDX, XML, version 4): paragraphs with their types,
 * text styles and revision ids, dual dialogue, scene numbers and synopses, header and footer, the
 * element settings and the paper of the script's page profile, the title page, the revision sets
 * and the (MORE)/(CONTINUED) settings. Notes, sections and pictures are not written.
 */
import {
  expandSlotKeeping,
  fieldValues,
  type BandTexts,
  type HeaderFooter,
} from '../screenplay/headerFooter';
import { canonicalMarks } from '../screenplay/content';
import type { ElementType, ScreenplayContent, ScriptElement, TextRun } from '../screenplay/contentSchema';
import { conventionsFor, type ScriptConventions } from '../screenplay/conventions';
import type { ElementGeometry } from '../screenplay/formats';
import { resolveProfile, type ResolvedProfile } from '../screenplay/profiles';
import { revisionColor, roundLabel, todayIso, type RevisionColor } from '../screenplay/revisions';
import { indexContent, type DualRun } from '../screenplay/sceneIndex';
import { countWrappedLines } from '../screenplay/wrap';
import { escapeXmlStrict, withoutTrailingCaret } from './writerText';

export interface FdxOptions {
  /** The script's own header and footer; none gives the standard page number. */
  headerFooter?: HeaderFooter | null | undefined;
  /** The date for the header and footer field, YYYY-MM-DD; today's local date when absent. */
  date?: string | undefined;
}

const font = 'Courier Final Draft';
const titleLine = 20;
const titleBottomLine = 58;
const textColumns = 60;

export const fdxRevisionColors: Readonly<Record<RevisionColor, string>> = {
  blue: '#C2E0FF',
  pink: '#FFC2E0',
  yellow: '#FFFFA0',
  green: '#C2FFC2',
  goldenrod: '#F0D080',
  buff: '#F0E6C8',
  salmon: '#FFC8B4',
  cherry: '#F0A0B4',
};

const paragraphTypes: Partial<Record<ElementType, string>> = {
  scene_heading: 'Scene Heading',
  action: 'Action',
  character: 'Character',
  parenthetical: 'Parenthetical',
  dialogue: 'Dialogue',
  transition: 'Transition',
  shot: 'Shot',
  lyrics: 'Lyric',
  centered: 'Action',
  sound: 'Sound',
  music: 'Music',
  page: 'Page',
  panel: 'Panel',
  caption: 'Caption',
  choice: 'Choice',
};

interface Setting {
  type: string;
  geometry: ElementType;
  paginateAs: string;
  returnKey: string;
  shortcut: string;
  /** Only written when the script uses this element type. */
  custom?: true;
}

const settings: readonly Setting[] = [
  { type: 'General', geometry: 'action', paginateAs: 'General', returnKey: 'General', shortcut: '0' },
  { type: 'Scene Heading', geometry: 'scene_heading', paginateAs: 'Scene Heading', returnKey: 'Action', shortcut: '1' },
  { type: 'Action', geometry: 'action', paginateAs: 'Action', returnKey: 'Action', shortcut: '2' },
  { type: 'Character', geometry: 'character', paginateAs: 'Character', returnKey: 'Dialogue', shortcut: '3' },
  { type: 'Parenthetical', geometry: 'parenthetical', paginateAs: 'Parenthetical', returnKey: 'Dialogue', shortcut: '4' },
  { type: 'Dialogue', geometry: 'dialogue', paginateAs: 'Dialogue', returnKey: 'Action', shortcut: '5' },
  { type: 'Transition', geometry: 'transition', paginateAs: 'Transition', returnKey: 'Scene Heading', shortcut: '6' },
  { type: 'Shot', geometry: 'shot', paginateAs: 'Scene Heading', returnKey: 'Action', shortcut: '7' },
  { type: 'Lyric', geometry: 'lyrics', paginateAs: 'Dialogue', returnKey: 'Action', shortcut: ';' },
  { type: 'Sound', geometry: 'sound', paginateAs: 'Action', returnKey: 'Character', shortcut: '', custom: true },
  { type: 'Music', geometry: 'music', paginateAs: 'Action', returnKey: 'Character', shortcut: '', custom: true },
  { type: 'Page', geometry: 'page', paginateAs: 'Scene Heading', returnKey: 'Panel', shortcut: '', custom: true },
  { type: 'Panel', geometry: 'panel', paginateAs: 'Scene Heading', returnKey: 'Action', shortcut: '', custom: true },
  { type: 'Caption', geometry: 'caption', paginateAs: 'Dialogue', returnKey: 'Character', shortcut: '', custom: true },
  { type: 'Choice', geometry: 'choice', paginateAs: 'Action', returnKey: 'Choice', shortcut: '', custom: true },
];

type Attributes = readonly (readonly [string, string | undefined])[];

/** A blank, the name, "=" and the escaped value in double quotes; attributes without a value are left out. */
function attrs(list: Attributes): string {
  let out = '';
  for (const [name, value] of list) if (value !== undefined) out += ` ${name}="${escapeXmlStrict(value)}"`;
  return out;
}

const inches = (columns: number) => (columns / 10).toFixed(2);

const fontSpec = (style: string): Attributes => [
  ['AdornmentStyle', '0'],
  ['Background', '#FFFFFFFFFFFF'],
  ['Color', '#000000000000'],
  ['Font', font],
  ['RevisionID', '0'],
  ['Size', '12'],
  ['Style', style],
];

const markNames = { bold: 'Bold', italic: 'Italic', underline: 'Underline' } as const;

function textElement(run: TextRun): string {
  const marks = canonicalMarks(run.marks).map((mark) => markNames[mark]);
  const attributes = attrs([
    ['RevisionID', run.revision !== undefined && run.revision > 0 ? String(run.revision) : undefined],
    ['Style', marks.length > 0 ? marks.join('+') : undefined],
  ]);
  return `<Text${attributes}>${escapeXmlStrict(run.text)}</Text>`;
}

function texts(runs: readonly TextRun[]): string {
  return runs.length === 0 ? '<Text></Text>' : runs.map(textElement).join('');
}

function summaryParagraph(line: string): string {
  const attributes = attrs([
    ['Alignment', 'Left'],
    ['FirstIndent', '0.00'],
    ['Leading', 'Regular'],
    ['LeftIndent', '0.00'],
    ['RightIndent', '1.39'],
    ['SpaceBefore', '0'],
    ['Spacing', '1'],
    ['StartsNewPage', 'No'],
  ]);
  return `<Paragraph${attributes}><Text>${escapeXmlStrict(line)}</Text></Paragraph>`;
}

/** The number each scene heading shows, locked or counted, by the heading's id. */
type SceneNumbers = ReadonlyMap<string, string>;

function paragraph(element: Exclude<ScriptElement, { type: 'page_break' | 'image' }>, indent: string, newPage: boolean, numbers: SceneNumbers): string {
  const type = paragraphTypes[element.type]!;
  const number = element.type === 'scene_heading' ? numbers.get(element.id) : undefined;
  const attributes = attrs([
    ['Type', type],
    ['Number', number !== undefined && number !== '' ? number : undefined],
    ['Alignment', element.type === 'centered' ? 'Center' : undefined],
    ['StartsNewPage', newPage ? 'Yes' : undefined],
  ]);
  let inner = '';
  const synopsis = element.type === 'scene_heading' ? (element.scene?.synopsis ?? '') : '';
  if (synopsis !== '') {
    inner += `<SceneProperties${attrs([['Title', '']])}><Summary>${synopsis.split('\n').map(summaryParagraph).join('')}</Summary></SceneProperties>`;
  }
  const runs = element.type === 'character' ? withoutTrailingCaret(element.content) : element.content;
  inner += texts(runs);
  return `${indent}<Paragraph${attributes}>${inner}</Paragraph>`;
}

const written = (element: ScriptElement): element is Exclude<ScriptElement, { type: 'page_break' | 'image' }> =>
  element.type !== 'page_break' && paragraphTypes[element.type] !== undefined;

function contentLines(content: ScreenplayContent, dual: readonly DualRun[], numbers: SceneNumbers): string[] {
  const elements = content.elements;
  // Column pairs of the AV format are not dual dialogue.
  const dualStarts = new Map<number, number>();
  for (const run of dual) if (run.columns === undefined) dualStarts.set(run.leftStart, run.end);

  const lines = ['  <Content>'];
  let anyWritten = false;
  let newPage = false;
  for (let i = 0; i < elements.length; i++) {
    const element = elements[i]!;
    if (element.type === 'page_break') {
      if (anyWritten) newPage = true;
      continue;
    }
    const end = dualStarts.get(i);
    if (end !== undefined) {
      lines.push(`    <Paragraph${attrs([['StartsNewPage', newPage ? 'Yes' : undefined]])}>`, '      <DualDialogue>');
      for (let j = i; j < end; j++) {
        const inner = elements[j]!;
        if (written(inner)) lines.push(paragraph(inner, '        ', false, numbers));
      }
      lines.push('      </DualDialogue>', '    </Paragraph>');
      i = end - 1;
    } else if (written(element)) {
      lines.push(paragraph(element, '    ', newPage, numbers));
    } else {
      continue;
    }
    anyWritten = true;
    newPage = false;
  }
  lines.push('  </Content>');
  return lines;
}

const bandParts = ['left', 'center', 'right'] as const;
const alignments = { left: 'Left', center: 'Center', right: 'Right' } as const;

function bandParagraphs(band: BandTexts, values: Parameters<typeof expandSlotKeeping>[2]): string[] {
  const out: string[] = [];
  for (const part of bandParts) {
    if (band[part].trim() === '') continue;
    const pieces = expandSlotKeeping(band[part], ['page'], values).map((piece) =>
      typeof piece === 'string' ? `<Text${attrs(fontSpec(''))}>${escapeXmlStrict(piece)}</Text>` : '<DynamicLabel Type="Page #"/>',
    );
    out.push(`      <Paragraph${attrs([['Alignment', alignments[part]]])}>${pieces.length > 0 ? pieces.join('') : `<Text${attrs(fontSpec(''))}></Text>`}</Paragraph>`);
  }
  return out.length > 0 ? out : [emptyBandParagraph()];
}

function emptyBandParagraph(): string {
  return `      <Paragraph${attrs([['Alignment', 'Right']])}><Text${attrs(fontSpec(''))}></Text></Paragraph>`;
}

const yesNo = (value: boolean) => (value ? 'Yes' : 'No');
const blankBand = (band: BandTexts) => bandParts.every((part) => band[part].trim() === '');

function headerFooterLines(content: ScreenplayContent, model: HeaderFooter | null | undefined, date: string, pages: number): string[] {
  if (model === null || model === undefined) {
    return [
      `  <HeaderAndFooter${attrs([['StartingPage', '1'], ['HeaderVisible', 'Yes'], ['HeaderFirstPage', 'No'], ['FooterVisible', 'No'], ['FooterFirstPage', 'Yes']])}>`,
      '    <Header>',
      `      <Paragraph${attrs([['Alignment', 'Right']])}><DynamicLabel Type="Page #"/><Text${attrs(fontSpec(''))}>.</Text></Paragraph>`,
      '    </Header>',
      '    <Footer>',
      emptyBandParagraph(),
      '    </Footer>',
      '  </HeaderAndFooter>',
    ];
  }
  const values = { ...fieldValues(content.meta, { label: '', pages: Math.max(1, pages), round: null, date }), revision: '' };
  return [
    `  <HeaderAndFooter${attrs([
      ['StartingPage', '1'],
      ['HeaderVisible', yesNo(!blankBand(model.header))],
      ['HeaderFirstPage', yesNo(model.firstPage)],
      ['FooterVisible', yesNo(!blankBand(model.footer))],
      ['FooterFirstPage', yesNo(model.firstPage)],
    ])}>`,
    '    <Header>',
    ...bandParagraphs(model.header, values),
    '    </Header>',
    '    <Footer>',
    ...bandParagraphs(model.footer, values),
    '    </Footer>',
    '  </HeaderAndFooter>',
  ];
}

function styleOf(geometry: ElementGeometry): string {
  const styles: string[] = [];
  if (geometry.italic) styles.push('Italic');
  if (geometry.uppercase) styles.push('AllCaps');
  return styles.join('+');
}

function elementSettingLines(content: ScreenplayContent, profile: ResolvedProfile): string[] {
  const used = new Set(content.elements.map((element) => element.type));
  const lines: string[] = [];
  for (const setting of settings) {
    if (setting.custom === true && !used.has(setting.geometry)) continue;
    const geometry = profile.elements[setting.geometry];
    const left = profile.marginLeft + geometry.indent;
    lines.push(
      `  <ElementSettings${attrs([['Type', setting.type]])}>`,
      `    <FontSpec${attrs(fontSpec(styleOf(geometry)))}/>`,
      `    <ParagraphSpec${attrs([
        ['Alignment', alignments[geometry.align]],
        ['FirstIndent', '0.00'],
        ['Leading', 'Regular'],
        ['LeftIndent', inches(left)],
        ['RightIndent', inches(left + geometry.width)],
        ['SpaceBefore', String(geometry.spaceBefore * 12)],
        ['Spacing', '1'],
        ['StartsNewPage', 'No'],
      ])}/>`,
      `    <Behavior${attrs([['PaginateAs', setting.paginateAs], ['ReturnKey', setting.returnKey], ['Shortcut', setting.shortcut]])}/>`,
      '  </ElementSettings>',
    );
  }
  return lines;
}

/** The paper of the page profile, so that an A4 script stays A4. */
function pageLayoutLines(profile: ResolvedProfile): string[] {
  return [
    '  <PageLayout>',
    `    <PageSize${attrs([['Height', profile.heightInches.toFixed(2)], ['Width', profile.widthInches.toFixed(2)]])}/>`,
    '  </PageLayout>',
  ];
}

function titlePageLines(content: ScreenplayContent, profile: ResolvedProfile, conventions: ScriptConventions): string[] {
  const page = content.meta.titlePage;
  const title = page.title.trim();
  if (title === '') return [];
  const spec = (alignment: string): Attributes => [
    ['Alignment', alignment],
    ['FirstIndent', '0.00'],
    ['Leading', 'Regular'],
    ['LeftIndent', inches(profile.marginLeft)],
    ['RightIndent', inches(profile.marginLeft + textColumns)],
    ['SpaceBefore', '0'],
    ['Spacing', '1'],
    ['StartsNewPage', 'No'],
  ];
  const out: string[] = [];
  const push = (alignment: string, text: string, style?: string) =>
    out.push(`      <Paragraph${attrs(spec(alignment))}><Text${attrs([['Style', style]])}>${escapeXmlStrict(text)}</Text></Paragraph>`);
  const empty = (count: number) => {
    for (let i = 0; i < count; i++) push('Left', '');
  };
  const wrapped = (text: string) => Math.max(1, countWrappedLines(text, textColumns));

  let line = profile.marginTop;
  empty(titleLine - line);
  line = titleLine;
  push('Center', title, 'AllCaps');
  line += wrapped(title.toLocaleUpperCase(conventions.locale));

  const authors = page.authors.map((author) => author.trim()).filter((author) => author !== '');
  const credit = page.credit.trim() !== '' ? page.credit.trim() : authors.length > 0 ? conventions.defaultCredit : '';
  if (credit !== '') {
    empty(3);
    push('Center', credit);
    line += 3 + wrapped(credit);
  }
  authors.forEach((author, i) => {
    if (i === 0) {
      empty(1);
      line += 1;
    }
    push('Center', author);
    line += wrapped(author);
  });
  for (const source of page.source.split('\n').map((part) => part.trim())) {
    if (source === '') continue;
    empty(1);
    push('Center', source);
    line += 1 + wrapped(source);
  }

  const draftDate = page.draftDate.trim();
  const contact = page.contact.split('\n').map((part) => part.trim()).filter((part) => part !== '');
  if (draftDate !== '' || contact.length > 0) {
    const block = (draftDate !== '' ? 1 : 0) + contact.reduce((sum, part) => sum + wrapped(part), 0);
    empty(Math.max(1, titleBottomLine - block + 1 - line));
    if (draftDate !== '') push('Right', draftDate);
    for (const part of contact) push('Left', part);
  }
  return ['  <TitlePage>', '    <Content>', ...out, '    </Content>', '  </TitlePage>'];
}

function revisionLines(content: ScreenplayContent): string[] {
  const revisions = content.meta.revisions;
  if (revisions === undefined || revisions.rounds.length === 0) return [];
  const active = revisions.tracking ? revisions.rounds[revisions.rounds.length - 1]!.round : 0;
  return [
    `  <Revisions${attrs([
      ['ActiveSet', String(active)],
      ['Location', '7.75'],
      ['RevisionMode', yesNo(active !== 0)],
      ['RevisionsShown', 'Active'],
      ['ShowAllMarks', 'No'],
      ['ShowAllSets', 'No'],
      ['ShowPageColor', 'No'],
    ])}>`,
    ...revisions.rounds.map(
      ({ round }) =>
        `    <Revision${attrs([
          ['Color', fdxRevisionColors[revisionColor(round)]],
          ['FullRevision', 'No'],
          ['ID', String(round)],
          ['Mark', '*'],
          ['Name', roundLabel(round, content.meta.language)],
          ['Style', ''],
        ])}/>`,
    ),
    '  </Revisions>',
  ];
}

function moresLines(conventions: ScriptConventions): string[] {
  return [
    '  <MoresAndContinueds>',
    `    <FontSpec${attrs(fontSpec(''))}/>`,
    `    <DialogueBreaks${attrs([
      ['AutomaticCharacterContinueds', 'No'],
      ['BottomOfPage', 'Yes'],
      ['DialogueBottom', `(${conventions.moreLabel})`],
      ['DialogueTop', `(${conventions.cueExtensions.continued})`],
      ['TopOfNext', 'Yes'],
    ])}/>`,
    `    <SceneBreaks${attrs([
      ['ContinuedNumber', 'No'],
      ['SceneBottom', '(CONTINUED)'],
      ['SceneBottomOfPage', 'No'],
      ['SceneTop', 'CONTINUED:'],
      ['SceneTopOfNext', 'No'],
    ])}/>`,
    '  </MoresAndContinueds>',
  ];
}

export function writeFdx(content: ScreenplayContent, options: FdxOptions = {}): string {
  const profile = resolveProfile(content.meta.formatProfile, content.meta.scriptFormat);
  const conventions = conventionsFor(content.meta.language);
  const index = indexContent(content);
  const lines = [
    '<?xml version="1.0" encoding="UTF-8" standalone="no" ?>',
    `<FinalDraft${attrs([['DocumentType', 'Script'], ['Template', 'No'], ['Version', '4']])}>`,
    ...contentLines(content, index.dual, new Map(index.scenes.map((scene) => [scene.id, scene.number]))),
    ...headerFooterLines(content, options.headerFooter, options.date ?? todayIso(), index.pagination.pageCount),
    ...elementSettingLines(content, profile),
    ...pageLayoutLines(profile),
    ...titlePageLines(content, profile, conventions),
    ...revisionLines(content),
    ...moresLines(conventions),
    '</FinalDraft>',
  ];
  return `${lines.join('\n')}\n`;
}
