import { PDFDocument } from 'pdf-lib';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { createTextService } from '../i18n/textService';
import { layoutDocument } from '../screenplay/layout/layoutDocument';
import { titledScript } from '../screenplay/layout/fixtures';
import { backEndFailureText } from '../shell/backEndText';

// The PDF writers load their library and the script faces on first use; a chunk the page cannot
// load stands for a build or an install that lacks it.
afterEach(() => {
  vi.doUnmock('pdf-lib');
  vi.doUnmock('./fonts/faceData');
  vi.resetModules();
  vi.restoreAllMocks();
});

const metadata = { title: 'T', author: '', creator: 'Quillhaven', language: 'en-US' as const };
const sheets = { width: 842, height: 595, margin: 36, title: 'Beats', subtitle: '', pages: [{ items: [] }] };
let plain: Uint8Array;
beforeAll(async () => {
  const doc = await PDFDocument.create();
  doc.addPage();
  plain = await doc.save();
});

const scriptPdf = async () => (await import('./pdf')).exportLayoutPdf(layoutDocument(titledScript, { sceneNumbers: false, titlePage: false }), metadata);

async function shown(language: 'de' | 'en', failure: unknown) {
  const texts = await createTextService(language);
  return backEndFailureText(texts.t.bind(texts), failure);
}

describe('the PDF code loaded on first use', () => {
  it.each<[what: string, missing: string, write: () => Promise<Uint8Array>]>([
    ['a script', 'pdf-lib', scriptPdf],
    ['a protected script', 'pdf-lib', async () => (await import('./protectPdf')).protectPdf(plain, 'geheim')],
    ['a board', 'pdf-lib', async () => (await import('../material/boardPdf')).exportSheetsPdf(sheets, metadata, (page) => String(page))],
    ['a script without its faces', './fonts/faceData', scriptPdf],
  ])('reports %s whose code is missing in the interface’s language, and loads it on the next try', async (_what, missing, write) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.doMock(missing, () => {
      throw new TypeError('Importing a module script failed.');
    });
    const { pdfCodeMissingMessage } = await import('./pdfLib');
    const failure = await write().then(
      () => undefined,
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(pdfCodeMissingMessage);
    expect(errors).toHaveBeenCalledWith(pdfCodeMissingMessage, expect.any(Error));
    await expect(shown('de', failure)).resolves.toBe(pdfCodeMissingMessage);
    await expect(shown('en', failure)).resolves.toBe('The part of the program that writes PDFs could not be loaded. Restart the program and try again.');

    vi.doUnmock(missing);
    const bytes = await write();
    expect(new TextDecoder().decode(bytes.subarray(0, 5))).toBe('%PDF-');
  });
});
