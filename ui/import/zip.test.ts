import { describe, expect, it } from 'vitest';
import { writeZip } from '../screenplay/zip/zipWriter';
import { rawZip, type RawEntry } from './testing/zipBytes';
import { listZipEntries, maxMarkupBytes, readZipEntry, ZipArchive, zipCrc32 } from './zip';

const bytes = (text: string) => new TextEncoder().encode(text);
const text = (data: Uint8Array) => new TextDecoder().decode(data);
const refusal = (message: string, reason = 'unreadable') => expect.objectContaining({ name: 'ImportFormatError', reason, message: `ZIP: ${message}` });

describe('listing', () => {
  it('reads what the ZIP writer wrote, stored and deflated', async () => {
    const archive = await writeZip([{ name: 'a.txt', data: 'short' }, { name: 'ordner/b.xml', data: 'x'.repeat(5000) }]);
    const entries = listZipEntries(archive);
    expect(entries.map((e) => [e.name, e.method, e.size])).toEqual([['a.txt', 0, 5], ['ordner/b.xml', 8, 5000]]);
    expect(text(await readZipEntry(archive, entries[1]!))).toBe('x'.repeat(5000));
    expect(zipCrc32(bytes('123456789'))).toBe(0xcbf43926);
  });

  it.each<[string, () => Uint8Array, string | RegExp | null]>([
    ['an empty archive', () => rawZip([]), null],
    ['a 65535-byte comment', () => rawZip([{ name: 'a', data: bytes('a') }], { comment: 65535 }), null],
    ['a longer comment', () => rawZip([{ name: 'a', data: bytes('a') }], { comment: 65536 }), 'no archive'],
    ['no end record', () => bytes('PK not really an archive at all'), 'no archive'],
    ['a ZIP64 count', () => rawZip([], { count: 0xffff }), 'ZIP64 is not supported'],
    ['more headers counted than written', () => rawZip([{ name: 'a', data: bytes('a') }], { count: 2 }), 'directory'],
  ])('%s', (_name, make, message) => {
    if (message === null) expect(() => listZipEntries(make())).not.toThrow();
    else expect(() => listZipEntries(make())).toThrowError(refusal(message as string));
  });
});

describe('extracting', () => {
  it.each<[string, RawEntry, string, string?]>([
    ['method 12', { name: 'a', data: bytes('abc'), method: 12 }, 'compression method 12'],
    ['declared smaller than inflated', { name: 'a', data: bytes('a'.repeat(1000)), method: 8, size: 10 }, 'entry larger than declared'],
    ['declared larger than inflated', { name: 'a', data: bytes('a'.repeat(1000)), method: 8, size: 2000 }, 'entry size'],
    ['a wrong checksum', { name: 'a', data: bytes('abc'), crc: 1 }, 'checksum'],
    ['an encrypted entry', { name: 'a', data: bytes('abc'), flags: 1 }, 'encrypted entry'],
    ['an entry above the limit', { name: 'a', data: bytes('abc'), size: 33554433 }, 'entry too large', 'too_large'],
    ['a header offset outside', { name: 'a', data: bytes('abc'), offset: 100000 }, 'entry header'],
  ])('%s', async (_name, entry, message, reason) => {
    const archive = rawZip([entry]);
    await expect(readZipEntry(archive, listZipEntries(archive)[0]!)).rejects.toEqual(refusal(message, reason));
  });

  it('finds one flipped byte of a stored entry', async () => {
    const archive = rawZip([{ name: 'a', data: bytes('hello world') }]);
    archive[35] = archive[35]! ^ 0x20;
    await expect(readZipEntry(archive, listZipEntries(archive)[0]!)).rejects.toEqual(refusal('checksum'));
  });

  it('refuses damaged deflate data', async () => {
    const archive = rawZip([{ name: 'a', data: bytes('abc'.repeat(100)), method: 8 }]);
    archive.fill(0xff, 31, 40);
    await expect(readZipEntry(archive, listZipEntries(archive)[0]!)).rejects.toEqual(refusal('damaged entry'));
  });
});

describe('the budget of one import', () => {
  const mib = 1024 * 1024;

  it('refuses a bomb of many honest large entries once the total is spent', async () => {
    const zeros = new Uint8Array(30 * mib);
    const archive = rawZip(['1', '2', '3', '4', '5'].map((name) => ({ name, data: zeros, method: 8 })));
    expect(archive.length).toBeLessThan(mib);
    const zip = new ZipArchive(archive);
    for (const name of ['1', '2', '3', '4']) expect((await zip.read(name))!.length).toBe(30 * mib);
    await expect(zip.read('5')).rejects.toEqual(refusal('archive too large', 'too_large'));
  });

  it.each<[string, number, string]>([
    ['word/document.xml', maxMarkupBytes + 1, 'too_large'],
    ['content.HTML', maxMarkupBytes + 1, 'too_large'],
    ['word/media/image1.png', maxMarkupBytes + 1, 'unreadable'],
    ['word/document.xml', maxMarkupBytes, 'unreadable'],
  ])('%s declared at %i bytes fails as %s before anything is inflated', async (name, size, reason) => {
    // The declared size is a lie the read would catch after inflating: only the markup cap
    // refuses the entry before that.
    const zip = new ZipArchive(rawZip([{ name, data: new Uint8Array(10), method: 8, size }]));
    await expect(zip.read(name)).rejects.toMatchObject({ name: 'ImportFormatError', reason });
  });

  it('stops inflating a lying entry at its declared size', async () => {
    const archive = rawZip([{ name: 'a', data: new Uint8Array(64 * mib), method: 8, size: 1024 }]);
    await expect(new ZipArchive(archive).read('a')).rejects.toEqual(refusal('entry larger than declared'));
  });

  it('refuses entries whose data overlap', () => {
    const one = rawZip([{ name: 'a', data: bytes('shared bytes') }]);
    const overlapping = rawZip([
      { name: 'a', data: bytes('shared bytes') },
      { name: 'b', data: bytes('x'), offset: 0 },
    ]);
    expect(() => new ZipArchive(one)).not.toThrow();
    expect(() => new ZipArchive(overlapping)).toThrowError(refusal('overlapping entries'));
  });

  it('extracts each name once and takes the first of a repeated name', async () => {
    const zip = new ZipArchive(rawZip([{ name: 'a', data: bytes('first') }, { name: 'a', data: bytes('second') }]));
    expect(text((await zip.read('a'))!)).toBe('first');
    await expect(zip.read('a')).rejects.toEqual(refusal('entry read twice'));
    expect(await zip.read('missing')).toBeUndefined();
  });

  it('refuses an archive with more entries than the cap', () => {
    const entries = Array.from({ length: 10001 }, (_, i) => ({ name: String(i), data: new Uint8Array(0) }));
    expect(() => new ZipArchive(rawZip(entries))).toThrowError(refusal('too many entries', 'too_large'));
  });
});
