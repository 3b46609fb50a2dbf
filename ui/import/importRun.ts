/**
 * The page's side of an import's read. The bytes go to a worker (`importWorker.ts`) and the page
 * keeps only a timer and the means to stop it, so no file, however it unfolds, holds up the page;
 * the readers' code is loaded in the worker. A PDF's text is taken out here first with pdf.js,
 * whose own worker parses the file; the import's worker reads its layout.
 * A text file too long for one script is refused here, on its bytes, before a worker starts: its
 * length is known from them without decoding it.
 */
import { defaultImportWork, ImportBudget, ImportFormatError, importTimeLimitMs, type ImportResult } from './frame';
import { formatForFile } from './formats';
import { maxTextCharacters, textLengthRefusal, timeRefusal } from './refusals';
import { nextTask } from '../shell/nextTask';
import type { BuildReply, ImportRead, ImportReply, WorkerRead, WorkerReply, WorkerRequest } from './importRead';
import type { ImportBuild, ImportBuilt } from './importedInputs';
import type { PdfPageText } from './pdfText';

export type { ImportRead } from './importRead';

/** What the page needs of a worker; `importWorker` starts the real one. */
export interface ImportWorker {
  postMessage(request: WorkerRequest): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<WorkerReply>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}

export interface ReadLimits {
  workLimit?: number;
  timeLimitMs?: number;
  signal?: AbortSignal;
  startWorker?: () => ImportWorker;
  /** Takes a PDF's text out; pdf.js on the page unless a test gives its own. */
  pdfPageTexts?: (bytes: Uint8Array) => Promise<PdfPageText[]>;
}

const pagePdfTexts = async (bytes: Uint8Array) => (await import('./pdf')).pdfPageTexts(bytes);

function startImportWorker(): ImportWorker {
  return new Worker(new URL('./importWorker.ts', import.meta.url), { type: 'module', name: 'import' }) as ImportWorker;
}

/** Hands a worker one request and settles with its answer; the worker ends either way. */
function ask<T extends WorkerReply>(startWorker: () => ImportWorker, request: WorkerRequest): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const worker = startWorker();
    worker.onmessage = ({ data }) => {
      worker.terminate();
      resolve(data as T);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      reject(new Error(event.message || 'import worker failed'));
    };
    worker.postMessage(request);
  });
}

function fromWorker(read: WorkerRead, startWorker: () => ImportWorker): ImportRead {
  let full: ImportResult | undefined;
  // The inputs are made in a worker of their own, from the result's JSON as the read sent it.
  const build = async (build: ImportBuild): Promise<ImportBuilt> => {
    const reply = await ask<BuildReply>(startWorker, { resultJson: read.resultJson, build });
    if (!reply.ok) throw new Error(reply.message);
    return reply.built;
  };
  return { result: read.preview, full: () => (full ??= JSON.parse(read.resultJson) as ImportResult), build, summary: read.summary, guessed: read.guessed };
}

/** Formats whose reader takes the whole file as one text. */
const textFormats = new Set(['fountain', 'text']);
/** Bytes counted between two looks at the clock. */
const countedSlice = 1 << 20;
/** What one task of the count aims to take (ms). */
const countTaskMs = 20;

/**
 * At least how many characters (UTF-16 code units) `bytes` decode to as the readers decode a
 * text: one for each byte that starts a UTF-8 sequence and one more for a sequence of four, the
 * byte order mark left out; a file that is not UTF-8 decodes to one character per byte, which is
 * never fewer than the bytes' count (a cut sequence of four still counts two) nor than the count
 * so capped. Past `above` the count stops: a character takes at most three bytes, so a file of more
 * than three bytes a character is over without a count.
 */
export async function textLengthAtLeast(bytes: Uint8Array, above: number, between: () => Promise<void> = nextTask): Promise<number> {
  const bom = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  if ((bytes.length - bom) / 3 > above) return Math.ceil((bytes.length - bom) / 3);
  let units = bom === 0 ? 0 : -1;
  let started = performance.now();
  for (let from = 0; from < bytes.length; from += countedSlice) {
    const to = Math.min(bytes.length, from + countedSlice);
    for (let i = from; i < to; i += 1) {
      const byte = bytes[i]!;
      // Continuation bytes (10xxxxxx) add nothing; a lead of four bytes stands for two units.
      if ((byte & 0xc0) !== 0x80) units += byte >= 0xf0 ? 2 : 1;
    }
    if (units > above) return Math.min(units, bytes.length);
    if (to < bytes.length && performance.now() - started > countTaskMs) {
      await between();
      started = performance.now();
    }
  }
  return Math.min(units, bytes.length);
}

/** Whether the file is a text that may be longer than one script may be (no byte takes two characters). */
const mayBeOverlongText = (fileName: string, bytes: Uint8Array) => bytes.length > maxTextCharacters && textFormats.has(formatForFile(fileName)?.format ?? '');

const abortError = () => new DOMException('The import was cancelled.', 'AbortError');
const timeUp = () => new ImportFormatError('too_large', timeRefusal);

/**
 * Reads a chosen file within the work and time limits. The read ends with too_large when either
 * runs out (a worker still busy then is stopped), and with an AbortError when `signal` fires.
 */
export function readImportFile(fileName: string, bytes: Uint8Array, limits: ReadLimits = {}): Promise<ImportRead> {
  if (!mayBeOverlongText(fileName, bytes)) return readWithin(fileName, bytes, limits);
  // Refused as its reader would refuse it after decoding it.
  return textLengthAtLeast(bytes, maxTextCharacters).then((length) => {
    if (length > maxTextCharacters) throw new ImportFormatError('too_long', textLengthRefusal);
    return readWithin(fileName, bytes, limits);
  });
}

function readWithin(fileName: string, bytes: Uint8Array, limits: ReadLimits): Promise<ImportRead> {
  const workLimit = limits.workLimit ?? defaultImportWork;
  const timeLimitMs = limits.timeLimitMs ?? importTimeLimitMs;
  const deadline = Date.now() + timeLimitMs;
  // Where no worker can start (a test's document), the read runs here under the same budget.
  const startWorker = limits.startWorker ?? (typeof Worker === 'function' ? startImportWorker : undefined);
  if (startWorker === undefined) {
    if (limits.signal?.aborted) return Promise.reject(abortError());
    return import('./importRead').then(({ readFileBytes }) => readFileBytes(fileName, bytes, new ImportBudget(workLimit, deadline)));
  }
  return new Promise<ImportRead>((resolve, reject) => {
    if (limits.signal?.aborted) {
      reject(abortError());
      return;
    }
    let worker: ImportWorker | undefined;
    let settled = false;
    const end = (settle: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      limits.signal?.removeEventListener('abort', onAbort);
      worker?.terminate();
      settle();
    };
    const onAbort = () => end(() => reject(abortError()));
    const timer = setTimeout(() => end(() => reject(timeUp())), timeLimitMs);
    limits.signal?.addEventListener('abort', onAbort);
    const read = (pdfText?: PdfPageText[]) => {
      if (settled) return;
      const started = startWorker();
      worker = started;
      started.onmessage = ({ data }) => {
        const reply = data as ImportReply;
        end(() =>
          reply.ok ? resolve(fromWorker(reply.read, startWorker)) : reject(reply.reason === null ? new Error(reply.message) : new ImportFormatError(reply.reason, reply.message)),
        );
      };
      started.onerror = (event) => {
        event.preventDefault();
        end(() => reject(new Error(event.message || 'import worker failed')));
      };
      started.postMessage({ fileName, bytes, workLimit, deadline, ...(pdfText === undefined ? {} : { pdfText }) });
    };
    if (formatForFile(fileName)?.textOnPage === true) {
      (limits.pdfPageTexts ?? pagePdfTexts)(bytes).then(read, (failure: unknown) => end(() => reject(failure)));
    } else {
      read();
    }
  });
}
