/**
 * The page of the PDF export benchmark (bench/pdf-export/run.mjs): a generated screenplay of the
 * asked length, its Fountain text for the independent renderer, and timed runs of the export.
 * Each run returns its samples in milliseconds; the runner does the statistics.
 */
import { bytesToBase64 } from '../shell/base64';
import { writeFountain } from '../export/fountain';
import { exportPdf } from '../export/pdf';
import { indexContent } from '../screenplay/sceneIndex';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { generateScript } from '../screenplay/testing/generatedScript';

let content: ScreenplayContent | undefined;

const api = {
  script(pages: number) {
    content = generateScript(pages);
    content.meta.titlePage = { ...content.meta.titlePage, title: 'Bench', authors: ['A. Writer'] };
    return { fountain: writeFountain(content), pages: indexContent(content).pagination.pageCount, elements: content.elements.length };
  },
  async exportPdf(rounds: { warmup: number; samples: number }) {
    if (content === undefined) throw new Error('call script() first');
    const samples: number[] = [];
    let last: Uint8Array = new Uint8Array();
    for (let i = 0; i < rounds.warmup + rounds.samples; i++) {
      const start = performance.now();
      last = await exportPdf(content, { sceneNumbers: true, creator: 'Quillhaven' });
      const time = performance.now() - start;
      if (i >= rounds.warmup) samples.push(time);
    }
    return { samples, pdf: bytesToBase64(last) };
  },
};

(window as unknown as { pdfBench: typeof api }).pdfBench = api;
