/**
 * The page's side of an import's read. The bytes go to a worker (`importWorker.ts`) and the page
 * keeps only a timer and the means to stop it, so no file, however it unfolds, holds up the page;
 * the readers' code is loaded in the worker. A PDF's text is taken out here first with pdf.js,
 * whose own worker parses the file; the import's worker reads its layout.
 */
import { defaultImportWork, ImportBudget, ImportFormatError, importTimeLimitMs, type ImportResult } from './frame';
import { formatForFile } from './formats';
import type { ImportRead, ImportReply, ImportRequest, WorkerRead } from './importRead';
import type { PdfPageText } from './pdfText';

export type { ImportRead } from './importRead';

/** What the page needs of a worker; `importWorker` starts the real one. */
export interface ImportWorker {
  postMessage(request: ImportRequest): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<ImportReply>) => void) | null;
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

function fromWorker(read: WorkerRead): ImportRead {
  let full: ImportResult | undefined;
  return { result: read.preview, full: () => (full ??= JSON.parse(read.resultJson) as ImportResult), summary: read.summary, guessed: read.guessed };
}

const abortError = () => new DOMException('The import was cancelled.', 'AbortError');
const timeUp = () => new ImportFormatError('too_large', 'time limit');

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
      started.onmessage = ({ data }) =>
        end(() => (data.ok ? resolve(fromWorker(data.read)) : reject(data.reason === null ? new Error(data.message) : new ImportFormatError(data.reason, data.message))));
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
