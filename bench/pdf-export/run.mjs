#!/usr/bin/env node
// Prints the time of the screenplay PDF export of a generated 120-page script in headless
// Chromium beside the time an independent open-source Fountain-to-PDF command-line renderer
// (installed here by `npm ci`) takes for the Fountain text of the same script, in the same run.
// Our export runs after warm-up rounds inside the page; the renderer runs as the command a user
// would start. Target: our median at most half of the renderer's. Figures only; it never fails
// on a time.
// Usage: node bench/pdf-export/run.mjs [--pages N] [--samples N] [--warmup N] [--ours-only]
//   (needs `npm ci` in ui/, e2e/ and bench/pdf-export/, and /usr/bin/chromium; CHROMIUM=path overrides it;
//   --ours-only times our export alone, without the renderer)
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

const repo = fileURLToPath(new URL('../..', import.meta.url));
const ui = join(repo, 'ui');
const here = fileURLToPath(new URL('.', import.meta.url));
const { values: options } = parseArgs({
  options: {
    pages: { type: 'string', default: '120' },
    samples: { type: 'string', default: '10' },
    warmup: { type: 'string', default: '3' },
    'ours-only': { type: 'boolean', default: false },
  },
});
const pages = Number(options.pages);
const rounds = { warmup: Number(options.warmup), samples: Number(options.samples) };

const load = (path, hint) =>
  import(pathToFileURL(path).href).catch(() => {
    console.error(hint);
    process.exit(2);
  });
const { chromium } = await load(join(repo, 'e2e/node_modules/playwright-core/index.mjs'), 'playwright-core is missing: run `npm ci` in e2e/.');
const { build } = await load(join(ui, 'node_modules/vite/dist/node/index.js'), 'vite is missing: run `npm ci` in ui/.');
const renderer = join(here, 'node_modules/.bin/afterwriting');

const work = mkdtempSync(join(tmpdir(), 'qh-pdf-bench-'));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const min = (values) => Math.min(...values);
const pdfPages = (file) => /Pages:\s+(\d+)/u.exec(spawnSync('pdfinfo', [file], { encoding: 'utf8' }).stdout)?.[1] ?? '?';

try {
  await build({
    configFile: false,
    root: ui,
    logLevel: 'warn',
    mode: 'production',
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      outDir: work,
      emptyOutDir: false,
      minify: true,
      target: 'es2022',
      reportCompressedSize: false,
      chunkSizeWarningLimit: 10_000,
      lib: { entry: join(ui, 'bench/pdfExport.ts'), formats: ['iife'], name: 'pdfBenchPage', fileName: () => 'pdf-bench.js' },
    },
  });

  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu'],
  });
  try {
    const page = await browser.newPage();
    await page.goto('about:blank');
    await page.addScriptTag({ path: join(work, 'pdf-bench.js') });
    const script = await page.evaluate((n) => window.pdfBench.script(n), pages);
    const fountain = join(work, 'script.fountain');
    writeFileSync(fountain, script.fountain);

    const ours = await page.evaluate((r) => window.pdfBench.exportPdf(r), rounds);
    const ourFile = join(work, 'ours.pdf');
    writeFileSync(ourFile, Buffer.from(ours.pdf, 'base64'));

    if (options['ours-only']) {
      console.log(`script: ${script.pages} pages, ${script.elements} elements (generated, fixed seed)`);
      console.log(
        `PDF export in Chromium:     median ${median(ours.samples).toFixed(1)} ms, min ${min(ours.samples).toFixed(1)} ms, ${pdfPages(ourFile)} PDF pages (title page included), ${(median(ours.samples) / script.pages).toFixed(2)} ms a page`,
      );
    } else {
      const theirs = [];
      const theirFile = join(work, 'theirs.pdf');
      for (let i = 0; i < rounds.warmup + rounds.samples; i++) {
        const start = process.hrtime.bigint();
        const result = spawnSync(renderer, ['--source', fountain, '--pdf', theirFile, '--overwrite'], { encoding: 'utf8' });
        const time = Number(process.hrtime.bigint() - start) / 1e6;
        if (result.status !== 0) throw new Error(`the renderer failed: ${result.stderr}${result.stdout}`);
        if (i >= rounds.warmup) theirs.push(time);
      }

      const ratio = median(ours.samples) / median(theirs);
      console.log(`script: ${script.pages} pages, ${script.elements} elements (generated, fixed seed)`);
      console.log(`PDF export in Chromium:     median ${median(ours.samples).toFixed(1)} ms, min ${min(ours.samples).toFixed(1)} ms, ${pdfPages(ourFile)} PDF pages (title page included)`);
      console.log(`independent renderer (CLI): median ${median(theirs).toFixed(1)} ms, min ${min(theirs).toFixed(1)} ms, ${pdfPages(theirFile)} PDF pages`);
      console.log(`ratio: ${ratio.toFixed(2)} (target at most 0.50) ${ratio <= 0.5 ? 'met' : 'not met'}`);
    }
  } finally {
    await browser.close();
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
