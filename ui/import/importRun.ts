/**
 * The page's side of an import's read. The bytes go to a worker (`importWorker.ts`) and the page
 * keeps only a timer and the means to stop it, so no file, however it unfolds, holds up the page;
 * the readers' code is loaded in the worker, and on the page only for a format that reads there
 * (it needs the page's DOM parser, or pdf.js's own worker), charging the same budget.
 */
import { defaultImportWork, ImportBudget, ImportFormatError, importTimeLimitMs, type ImportResult } from './frame';
import { formatForFile } from './formats';
import type { ImportRead, ImportReply, ImportRequest, WorkerRead } from './importRead';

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
}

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
  if (formatForFile(fileName)?.readsOnPage === true || startWorker === undefined) {
    if (limits.signal?.aborted) return Promise.reject(abortError());
    return import('./importRead').then(({ readFileBytes }) => readFileBytes(fileName, bytes, new ImportBudget(workLimit, deadline)));
  }
  return new Promise<ImportRead>((resolve, reject) => {
    if (limits.signal?.aborted) {
      reject(abortError());
      return;
    }
    const worker = startWorker();
    const end = (settle: () => void) => {
      clearTimeout(timer);
      limits.signal?.removeEventListener('abort', onAbort);
      worker.terminate();
      settle();
    };
    const onAbort = () => end(() => reject(abortError()));
    const timer = setTimeout(() => end(() => reject(timeUp())), timeLimitMs);
    limits.signal?.addEventListener('abort', onAbort);
    worker.onmessage = ({ data }) =>
      end(() => (data.ok ? resolve(fromWorker(data.read)) : reject(data.reason === null ? new Error(data.message) : new ImportFormatError(data.reason, data.message))));
    worker.onerror = (event) => {
      event.preventDefault();
      end(() => reject(new Error(event.message || 'import worker failed')));
    };
    worker.postMessage({ fileName, bytes, workLimit, deadline });
  });
}
