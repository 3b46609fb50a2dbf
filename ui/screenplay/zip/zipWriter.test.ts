import { afterAll, describe, expect, it } from 'vitest';
import { hasTool, python, scratchFolder, toolOutput } from '../testing/tools';
import { crc32 } from './crc32';
import { dosDateTime, writeZip, ZipLimitError } from './zipWriter';

const encode = (text: string) => new TextEncoder().encode(text);

describe('crc32', () => {
  it.each([
    ['', 0x00000000],
    ['a', 0xe8b7be43],
    ['123456789', 0xcbf43926],
    ['The quick brown fox jumps over the lazy dog', 0x414fa339],
  ])('of %j is the ISO-HDLC check value', (text, expected) => {
    expect(crc32(encode(text))).toBe(expected);
  });

  it('continues over a split input', () => {
    const whole = encode('Szene 1 – Küche, Tag');
    const first = crc32(whole.subarray(0, 7));
    expect(crc32(whole.subarray(7), first)).toBe(crc32(whole));
  });
});

describe('dosDateTime', () => {
  it.each([
    ['a plain local time', new Date(2025, 4, 12, 14, 37, 59), 14 * 2048 + 37 * 32 + 29, 45 * 512 + 5 * 32 + 12],
    ['a time before 1980 as the year 1980', new Date(1975, 0, 2, 3, 4, 6), 3 * 2048 + 4 * 32 + 3, 0 * 512 + 1 * 32 + 2],
    ['a time after 2107 as the year 2107', new Date(2200, 11, 31, 23, 59, 58), 23 * 2048 + 59 * 32 + 29, 127 * 512 + 12 * 32 + 31],
  ])('writes %s', (_, time, expectedTime, expectedDate) => {
    expect(dosDateTime(time)).toEqual({ time: expectedTime, date: expectedDate });
  });
});

function u16(bytes: Uint8Array, at: number): number {
  return bytes[at]! | (bytes[at + 1]! << 8);
}

describe('writeZip', () => {
  const time = new Date(2025, 4, 12, 14, 37, 58);
  const long = 'INT. KÜCHE – TAG\n'.repeat(200);
  // Random bytes do not deflate smaller.
  const binary = crypto.getRandomValues(new Uint8Array(300));
  const entries = [
    { name: 'word/document.xml', data: long },
    { name: 'tiny.txt', data: 'ok' },
    { name: 'Szenen/Küche – Tag.txt', data: 'Ä' },
    { name: 'media/bild.bin', data: binary },
  ];

  it('deflates an entry only when that makes it smaller, and writes the fixed header fields', async () => {
    const zip = await writeZip(entries, time);
    // Local header of the first entry.
    expect(u16(zip, 0) | (u16(zip, 2) << 16)).toBe(0x04034b50);
    expect(u16(zip, 4)).toBe(20);
    expect(u16(zip, 6)).toBe(0x0800);
    expect(u16(zip, 8)).toBe(8);
    expect(u16(zip, 10)).toBe(dosDateTime(time).time);
    expect(u16(zip, 12)).toBe(dosDateTime(time).date);
    expect(u16(zip, 28)).toBe(0);
    // End record: four entries, no comment.
    const end = zip.length - 22;
    expect(u16(zip, end) | (u16(zip, end + 2) << 16)).toBe(0x06054b50);
    expect([u16(zip, end + 8), u16(zip, end + 10), u16(zip, end + 20)]).toEqual([4, 4, 0]);
  });

  it('refuses more entries than the archive can count without ZIP64', async () => {
    const entries = Array.from({ length: 0x10000 }, (_, i) => ({ name: `e${i}`, data: '' }));
    await expect(writeZip(entries, time)).rejects.toThrow(ZipLimitError);
  });

  it('writes an empty archive as a lone end record', async () => {
    const zip = await writeZip([], time);
    expect(zip.length).toBe(22);
    expect(u16(zip, 8)).toBe(0);
  });

  describe.skipIf(!hasTool('unzip') || !hasTool('zipinfo') || !hasTool('python3'))('read by independent tools', () => {
    const scratch = scratchFolder('zip');
    // Info-ZIP prints names of entries made on MS-DOS (version made by 20) through the OEM code
    // page even with the UTF-8 flag, so non-ASCII names are compared through Python below.
    const utf8 = { ...process.env, LC_ALL: 'C.UTF-8' };
    const ascii = entries.filter((entry) => /^[\x20-\x7e]+$/.test(entry.name));
    afterAll(() => scratch.dispose());

    it('passes unzip -t, and zipinfo shows each method, the version and no extra fields', async () => {
      const path = scratch.file('test.zip', await writeZip(entries, time));
      const tested = toolOutput('unzip', ['-t', path], { env: utf8 });
      expect(tested).toContain('No errors detected');
      expect(tested.match(/testing: .*OK/g)).toHaveLength(entries.length);
      for (const entry of ascii) expect(tested).toContain(`testing: ${entry.name}`);

      const info = toolOutput('zipinfo', ['-v', path], { env: utf8 });
      const sections = info.split('Central directory entry #').slice(1);
      expect(sections).toHaveLength(4);
      const methods = sections.map((section) => /compression method:\s+(\S+)/.exec(section)![1]);
      expect(methods).toEqual(['deflated', 'none', 'none', 'none']);
      for (const section of sections) {
        expect(section).toMatch(/minimum software version required to extract:\s+2\.0/);
        expect(section).toMatch(/length of extra field:\s+0 bytes/);
      }
    });

    it('reads back with Python zipfile: testzip, UTF-8 flag, methods, times and contents', async () => {
      const path = scratch.file('python.zip', await writeZip(entries, time));
      const report = JSON.parse(
        python(
          `import json, sys, zipfile, hashlib
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps({"bad": z.testzip(), "entries": [
  {"name": i.filename, "utf8": bool(i.flag_bits & 0x800), "method": i.compress_type,
   "time": list(i.date_time), "sha": hashlib.sha256(z.read(i)).hexdigest()} for i in z.infolist()]}))`,
          [path],
        ),
      ) as { bad: string | null; entries: { name: string; utf8: boolean; method: number; time: number[]; sha: string }[] };
      expect(report.bad).toBeNull();
      const { createHash } = await import('node:crypto');
      expect(report.entries).toEqual(
        entries.map((entry, i) => ({
          name: entry.name,
          utf8: true,
          method: i === 0 ? 8 : 0,
          time: [2025, 5, 12, 14, 37, 58],
          sha: createHash('sha256').update(typeof entry.data === 'string' ? encode(entry.data) : entry.data).digest('hex'),
        })),
      );
    });
  });
});
