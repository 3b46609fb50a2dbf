import { readFileSync } from 'node:fs';
import { PDFDocument, PDFName, PDFString } from 'pdf-lib';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { assetA, assetB, element, imageScript, revisedScript, script, splitSpeechScript, titledScript } from '../screenplay/layout/fixtures';
import { layoutDocument, type DocumentLayout } from '../screenplay/layout/layoutDocument';
import { layoutText } from './layoutText';
import { COLUMN_PT, ROW_PT, exportLayoutPdf, exportPdf, missingFaceMessage, pictureFailedMessage, renderPdf, type PdfExportOptions } from './pdf';
import { emptyPasswordMessage, protectPdf } from './protectPdf';
import { scriptFaces } from './scriptFaces';
import { pdfFonts, pdfInfo, pixelAt, run, solidPng, writeTemp } from './testing/pdfTools';

function expectColour(pixel: [number, number, number], [r, g, b]: [number, number, number]) {
  pixel.forEach((value, i) => expect(Math.abs(value - [r, g, b][i]! * 255)).toBeLessThanOrEqual(1));
}

const base: PdfExportOptions = { sceneNumbers: false, creator: 'Quillhaven', date: '2026-12-16' };
const metadata = { title: 'T', author: '', creator: 'Quillhaven', language: 'en-US' as const };

function checked(bytes: Uint8Array, password?: string): string {
  const path = writeTemp(bytes);
  const result = run('qpdf', [...(password !== undefined ? [`--password=${password}`] : []), '--check', path]);
  expect(result.stderr).toBe('');
  expect(result.status).toBe(0);
  expect(result.stdout).toContain('No syntax or stream encoding errors found');
  return path;
}

/** Each page's non-empty lines as their pieces (text between runs of two or more blanks). */
function pagesOf(text: string): string[][][] {
  return text
    .split(/\f|\n\n\n/u)
    .map((page) => page.split('\n').map((line) => line.trim()).filter((line) => line !== ''))
    .filter((lines) => lines.length > 0)
    .map((lines) => lines.map((line) => line.split(/ {2,}/u)));
}

type Word = { page: number; row: number; column: number; text: string };
const sortWords = (words: Word[]) =>
  words.sort((a, b) => a.page - b.page || a.row - b.row || a.column - b.column || a.text.localeCompare(b.text));

/** The grid cell of every word that pdftotext finds, from its bounding box. */
function printedWords(path: string): Word[] {
  const html = run('pdftotext', ['-bbox', '-enc', 'UTF-8', path, '-']).stdout;
  const words: Word[] = [];
  html.split('<page').slice(1).forEach((page, i) => {
    for (const match of page.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)<\/word>/gu)) {
      const [, xMin, yMin, yMax, text] = match;
      const middle = (Number(yMin) + Number(yMax)) / 2;
      const decoded = text!.replace(/&amp;/gu, '&').replace(/&lt;/gu, '<').replace(/&gt;/gu, '>').replace(/&quot;/gu, '"').replace(/&apos;/gu, "'");
      words.push({ page: i, row: Math.floor(middle / ROW_PT), column: Math.round(Number(xMin) / COLUMN_PT), text: decoded });
    }
  });
  return sortWords(words);
}

function layoutWords(layout: DocumentLayout): Word[] {
  const pages = layout.titlePage !== null ? [layout.titlePage, ...layout.pages] : layout.pages;
  const words: Word[] = [];
  pages.forEach((page, i) => {
    for (const line of page.lines) {
      const text = line.runs.map((run) => run.text).join('');
      for (const match of text.matchAll(/\S+/gu)) words.push({ page: i, row: line.row, column: line.column + match.index, text: match[0] });
    }
  });
  return sortWords(words);
}

describe('PDF output', () => {
  afterEach(() => vi.restoreAllMocks());

  it('writes a valid file with metadata, page size and embedded subsets', async () => {
    const path = checked(await exportPdf(titledScript, base));
    const info = pdfInfo(path);
    expect(info).toMatchObject({
      Title: 'The Last Ferry',
      Author: 'Ada Brandt, Jon Ree',
      Creator: 'Quillhaven',
      Producer: 'Quillhaven',
      Pages: '2',
      'Page size': '612 x 792 pts (letter)',
    });
    const fonts = pdfFonts(path);
    expect(fonts.map((font) => font.name.replace(/^[A-Z]{6}\+/u, '')).sort()).toEqual(['CourierPrime-Italic', 'CourierPrime-Regular']);
    expect(fonts.every((font) => font.embedded && font.subset && /^[A-Z]{6}\+/u.test(font.name))).toBe(true);

    const a4 = pdfInfo(checked(await exportPdf(script([element('a', 'action', 'x')], { formatProfile: 'screenplay-a4', language: 'de' }), base)));
    expect(a4['Page size']).toBe('595.44 x 841.68 pts (A4)');
    expect(a4.Author).toBeUndefined();
  });

  it.each<[string, Parameters<typeof exportPdf>[0], Partial<PdfExportOptions>, string[]]>([
    ['one bold run', script([element('a', 'action', [{ text: 'plain ' }, { text: 'loud', marks: ['bold'] }])]), {}, ['Bold', 'Regular']],
    ['a watermark alone', script([element('a', 'action', 'plain')]), { watermark: '  Kopie für Ada  ' }, ['Bold', 'Regular']],
    ['a blank watermark', script([element('a', 'action', 'plain')]), { watermark: '   ' }, ['Regular']],
    ['bold italic', script([element('a', 'action', [{ text: 'both', marks: ['bold', 'italic'] }, { text: ' plain' }])]), {}, ['BoldItalic', 'Regular']],
    ['italic lyrics', script([element('c', 'character', 'ADA'), element('l', 'lyrics', 'la la')]), {}, ['Italic', 'Regular']],
  ])('embeds the faces that are used: %s', async (_name, content, options, faces) => {
    const fonts = pdfFonts(checked(await exportPdf(content, { ...base, ...options })));
    expect(fonts.map((font) => font.name.replace(/^[A-Z]{6}\+CourierPrime-/u, '')).sort()).toEqual(faces);
  });

  it('prints the text that the plain-text writer prints', async () => {
    for (const content of [titledScript, splitSpeechScript, revisedScript]) {
      const layout = layoutDocument(content, { sceneNumbers: false, titlePage: true, date: '2026-12-16' });
      const path = checked(await renderPdf(layout, await scriptFaces(), metadata));
      const printed = run('pdftotext', ['-layout', '-enc', 'UTF-8', path, '-']).stdout;
      expect(pagesOf(printed)).toEqual(pagesOf(layoutText(layout)));
      expect(printedWords(path)).toEqual(layoutWords(layout));
    }
  });

  it('fills revised pages with their round colour and leaves the others white', async () => {
    const path = checked(await exportPdf(revisedScript, { ...base, revisionColors: true }));
    // Page 1 holds round 2 (pink); page 2 has no round.
    expectColour(pixelAt(path, 1, 20, 400), [1, 0.9, 0.94]);
    expect(pixelAt(path, 2, 20, 400)).toEqual([255, 255, 255]);
    const plain = checked(await exportPdf(revisedScript, base));
    expect(pixelAt(plain, 1, 20, 400)).toEqual([255, 255, 255]);
  });

  it('draws highlights behind the chosen role and a watermark across the page', async () => {
    const path = checked(await exportPdf(titledScript, { ...base, highlightRole: 'Mara', watermark: 'ADA' }));
    // Row 10 holds the cue MARA at column 37: the highlight shows left of its first letter.
    expectColour(pixelAt(path, 2, 37 * 7.2 - 0.5, 10 * 12 + 1.5), [1, 0.95, 0.6]);
    expect(pixelAt(path, 2, 200, 8 * 12 + 1.5)).toEqual([255, 255, 255]);
    const unlit = checked(await exportPdf(titledScript, { ...base, watermark: 'ADA' }));
    expect(pixelAt(unlit, 2, 37 * 7.2 - 0.5, 10 * 12 + 1.5)).toEqual([255, 255, 255]);
    // The rotated watermark reads as pieces; without blanks they spell it.
    const squeezed = (file: string) => run('pdftotext', ['-f', '2', '-l', '2', file, '-']).stdout.replace(/\s+/gu, '');
    expect(squeezed(path)).toContain('ADA');
    expect(squeezed(checked(await exportPdf(titledScript, base)))).not.toContain('ADA');
  });

  it('embeds each picture once and draws a frame with its label for the rest', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const twice = script([...imageScript.elements, { ...imageScript.elements[1]!, id: 'i3' }]);
    const images = new Map([
      [assetA, { mime: 'image/png', data: solidPng(8, 4, [0, 128, 255]) }],
      [assetB, { mime: 'image/gif', data: Uint8Array.of(71, 73, 70) }],
    ]);
    const path = checked(await exportPdf(twice, { ...base, images }));
    const list = run('pdfimages', ['-list', path]).stdout.split('\n').slice(2).filter((line) => line.trim() !== '');
    expect(list.map((line) => line.trim().split(/\s+/)[0])).toEqual(['1', '2']);
    expect(new Set(list.map((line) => line.trim().split(/\s+/)[11])).size).toBe(1);
    // The picture fills its frame; the GIF on page 2 is a frame with the label.
    const frame = layoutDocument(twice, { sceneNumbers: false, titlePage: true }).pages[0]!.images![0]!;
    expect(pixelAt(path, 1, (frame.x + frame.width / 2) * 7.2, (frame.y + frame.height / 2) * 12)).toEqual([0, 128, 255]);
    expect(run('pdftotext', ['-f', '2', '-l', '2', path, '-']).stdout).toContain('IMAGE');

    const broken = new Map([[assetA, { mime: 'image/png', data: Uint8Array.of(1, 2, 3) }]]);
    checked(await exportPdf(imageScript, { ...base, images: broken }));
    expect(errors).toHaveBeenCalledWith(pictureFailedMessage, expect.anything());
  });

  it('greys and strikes muted lines of a given layout', async () => {
    const layout = layoutDocument(titledScript, { sceneNumbers: false, titlePage: false });
    for (const line of layout.pages[0]!.lines) if (line.row === 8) line.muted = true;
    const path = checked(await exportLayoutPdf(layout, metadata));
    expect(pdfInfo(path).Pages).toBe('1');
    // The strike-through runs 3.2 pt above the baseline of row 8 inside the first word.
    const y = 792 - (8 + 1) * 12 + 3 + 3.2;
    const [r, g, b] = pixelAt(path, 1, 15 * 7.2 + 10, 792 - y);
    expect(r).toBe(g);
    expect(g).toBe(b);
    expect(r).toBeGreaterThan(100);
    expect(r).toBeLessThan(250);
  });

  it('fails without a face it needs', async () => {
    const layout = layoutDocument(script([element('a', 'action', [{ text: 'x', marks: ['bold'] }])]), { sceneNumbers: false, titlePage: false });
    const faces = await scriptFaces();
    await expect(renderPdf(layout, { regular: faces.regular }, metadata)).rejects.toThrow(missingFaceMessage);
  });
});

describe('PDF password protection', () => {
  it('opens only with the password, with revision 6 AES-256 and print-only permissions', async () => {
    const password = 'Hafen🔑 2026';
    const path = checked(await exportPdf(titledScript, { ...base, password }), password);
    const shown = JSON.parse(run('qpdf', [`--password=${password}`, '--json', '--json-key=encrypt', path]).stdout).encrypt;
    expect(shown.parameters).toMatchObject({ P: -1340, R: 6, V: 5, bits: 256, filemethod: 'AESv3', streammethod: 'AESv3', stringmethod: 'AESv3' });
    expect(shown.capabilities).toEqual({
      accessibility: true,
      extract: false,
      modify: false,
      modifyannotations: false,
      modifyassembly: false,
      modifyforms: false,
      modifyother: false,
      printhigh: true,
      printlow: true,
    });
    expect(shown.userpasswordmatched).toBe(true);
    // The encryption dictionary stands in the clear; no string of the document does.
    const raw = Buffer.from(readFileSync(path)).toString('latin1');
    expect(raw).toMatch(/\/Filter \/Standard/u);
    expect(raw).toMatch(/\/CFM \/AESV3/u);
    expect(raw).toMatch(/\/ADBE <<\s*\/BaseVersion \/1\.7\s*\/ExtensionLevel 8/u);
    expect(raw).not.toContain('Last Ferry');
    expect(raw).not.toContain('Quillhaven');
    expect(raw).not.toContain('/ObjStm');

    expect(run('pdftotext', [path, '-']).status).not.toBe(0);
    expect(run('qpdf', ['--password=wrong', '--check', path]).status).not.toBe(0);
    const opened = run('pdftotext', ['-upw', password, '-layout', path, '-']);
    expect(opened.stdout).toContain('THE LAST FERRY');
    expect(pdfInfo(path, password)).toMatchObject({ Title: 'The Last Ferry', Author: 'Ada Brandt, Jon Ree', Encrypted: expect.stringMatching(/^yes/u) });
    expect(pdfFonts(path, password)).toHaveLength(2);

    // The decrypted file keeps every object; the trailer ID is two equal strings.
    const plain = writeTemp(new Uint8Array());
    expect(run('qpdf', [`--password=${password}`, '--decrypt', path, plain]).status).toBe(0);
    expect(run('pdftotext', ['-layout', plain, '-']).stdout).toBe(opened.stdout);
    const trailer = run('qpdf', [`--password=${password}`, '--show-object=trailer', path]);
    const ids = [...trailer.stdout.matchAll(/<([0-9a-f]{32})>/gu)].map((match) => match[1]);
    expect(ids, `qpdf ${trailer.status}: ${trailer.stdout} ${trailer.stderr}`).toHaveLength(2);
    expect(ids[0]).toBe(ids[1]);
  });

  it('encrypts a string that is an indirect object of its own', async () => {
    const doc = await PDFDocument.create();
    doc.addPage([100, 100]);
    const ref = doc.context.register(PDFString.of('Geheimer Hinweis'));
    doc.catalog.set(PDFName.of('QhNote'), ref);
    const path = checked(await protectPdf(await doc.save(), 'geheim!'), 'geheim!');
    expect(Buffer.from(readFileSync(path)).toString('latin1')).not.toContain('Geheimer Hinweis');
    const shown = run('qpdf', ['--password=geheim!', `--show-object=${ref.objectNumber}`, path]).stdout;
    expect(shown.trim()).toBe('(Geheimer Hinweis)');
  });

  it('prepares the password like the handler does', async () => {
    const bytes = await exportPdf(script([element('a', 'action', 'x')]), base);
    // A no-break space reads as a blank; a soft hyphen is dropped; compatibility forms fold (NFKC).
    const path = writeTemp(await protectPdf(bytes, 'ﬁle\u00A0a\u00ADb'));
    expect(run('qpdf', ['--password=file ab', '--check', path]).status).toBe(0);
    await expect(protectPdf(bytes, '\u00AD\u00AD')).rejects.toThrow(emptyPasswordMessage);
    await expect(protectPdf(bytes, '')).rejects.toThrow(emptyPasswordMessage);
  });
});
