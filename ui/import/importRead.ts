/**
 * One import's read of a file's bytes: the language guess and the read under one work budget,
 * with the summary the dialogs show. Runs in the import's worker, or on the page where no worker
 * can start; the page loads it only then.
 */
import type { ScriptLanguage } from '../screenplay/contentSchema';
import { ImportBudget, ImportFormatError, optionsFor, titleFromFile, withImportBudget, type ImportErrorReason, type ImportResult } from './frame';
import { importSummary, type ImportSummary } from './importSummary';
import type { PdfPageText } from './pdfText';
import { buildImported, type ImportBuild, type ImportBuilt } from './importedInputs';
import { ImportInput, readerForFile, readImport } from './registry';

export interface ImportRead {
  /**
   * What the dialogs show: the whole result when it was read on the page; from the worker, the
   * result with its scripts' elements left out (a long script is a large object graph to copy
   * onto the page), which `full` gives when a project is made of it.
   */
  result: ImportResult;
  full(): ImportResult;
  /** Makes a project's or episodes' inputs of the whole result, where the read ran. */
  build(build: ImportBuild): Promise<ImportBuilt>;
  summary: ImportSummary;
  guessed: ScriptLanguage;
}

/** What the worker sends: the preview, and the whole result as JSON, parsed only on demand. */
export interface WorkerRead {
  preview: ImportResult;
  resultJson: string;
  summary: ImportSummary;
  guessed: ScriptLanguage;
}

const withoutElements = (document: ImportResult['document']) => ({ ...document, elements: [] });

function previewOf(result: ImportResult): ImportResult {
  return {
    ...result,
    document: withoutElements(result.document),
    ...(result.parts === undefined ? {} : { parts: result.parts.map((part) => ({ ...part, document: withoutElements(part.document) })) }),
  };
}

export interface ImportRequest {
  fileName: string;
  bytes: Uint8Array;
  /** A PDF's text, taken out on the page. */
  pdfText?: PdfPageText[];
  workLimit: number;
  deadline: number;
}

export type ImportReply = { ok: true; read: WorkerRead } | { ok: false; reason: ImportErrorReason | null; message: string };

/** A dialog's choices, to be made into inputs of a result the worker read before. */
export interface BuildRequest {
  resultJson: string;
  build: ImportBuild;
}

export type BuildReply = { ok: true; built: ImportBuilt } | { ok: false; message: string };

export type WorkerRequest = ImportRequest | BuildRequest;
export type WorkerReply = ImportReply | BuildReply;

/** Reads `bytes` as the file `fileName` under the budget; where it runs is the caller's. */
export async function readFileBytes(fileName: string, bytes: Uint8Array, budget: ImportBudget, pdfText?: PdfPageText[]): Promise<ImportRead> {
  const reader = readerForFile(fileName);
  if (reader === undefined) throw new ImportFormatError('unreadable', 'no reader');
  return withImportBudget(budget, async () => {
    const input = new ImportInput(bytes, pdfText);
    const guessed = await reader.guessLanguage(input);
    const result = await readImport(reader, input, optionsFor(guessed, titleFromFile(fileName)));
    return { result, full: () => result, build: async (build) => buildImported(result, build), summary: importSummary(result), guessed };
  });
}

/** The inputs a worker sends for a dialog's choices. */
export function answerBuild(request: BuildRequest): BuildReply {
  try {
    return { ok: true, built: buildImported(JSON.parse(request.resultJson) as ImportResult, request.build) };
  } catch (failure) {
    return { ok: false, message: failure instanceof Error ? failure.message : String(failure) };
  }
}

/** What a worker answers to either request. */
export async function answerMessage(request: WorkerRequest): Promise<WorkerReply> {
  return 'resultJson' in request ? answerBuild(request) : answerRequest(request);
}

/** The answer a worker sends for a request. */
export async function answerRequest(request: ImportRequest): Promise<ImportReply> {
  try {
    const budget = new ImportBudget(request.workLimit, request.deadline);
    const { result, summary, guessed } = await readFileBytes(request.fileName, request.bytes, budget, request.pdfText);
    return { ok: true, read: { preview: previewOf(result), resultJson: JSON.stringify(result), summary, guessed } };
  } catch (failure) {
    if (failure instanceof ImportFormatError) return { ok: false, reason: failure.reason, message: failure.message };
    return { ok: false, reason: null, message: failure instanceof Error ? failure.message : String(failure) };
  }
}

