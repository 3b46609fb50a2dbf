/**
 * Test support: runs the independent PDF tools (qpdf, poppler) on bytes we wrote, and makes small
 * real PNG pictures.
 */
import { readFileSync } from 'node:fs';
import { crc32, deflateSync } from 'node:zlib';
import { runTool, scratchFolder, type ToolResult } from '../../screenplay/testing/tools';

const folder = scratchFolder('pdf');
let counter = 0;

export function writeTemp(bytes: Uint8Array, extension = 'pdf'): string {
  counter += 1;
  return folder.file(`file-${counter}.${extension}`, bytes);
}

export function run(command: string, args: string[]): ToolResult {
  return runTool(command, args);
}

export function pdfInfo(path: string, password?: string): Record<string, string> {
  const result = run('pdfinfo', [...(password !== undefined ? ['-upw', password] : []), path]);
  if (result.status !== 0) throw new Error(result.stderr);
  const info: Record<string, string> = {};
  for (const line of result.stdout.split('\n')) {
    const colon = line.indexOf(':');
    if (colon > 0) info[line.slice(0, colon).trim()] = line.slice(colon + 1).trim();
  }
  return info;
}

/** Embedded fonts as "name type emb sub" rows of pdffonts. */
export function pdfFonts(path: string, password?: string): { name: string; type: string; embedded: boolean; subset: boolean }[] {
  const result = run('pdffonts', [...(password !== undefined ? ['-upw', password] : []), path]);
  if (result.status !== 0) throw new Error(result.stderr);
  return result.stdout
    .split('\n')
    .slice(2)
    .filter((line) => line.trim() !== '')
    .map((line) => {
      const parts = line.trim().split(/\s+/);
      // name type [type words] encoding emb sub uni object ID
      const tail = parts.slice(-5);
      return { name: parts[0]!, type: parts[1]!, embedded: tail[0] === 'yes', subset: tail[1] === 'yes' };
    });
}

export type PdfWord = { page: number; text: string; xMin: number; yMin: number; xMax: number; yMax: number };

/** Every word poppler finds on the pages, with its box in points from the page's top left. */
export function pdfWords(path: string): { words: PdfWord[]; pages: { width: number; height: number }[] } {
  const result = run('pdftotext', ['-bbox', '-enc', 'UTF-8', path, '-']);
  if (result.status !== 0) throw new Error(result.stderr);
  const words: PdfWord[] = [];
  const pages: { width: number; height: number }[] = [];
  const entities: Record<string, string> = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&apos;': "'" };
  for (const page of result.stdout.split('<page ').slice(1)) {
    const size = /^width="([\d.]+)" height="([\d.]+)"/u.exec(page);
    pages.push({ width: Number(size?.[1]), height: Number(size?.[2]) });
    for (const match of page.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/gu)) {
      const [, xMin, yMin, xMax, yMax, text] = match;
      words.push({
        page: pages.length - 1,
        text: text!.replace(/&(?:amp|lt|gt|quot|apos);/gu, (entity) => entities[entity]!),
        xMin: Number(xMin),
        yMin: Number(yMin),
        xMax: Number(xMax),
        yMax: Number(yMax),
      });
    }
  }
  return { words, pages };
}

/** The RGB of one pixel of a page rendered at 72 dpi (one point per pixel). */
export function pixelAt(path: string, page: number, xPt: number, yFromTopPt: number): [number, number, number] {
  const out = `${folder.path}/page-${++counter}`;
  const result = run('pdftoppm', ['-f', String(page), '-l', String(page), '-r', '72', '-singlefile', path, out]);
  if (result.status !== 0) throw new Error(result.stderr);
  const ppm = readFileSync(`${out}.ppm`);
  // P6 header: "P6\n<w> <h>\n255\n"
  let offset = 0;
  const fields: string[] = [];
  while (fields.length < 4) {
    let token = '';
    while (ppm[offset] === 0x20 || ppm[offset] === 0x0a) offset++;
    while (ppm[offset] !== 0x20 && ppm[offset] !== 0x0a) token += String.fromCharCode(ppm[offset++]!);
    fields.push(token);
  }
  offset += 1;
  const width = Number(fields[1]);
  const x = Math.floor(xPt);
  const y = Math.floor(yFromTopPt);
  const at = offset + (y * width + x) * 3;
  return [ppm[at]!, ppm[at + 1]!, ppm[at + 2]!];
}

function chunk(type: string, data: Uint8Array): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), Buffer.from(data)]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body) >>> 0);
  return Buffer.concat([length, body, crc]);
}

/** A real PNG of one colour. */
export function solidPng(width: number, height: number, [r, g, b]: [number, number, number]): Uint8Array {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) raw.set([r, g, b], y * (width * 3 + 1) + 1 + x * 3);
  }
  return new Uint8Array(
    Buffer.concat([
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk('IHDR', header),
      chunk('IDAT', deflateSync(raw)),
      chunk('IEND', new Uint8Array(0)),
    ]),
  );
}
