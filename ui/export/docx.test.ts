import { describe, expect, it } from 'vitest';
import type { HeaderFooter } from '../screenplay/headerFooter';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { el, image, sampleScreenplay, script } from '../screenplay/testing/scripts';
import { hasTool } from '../screenplay/testing/tools';
import { exportDocx, pictureKind, type DocxOptions } from './docx';
import { exportFormat } from './registry';
import { checkedParts, lintedParts, readDocx, writeDocx } from './testing/docxTools';
import { solidPng } from './testing/pdfTools';

const available = hasTool('unzip') && hasTool('zipinfo') && hasTool('xmllint') && hasTool('python3');
const now = new Date(Date.UTC(2026, 2, 9, 8, 30, 15));

async function written(content: ScreenplayContent, options: Partial<DocxOptions> = {}) {
  const path = writeDocx(await exportDocx(content, { creator: 'Quillhaven', now, date: '2026-03-09', ...options }));
  return { path, parts: lintedParts(path), read: () => readDocx(path) };
}

const assetPng = 'c'.repeat(64);
const assetGif = 'd'.repeat(64);
const gif = new TextEncoder().encode('GIF89a\u0001\u0000\u0001\u0000');

describe('pictureKind', () => {
  it.each<[string, Uint8Array, string | undefined]>([
    ['a PNG', solidPng(2, 2, [255, 0, 0]), 'png'],
    ['a JPEG', Uint8Array.from([0xff, 0xd8, 0xff, 0xe0, 0, 0x10]), 'jpeg'],
    ['a GIF', gif, undefined],
    ['nothing', new Uint8Array(0), undefined],
  ])('reads %s', (_, data, kind) => {
    expect(pictureKind(data)).toBe(kind);
  });
});

describe.skipIf(!available)('exportDocx, checked with unzip, xmllint and python-docx', () => {
  it('writes the package parts in order, each well-formed, with one style per element and the US Letter page', async () => {
    const { path, parts, read } = await written(sampleScreenplay());
    expect(checkedParts(path)).toEqual([
      '[Content_Types].xml',
      '_rels/.rels',
      'word/_rels/document.xml.rels',
      'word/document.xml',
      'word/styles.xml',
      'word/settings.xml',
      'word/header1.xml',
      'word/header2.xml',
      'docProps/core.xml',
      'docProps/app.xml',
    ]);
    expect(parts.get('word/document.xml')).not.toContain('wordprocessingDrawing');
    expect(parts.get('[Content_Types].xml')).not.toMatch(/image\//u);
    expect(parts.get('word/settings.xml')).toContain('<w:themeFontLang w:val="en-US"/>');
    expect(parts.get('docProps/app.xml')).toContain('<Application>Quillhaven</Application>');

    const { styles, sections, body, core } = read();
    const names = ['Scene Heading', 'Action', 'Character', 'Parenthetical', 'Dialogue', 'Transition', 'Shot', 'Lyrics', 'Centered', 'Sound', 'Music', 'Comic Page', 'Panel', 'Caption', 'Choice'];
    for (const name of names) expect(styles[name]?.type).toBe('PARAGRAPH');
    expect(styles['Script Image']).toBeUndefined();
    expect(styles['Normal Table']?.id).toBe('TableNormal');
    const pick = (name: string) => {
      const { left, right, before, keepNext, keepLines, italic, caps, align } = styles[name]!;
      return { left, right, before, keepNext, keepLines, italic, caps, align };
    };
    expect(pick('Scene Heading')).toEqual({ left: 0, right: 0, before: 480, keepNext: true, keepLines: true, italic: null, caps: true, align: null });
    expect(pick('Character')).toEqual({ left: 22 * 144, right: 0, before: 240, keepNext: true, keepLines: true, italic: null, caps: true, align: null });
    expect(pick('Dialogue')).toEqual({ left: 10 * 144, right: 15 * 144, before: 0, keepNext: null, keepLines: true, italic: null, caps: null, align: null });
    expect(pick('Lyrics')).toMatchObject({ left: 1440, right: 2160, italic: true, keepLines: true });
    expect(pick('Transition')).toMatchObject({ align: 'RIGHT', caps: true, keepNext: null });
    expect(pick('Centered').align).toBe('CENTER');
    expect(pick('Choice')).toMatchObject({ left: 4 * 144, right: 0 });

    // The title page section (without header), then the script with its header on page 2 on.
    expect(sections).toEqual([
      { width: 12240, height: 15840, left: 2160, right: 1440, top: 1440, bottom: 960, header: 720, footer: 720, gutter: 0, differentFirst: false, headerText: '' },
      { width: 12240, height: 15840, left: 2160, right: 1440, top: 1440, bottom: 1200, header: 720, footer: 720, gutter: 0, differentFirst: true, headerText: '2.' },
    ]);
    expect(core).toEqual({ title: 'The Kettle', author: 'Ada Stone', language: 'en-US', created: '2026-03-09T08:30:15' });
    expect(parts.get('docProps/core.xml')).toContain('<dcterms:modified xsi:type="dcterms:W3CDTF">2026-03-09T08:30:15Z</dcterms:modified>');

    const paragraphs = body.filter((block) => block.kind === 'p');
    // Title on row 20: fourteen empty rows from the top margin first.
    expect(paragraphs.slice(0, 15).map((p) => p.text)).toEqual([...Array<string>(14).fill(''), 'THE KETTLE']);
    const script = paragraphs.filter((p) => p.style !== 'Normal');
    expect(script.map((p) => [p.style, p.text])).toEqual([
      ['Scene Heading', 'INT. KITCHEN - DAY'],
      ['Action', 'The kettle screams.'],
      ['Character', 'NOAH'],
      ['Parenthetical', '(quietly)'],
      ['Dialogue', 'I am home.'],
      ['Character', 'MIA'],
      ['Dialogue', 'Sing.'],
      ['Lyrics', 'La la la'],
      ['Transition', 'CUT TO:'],
      ['Scene Heading', 'EXT. GARDEN - NIGHT'],
      ['Centered', 'THE END'],
    ]);
    expect(script[0]!.pageBreak).toBe(true);
    expect(script.slice(1).some((p) => p.pageBreak)).toBe(false);
  });

  it('writes dual dialogue as rows of one two-column table and ends with a paragraph after a final table', async () => {
    const content = script([
      el('character', 'ANNA'),
      el('dialogue', 'Eins.'),
      el('character', 'BEN', { dual: true }),
      el('parenthetical', '(leise)'),
      el('dialogue', 'Zwei.'),
      el('character', 'CARL'),
      el('dialogue', 'Drei.'),
      el('character', 'DORA ^'),
      el('dialogue', 'Vier.'),
    ]);
    const { read, parts } = await written(content);
    const { body } = read();
    expect(body.map((block) => block.kind)).toEqual(['tbl', 'p']);
    const table = body[0] as Extract<(typeof body)[number], { kind: 'tbl' }>;
    expect(table.rows.map((row) => row.map((cell) => cell.map((p) => p.text)))).toEqual([
      [['ANNA', 'Eins.'], ['BEN', '(leise)', 'Zwei.']],
      [['CARL', 'Drei.'], ['DORA', 'Vier.']],
    ]);
    // Indents of the dual-column geometry within the cells.
    expect(table.rows[0]![1]!.map((p) => [p.style, p.left])).toEqual([
      ['Character', 10 * 144],
      ['Parenthetical', 6 * 144],
      ['Dialogue', 2 * 144],
    ]);
    const document = parts.get('word/document.xml')!;
    expect(document).toContain('<w:gridCol w:w="4464"/><w:gridCol w:w="4176"/>');
    expect(document.match(/<w:cantSplit\/>/gu)).toHaveLength(2);
    expect(document).toContain('<w:tblW w:w="8640" w:type="dxa"/><w:tblLayout w:type="fixed"/>');
  });

  it('writes the column pairs of the AV format as table rows with their own geometry less the cell offset', async () => {
    const av = script([el('scene_heading', 'INT. STUDIO - DAY'), el('shot', 'totale'), el('action', 'Der Raum.'), el('character', 'anna'), el('dialogue', 'Hallo.')], { format: 'av' });
    const { body } = (await written(av)).read();
    expect(body.map((block) => block.kind)).toEqual(['p', 'tbl', 'p']);
    const table = body[1] as Extract<(typeof body)[number], { kind: 'tbl' }>;
    expect(table.rows[0]!.map((cell) => cell.map((p) => [p.style, p.text, p.left]))).toEqual([
      [
        ['Shot', 'TOTALE', 0],
        ['Action', 'Der Raum.', 0],
      ],
      [
        ['Character', 'ANNA', (39 - 31) * 144],
        ['Dialogue', 'Hallo.', 0],
      ],
    ]);
  });

  it('writes the title page rows with their columns and breaks to a table without a blank page', async () => {
    const speech = [el('character', 'ANNA'), el('dialogue', 'Eins.'), el('character', 'BEN', { dual: true }), el('dialogue', 'Zwei.')];
    const titled = script(speech, { language: 'de', titlePage: { title: 'Der Kessel', draftDate: '2. Fassung', contact: 'Ada Stone\nHafenstraße 1' } });
    const { read, parts } = await written(titled);
    const { body, sections } = read();
    expect(sections).toHaveLength(2);
    const rows = body.filter((block) => block.kind === 'p').slice(0, -1);
    // Rows 6 to 60 of the title page (its contact block ends on the last line of the text area).
    expect(rows).toHaveLength(60 - 6 + 1);
    expect(rows[14]).toMatchObject({ text: 'DER KESSEL', left: 25 * 144, right: -720 });
    expect(rows.at(-2)).toMatchObject({ text: 'Ada Stone', left: 0 });
    expect(rows.at(-1)).toMatchObject({ text: `Hafenstraße 1${' '.repeat(60 - 13 - 10)}2. Fassung`, left: 0 });
    // The title page's section break starts the script's page; no page-break run before the table.
    expect(body.slice(-2).map((block) => block.kind)).toEqual(['tbl', 'p']);
    expect(parts.get('word/document.xml')).not.toContain('<w:br w:type="page"/>');

    const broken = await written(script([el('action', 'Vorher.'), el('page_break'), ...speech]));
    expect(broken.parts.get('word/document.xml')).toContain('<w:p><w:r><w:br w:type="page"/></w:r></w:p><w:tbl>');
    const empty = await written(script([], { titlePage: { title: 'Leer' } }));
    expect(empty.read().body.at(-1)).toMatchObject({ kind: 'p', text: '' });
  });

  it('skips page breaks before anything, notes, sections and the body of omitted scenes', async () => {
    const content = script(
      [
        el('page_break'),
        el('section', 'Akt eins'),
        el('scene_heading', 'INNEN. KÜCHE – TAG', { scene: { omitted: true } }),
        el('action', 'Weg damit.'),
        el('page_break'),
        el('note', 'Notiz'),
        el('scene_heading', 'INNEN. FLUR – NACHT'),
        el('action', 'a < b & \u0007c'),
        el('page_break'),
        el('page_break'),
        el('character', 'anna ^'),
      ],
      { language: 'de', profile: 'screenplay-a4' },
    );
    const { read, parts } = await written(content);
    const { body, sections } = read();
    expect(body.map((block) => (block.kind === 'p' ? [block.style, block.text, block.pageBreak] : block.kind))).toEqual([
      ['Scene Heading', 'AUSGELASSEN', false],
      ['Scene Heading', 'INNEN. FLUR – NACHT', false],
      ['Action', 'a < b & c', false],
      ['Character', 'ANNA', true],
    ]);
    expect(sections).toHaveLength(1);
    expect(sections[0]).toMatchObject({ width: 11906, height: 16838, left: 2016, right: 1250, top: 1440, bottom: 1238 });
    expect(parts.get('word/styles.xml')).toContain('<w:lang w:val="de-DE"/>');
  });

  it('embeds PNG pictures inline and writes pictures without PNG or JPEG data as placeholders', async () => {
    const png = solidPng(40, 20, [0, 128, 255]);
    const images = new Map([
      [assetPng, { mime: 'image/png', data: png }],
      [assetGif, { mime: 'image/gif', data: gif }],
    ]);
    const content = script([el('action', 'Vorher.'), image(assetPng, { caption: ' Karte ', width: 50, pixelWidth: 400, pixelHeight: 200 }), image(assetGif, { caption: 'Alt' }), image(assetPng)], { language: 'de' });
    const { path, parts, read } = await written(content, { images });
    expect(checkedParts(path)).toContain(`word/media/${assetPng}.png`);
    expect(checkedParts(path).filter((name) => name.startsWith('word/media/'))).toHaveLength(1);
    expect(parts.get('[Content_Types].xml')).toContain('<Default Extension="png" ContentType="image/png"/>');
    expect(parts.get('word/_rels/document.xml.rels')).toContain(`Id="rIdImage1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/${assetPng}.png"`);
    const document = parts.get('word/document.xml')!;
    expect(document).toContain('xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"');
    // Half of the 60 columns wide, 30 × 0.6 × 200 / 400 = 9 rows high.
    expect(document.match(/<wp:extent cx="(\d+)" cy="(\d+)"\/>/u)!.slice(1)).toEqual([String(30 * 91440), String(9 * 152400)]);
    expect(document.match(/<wp:docPr [^>]*>/gu)).toEqual(['<wp:docPr id="1" name="Picture 1" descr="Karte"/>', '<wp:docPr id="2" name="Picture 2"/>']);
    expect(document.match(/r:embed="rIdImage1"/gu)).toHaveLength(2);

    const { body, styles } = read();
    expect(styles['Script Image']).toMatchObject({ align: 'CENTER', before: 240 });
    expect(styles['Script Image Caption']).toMatchObject({ align: 'CENTER', keepLines: true });
    expect(body.map((block) => (block.kind === 'p' ? [block.style, block.text] : block.kind))).toEqual([
      ['Action', 'Vorher.'],
      ['Script Image', ''],
      ['Script Image Caption', 'Karte'],
      ['Script Image', '[BILD: Alt]'],
      ['Script Image', ''],
    ]);
  });

  it('writes the picture styles but no drawing namespace when no picture has PNG or JPEG data', async () => {
    const { parts, path, read } = await written(script([image(assetGif)]), { images: new Map([[assetGif, { mime: 'image/gif', data: gif }]]) });
    expect(parts.get('word/document.xml')).not.toContain('wordprocessingDrawing');
    expect(checkedParts(path).some((name) => name.startsWith('word/media/'))).toBe(false);
    expect(read().styles['Script Image']).toBeDefined();
  });

  it('writes header and footer parts of a model with page fields and tab stops', async () => {
    const model: HeaderFooter = {
      header: { left: '{title}', center: '', right: 'Seite {page} von {pages}' },
      footer: { left: '{date}', center: '{revision}', right: '' },
      firstPage: false,
    };
    const content = script([el('action', 'A')], { language: 'de', titlePage: { title: ' Der Kessel ' } });
    const { path, parts, read } = await written(content, { headerFooter: model });
    expect(checkedParts(path)).toEqual(expect.arrayContaining(['word/footer1.xml', 'word/footer2.xml']));
    const header = parts.get('word/header1.xml')!;
    expect(header).toContain('<w:tab w:val="center" w:pos="4320"/><w:tab w:val="right" w:pos="8640"/>');
    expect(header).toContain(' PAGE </w:instrText>');
    expect(header).toContain(' SECTIONPAGES </w:instrText>');
    expect(parts.get('word/header2.xml')).not.toContain('<w:t');
    // Date in the German form; the empty revision and the empty right part leave no trailing tab.
    expect(parts.get('word/footer1.xml')).toMatch(/<w:t xml:space="preserve">09\.03\.2026<\/w:t><\/w:r><\/w:p>/u);
    expect(parts.get('[Content_Types].xml')).toContain('PartName="/word/footer2.xml"');
    const { sections } = read();
    expect(sections.at(-1)!.headerText).toBe('Der Kessel\t\tSeite 2 von 1');
  });

  it('is the Word entry of the export menu, with the pictures the loader gives and the header model', async () => {
    const content = script([image(assetPng), el('action', 'A')], { titlePage: { title: 'Menü' } });
    const bytes = await exportFormat('docx')!.render(content, {
      sceneNumbers: false,
      creator: 'Quillhaven',
      loadImage: async (asset) => (asset === assetPng ? { mime: 'image/png', data: solidPng(4, 4, [1, 2, 3]) } : null),
      headerFooter: { header: { left: '{title}', center: '', right: '' }, footer: { left: '', center: '', right: '' }, firstPage: false },
    });
    const path = writeDocx(bytes);
    expect(checkedParts(path)).toEqual(expect.arrayContaining([`word/media/${assetPng}.png`, 'word/footer1.xml']));
    expect(readDocx(path).sections.at(-1)!.headerText).toBe('Menü');
  });
});
