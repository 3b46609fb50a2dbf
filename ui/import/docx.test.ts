// Without a DOM, as in the import's worker.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { elementText } from '../screenplay/content';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { docxPlainText, onOff, parseLength, readDocx, readDocxPackage, resolvePartPath, styleHint } from './docx';
import { childElements, ImportFormatError, optionsFor, parseXml } from './frame';
import { recognizePageGrid } from './pageGrid';
import { gridFromPdfText, readPdfText } from './pdfText';
import { pdfjs } from './testing/pdfjsNode';
import { rawZip } from './testing/zipBytes';

const english = optionsFor('en', 'Fallback');
const german = optionsFor('de', 'Fallback');
const fixture = (path: string) => new Uint8Array(readFileSync(`${import.meta.dirname}/testing/${path}`));
const brief = (content: ScreenplayContent) =>
  content.elements.map((element) => {
    const out: unknown[] = [element.type, elementText(element)];
    if (element.type === 'scene_heading' && element.scene?.lockedNumber !== undefined) out.push(element.scene.lockedNumber);
    return out;
  });
const readFixture = async (name: string, options = english) => readDocx(await readDocxPackage(fixture(`word/${name}`)), options);

describe('values of WordprocessingML', () => {
  it.each<[string | null, number | undefined]>([
    ['720', 720], ['12pt', 240], ['1in', 1440], ['2.54cm', 1440], ['10mm', 567], ['1pc', 240], ['1.5pi', 360], ['-360', -360], ['wide', undefined], [null, undefined],
  ])('length %s', (value, twips) => {
    expect(parseLength(value)).toBe(twips);
  });

  it.each<[string, boolean | undefined]>([
    ['<w:b/>', true], ['<w:b w:val="0"/>', false], ['<w:b w:val="Off"/>', false], ['<w:b w:val="none"/>', false], ['<w:b w:val="1"/>', true], ['', undefined],
  ])('on/off %s', (xml, value) => {
    const root = parseXml(new TextEncoder().encode(`<w:r xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">${xml}</w:r>`));
    expect(onOff(childElements(root.documentElement)[0])).toBe(value);
  });

  it.each<[string, string | undefined]>([
    ['Scene Heading', 'scene_heading'], ['Szenenüberschrift', 'scene_heading'], ['Szenen-Ueberschrift', 'scene_heading'], ['Character Name', 'character'],
    ['Dialog', 'dialogue'], ['Übergang', 'transition'], ['Parenthetical', 'parenthetical'], ['Normal', undefined],
  ])('style name %s', (name, hint) => {
    expect(styleHint(name)).toBe(hint);
  });

  it.each<[string, string, string]>([
    ['word/', 'styles.xml', 'word/styles.xml'], ['word/', '/custom/styles.xml', 'custom/styles.xml'], ['word/', '../docProps/x.xml', 'docProps/x.xml'],
    ['', './word//document.xml', 'word/document.xml'],
  ])('part path %s + %s', (folder, target, path) => {
    expect(resolvePartPath(folder, target)).toBe(path);
  });
});

describe('Word documents made by independent tools', () => {
  it('styled screenplay paragraphs go the layout way, with the centred first page as title page', async () => {
    const result = await readFixture('harbour.docx');
    expect(brief(result.document)).toEqual([
      ['scene_heading', 'EXT. HARBOUR - NIGHT'],
      ['action', 'The boat is gone.'],
      ['character', 'MIA'],
      ['parenthetical', '(to herself)'],
      ['dialogue', 'It was here. I tied it myself.'],
      ['transition', 'CUT TO:'],
      ['scene_heading', 'INT. SHED - NIGHT'],
      ['action', 'Nets hang from the beams.'],
    ]);
    expect(result.document.elements[1]).toMatchObject({ content: [{ text: 'The boat is ' }, { text: 'gone', marks: ['bold'] }, { text: '.' }] });
    expect(result.document.meta.titlePage).toMatchObject({ title: 'HARBOUR', credit: 'Written by', authors: ['Mia Lund'] });
    expect(result.warnings).toEqual(['layout_guess']);
  });

  it('the same document printed to PDF by LibreOffice reads the same', async () => {
    const fromWord = await readFixture('harbour.docx');
    const fromPdf = recognizePageGrid(gridFromPdfText(await readPdfText(fixture('pdf/harbour.pdf'), pdfjs)), english);
    expect(brief(fromPdf.document)).toEqual(brief(fromWord.document));
    expect(fromPdf.document.meta.titlePage).toEqual(fromWord.document.meta.titlePage);
  });

  it('German style names, tracked changes and page breaks', async () => {
    const result = await readFixture('kueche.docx', german);
    expect(brief(result.document)).toEqual([
      ['scene_heading', 'INNEN. KÜCHE – NACHT'],
      // The tracked insertion is read, the deletion is not.
      ['action', 'Die Tür ist jetzt zu.'],
      ['character', 'ANA'],
      // The page break inside the speech starts the rest on a new page.
      ['dialogue', 'Nicht'],
      ['dialogue', 'jetzt.'],
      ['scene_heading', 'AUSSEN. HOF – TAG'],
    ]);
  });

  it('a flush-left document goes the Fountain way, its first page read as the title page', async () => {
    const result = await readFixture('night-train.docx');
    expect(brief(result.document)).toEqual([
      ['scene_heading', 'INT. TRAIN CARRIAGE - NIGHT', '12'],
      ['action', 'Rain streaks the windows.'],
      ['character', 'NOAH'],
      ['parenthetical', '(quietly)'],
      ['dialogue', 'Every seat is taken.'],
      ['transition', 'CUT TO:'],
      // Only the first scene is numbered in the file: the others count on by position.
      ['scene_heading', 'EXT. PLATFORM - NIGHT', '2'],
      ['action', 'A lone lamp.'],
    ]);
    expect(result.document.elements[1]).toMatchObject({ content: [{ text: 'Rain streaks the ' }, { text: 'windows', marks: ['italic'] }, { text: '.' }] });
    expect(result.document.meta.titlePage).toEqual({
      title: 'NIGHT TRAIN', credit: 'Written by', authors: ['Ana Berg'], source: '', draftDate: '', contact: 'ana@example.com\n555 0101',
    });
    expect(result.warnings).not.toContain('layout_guess');
  });

  it('the plain text of every paragraph serves the language guess', async () => {
    expect(docxPlainText(await readDocxPackage(fixture('word/kueche.docx')))).toContain('Die Tür ist jetzt zu.');
  });

  it.each<[string, string, string]>([
    ['picture.docx', 'no_text', 'empty document'],
    ['strict.docx', 'unreadable', 'no Word document'],
  ])('%s fails as %s', async (name, reason, message) => {
    const failure = await readFixture(name).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ImportFormatError);
    expect(failure).toMatchObject({ reason, message });
  });
});

const wordXml = (body: string) =>
  `<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${body}</w:body></w:document>`;
const stylesXml = (styles: string) => `<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">${styles}</w:styles>`;
const encode = (text: string) => new TextEncoder().encode(text);
const pkg = async (body: string, styles?: string) =>
  readDocxPackage(
    rawZip([
      { name: 'word/document.xml', data: encode(wordXml(body)) },
      ...(styles === undefined ? [] : [{ name: 'word/styles.xml', data: encode(stylesXml(styles)) }]),
    ]),
  );
const p = (text: string, pPr = '') => `<w:p><w:pPr>${pPr}</w:pPr><w:r><w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;

describe('nesting', () => {
  const heading = '<w:p><w:r><w:t>INT. HOUSE - DAY</w:t></w:r></w:p>';
  it.each<[string, string]>([
    ['content controls', '<w:sdt><w:sdtContent>'.repeat(300) + heading + '</w:sdtContent></w:sdt>'.repeat(300)],
    ['tables in tables', '<w:tbl><w:tr><w:tc>'.repeat(100) + heading + '</w:tc></w:tr></w:tbl>'.repeat(100)],
    ['links in a paragraph', '<w:p>' + '<w:hyperlink>'.repeat(30000) + '<w:r><w:t>Hello</w:t></w:r>' + '</w:hyperlink>'.repeat(30000) + '</w:p>'],
  ])('a document nested deeper than its readers go is refused as too deeply nested: %s', async (_name, body) => {
    await expect(pkg(body)).rejects.toMatchObject({ name: 'ImportFormatError', reason: 'too_large', message: 'nesting' });
  });

  it('a table inside a table inside a content control is read', async () => {
    const body = '<w:sdt><w:sdtContent><w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc>' + heading + '</w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl></w:sdtContent></w:sdt>';
    expect(brief(readDocx(await pkg(body), english).document)).toEqual([['scene_heading', 'INT. HOUSE - DAY']]);
  });
});

describe('placing lines', () => {
  it('leading tabs move to the default tab stops; indents and hinted styles place the rest', async () => {
    const tabs = (count: number, text: string) => `<w:p><w:r>${'<w:tab/>'.repeat(count)}<w:t>${text}</w:t></w:r></w:p>`;
    const result = readDocx(
      await pkg(
        [p('INT. HOUSE - DAY'), p('She waits.'), tabs(5, 'NOAH'), tabs(2, 'Where were you?'), p('CUT TO:', '<w:jc w:val="right"/>')].join(''),
      ),
      english,
    );
    // Margin column 10; five half-inch tabs put the cue at column 35, two the speech at 20.
    expect(brief(result.document)).toEqual([
      ['scene_heading', 'INT. HOUSE - DAY'],
      ['action', 'She waits.'],
      ['character', 'NOAH'],
      ['dialogue', 'Where were you?'],
      ['transition', 'CUT TO:'],
    ]);
  });

  it('a style chain gives its hint and its ancestors’ run properties, and a loop ends', async () => {
    const styles = [
      '<w:style w:styleId="Base"><w:name w:val="Base"/><w:basedOn w:val="Cue"/><w:rPr><w:b/></w:rPr></w:style>',
      '<w:style w:styleId="Cue"><w:name w:val="Character"/><w:basedOn w:val="Base"/></w:style>',
      '<w:style w:styleId="Speech"><w:name w:val="Speech"/><w:basedOn w:val="Talk"/></w:style>',
      '<w:style w:styleId="Talk"><w:name w:val="Dialogue"/></w:style>',
      '<w:style w:styleId="Head"><w:name w:val="Slugline"/></w:style>',
    ].join('');
    const styled = (style: string, text: string) => p(text, `<w:pStyle w:val="${style}"/>`);
    const result = readDocx(await pkg([styled('Head', 'INT. HOUSE - DAY'), styled('Cue', 'NOAH'), styled('Speech', 'Hello.')].join(''), styles), english);
    expect(result.document.elements.map((element) => [element.type, 'content' in element ? element.content : []])).toEqual([
      ['scene_heading', [{ text: 'INT. HOUSE - DAY' }]],
      ['character', [{ text: 'NOAH', marks: ['bold'] }]],
      ['dialogue', [{ text: 'Hello.' }]],
    ]);
  });

  it('a document without a body is unreadable, an empty one has no text', async () => {
    const noBody = await readDocxPackage(
      rawZip([{ name: 'word/document.xml', data: encode('<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"/>') }]),
    );
    expect(() => readDocx(noBody, english)).toThrow(expect.objectContaining({ reason: 'unreadable', message: 'no document body' }));
    const blank = await pkg(`<w:p><w:r><w:tab/></w:r></w:p>`);
    expect(() => readDocx(blank, english)).toThrow(expect.objectContaining({ reason: 'no_text' }));
  });
});

describe('the paper comes from the section', () => {
  const section = (w: string, h: string) => `<w:sectPr><w:pgSz w:w="${w}" w:h="${h}"/></w:sectPr>`;
  it.each<[string, string, 'de' | 'en', string]>([
    ['A4 in an English document', section('11906', '16838'), 'en', 'screenplay-a4'],
    ['Letter in a German document', section('12240', '15840'), 'de', 'screenplay-us-letter'],
    ['Legal: the language', section('12240', '20160'), 'de', 'screenplay-a4'],
    ['no page size: the language', '', 'en', 'screenplay-us-letter'],
  ])('%s', async (_name, sectPr, language, profile) => {
    const read = readDocx(await pkg(p('INT. HOUSE - DAY') + p('She waits.') + sectPr), optionsFor(language, 'F'));
    expect(read.document.meta.formatProfile).toBe(profile);
  });
});
