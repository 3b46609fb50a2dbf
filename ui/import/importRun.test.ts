// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { describe, expect, it, vi } from 'vitest';
import { elementText } from '../screenplay/content';
import fc from 'fast-check';
import { decodeText, ImportBudget, ImportFormatError, maxImportElements, maxXmlTags, refuseOversizedMarkup } from './frame';
import { maxTextCharacters, textLengthRefusal } from './refusals';
import { answerMessage, readFileBytes, type WorkerReply, type WorkerRequest } from './importRead';
import { readImportFile, textLengthAtLeast, type ImportWorker } from './importRun';
import { readPdfText } from './pdfText';
import * as Y from 'yjs';
import { readRoleProfiles } from '../material/roles';
import { base64ToBytes } from '../shell/base64';
import { pdfjs } from './testing/pdfjsNode';

const encode = (text: string) => new TextEncoder().encode(text);
const fixture = (path: string) => new Uint8Array(readFileSync(`${import.meta.dirname}/testing/${path}`));
const unlimited = () => new ImportBudget(Number.POSITIVE_INFINITY);

/** A worker that answers in this thread, as the real one would, or never when `silent`. */
function fakeWorker(silent = false) {
  const worker = {
    requests: [] as WorkerRequest[],
    terminated: 0,
    onmessage: null as ImportWorker['onmessage'],
    onerror: null as ImportWorker['onerror'],
    postMessage(request: WorkerRequest) {
      worker.requests.push(request);
      if (silent) return;
      void answerMessage(request).then((reply) => worker.onmessage?.({ data: reply } as MessageEvent<WorkerReply>));
    },
    terminate() {
      worker.terminated += 1;
    },
  };
  return worker;
}

describe('reading a chosen file', () => {
  it('reads in the worker and ends it once the answer is in', async () => {
    const worker = fakeWorker();
    const read = await readImportFile('die_reise.fountain', encode('INNEN. KÜCHE - NACHT\n\nAna und Ben sitzen am Tisch.\n'), { startWorker: () => worker });
    expect(read.guessed).toBe('de');
    expect(read.result.document.meta.formatProfile).toBe('screenplay-a4');
    expect(read.full().document.elements.map(elementText)).toEqual(['INNEN. KÜCHE - NACHT', 'Ana und Ben sitzen am Tisch.']);
    // The page gets the elements only when a project is made of them.
    expect(read.result.document.elements).toEqual([]);
    expect(read.result.document.meta).toEqual(read.full().document.meta);
    expect(read.summary).toEqual({ scenes: 1, characters: 0, pages: 1 });
    expect(worker.requests.map((request) => 'fileName' in request && request.fileName)).toEqual(['die_reise.fountain']);
    expect(worker.terminated).toBe(1);
  });

  it.each<[string, string, string, string]>([
    ['a reader failure', 'x.fdx', '<NotFinalDraft/>', 'unreadable'],
    ['the end of the work budget', 'x.fountain', '*_'.repeat(20000), 'too_large'],
  ])('hands on %s with its reason', async (_case, fileName, text, reason) => {
    const bytes = encode(text);
    const worker = fakeWorker();
    const read = readImportFile(fileName, bytes, { startWorker: () => worker, workLimit: 5000 });
    await expect(read).rejects.toMatchObject({ name: 'ImportFormatError', reason });
    expect(worker.terminated).toBe(1);
  });

  it('stops a worker that has not answered within the time limit', async () => {
    vi.useFakeTimers();
    try {
      const worker = fakeWorker(true);
      const read = readImportFile('x.fountain', encode('Rain.'), { startWorker: () => worker, timeLimitMs: 5000 });
      const settled = expect(read).rejects.toMatchObject({ name: 'ImportFormatError', reason: 'too_large' });
      await vi.advanceTimersByTimeAsync(4999);
      expect(worker.terminated).toBe(0);
      await vi.advanceTimersByTimeAsync(1);
      await settled;
      expect(worker.terminated).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('stops the worker when the dialog lets go of the file', async () => {
    const worker = fakeWorker(true);
    const stop = new AbortController();
    const read = readImportFile('x.fountain', encode('Rain.'), { startWorker: () => worker, signal: stop.signal });
    stop.abort();
    await expect(read).rejects.toMatchObject({ name: 'AbortError' });
    expect(worker.terminated).toBe(1);
  });

  it('answers a worker that fails to run with a plain error', async () => {
    const worker = fakeWorker(true);
    const read = readImportFile('x.fountain', encode('Rain.'), { startWorker: () => worker });
    worker.onerror?.({ message: 'script failed', preventDefault: () => undefined } as ErrorEvent);
    await expect(read).rejects.toThrow('script failed');
    expect(worker.terminated).toBe(1);
  });

  it.each([
    ['a Word document', 'harbour.docx', 'word/harbour.docx'],
    ['a Celtx project', 'harbour.celtx', 'celtx/harbour.celtx'],
  ])('reads %s in the worker', async (_case, fileName, path) => {
    const worker = fakeWorker();
    const read = await readImportFile(fileName, fixture(path), { startWorker: () => worker });
    expect(worker.requests.map((request) => 'fileName' in request && [request.fileName, request.pdfText])).toEqual([[fileName, undefined]]);
    expect(read.full().document.elements.map((element) => element.type)).toContain('scene_heading');
    expect(worker.terminated).toBe(1);
  });

  it("takes a PDF's text out on the page and reads its layout in the worker", async () => {
    const worker = fakeWorker();
    const taken: Uint8Array[] = [];
    const pdfPageTexts = (bytes: Uint8Array) => {
      taken.push(bytes);
      return readPdfText(bytes, pdfjs);
    };
    const bytes = fixture('pdf/harbour.pdf');
    const read = await readImportFile('harbour.pdf', bytes, { startWorker: () => worker, pdfPageTexts });
    expect(taken).toEqual([bytes]);
    const [request] = worker.requests;
    expect(request !== undefined && 'pdfText' in request && request.pdfText?.flatMap((page) => page.items.map((item) => item.text))).toContain('EXT. HARBOUR - NIGHT');
    expect(read.full().document.elements.slice(0, 2).map(elementText)).toEqual(['EXT. HARBOUR - NIGHT', 'The boat is gone.']);
    expect(worker.terminated).toBe(1);
  });

  it("makes a project's input, with the file's material, in a worker of its own", async () => {
    const workers = [fakeWorker(), fakeWorker()];
    const startWorker = vi.fn(() => workers[startWorker.mock.calls.length - 1]!);
    const read = await readImportFile('harbour.celtx', fixture('celtx/harbour.celtx'), { startWorker });
    const labels = { fullName: 'Voller Name', function: 'Funktion', keywords: 'Schlagwörter' };
    const choices = { title: 'Hafen', kind: 'series' as const, language: 'de' as const, format: 'screenplay-a4' as const, episodeLabels: ['Folge 1', 'Folge 2', 'Folge 3'] };
    const built = await read.build({ kind: 'project', choices, catalog: { locale: 'de-DE', labels } });
    expect(startWorker).toHaveBeenCalledTimes(2);
    const [request] = workers[1]!.requests;
    expect(request !== undefined && 'resultJson' in request && JSON.parse(request.resultJson)).toEqual(read.full());
    if (built.kind !== 'project') throw new Error(built.kind);
    expect(built.input.documents.map((document) => document.title)).toEqual(['Harbour', 'Quay', 'Radio']);
    const material = new Y.Doc();
    Y.applyUpdate(material, base64ToBytes(built.input.projectDoc!));
    expect([...readRoleProfiles(material).keys()]).toContain('NOAH');
    expect(workers.map((worker) => worker.terminated)).toEqual([1, 1]);
  });

  it('starts no worker when the PDF has no text to read', async () => {
    const startWorker = vi.fn(() => fakeWorker());
    const pdfPageTexts = () => Promise.reject(new ImportFormatError('encrypted', 'PasswordException'));
    await expect(readImportFile('locked.pdf', encode('%PDF'), { startWorker, pdfPageTexts })).rejects.toMatchObject({ reason: 'encrypted' });
    expect(startWorker).not.toHaveBeenCalled();
  });
});

describe('the limits of one read', () => {
  it('ends at the deadline even while the work budget lasts', async () => {
    const budget = new ImportBudget(Number.POSITIVE_INFINITY, Date.now() - 1);
    await expect(readFileBytes('x.fountain', encode('*_'.repeat(20000)), budget)).rejects.toMatchObject({ reason: 'too_large', message: 'time limit' });
  });

  it.each<[string, string, string]>([
    ['more elements than any script has', 'x.fountain', 'Rain.\n\n'.repeat(maxImportElements + 1)],
    ['markup of more tags than the cap', 'x.fdx', `<FinalDraft><Content>${'<p/>'.repeat(maxXmlTags)}</Content></FinalDraft>`],
  ])('refuses %s as too large', async (_case, fileName, text) => {
    await expect(readFileBytes(fileName, encode(text), unlimited())).rejects.toMatchObject({ name: 'ImportFormatError', reason: 'too_large' });
  });

  it('ends a Fountain file of too many elements once the cap is passed, not after reading all of it', async () => {
    // Two steps a line; reading all of it would take three times the cap's.
    const text = 'Rain.\n\n'.repeat(maxImportElements * 3);
    const budget = new ImportBudget(maxImportElements * 4);
    await expect(readFileBytes('x.fountain', encode(text), budget)).rejects.toMatchObject({ reason: 'too_large', message: 'elements' });
  });

  it('lets markup just under the cap through to the parser', () => {
    expect(() => refuseOversizedMarkup(new Uint8Array(maxXmlTags).fill(0x3c))).not.toThrow();
    expect(() => refuseOversizedMarkup(new Uint8Array(maxXmlTags + 1).fill(0x3c))).toThrow(expect.objectContaining({ reason: 'too_large' }));
  });
});

describe('a text file too long for one script', () => {
  const limit = maxTextCharacters;
  const ascii = (length: number) => new Uint8Array(length).fill(0x61);
  const bom = [0xef, 0xbb, 0xbf];
  const withBytes = (head: number[], body: Uint8Array) => new Uint8Array([...head, ...body]);
  // What the reader's own check answers, after decoding the whole text.
  const readerRefuses = (bytes: Uint8Array) => decodeText(bytes).length > limit;

  it.each<[string, string, () => Uint8Array]>([
    ['a Fountain file of 24 MB', 'big.fountain', () => ascii(24 * 1024 * 1024)],
    ['one character over the limit', 'x.fountain', () => ascii(limit + 1)],
    ['one character over, behind a byte order mark', 'x.spmd', () => withBytes(bom, ascii(limit + 1))],
    ['characters of four bytes, two each', 'x.txt', () => new TextEncoder().encode('😀'.repeat(limit / 2 + 1))],
    ['a file that is not UTF-8, a character a byte', 'x.fountain', () => withBytes([0xe4], ascii(limit))],
  ])('refuses %s on its bytes, naming the limit, before a worker starts', async (_case, fileName, make) => {
    const bytes = make();
    expect(readerRefuses(bytes)).toBe(true);
    const before = bytes.slice(0, 16);
    const startWorker = vi.fn(() => fakeWorker());
    await expect(readImportFile(fileName, bytes, { startWorker })).rejects.toMatchObject({ name: 'ImportFormatError', reason: 'too_long', message: textLengthRefusal });
    expect(startWorker).not.toHaveBeenCalled();
    // The chosen file stays the caller's, whole.
    expect([bytes.length > 0, bytes.slice(0, 16)]).toEqual([true, before]);
  });

  it.each<[string, string, () => Uint8Array]>([
    ['exactly the limit', 'x.fountain', () => ascii(limit)],
    ['the limit behind a byte order mark', 'x.fountain', () => withBytes(bom, ascii(limit))],
    ['the limit in characters of two and three bytes', 'x.txt', () => new TextEncoder().encode('ä€'.repeat(limit / 2))],
    ['more bytes than the limit in another format', 'x.fdx', () => ascii(limit + 1)],
  ])('hands %s to the worker', async (_case, fileName, make) => {
    const bytes = make();
    if (fileName.endsWith('.fdx') === false) expect(readerRefuses(bytes)).toBe(false);
    const worker = fakeWorker(true);
    const stop = new AbortController();
    const read = readImportFile(fileName, bytes, { startWorker: () => worker, signal: stop.signal });
    await vi.waitFor(() => expect(worker.requests).toHaveLength(1));
    stop.abort();
    await expect(read).rejects.toMatchObject({ name: 'AbortError' });
  });

  it('never counts more characters than the text decodes to, and exactly as many for UTF-8', async () => {
    const unit = fc.oneof(fc.constantFrom(0x61, 0xe4, 0xc3, 0xa4, 0xef, 0xbb, 0xbf, 0xf0, 0x9f, 0x98, 0x80, 0x80, 0xe2, 0x82, 0xac), fc.integer({ min: 0, max: 255 }));
    const texts = fc.oneof(
      fc.array(unit, { maxLength: 24 }).map((list) => new Uint8Array(list)),
      fc.string({ unit: 'binary', maxLength: 12 }).map((text) => new TextEncoder().encode(text)),
      fc.string({ unit: 'binary', maxLength: 12 }).map((text) => new Uint8Array([...bom, ...new TextEncoder().encode(text)])),
    );
    await fc.assert(
      fc.asyncProperty(texts, async (bytes) => {
        const counted = await textLengthAtLeast(bytes, Number.POSITIVE_INFINITY, async () => undefined);
        const decoded = decodeText(bytes).length;
        expect(counted).toBeLessThanOrEqual(decoded);
        let utf8 = true;
        try {
          new TextDecoder('utf-8', { fatal: true }).decode(bytes);
        } catch {
          utf8 = false;
        }
        if (utf8) expect(counted).toBe(decoded);
      }),
      { seed: 96, numRuns: 500 },
    );
  });
});
