/**
 * The page's side of an import's read. The bytes go to a worker (`importWorker.ts`) and the page
 * keeps only a timer and the means to stop it, so no file, however it unfolds, holds up the page;
 * the readers' code is loaded in the worker. A PDF's text is taken out here first with pdf.js,
 * whose own worker parses the file; the import's worker reads its layout.
 */
import { defaultImportWork, ImportBudget, ImportFormatError, importTimeLimitMs, type ImportResult } from './frame';
import { formatForFile } from './formats';
import { timeRefusal } from './refusals';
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

const abortError = () => new DOMException('The import was cancelled.', 'AbortError');
const timeUp = () => new ImportFormatError('too_large', timeRefusal);

/**
 * Reads a chosen file within the work and time limits. The read ends with too_large when either
 * runs out (a worker still busy then is stopped), and with an AbortError when `signal` fires.
 */
export function readImportFile(fileName: string, bytes: Uint8Array, limits: ReadLimits = {}): Promise<ImportRead> {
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
