/**
 * The PDF reader's pdf.js side, loaded only when the first PDF is imported. pdf.js runs in a
 * module worker bundled with the program's own files, so the page's security policy holds.
 */
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import workerUrl from 'pdfjs-dist/legacy/build/pdf.worker.min.mjs?url';
import { readPdfText, type PdfPageText } from './pdfText';

pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;

export function pdfPageTexts(bytes: Uint8Array): Promise<PdfPageText[]> {
  return readPdfText(bytes, pdfjs);
}
