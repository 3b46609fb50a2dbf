/** Builds ZIP archives byte by byte for the reader's tests, with every field open to tampering. */
import { deflateRawSync } from 'node:zlib';
import { crc32 } from '../../screenplay/zip/crc32';

export interface RawEntry {
  name: string;
  data: Uint8Array;
  method?: number;
  flags?: number;
  /** Overrides of what the central directory declares. */
  size?: number;
  crc?: number;
  /** The local header offset the directory gives; by default the entry's own. */
  offset?: number;
}

export function rawZip(entries: readonly RawEntry[], options: { comment?: number; count?: number } = {}): Uint8Array {
  const parts: number[] = [];
  const push16 = (target: number[], value: number) => target.push(value & 0xff, (value >>> 8) & 0xff);
  const push32 = (target: number[], value: number) => {
    push16(target, value & 0xffff);
    push16(target, value >>> 16);
  };
  const central: number[] = [];
  const append = (target: number[], data: ArrayLike<number>) => {
    for (let i = 0; i < data.length; i++) target.push(data[i]!);
  };
  for (const entry of entries) {
    const method = entry.method ?? 0;
    const body = method === 8 ? new Uint8Array(deflateRawSync(entry.data)) : entry.data;
    const name = new TextEncoder().encode(entry.name);
    const offset = parts.length;
    push32(parts, 0x04034b50);
    push16(parts, 20);
    push16(parts, entry.flags ?? 0);
    push16(parts, method);
    push32(parts, 0);
    push32(parts, 0);
    push32(parts, 0);
    push32(parts, 0);
    push16(parts, name.length);
    push16(parts, 0);
    append(parts, name);
    append(parts, body);

    push32(central, 0x02014b50);
    push16(central, 20);
    push16(central, 20);
    push16(central, entry.flags ?? 0);
    push16(central, method);
    push32(central, 0);
    push32(central, entry.crc ?? crc32(entry.data));
    push32(central, body.length);
    push32(central, entry.size ?? entry.data.length);
    push16(central, name.length);
    push16(central, 0);
    push16(central, 0);
    push16(central, 0);
    push16(central, 0);
    push32(central, 0);
    push32(central, entry.offset ?? offset);
    append(central, name);
  }
  const directoryOffset = parts.length;
  append(parts, central);
  push32(parts, 0x06054b50);
  push16(parts, 0);
  push16(parts, 0);
  push16(parts, options.count ?? entries.length);
  push16(parts, options.count ?? entries.length);
  push32(parts, central.length);
  push32(parts, directoryOffset);
  const comment = options.comment ?? 0;
  push16(parts, Math.min(comment, 0xffff));
  const out = new Uint8Array(parts.length + comment);
  out.set(parts);
  return out;
}
