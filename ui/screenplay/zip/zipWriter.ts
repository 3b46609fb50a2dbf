/**
 * A ZIP archive writer: each entry deflated with the platform's raw DEFLATE stream, or stored when
 * deflating does not make it smaller; UTF-8 names, MS-DOS time stamps, no extra fields, no ZIP64.
 */
import { crc32 } from './crc32';

export interface ZipEntry {
  name: string;
  data: string | Uint8Array;
}

const localSignature = 0x04034b50;
const centralSignature = 0x02014b50;
const endSignature = 0x06054b50;
const version = 20;
const utf8Names = 0x0800;
const stored = 0;
const deflated = 8;
/** Sizes and offsets are 32-bit fields, counts 16-bit; without ZIP64 nothing larger fits. */
const maxSize = 0xffffffff;
const maxEntries = 0xffff;

export class ZipLimitError extends Error {}

/** Time and date of `time` in MS-DOS form, from the local time; the year is clamped to 1980…2107. */
export function dosDateTime(time: Date): { time: number; date: number } {
  const year = Math.min(2107, Math.max(1980, time.getFullYear()));
  return {
    time: time.getHours() * 2048 + time.getMinutes() * 32 + Math.floor(time.getSeconds() / 2),
    date: (year - 1980) * 512 + (time.getMonth() + 1) * 32 + time.getDate(),
  };
}

export async function deflateRaw(data: Uint8Array): Promise<Uint8Array> {
  const stream = new Blob([data as Uint8Array<ArrayBuffer>]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

interface Prepared {
  name: Uint8Array;
  method: number;
  crc: number;
  size: number;
  body: Uint8Array;
  offset: number;
}

export async function writeZip(entries: readonly ZipEntry[], time: Date = new Date()): Promise<Uint8Array> {
  if (entries.length > maxEntries) throw new ZipLimitError(`A ZIP archive holds at most ${maxEntries} entries.`);
  const encoder = new TextEncoder();
  const stamp = dosDateTime(time);
  const prepared: Prepared[] = [];
  let offset = 0;
  for (const entry of entries) {
    const name = encoder.encode(entry.name);
    const data = typeof entry.data === 'string' ? encoder.encode(entry.data) : entry.data;
    const packed = await deflateRaw(data);
    const useDeflate = packed.length < data.length;
    const body = useDeflate ? packed : data;
    if (data.length > maxSize || name.length > 0xffff) throw new ZipLimitError(`The entry ${entry.name} is too large for a ZIP archive.`);
    prepared.push({ name, method: useDeflate ? deflated : stored, crc: crc32(data), size: data.length, body, offset });
    offset += 30 + name.length + body.length;
    if (offset > maxSize) throw new ZipLimitError('The ZIP archive would be larger than 4 GiB.');
  }

  const directorySize = prepared.reduce((sum, entry) => sum + 46 + entry.name.length, 0);
  const out = new Uint8Array(offset + directorySize + 22);
  const view = new DataView(out.buffer);
  let at = 0;
  const u16 = (value: number) => {
    view.setUint16(at, value, true);
    at += 2;
  };
  const u32 = (value: number) => {
    view.setUint32(at, value >>> 0, true);
    at += 4;
  };
  const bytes = (value: Uint8Array) => {
    out.set(value, at);
    at += value.length;
  };
  const common = (entry: Prepared) => {
    u16(utf8Names);
    u16(entry.method);
    u16(stamp.time);
    u16(stamp.date);
    u32(entry.crc);
    u32(entry.body.length);
    u32(entry.size);
    u16(entry.name.length);
    u16(0);
  };

  for (const entry of prepared) {
    u32(localSignature);
    u16(version);
    common(entry);
    bytes(entry.name);
    bytes(entry.body);
  }
  const directoryOffset = at;
  for (const entry of prepared) {
    u32(centralSignature);
    u16(version);
    u16(version);
    common(entry);
    u16(0); // comment length
    u16(0); // disk
    u16(0); // internal attributes
    u32(0); // external attributes
    u32(entry.offset);
    bytes(entry.name);
  }
  u32(endSignature);
  u16(0);
  u16(0);
  u16(prepared.length);
  u16(prepared.length);
  u32(directorySize);
  u32(directoryOffset);
  u16(0);
  return out;
}
