/**
 * Reads ZIP archives held in memory: the central directory, and single stored or deflated entries
 * checked against their sizes and CRC-32. `ZipArchive` adds the budget of one import: a cap on the
 * entries, each name extracted once, no two entries sharing bytes, and a total of uncompressed
 * bytes. A damaged archive is an unreadable file; one beyond these limits is too large.
 */
import { crc32 } from '../screenplay/zip/crc32';
import { ImportFormatError } from './frame';
import {
  archiveSizeRefusal,
  entriesRefusal,
  entrySizeRefusal,
  markupSizeRefusal,
  maxMarkupBytes,
  zipEntryLimit,
  zipMaxEntries,
  zipTotalLimit,
} from './refusals';

export { maxMarkupBytes, zipEntryLimit, zipMaxEntries, zipTotalLimit };

export interface ZipEntry {
  name: string;
  flags: number;
  method: number;
  crc32: number;
  compressedSize: number;
  size: number;
  offset: number;
}

// Markup parts (XML, HTML, SVG) larger than any script's are refused before they are inflated.
const markupName = /\.(?:xml|rels|rdf|html?|svg)$/iu;

const endSignature = 0x06054b50;
const directorySignature = 0x02014b50;
const localSignature = 0x04034b50;
const endSize = 22;
const maxComment = 65535;

function fail(text: string): never {
  throw new ImportFormatError('unreadable', `ZIP: ${text}`);
}


function view(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

export const zipCrc32 = (bytes: Uint8Array): number => crc32(bytes);

function findEnd(bytes: Uint8Array, data: DataView): number {
  const last = bytes.length - endSize;
  for (let at = last; at >= 0 && at >= last - maxComment; at--) {
    if (data.getUint32(at, true) === endSignature) return at;
  }
  return fail('no archive');
}

export function listZipEntries(bytes: Uint8Array): ZipEntry[] {
  const data = view(bytes);
  const end = findEnd(bytes, data);
  const count = data.getUint16(end + 10, true);
  const directorySize = data.getUint32(end + 12, true);
  const directoryOffset = data.getUint32(end + 16, true);
  if (count === 0xffff || directoryOffset === 0xffffffff) fail('ZIP64 is not supported');
  if (directoryOffset + directorySize > end) fail('directory out of range');

  const decoder = new TextDecoder('utf-8');
  const entries: ZipEntry[] = [];
  let at = directoryOffset;
  for (let i = 0; i < count; i++) {
    if (at + 46 > end || data.getUint32(at, true) !== directorySignature) fail('directory');
    const nameLength = data.getUint16(at + 28, true);
    const extraLength = data.getUint16(at + 30, true);
    const commentLength = data.getUint16(at + 32, true);
    if (at + 46 + nameLength > end) fail('directory');
    entries.push({
      name: decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength)),
      flags: data.getUint16(at + 8, true),
      method: data.getUint16(at + 10, true),
      crc32: data.getUint32(at + 16, true),
      compressedSize: data.getUint32(at + 20, true),
      size: data.getUint32(at + 24, true),
      offset: data.getUint32(at + 42, true),
    });
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

/** Where an entry's stored bytes lie, from its local header. */
function dataRange(bytes: Uint8Array, entry: ZipEntry): { start: number; end: number } {
  const data = view(bytes);
  if (entry.offset + 30 > bytes.length || data.getUint32(entry.offset, true) !== localSignature) fail('entry header');
  const start = entry.offset + 30 + data.getUint16(entry.offset + 26, true) + data.getUint16(entry.offset + 28, true);
  const end = start + entry.compressedSize;
  if (end > bytes.length) fail('entry out of range');
  return { start, end };
}

async function inflate(input: Uint8Array, declared: number): Promise<Uint8Array> {
  const source = new ReadableStream<Uint8Array>({
    start(controller) {
      controller.enqueue(input);
      controller.close();
    },
  });
  const stream = source.pipeThrough(new DecompressionStream('deflate-raw') as unknown as ReadableWritablePair<Uint8Array, Uint8Array>);
  const reader = stream.getReader();
  const output = new Uint8Array(declared);
  let length = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (length + value.length > declared) {
        await reader.cancel();
        fail('entry larger than declared');
      }
      output.set(value, length);
      length += value.length;
    }
  } catch (error) {
    if (error instanceof ImportFormatError) throw error;
    fail('damaged entry');
  }
  return output.subarray(0, length);
}

export async function readZipEntry(bytes: Uint8Array, entry: ZipEntry, limit = zipEntryLimit): Promise<Uint8Array> {
  if ((entry.flags & 1) !== 0) fail('encrypted entry');
  if (entry.size > limit) throw new ImportFormatError('too_large', entrySizeRefusal);
  const { start, end } = dataRange(bytes, entry);
  const stored = bytes.subarray(start, end);
  let output: Uint8Array;
  if (entry.method === 0) output = stored.slice();
  else if (entry.method === 8) output = await inflate(stored, entry.size);
  else return fail(`compression method ${entry.method}`);
  if (output.length !== entry.size) fail('entry size');
  if (crc32(output) !== entry.crc32) fail('checksum');
  return output;
}

/** One archive of one import, read within its budget. */
export class ZipArchive {
  readonly entries: readonly ZipEntry[];
  private readonly extracted = new Set<string>();
  private spent = 0;

  constructor(
    private readonly bytes: Uint8Array,
    private readonly totalLimit = zipTotalLimit,
  ) {
    const entries = listZipEntries(bytes);
    if (entries.length > zipMaxEntries) throw new ImportFormatError('too_large', entriesRefusal);
    const ranges = entries
      .map((entry) => {
        try {
          return dataRange(bytes, entry);
        } catch {
          return undefined;
        }
      })
      .filter((range) => range !== undefined)
      .sort((a, b) => a.start - b.start);
    for (let i = 1; i < ranges.length; i++) {
      if (ranges[i]!.start < ranges[i - 1]!.end) fail('overlapping entries');
    }
    this.entries = entries;
  }

  /** The first entry of that name; undefined when there is none. */
  entry(name: string): ZipEntry | undefined {
    return this.entries.find((entry) => entry.name === name);
  }

  async read(name: string): Promise<Uint8Array | undefined> {
    const entry = this.entry(name);
    if (entry === undefined) return undefined;
    if (this.extracted.has(name)) fail('entry read twice');
    if (markupName.test(name) && entry.size > maxMarkupBytes) throw new ImportFormatError('too_large', markupSizeRefusal);
    this.extracted.add(name);
    if (this.spent + entry.size > this.totalLimit) throw new ImportFormatError('too_large', archiveSizeRefusal);
    this.spent += entry.size;
    return readZipEntry(this.bytes, entry, Math.min(zipEntryLimit, this.totalLimit));
  }
}
