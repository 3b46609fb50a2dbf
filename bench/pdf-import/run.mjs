#!/usr/bin/env node
// Prints the import time of a 120-page screenplay PDF in headless Chromium. The PDF is rendered
// from the Fountain text of a generated script by an independent open-source renderer (the one
// pinned in bench/pdf-export); the page imports it through the import registry as the library's
// dialog does (language guess, then the read: pdf.js in its bundled worker, the page grid, the
// element recognition), served on loopback under a script policy of 'self' like the program's.
// The first import, which also loads pdf.js, is printed apart. Target: median under 2 s.
// Figures only; it never fails on a time.
// Usage: node bench/pdf-import/run.mjs [--pages N] [--samples N] [--warmup N]
//   (needs `npm ci` in ui/, e2e/ and bench/pdf-export/, poppler-utils, and /usr/bin/chromium;
//   CHROMIUM=path overrides it)
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

const repo = fileURLToPath(new URL('../..', import.meta.url));
const ui = join(repo, 'ui');
const { values: options } = parseArgs({
  options: {
    pages: { type: 'string', default: '120' },
    samples: { type: 'string', default: '10' },
    warmup: { type: 'string', default: '2' },
  },
});
const rounds = { warmup: Number(options.warmup), samples: Number(options.samples) };

const load = (path, hint) =>
  import(pathToFileURL(path).href).catch(() => {
    console.error(hint);
    process.exit(2);
  });
const { chromium } = await load(join(repo, 'e2e/node_modules/playwright-core/index.mjs'), 'playwright-core is missing: run `npm ci` in e2e/.');
const { build } = await load(join(ui, 'node_modules/vite/dist/node/index.js'), 'vite is missing: run `npm ci` in ui/.');
const renderer = join(repo, 'bench/pdf-export/node_modules/.bin/afterwriting');

const work = mkdtempSync(join(tmpdir(), 'qh-pdf-import-bench-'));
const site = join(work, 'site');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const min = (values) => Math.min(...values);
const pdfPages = (file) => Number(/Pages:\s+(\d+)/u.exec(spawnSync('pdfinfo', [file], { encoding: 'utf8' }).stdout)?.[1] ?? 0);
const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };

let server;
try {
  await build({
    configFile: join(ui, 'bench/vite.config.ts'),
    logLevel: 'warn',
    build: { outDir: site, emptyOutDir: true, rolldownOptions: { input: join(ui, 'bench/pdfImport.html') } },
  });
  server = createServer((request, response) => {
    const asked = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/u, '');
    const path = asked === '/' ? '/pdfImport.html' : asked;
    try {
      const body = readFileSync(join(site, path));
      response.writeHead(200, {
        'Content-Type': types[extname(path)] ?? 'application/octet-stream',
        'Content-Security-Policy': "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'",
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/`;

  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu'],
  });
  try {
    const page = await browser.newPage();
    const violations = [];
    page.on('console', (message) => {
      if (/Content.Security.Policy/iu.test(message.text())) violations.push(message.text());
    });
    await page.goto(url);
    await page.waitForFunction(() => 'pdfImportBench' in window);

    // The renderer's pages run longer than ours: aim the generated script at the asked PDF length.
    const pdf = join(work, 'script.pdf');
    let target = Number(options.pages);
    let printed = 0;
    for (let attempt = 0; attempt < 4; attempt++) {
      const script = await page.evaluate((n) => window.pdfImportBench.script(n), target);
      writeFileSync(join(work, 'script.fountain'), script.fountain);
      const result = spawnSync(renderer, ['--source', join(work, 'script.fountain'), '--pdf', pdf, '--overwrite', '--setting', 'print_profile=usletter'], { encoding: 'utf8' });
      if (result.status !== 0) throw new Error(`the renderer failed: ${result.stderr}${result.stdout}`);
      printed = pdfPages(pdf);
      if (Math.abs(printed - Number(options.pages)) <= 2) break;
      target = Math.max(1, Math.round((target * Number(options.pages)) / printed));
    }

    const base64 = readFileSync(pdf).toString('base64');
    const ours = await page.evaluate(([data, r]) => window.pdfImportBench.importPdf(data, r), [base64, rounds]);
    console.log(`PDF: ${printed} pages, ${(readFileSync(pdf).length / 1024).toFixed(0)} KiB (rendered from a generated script by the independent renderer)`);
    console.log(`imported elements: ${ours.elements}`);
    console.log(`first import (loads pdf.js and its worker): ${ours.first.toFixed(1)} ms`);
    console.log(`PDF import in Chromium: median ${median(ours.samples).toFixed(1)} ms, min ${min(ours.samples).toFixed(1)} ms over ${ours.samples.length} runs`);
    console.log(`target: under 2000 ms ${median(ours.samples) < 2000 ? 'met' : 'not met'}`);
    if (violations.length > 0) console.log(`policy violations: ${violations.join(' | ')}`);
  } finally {
    await browser.close();
  }
} finally {
  server?.close();
  rmSync(work, { recursive: true, force: true });
}
