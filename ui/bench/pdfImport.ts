/**
 * The page of the PDF import benchmark (bench/pdf-import/run.mjs): a generated screenplay's
 * Fountain text for the independent renderer, and timed imports of the PDF it rendered through
 * the import registry (language guess and read, pdf.js in its worker). The first import also
 * loads pdf.js and starts its worker. Times in milliseconds; the runner does the statistics.
 */
import { writeFountain } from '../export/fountain';
import { optionsFor } from '../import/frame';
import { ImportInput, readerForFile, readImport } from '../import/registry';
import { base64ToBytes } from '../shell/base64';
import { generateScript } from '../screenplay/testing/generatedScript';

const api = {
  script(pages: number) {
    const content = generateScript(pages);
    content.meta.titlePage = { ...content.meta.titlePage, title: 'Bench', authors: ['A. Writer'] };
    return { fountain: writeFountain(content), elements: content.elements.length };
  },
  async importPdf(base64: string, rounds: { warmup: number; samples: number }) {
    const bytes = base64ToBytes(base64);
    const reader = readerForFile('bench.pdf')!;
    const samples: number[] = [];
    let first = 0;
    let elements = 0;
    for (let i = 0; i < rounds.warmup + rounds.samples; i++) {
      const start = performance.now();
      const input = new ImportInput(bytes);
      const language = await reader.guessLanguage(input);
      const result = await readImport(reader, input, optionsFor(language, 'bench'));
      const time = performance.now() - start;
      elements = result.document.elements.length;
      if (i === 0) first = time;
      if (i >= rounds.warmup) samples.push(time);
    }
    return { samples, first, elements };
  },
};

(window as unknown as { pdfImportBench: typeof api }).pdfImportBench = api;
