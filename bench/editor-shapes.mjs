#!/usr/bin/env node
// Prints what one typed character costs the editor's view for a script held in different document
// shapes, in headless Chromium: at 3,000 and 12,000 top-level elements (--elements sets them), the
// state apply (the transaction and the decorations mapped through it, as our plugins do) and the
// view update (`EditorView.updateState`) of a character typed at the end of a dialogue in the
// middle of the script, median and 90th percentile of --keys keys after --warmup, a frame between
// keys. The shapes: flat as today, with a node decoration on nine elements in ten and a page gap
// widget every 55 lines; flat without decorations; flat and in groups of 64 with what the page
// view sets on a script without marks (gap widgets, a node decoration on each scene heading); the same elements in group nodes of 32, 64 and
// 128 elements (a plain DOM node view); a windowed document of the --window elements around the
// caret between two spacers standing for the rest; flat with decorations on the window's elements
// alone. Builds bench/editor-shapes/ with the ui's Vite into a temporary folder and serves it on
// loopback. Figures only; it never fails on a time.
// Usage: node bench/editor-shapes.mjs [--elements 3000,12000] [--keys N] [--warmup N] [--window N] [--rounds N]
//   (needs `npm ci` in ui/ and e2e/, and /usr/bin/chromium; CHROMIUM=path overrides it)
import { mkdtempSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { serve } from './pageServer.mjs';

const repo = fileURLToPath(new URL('..', import.meta.url));
const ui = join(repo, 'ui');
const { values: options } = parseArgs({
  options: {
    elements: { type: 'string', default: '3000,12000' },
    keys: { type: 'string', default: '150' },
    warmup: { type: 'string', default: '20' },
    window: { type: 'string', default: '300' },
    rounds: { type: 'string', default: '2' },
  },
});

const { chromium } = await import(pathToFileURL(join(repo, 'e2e/node_modules/playwright-core/index.mjs')).href).catch(() => {
  console.error('playwright-core is missing: run `npm ci` in e2e/.');
  process.exit(1);
});
const vite = await import(pathToFileURL(join(ui, 'node_modules/vite/dist/node/index.js')).href);

// One copy of ProseMirror for the page and the ui's modules it imports.
const pm = join(realpathSync(join(ui, 'node_modules/@tiptap/pm')), 'dist');

async function build(outDir) {
  await vite.build({
    configFile: false,
    root: join(repo, 'bench/editor-shapes'),
    base: '/',
    mode: 'production',
    logLevel: 'warn',
    resolve: { alias: [{ find: /^@tiptap\/pm\/([a-z-]+)$/, replacement: `${pm}/$1/index.js` }] },
    build: { outDir, emptyOutDir: true, target: 'es2022', reportCompressedSize: false, chunkSizeWarningLimit: 10_000 },
  });
}


function quantile(samples, q) {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}
const median = (samples) => quantile(samples, 0.5);

const shapes = [
  { name: 'flat, decorated', shape: { kind: 'flat' }, decorated: 'all' },
  { name: 'flat, no decorations', shape: { kind: 'flat' }, decorated: 'none' },
  { name: 'flat, page view\'s gaps and headings', shape: { kind: 'flat' }, decorated: 'pageview' },
  { name: 'groups of 64, page view\'s gaps and headings', shape: { kind: 'grouped', size: 64 }, decorated: 'pageview' },
  { name: 'groups of 32', shape: { kind: 'grouped', size: 32 }, decorated: 'all' },
  { name: 'groups of 64', shape: { kind: 'grouped', size: 64 }, decorated: 'all' },
  { name: 'groups of 128', shape: { kind: 'grouped', size: 128 }, decorated: 'all' },
  { name: 'windowed + 2 spacers', shape: { kind: 'windowed' }, decorated: 'all' },
  { name: 'flat, window decorated', shape: { kind: 'flat' }, decorated: 'window' },
];

const outDir = mkdtempSync(join(tmpdir(), 'quillhaven-editor-shapes-'));
let server = null;
let browser = null;
try {
  await build(outDir);
  server = await serve(outDir);
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  page.on('pageerror', (error) => console.error(`page error: ${error.message}`));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.editorShapes !== undefined);
  const keys = Number(options.keys);
  const warmup = Number(options.warmup);
  const window = Number(options.window);
  const rounds = Number(options.rounds);
  console.log(`Chromium ${browser.version()}, one typed character, ${keys} keys × ${rounds} rounds (shapes interleaved), window ${window} elements, ms (median / p90)`);
  for (const elements of options.elements.split(',').map(Number)) {
    const samples = shapes.map(() => ({ apply: [], view: [], topLevel: 0, decorations: 0 }));
    for (let round = 0; round < rounds; round += 1) {
      for (const [i, { shape, decorated }] of shapes.entries()) {
        const result = await page.evaluate((run) => window.editorShapes.run(run), { elements, shape, decorated, window, keys, warmup });
        samples[i].apply.push(...result.apply);
        samples[i].view.push(...result.view);
        samples[i].topLevel = result.topLevel;
        samples[i].decorations = result.decorations;
      }
    }
    console.log(`\n${elements} elements`);
    console.log('| shape | top-level nodes | decorations | view update | state apply | both |');
    console.log('|---|---|---|---|---|---|');
    for (const [i, { name }] of shapes.entries()) {
      const s = samples[i];
      const both = s.view.map((v, k) => v + s.apply[k]);
      const f = (list) => `${median(list).toFixed(2)} / ${quantile(list, 0.9).toFixed(2)}`;
      console.log(`| ${name} | ${s.topLevel} | ${s.decorations} | ${f(s.view)} | ${f(s.apply)} | ${f(both)} |`);
    }
  }
} finally {
  await browser?.close();
  server?.close();
  rmSync(outDir, { recursive: true, force: true });
}
