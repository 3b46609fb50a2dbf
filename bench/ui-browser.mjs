#!/usr/bin/env node
// Prints user-interface timings measured in headless Chromium: the scene index of a generated
// 150-page screenplay, the import of a generated 120-page script as Fountain and as FDX beside an
// independent Fountain parser on the same text, the library view's first render of 500 projects (to the committed DOM,
// after style and layout, and to the next painted frame), and the project route of a series of
// 200 episodes of about 100 KB each: the time to its painted list, the screenplay contents it
// read, and the page's JS heap with the route open against the heap before it (both after a
// full garbage collection); the list counts as drawn when each season's list has drawn the rows
// in view, the first frame must show no row's place empty, and every episode must be listed
// 400 ms after it. Builds the page ui/bench/ with the ui's
// own Vite in production mode into a temporary folder, serves it on loopback, runs each
// measurement after warm-up rounds and prints median, p90 and min next to the target.
// Figures only; it never fails on a time.
// With --profile it builds the page unminified and prints, instead of the figures, where a CPU
// profile of the library view's first renders spends its time (self and inclusive, by function).
// Then it types into the editor on a 150-page script (--editor-pages sets the length) with real
// key presses at a steady ten a second and prints the time from each key press to the next painted frame (median and 95th
// percentile) and from the last key to its frame, alone and with the writing record plugin and
// the proof feed (in alternating rounds; their ratio is held against 1.05×). The editor runs in
// the page view as the workspace mounts it (page geometry, page gaps, MORE/CONT'D, scene numbers
// and the other page marks), so the frame is the updated page view.
// --peer-update N sends a peer's update of N actions into the editor on a script of --editor-pages
// pages (150; at its end, before the caret's element with --peer-at caret, or with --peer-at paste as a paste into the line before it, which it splits) and types a word right
// after: the page's longest stall and the time until the word shows; --profile-peer prints where a
// CPU profile of one round spends its time, and each round's long tasks. --paste N pastes N lines
// as plain text through the editor's paste at the caret (--paste-chars C fills each to about C
// characters; --paste 1 --paste-chars 9500000 is one paragraph of 9.5 MB) and undoes the paste:
// the page's longest stall for each and the time until the paste is drawn whole; --profile-paste prints where a
// CPU profile of one round's paste spends its time, and each round's long tasks; --trace-paste prints
// the renderer main thread's tasks of one round's paste in order, with the style recalculations and
// layouts in each (a layout inside script is one the script forced).
// With --profile-editor it prints where a CPU profile of the key presses into the editor spends its time.
// With --trace-editor it prints, per key press, what the renderer's main thread spent on the key
// presses by trace event (script, style recalculation with its element counts, layout with its
// object counts, pre-paint, paint, layerize, commit). --editor measures the editor alone.
// The same typing then runs on the script with 500 breakdown marks of 200 elements, once with
// their colours on and once off (alone with --marks); the median on should stay within 1.1 times off.
// The card board's first render of a 150-page script is measured with the rest, or alone with --cards.
// --reports builds each production report table from the scene index of a 150-page script and
// prints it beside the build of that index in the same run (target: at most its time), the cost
// per scene of the same script under a budget of 300 lines beside it too, the reports dialog
// switched to another report until the table is painted (target: under 100 ms), then the scene
// report's PDF beside the script's own PDF, in alternating rounds (target: at most its time).
// --stripboard measures the stripboard alone: its first render of a generated script of 300 scenes,
// then of 600, beside the card board's first render of the same script in the same run (target: at
// most 1.5 times it), then a strip dragged with real mouse moves across the list, with the times
// between painted frames during the drag (target: 95th percentile at most 33 ms). --profile-stripboard
// prints where a CPU profile of its first renders spends its time.
// The import is measured with the rest, or alone with --import; with --profile-import it prints
// where a CPU profile of the import measurements spends its time; with --profile-route, where the
// project route's openings spend theirs. --route measures the project route alone.
// After the typing it opens the 150-page script in the document view as the workspace mounts it
// (content read, shared document, editor with its plugins in the page canvas) and prints the time
// to the first painted page: the first opening, then interleaved openings of a script whose shared
// state is stored and of one whose shared document is new. --open measures the openings alone;
// --profile-open prints where a CPU profile of openings of the stored script spends its time,
// --trace-open what the renderer main thread spent on them by trace event; --open-pages sets the
// script's length (150 pages). A long script opens in slices: the openings also print when the
// editor holds every element and the longest task until then. --heap holds the stored script of
// --open-pages pages open in the document view and prints the JS heap and the DOM's counts against
// the page before, and what the open view adds to the heap by constructor.
// Usage: node bench/ui-browser.mjs [--index-samples N] [--render-samples N] [--key-samples N] [--key-interval MS] [--warmup N] [--profile] [--profile-editor] [--trace-editor] [--editor] [--marks] [--cards] [--reports] [--stripboard] [--profile-stripboard] [--import] [--profile-import] [--profile-route] [--route] [--open] [--open-pages N] [--profile-open] [--trace-open] [--heap] [--editor-pages N] [--peer-update N] [--peer-at end|caret|paste] [--profile-peer] [--paste N] [--paste-chars C] [--profile-paste] [--trace-paste]
//   (needs `npm ci` in ui/ and e2e/, and /usr/bin/chromium; CHROMIUM=path overrides it)
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { serve } from './pageServer.mjs';

const repo = fileURLToPath(new URL('..', import.meta.url));
const ui = join(repo, 'ui');
const { values: options } = parseArgs({
  options: {
    'index-samples': { type: 'string', default: '30' },
    'render-samples': { type: 'string', default: '15' },
    'key-samples': { type: 'string', default: '200' },
    'key-interval': { type: 'string', default: '100' },
    warmup: { type: 'string', default: '5' },
    profile: { type: 'boolean', default: false },
    'profile-editor': { type: 'boolean', default: false },
    'trace-editor': { type: 'boolean', default: false },
    editor: { type: 'boolean', default: false },
    'open-pages': { type: 'string', default: '150' },
    heap: { type: 'boolean', default: false },
    'editor-pages': { type: 'string', default: '150' },
    'peer-update': { type: 'string' },
    'peer-at': { type: 'string', default: 'end' },
    paste: { type: 'string' },
    'paste-chars': { type: 'string', default: '0' },
    'profile-peer': { type: 'boolean', default: false },
    'profile-paste': { type: 'boolean', default: false },
    'trace-paste': { type: 'boolean', default: false },
    marks: { type: 'boolean', default: false },
    cards: { type: 'boolean', default: false },
    stripboard: { type: 'boolean', default: false },
    reports: { type: 'boolean', default: false },
    'profile-stripboard': { type: 'boolean', default: false },
    import: { type: 'boolean', default: false },
    'profile-import': { type: 'boolean', default: false },
    'profile-route': { type: 'boolean', default: false },
    'trace-route': { type: 'boolean', default: false },
    route: { type: 'boolean', default: false },
    open: { type: 'boolean', default: false },
    'profile-open': { type: 'boolean', default: false },
    'trace-open': { type: 'boolean', default: false },
  },
});
const rounds = {
  index: { warmup: Number(options.warmup), samples: Number(options['index-samples']) },
  render: { warmup: Math.max(1, Math.ceil(Number(options.warmup) / 2)), samples: Number(options['render-samples']) },
};
const projectCount = 500;
const episodeCount = 200;
const targets = { index: 20, render: 150, projectRoute: 100, projectHeap: 1.3, key: 16, keyP95: 33, proofRatio: 1.05, editorOpen: 500, cards: 100, reportSwitch: 100 };

const { chromium } = await import(pathToFileURL(join(repo, 'e2e/node_modules/playwright-core/index.mjs')).href).catch(() => {
  console.error('playwright-core is missing: run `npm ci` in e2e/.');
  process.exit(2);
});

function build(outDir, minify) {
  const vite = join(ui, 'node_modules/vite/bin/vite.js');
  const result = spawnSync(
    process.execPath,
    [vite, 'build', '--config', join(ui, 'bench/vite.config.ts'), '--mode', 'production', '--outDir', outDir, ...(minify ? [] : ['--minify', 'false'])],
    { cwd: ui, stdio: 'inherit', env: { ...process.env, VITE_CONFIG_NATIVE_IGNORE_WARNING: 'true' } },
  );
  if (result.status !== 0) throw new Error(`the bench page did not build (exit ${result.status})`);
  // React's development build carries its warnings; the production build has none of them.
  const scripts = readdirSync(join(outDir, 'assets')).filter((name) => name.endsWith('.js'));
  const development = scripts.some((name) => readFileSync(join(outDir, 'assets', name), 'utf8').includes('unique "key" prop'));
  if (development) throw new Error('the bench page carries the development build of React');
}


function stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  return { median: sorted.length % 2 ? sorted[sorted.length >> 1] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2, p90: at(0.9), min: sorted[0] };
}

const ms = (value) => value.toFixed(2).padStart(9);
function row(label, samples, target) {
  const { median, p90, min } = stats(samples);
  const mark = target === undefined ? '' : `   < ${target} ms ${median < target ? 'met' : 'MISSED'}`;
  console.log(`  ${label.padEnd(42)}${ms(median)}${ms(p90)}${ms(min)}${mark}`);
}
const heading = (title) => console.log(`\n${title}\n  ${''.padEnd(42)}${'median'.padStart(9)}${'p90'.padStart(9)}${'min'.padStart(9)}   target (median)`);

// Samples of a CPU profile summed per function (name, file, line): own time and time with callees.
function summarize(profile, top = 30) {
  const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
  const parent = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
  const label = (id) => {
    const { functionName, url, lineNumber } = nodes.get(id).callFrame;
    return url ? `${functionName || '(anonymous)'}  ${url.split('/').pop()}:${lineNumber + 1}` : functionName;
  };
  const own = new Map();
  const total = new Map();
  profile.samples.forEach((id, i) => {
    const dt = (profile.timeDeltas[i] ?? 0) / 1000;
    own.set(label(id), (own.get(label(id)) ?? 0) + dt);
    const seen = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const name = label(at);
      if (seen.has(name)) continue;
      seen.add(name);
      total.set(name, (total.get(name) ?? 0) + dt);
    }
  });
  const print = (title, map) => {
    console.log(`\n${title}`);
    for (const [name, time] of [...map].sort((a, b) => b[1] - a[1]).slice(0, top)) console.log(`  ${time.toFixed(1).padStart(9)}  ${name}`);
  };
  print('own time, ms', own);
  print('time with callees, ms', total);
}

async function profileLibrary(page) {
  const cdp = await page.context().newCDPSession(page);
  await page.evaluate((r) => window.quillhavenBench.libraryFirstRender(r), { warmup: 2, samples: 1, projects: projectCount });
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  const library = await page.evaluate((r) => window.quillhavenBench.libraryFirstRender(r), { warmup: 0, samples: 3, projects: projectCount });
  const { profile } = await cdp.send('Profiler.stop');
  console.log(`CPU profile of ${library.samples.length} first renders of ${projectCount} projects, the whole loop with set-up and unmounts (unminified, profiler overhead included)`);
  summarize(profile);
}

async function profileProjectRoute(page) {
  const cdp = await page.context().newCDPSession(page);
  await page.evaluate(([episodes, pages]) => window.quillhavenBench.projectRoutePrepare(episodes, pages), [episodeCount, 40]);
  await page.evaluate(() => window.quillhavenBench.projectRouteOpen());
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  for (let i = 0; i < 3; i += 1) await page.evaluate(() => window.quillhavenBench.projectRouteOpen());
  const { profile } = await cdp.send('Profiler.stop');
  await page.evaluate(() => window.quillhavenBench.projectRouteClose());
  console.log(`CPU profile of 3 openings of the project route of ${episodeCount} episodes (unminified, profiler overhead included)`);
  summarize(profile, 150);
}

// One opening's renderer main thread in order: each task and what ran inside it, from the render
// to the painted frame (marked by the bench page), with the time since the render.
async function traceProjectRoute(page) {
  await page.evaluate(([episodes, pages]) => window.quillhavenBench.projectRoutePrepare(episodes, pages), [episodeCount, 40]);
  for (let i = 0; i < 3; i += 1) await page.evaluate(() => window.quillhavenBench.projectRouteOpen());
  await browser.startTracing(page, { categories: traceCategories });
  const times = [];
  for (let i = 0; i < 3; i += 1) times.push(await page.evaluate(() => window.quillhavenBench.projectRouteOpen()));
  await page.evaluate(() => window.quillhavenBench.projectRouteClose());
  const trace = JSON.parse((await browser.stopTracing()).toString('utf8'));
  console.log(`Openings of the project route of ${episodeCount} episodes: ${times.map((t) => t.frame.toFixed(0)).join(', ')} ms to the painted frame`);
  summarizeTrace(trace, 3, 'opening');
  const events = trace.traceEvents ?? trace;
  const marks = events.filter((event) => event.name === 'route-open' || event.name === 'route-painted').sort((a, b) => a.ts - b.ts);
  const start = marks.filter((mark) => mark.name === 'route-open').at(-1);
  const end = marks.find((mark) => mark.name === 'route-painted' && start && mark.ts > start.ts);
  if (!start || !end) return;
  const main = events.filter((event) => event.ph === 'X' && event.pid === start.pid && event.tid === start.tid && event.ts >= start.ts && event.ts <= end.ts);
  console.log(`\nThe last opening, ${((end.ts - start.ts) / 1000).toFixed(1)} ms: tasks of 0.5 ms or more and their longest parts`);
  for (const task of main.filter((event) => event.name === 'RunTask' && event.dur >= 500)) {
    const within = (outer, event) => event !== outer && event.ts >= outer.ts && event.ts + event.dur <= outer.ts + outer.dur;
    const inner = main.filter((event) => within(task, event) && event.dur >= 300);
    const direct = inner.filter((event) => !inner.some((outer) => within(outer, event)));
    // Style and layout forced by script show inside its call.
    const forced = (call) => inner.filter((event) => within(call, event) && (event.name === 'Layout' || event.name === 'UpdateLayoutTree'));
    const parts = direct.map((event) => [`${event.name} ${(event.dur / 1000).toFixed(1)}`, ...forced(event).map((f) => `[${f.name} ${(f.dur / 1000).toFixed(1)}]`)].join(' '));
    console.log(`  ${((task.ts - start.ts) / 1000).toFixed(1).padStart(7)}  ${(task.dur / 1000).toFixed(1).padStart(6)}  ${parts.join(', ')}`);
  }
}

async function measure(page) {
  const index = await page.evaluate((r) => window.quillhavenBench.sceneIndex(r), rounds.index);
  const script = index.script;
  heading(`Scene index of a generated script (${script.pages} pages, ${script.elements} elements, ${script.scenes} scenes), ${rounds.index.warmup} warm-up, ${rounds.index.samples} samples`);
  row('whole index from content', index.full, targets.index);
  row('rebuild after one edit', index.edit, targets.index);

  await measureImport(page);

  const library = await page.evaluate((r) => window.quillhavenBench.libraryFirstRender(r), { ...rounds.render, projects: projectCount });
  heading(`Library view, first render of ${library.projects} projects (${library.cards} cards) into a fresh root, ${rounds.render.warmup} warm-up, ${rounds.render.samples} samples`);
  row('render to committed DOM', library.samples.map((s) => s.commit), targets.render);
  row('  + style and layout', library.samples.map((s) => s.layout), targets.render);
  row('  to the next painted frame', library.samples.map((s) => s.frame), targets.render);

  await measureProjectRoute(page);
  await measureCards(page);
  await typeIntoEditor(page);
  await typeWithMarks(page);
}

async function measureImport(page) {
  const read = await page.evaluate((r) => window.quillhavenBench.importReaders(r), rounds.index);
  heading(`Import of a generated ${read.pages}-page script (Fountain ${read.fountainBytes} characters, FDX ${read.fdxBytes} bytes), ${rounds.index.warmup} warm-up, ${rounds.index.samples} samples; target: the independent parser's median`);
  const independent = stats(read.independent).median;
  row('independent Fountain parser (tokens)', read.independent);
  row('our Fountain reader to content', read.fountain, Number(independent.toFixed(2)));
  row('our FDX reader (decode, XML, content)', read.fdx, Number(independent.toFixed(2)));
  row('  of which decoding and the XML reader', read.xml);
  row('Fountain, with the content check', read.fountainChecked, Number(independent.toFixed(2)));
  row('FDX, with the content check', read.fdxChecked, Number(independent.toFixed(2)));
  const large = await page.evaluate(() => window.quillhavenBench.importLarge({ warmup: 1, samples: 3 }));
  heading('Whole read of a Fountain file near the 25 MB limit (decoding, language guess, reader, content check), 1 warm-up, 3 samples');
  row(`the 120-page script repeated, ${large.script.bytes} bytes: ${large.script.outcome}`, large.script.samples);
  row(`scenes of long action paragraphs, ${large.paragraphs.bytes} bytes: ${large.paragraphs.outcome}`, large.paragraphs.samples);
}

async function profileImport(page) {
  const cdp = await page.context().newCDPSession(page);
  await page.evaluate((r) => window.quillhavenBench.importReaders(r), { warmup: 2, samples: 1 });
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  await cdp.send('Profiler.start');
  await page.evaluate((r) => window.quillhavenBench.importReaders(r), { warmup: 0, samples: 20 });
  const { profile } = await cdp.send('Profiler.stop');
  console.log('CPU profile of 20 samples of each import measurement (unminified, profiler overhead included)');
  summarize(profile, 40);
}

async function measureCards(page) {
  const cards = await page.evaluate((r) => window.quillhavenBench.cardsFirstRender(r), rounds.render);
  heading(`Card board, first render of a generated script (${cards.pages} pages, ${cards.scenes} cards) into a fresh root, ${rounds.render.warmup} warm-up, ${rounds.render.samples} samples`);
  row('render to committed cards', cards.samples.map((s) => s.commit), targets.cards);
  row('  + style and layout', cards.samples.map((s) => s.layout), targets.cards);
  row('  to the next painted frame', cards.samples.map((s) => s.frame), targets.cards);
}

async function measureReports(page) {
  const result = await page.evaluate((r) => window.quillhavenBench.reportTables(r), rounds.index);
  const indexMedian = stats(result.index).median;
  heading(`Report tables of a generated 150-page script (${result.scenes} scenes), ${rounds.index.warmup} warm-up, ${rounds.index.samples} samples`);
  row('scene index of the same script', result.index);
  for (const [kind, samples] of Object.entries(result.reports)) {
    const ratio = stats(samples).median / indexMedian;
    row(`report "${kind}"`, samples);
    console.log(`    / scene index: ${ratio.toFixed(2)}   <= 1 ${ratio <= 1 ? 'met' : 'MISSED'}`);
  }
  const costRatio = stats(result.cost).median / indexMedian;
  row(`cost per scene (${result.budgetLines} budget lines, ${result.costRows} rows)`, result.cost);
  console.log(`    / scene index: ${costRatio.toFixed(2)}   <= 1 ${costRatio <= 1 ? 'met' : 'MISSED'}`);
  row('  estimates and table over a kept model', result.costTable);
  const switches = await page.evaluate((r) => window.quillhavenBench.reportSwitches(r), rounds.index);
  heading(`Reports dialog switched to the next of its ${switches.kinds} report tables, click to painted frame, ${rounds.index.warmup} warm-up, ${rounds.index.samples} samples`);
  row('switch to another report', switches.samples, targets.reportSwitch);
  const pdf = await page.evaluate((r) => window.quillhavenBench.reportPdf(r), rounds.render);
  const pdfRatio = stats(pdf.report).median / stats(pdf.script).median;
  heading(`PDF of the scene report beside the script's own PDF (${pdf.pages} pages), alternating, ${rounds.render.warmup} warm-up, ${rounds.render.samples} samples`);
  row(`script PDF (${(pdf.scriptBytes / 1024).toFixed(0)} KB)`, pdf.script);
  row(`scene report PDF (${(pdf.reportBytes / 1024).toFixed(0)} KB)`, pdf.report);
  console.log(`    / script PDF: ${pdfRatio.toFixed(2)}   <= 1 ${pdfRatio <= 1 ? 'met' : 'MISSED'}`);
}

const stripboardScenes = [300, 600];

async function profileStripboard(page) {
  const cdp = await page.context().newCDPSession(page);
  await page.evaluate(([r, n]) => window.quillhavenBench.stripboardFirstRender(r, n), [{ warmup: 2, samples: 0 }, stripboardScenes[0]]);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  await cdp.send('Profiler.start');
  await page.evaluate(([r, n]) => window.quillhavenBench.stripboardFirstRender(r, n), [{ warmup: 0, samples: 5 }, stripboardScenes[0]]);
  const { profile } = await cdp.send('Profiler.stop');
  console.log(`CPU profile of 5 first renders of the stripboard (${stripboardScenes[0]} scenes; unminified, profiler overhead included)`);
  summarize(profile, 40);
}

async function measureStripboard(page) {
  for (const scenes of stripboardScenes) await measureStripboardOf(page, scenes);
}

async function measureStripboardOf(page, scenes) {
  const cards = await page.evaluate(([r, n]) => window.quillhavenBench.cardsFirstRender(r, n), [rounds.render, scenes]);
  const strips = await page.evaluate(([r, n]) => window.quillhavenBench.stripboardFirstRender(r, n), [rounds.render, scenes]);
  heading(`Stripboard beside the card board, first render of a generated script (${strips.pages} pages, ${strips.scenes} scenes) into a fresh root, ${rounds.render.warmup} warm-up, ${rounds.render.samples} samples`);
  row('cards: render to committed cards', cards.samples.map((s) => s.commit));
  row('cards: to the next painted frame', cards.samples.map((s) => s.frame));
  row('strips: render to committed strips', strips.samples.map((s) => s.commit));
  row('strips: + style and layout', strips.samples.map((s) => s.layout));
  row('strips: to the next painted frame', strips.samples.map((s) => s.frame));
  const ratio = stats(strips.samples.map((s) => s.frame)).median / stats(cards.samples.map((s) => s.frame)).median;
  console.log(`  stripboard / card board, to the painted frame: ${ratio.toFixed(2)}   <= 1.5 ${ratio <= 1.5 ? 'met' : 'MISSED'}`);

  // One strip dragged by its row with real mouse moves down across the visible list and back up.
  await page.evaluate((n) => window.quillhavenBench.stripboardDragOpen(n), scenes);
  const rows = page.locator('[data-kind="scene"]');
  const from = await rows.nth(1).boundingBox();
  const viewport = page.viewportSize();
  await page.mouse.move(from.x + 200, from.y + from.height / 2);
  await page.mouse.down();
  await page.evaluate(() => window.quillhavenBench.stripboardFramesStart());
  const steps = 120;
  const bottom = viewport.height - 40;
  for (let step = 1; step <= steps; step++) {
    const y = from.y + ((bottom - from.y) * (step <= steps / 2 ? step : steps - step)) / (steps / 2);
    await page.mouse.move(from.x + 200, y);
    await page.waitForTimeout(8);
  }
  const target = await rows.nth(12).boundingBox();
  await page.mouse.move(target.x + 200, target.y + 3);
  await page.mouse.up();
  const frames = await page.evaluate(() => window.quillhavenBench.stripboardFramesStop());
  const moved = await rows.evaluateAll((nodes) => nodes.findIndex((node) => node.querySelector('span')?.textContent === '2'));
  await page.evaluate(() => window.quillhavenBench.stripboardDragClose());
  const sorted = [...frames].sort((a, b) => a - b);
  const p95 = sorted[Math.min(sorted.length - 1, Math.ceil(0.95 * sorted.length) - 1)] ?? 0;
  heading(`Stripboard, a strip dragged with ${steps} mouse moves across the list, ${frames.length} frames`);
  row('time between painted frames', frames);
  console.log(`  95th percentile ${p95.toFixed(2)} ms   <= 33 ms ${p95 <= 33 ? 'met' : 'MISSED'}; the strip now stands at row ${moved + 1}`);
}

// Real key presses into the editor on a 150-page script, typed continuously: the letters of a
// sentence, a blank between words, sent at a steady interval (--key-interval, 100 ms: ten
// characters a second) whether or not the page has handled the keys before, so that keys that
// queue behind a slow one show in the figures. The editor is typed into alone and with the
// writing record plugin and the proof feed, in alternating rounds of a quarter of the keys each.
async function typeIntoEditor(page) {
  const keys = Number(options['key-samples']);
  const quarter = Math.max(1, Math.ceil(keys / 4));
  const plain = { samples: [], settle: [] };
  const proof = { samples: [], settle: [] };
  let script = null;
  for (let round = 0; round < 4; round += 1) {
    const withProof = round % 2 === 1;
    const opened = await page.evaluate(([pages, on]) => window.quillhavenBench.editorOpen(pages, on), [Number(options['editor-pages']), withProof]);
    script ??= opened;
    const typed = await typeRound(page, quarter, round === 0);
    const into = withProof ? proof : plain;
    into.samples.push(...typed.samples);
    into.settle.push(typed.settle);
    if (round < 3) await page.evaluate(() => window.quillhavenBench.editorClose());
  }
  const p95 = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.ceil(0.95 * sorted.length) - 1)];
  };
  heading(`Editor in the page view on a generated script (${script.pages} pages, ${script.elements} elements; opened in ${script.openMs.toFixed(0)} ms), ${plain.samples.length + proof.samples.length} key presses`);
  for (const [label, figures] of [['alone', plain], ['with writing record and proof feed', proof]]) {
    console.log(`  ${label}`);
    row('key press to the next painted page view', figures.samples, targets.key);
    const high = p95(figures.samples);
    console.log(`  ${'95th percentile'.padEnd(42)}${ms(high)}   < ${targets.keyP95} ms ${high < targets.keyP95 ? 'met' : 'MISSED'}`);
    console.log(`  ${'last key to its painted frame (median)'.padEnd(42)}${ms(stats(figures.settle).median)}`);
  }
  const ratio = stats(proof.samples).median / stats(plain.samples).median;
  console.log(`  ${'with / alone, median'.padEnd(42)}${ratio.toFixed(3)}×   ≤ ${targets.proofRatio}× ${ratio <= targets.proofRatio ? 'met' : 'MISSED'}`);
  console.log(`  ${'with / alone, 95th percentile'.padEnd(42)}${(p95(proof.samples) / p95(plain.samples)).toFixed(3)}×`);
  console.log(`  ${'opening the editor alone, seeded document'.padEnd(42)}${ms(script.openMs)}`);
  // The openings come after the typing, so that no shared document they leave is stored meanwhile.
  await page.evaluate(() => window.quillhavenBench.editorClose());
  await measureOpenings(page, { warmup: 1, samples: 5 });
}

// In the page: the long tasks (50 ms or more) from `startLongTasks` until `stopLongTasks`, as [start, duration].
function startLongTasks() {
  const tasks = [];
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) tasks.push([entry.startTime, entry.duration]);
  });
  observer.observe({ type: 'longtask' });
  window.benchLongTasks = { tasks, observer };
}
function stopLongTasks() {
  const { tasks, observer } = window.benchLongTasks;
  for (const entry of observer.takeRecords()) tasks.push([entry.startTime, entry.duration]);
  observer.disconnect();
  return tasks;
}

// With a profiling session, the page's long tasks are taken in every round and a CPU profile of
// the second round; `endRoundProfile` prints them.
async function startRoundProfile(page, cdp, round) {
  if (!cdp) return;
  if (round === 1) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
  }
  await page.evaluate(startLongTasks);
}

async function endRoundProfile(page, cdp, round, what) {
  if (!cdp) return;
  const long = await page.evaluate(stopLongTasks);
  console.log(`round ${round}, the page's tasks of 50 ms or more (ms since the first: duration): ${long.map(([start, took]) => `${(start - long[0][0]).toFixed(0)}: ${took.toFixed(0)}`).join(', ')}`);
  if (round !== 1) return;
  const { profile } = await cdp.send('Profiler.stop');
  console.log(`CPU profile of ${what} (unminified, profiler overhead included)`);
  summarize(profile, 40);
}

// A peer's update of N actions into the editor on a script of --editor-pages pages (at its end, or
// before the caret's element with --peer-at caret), with a word typed right after it is sent: the
// page's longest stall and the time from the word's first key until the page shows it, per round.
// With --profile-peer, where a CPU profile of the rounds spends its time.
async function peerUpdates(page) {
  const count = Number(options['peer-update']);
  const at = ['caret', 'paste'].includes(options['peer-at']) ? options['peer-at'] : 'end';
  const stalls = [];
  const words = [];
  const cdp = options['profile-peer'] ? await page.context().newCDPSession(page) : null;
  let script = null;
  for (let round = 0; round < 4; round += 1) {
    script = await page.evaluate((pages) => window.quillhavenBench.editorOpen(pages, false), Number(options['editor-pages']));
    await startRoundProfile(page, cdp, round);
    await page.evaluate(([n, where]) => window.quillhavenBench.editorPeerUpdate(n, where), [count, at]);
    const word = ` word${round}`;
    const typed = performance.now();
    await page.keyboard.type(word);
    await page.waitForFunction((text) => window.quillhavenBench.editorShows(text), word.trim(), { polling: 5, timeout: 120000 });
    words.push(performance.now() - typed);
    await page.waitForFunction((n) => window.quillhavenBench.editorHolds(`Peer line ${n} of ${n}.`), count, { polling: 20, timeout: 120000 });
    await page.waitForTimeout(500);
    stalls.push(await page.evaluate(() => window.quillhavenBench.editorStall()));
    await endRoundProfile(page, cdp, round, `one peer update of ${count} actions`);
    await page.evaluate(() => window.quillhavenBench.editorClose());
  }
  const where = { end: 'at the end', caret: 'before the caret', paste: "pasted into the line before the caret's, which it splits" }[at];
  heading(`A peer's update of ${count} actions (${where}) into the editor on a generated script (${script.pages} pages, ${script.elements} elements), a word typed right after, 4 rounds`);
  row('longest stall of the page', stalls, 200);
  row('typed word shown after its first key', words, 1000);
}

// A paste of N actions at the caret in the editor on a script of --editor-pages pages, then its
// undo: the page's longest stall for each, per round.
async function pastes(page) {
  const count = Number(options.paste);
  const chars = Number(options['paste-chars']);
  const pasted = [];
  const drawn = [];
  const undone = [];
  const cdp = options['profile-paste'] ? await page.context().newCDPSession(page) : null;
  let script = null;
  for (let round = 0; round < 4; round += 1) {
    script = await page.evaluate((pages) => window.quillhavenBench.editorOpen(pages, false), Number(options['editor-pages']));
    const last = `Pasted line ${count} of ${count}.`;
    await startRoundProfile(page, cdp, round);
    const tracing = options['trace-paste'] && round === 1;
    if (tracing) await browser.startTracing(page, { categories: traceCategories });
    const started = performance.now();
    await page.evaluate(([n, c]) => window.quillhavenBench.editorPaste(n, false, c), [count, chars]);
    // Busy first: reading the whole text of a huge paste at each poll would load the page itself.
    await page.waitForFunction((text) => !window.quillhavenBench.editorBusy() && window.quillhavenBench.editorHolds(text), last, { polling: 20, timeout: 300000 });
    drawn.push(performance.now() - started);
    await page.waitForTimeout(1000);
    if (tracing) printTasks(JSON.parse((await browser.stopTracing()).toString('utf8')), `round ${round}'s paste`);
    pasted.push(await page.evaluate(() => window.quillhavenBench.editorStall()));
    if (cdp) console.log(`round ${round}, lines drawn with their text after the paste: ${await page.evaluate(() => document.querySelectorAll('[data-element]:not([data-window-empty])').length)}`);
    await endRoundProfile(page, cdp, round, `one paste of ${count} lines`);
    await page.evaluate(() => window.quillhavenBench.editorPaste(0, true));
    await page.waitForFunction((text) => !window.quillhavenBench.editorHolds(text), last, { polling: 20, timeout: 300000 });
    await page.waitForTimeout(1000);
    undone.push(await page.evaluate(() => window.quillhavenBench.editorStall()));
    await page.evaluate(() => window.quillhavenBench.editorClose());
  }
  const size = chars > 0 ? ` of about ${chars} characters` : '';
  heading(`A paste of ${count} lines${size} as plain text at the caret into the editor on a generated script (${script.pages} pages, ${script.elements} elements), then its undo, 4 rounds`);
  row('longest stall of the page, the paste', pasted, 200);
  row('paste drawn whole after', drawn);
  row('longest stall of the page, its undo', undone, 200);
}

// One round of `keys` key presses into the open editor after twenty unmeasured ones; `observe`
// runs the CPU profile or the trace the options ask for around it.
async function typeRound(page, keys, observe) {
  const interval = Number(options['key-interval']);
  const text = 'she keeps walking through the rain until the lights of the station appear ';
  for (let i = 0; i < 20; i += 1) await page.keyboard.press(text[i]);
  await page.waitForTimeout(200);
  await page.evaluate(() => window.quillhavenBench.editorSamples());
  const cdp = observe && options['profile-editor'] ? await page.context().newCDPSession(page) : null;
  if (cdp) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
  }
  const tracing = observe && options['trace-editor'];
  if (tracing) await browser.startTracing(page, { categories: traceCategories });
  // Key events go out through the protocol in order and are not awaited one by one.
  const input = await page.context().newCDPSession(page);
  const sent = [];
  const start = performance.now();
  for (let i = 0; i < keys; i += 1) {
    const wait = start + i * interval - performance.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    const char = text[i % text.length];
    const key = { key: char, code: char === ' ' ? 'Space' : `Key${char.toUpperCase()}`, windowsVirtualKeyCode: char === ' ' ? 32 : char.toUpperCase().charCodeAt(0) };
    sent.push(input.send('Input.dispatchKeyEvent', { type: 'keyDown', text: char, unmodifiedText: char, ...key }));
    sent.push(input.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key }));
  }
  await Promise.all(sent);
  const lastSent = performance.now();
  await page.waitForFunction((count) => window.quillhavenBench.editorSampleCount() >= count, keys, { polling: 10 });
  const settle = performance.now() - lastSent;
  await page.waitForTimeout(200);
  if (cdp) {
    const { profile } = await cdp.send('Profiler.stop');
    console.log(`CPU profile of ${keys} key presses into the editor alone (unminified, profiler overhead included)`);
    summarize(profile);
  }
  if (tracing) summarizeTrace(JSON.parse((await browser.stopTracing()).toString('utf8')), keys);
  return { samples: await page.evaluate(() => window.quillhavenBench.editorSamples()), settle };
}

// The same typing on the script with 500 breakdown marks of 200 elements, colours off, on and off
// again in one run: the first typing of a run also warms the page up, which would count against on.
async function typeWithMarks(page) {
  const keys = Number(options['key-samples']);
  const medians = {};
  for (const show of [false, true, false]) {
    const script = await page.evaluate((on) => window.quillhavenBench.editorOpen(150, false, { show: on }), show);
    const typed = await typeRound(page, keys, false);
    await page.evaluate(() => window.quillhavenBench.editorClose());
    heading(`Editor in the page view on a generated script (${script.pages} pages, ${script.elements} elements, 500 marks of 200 elements, colours ${show ? 'on' : 'off'}), ${typed.samples.length} key presses`);
    row('key press to the next painted page view', typed.samples, targets.key);
    console.log(`  ${'last key to its painted frame'.padEnd(42)}${ms(typed.settle)}`);
    medians[show ? 'on' : 'off'] = stats(typed.samples).median;
  }
  const ratio = medians.on / medians.off;
  console.log(`  ${'median key press, colours on / off'.padEnd(42)}${ratio.toFixed(2)}   ≤ 1.10 ${ratio <= 1.1 ? 'met' : 'MISSED'}`);
}

async function measureOpenings(page, r = rounds.render) {
  const route = await page.evaluate(([pages, r]) => window.quillhavenBench.documentOpenings(pages, r), [Number(options['open-pages']), r]);
  heading(
    `Opening a ${route.pages}-page script in the document view as the workspace mounts it (content ${(route.contentBytes / 1024).toFixed(0)} KB, shared state ${(route.stateBytes / 1024).toFixed(0)} KB), ${r.warmup} warm-up, ${route.persisted.length} samples each`,
  );
  const mark = (value) => `   < ${targets.editorOpen} ms ${value < targets.editorOpen ? 'met' : 'MISSED'}`;
  console.log(`  ${'first painted page, first opening'.padEnd(42)}${ms(route.first.frame)}${''.padStart(18)}${mark(route.first.frame)}`);
  for (const [label, samples] of [['stored script', route.persisted], ['new shared document', route.fresh]]) {
    row(`first painted page, ${label}`, samples.map((s) => s.frame), targets.editorOpen);
    row('  script loaded, the view shows the editor', samples.map((s) => s.loaded));
    row('  the editor has drawn its elements', samples.map((s) => s.mounted));
    row('  the editor holds every element', samples.map((s) => s.whole));
    row('  longest task until then', samples.map((s) => s.longestTask));
  }
  console.log(`  ${'first opening: every element, longest task'.padEnd(42)}${ms(route.first.whole)}${ms(route.first.longestTask)}`);
}

// --heap: the JS heap and the DOM's counts with a stored script of --open-pages pages held open in
// the document view (after a full collection, the opening's own work over), against the page
// before; and what the open view adds, by constructor (the heap snapshot's self sizes).
async function measureHeap(page) {
  const cdp = await page.context().newCDPSession(page);
  const pages = Number(options['open-pages']);
  await page.evaluate((n) => window.quillhavenBench.documentOpenings(n, { warmup: 0, samples: 0 }), pages);
  const counts = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    const { usedSize } = await cdp.send('Runtime.getHeapUsage');
    const dom = await cdp.send('Memory.getDOMCounters');
    return { heap: usedSize / 1048576, ...dom, byName: await heapByName(cdp) };
  };
  const before = await counts();
  await page.evaluate(() => window.quillhavenBench.documentHold(true));
  await page.waitForTimeout(3000);
  const open = await counts();
  await page.evaluate(() => window.quillhavenBench.documentClose());
  heading(`The JS heap with a stored ${pages}-page script held open in the document view, after a full collection`);
  console.log(`  JS heap: ${open.heap.toFixed(1)} MB open, ${before.heap.toFixed(1)} MB before`);
  console.log(`  DOM: ${open.nodes} nodes, ${open.jsEventListeners} listeners open; ${before.nodes} nodes before`);
  const grown = [...open.byName].map(([name, [size, count]]) => [name, size - (before.byName.get(name)?.[0] ?? 0), count - (before.byName.get(name)?.[1] ?? 0)]);
  grown.sort((a, b) => b[1] - a[1]);
  console.log('  what the open view adds, by constructor (self size, KB; objects):');
  for (const [name, size, count] of grown.slice(0, 30)) console.log(`    ${(size / 1024).toFixed(0).padStart(8)} ${String(count).padStart(8)}  ${name.slice(0, 90)}`);
}

// The heap snapshot's self sizes summed by node name (constructor, or the kind for strings, code, arrays).
async function heapByName(cdp) {
  const chunks = [];
  const collect = ({ chunk }) => chunks.push(chunk);
  cdp.on('HeapProfiler.addHeapSnapshotChunk', collect);
  await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  cdp.off('HeapProfiler.addHeapSnapshotChunk', collect);
  const snapshot = JSON.parse(chunks.join(''));
  const fields = snapshot.snapshot.meta.node_fields;
  const types = snapshot.snapshot.meta.node_types[0];
  const [type, name, size] = ['type', 'name', 'self_size'].map((field) => fields.indexOf(field));
  const byName = new Map();
  for (let i = 0; i < snapshot.nodes.length; i += fields.length) {
    const kind = types[snapshot.nodes[i + type]];
    const key = kind === 'object' || kind === 'native' ? snapshot.strings[snapshot.nodes[i + name]] : `(${kind})`;
    const entry = byName.get(key) ?? [0, 0];
    entry[0] += snapshot.nodes[i + size];
    entry[1] += 1;
    byName.set(key, entry);
  }
  return byName;
}

async function traceOpenings(page) {
  await page.evaluate(() => window.quillhavenBench.documentOpenings(150, { warmup: 1, samples: 1 }));
  await browser.startTracing(page, { categories: traceCategories });
  const times = [];
  for (let i = 0; i < 3; i += 1) times.push(await page.evaluate(() => window.quillhavenBench.documentOpen(true)));
  console.log(`Openings of the stored 150-page script: ${times.map((t) => t.frame.toFixed(0)).join(', ')} ms`);
  summarizeTrace(JSON.parse((await browser.stopTracing()).toString('utf8')), 3, 'opening');
}

async function profileOpenings(page) {
  await page.evaluate((pages) => window.quillhavenBench.documentOpenings(pages, { warmup: 1, samples: 1 }), Number(options['open-pages']));
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  const times = [];
  for (let i = 0; i < 5; i += 1) times.push(await page.evaluate(() => window.quillhavenBench.documentOpen(true)));
  const { profile } = await cdp.send('Profiler.stop');
  console.log(`CPU profile of 5 openings of the stored ${options['open-pages']}-page script (${times.map((t) => t.frame.toFixed(0)).join(', ')} ms; unminified, profiler overhead included)`);
  summarize(profile, 45);
}

const traceCategories = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'blink.user_timing'];

// The renderer main thread's complete events summed by name, per key press; nested events are
// counted in their parents too (a layout forced by script is inside its FunctionCall).
function summarizeTrace(trace, keys, unit = 'key press') {
  const events = trace.traceEvents ?? trace;
  const mains = events.filter((event) => event.ph === 'M' && event.name === 'thread_name' && event.args?.name === 'CrRendererMain');
  const busiest = new Map();
  for (const event of events) {
    if (event.ph !== 'X' || !mains.some((main) => main.pid === event.pid && main.tid === event.tid)) continue;
    const key = `${event.pid}:${event.tid}`;
    busiest.set(key, (busiest.get(key) ?? 0) + (event.dur ?? 0));
  }
  const [main] = [...busiest].sort((a, b) => b[1] - a[1])[0] ?? [''];
  const totals = new Map();
  const counts = new Map();
  const styleElements = [];
  const layoutObjects = [];
  for (const event of events) {
    if (`${event.pid}:${event.tid}` !== main) continue;
    if (event.ph === 'X') {
      totals.set(event.name, (totals.get(event.name) ?? 0) + (event.dur ?? 0) / 1000);
      counts.set(event.name, (counts.get(event.name) ?? 0) + 1);
      if (event.name === 'UpdateLayoutTree' && event.args?.elementCount !== undefined) styleElements.push(event.args.elementCount);
      if (event.name === 'Layout' && event.args?.beginData) layoutObjects.push([event.args.beginData.dirtyObjects, event.args.beginData.totalObjects]);
    }
  }
  console.log(`\nTrace of ${keys} ${unit}s: the renderer main thread's events, ms per ${unit} (count per ${unit})`);
  for (const [name, total] of [...totals].sort((a, b) => b[1] - a[1]).slice(0, 60)) {
    console.log(`  ${name.padEnd(42)}${ms(total / keys)}  (${(counts.get(name) / keys).toFixed(2)})`);
  }
  const median = (values) => (values.length === 0 ? 0 : stats(values).median);
  console.log(`  style recalculations: median ${median(styleElements)} elements, max ${Math.max(0, ...styleElements)}`);
  console.log(
    `  layouts: median ${median(layoutObjects.map(([dirty]) => dirty))} dirty of ${median(layoutObjects.map(([, total]) => total))} objects, max dirty ${Math.max(0, ...layoutObjects.map(([dirty]) => dirty))}`,
  );
}

// The renderer main thread's tasks of 5 ms or more in order, each with what it held of 1 ms or
// more: script, style recalculations (elements), layouts (dirty of all objects; inside script a
// layout the script forced), pre-paint, paint and the rest by name.
function printTasks(trace, what) {
  const events = (trace.traceEvents ?? trace).filter((event) => event.ph === 'X');
  const mains = (trace.traceEvents ?? trace).filter((event) => event.ph === 'M' && event.name === 'thread_name' && event.args?.name === 'CrRendererMain');
  const busiest = new Map();
  for (const event of events) {
    if (!mains.some((main) => main.pid === event.pid && main.tid === event.tid)) continue;
    const key = `${event.pid}:${event.tid}`;
    busiest.set(key, (busiest.get(key) ?? 0) + (event.dur ?? 0));
  }
  const [main] = [...busiest].sort((a, b) => b[1] - a[1])[0] ?? [''];
  const own = events.filter((event) => `${event.pid}:${event.tid}` === main).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const tasks = own.filter((event) => event.name === 'RunTask' && event.dur >= 5000);
  const start = tasks[0]?.ts ?? 0;
  console.log(`\nTrace of ${what}: the renderer main thread's tasks of 5 ms or more (ms from the first), and in each what took 1 ms or more`);
  for (const task of tasks) {
    console.log(`  ${((task.ts - start) / 1000).toFixed(1).padStart(8)}  task ${(task.dur / 1000).toFixed(1)}`);
    const inside = own.filter((event) => event !== task && event.ts >= task.ts && event.ts + event.dur <= task.ts + task.dur && event.dur >= 1000);
    for (const event of inside) {
      const depth = inside.filter((outer) => outer !== event && outer.ts <= event.ts && outer.ts + outer.dur >= event.ts + event.dur && outer.dur > event.dur).length;
      const detail =
        event.name === 'UpdateLayoutTree' ? ` (${event.args?.elementCount ?? '?'} elements)` : event.name === 'Layout' ? ` (${event.args?.beginData?.dirtyObjects ?? '?'} dirty of ${event.args?.beginData?.totalObjects ?? '?'})` : event.name === 'FunctionCall' || event.name === 'TimerFire' || event.name === 'EventDispatch' ? ` ${event.args?.data?.functionName ?? event.args?.data?.type ?? ''}` : '';
      console.log(`  ${((event.ts - start) / 1000).toFixed(1).padStart(8)}  ${'  '.repeat(depth + 1)}${event.name} ${(event.dur / 1000).toFixed(1)}${detail}`);
    }
  }
}

async function heapUsed(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  return (await cdp.send('Runtime.getHeapUsage')).usedSize;
}

async function measureProjectRoute(page) {
  const cdp = await page.context().newCDPSession(page);
  const setup = await page.evaluate(([episodes, pages]) => window.quillhavenBench.projectRoutePrepare(episodes, pages), [episodeCount, 40]);
  const samples = [];
  const ratios = [];
  let idle = 0;
  let open = 0;
  for (let i = 0; i < rounds.render.warmup + rounds.render.samples; i += 1) {
    const before = await heapUsed(cdp);
    const sample = await page.evaluate(() => window.quillhavenBench.projectRouteOpen());
    // Whatever the open route starts after its first paint has a moment to arrive, the rows out of view among it.
    await page.waitForTimeout(400);
    const after = await heapUsed(cdp);
    const listed = await page.evaluate(() => window.quillhavenBench.projectRouteListed());
    await page.evaluate(() => window.quillhavenBench.projectRouteClose());
    if (sample.gapsInView > 0) throw new Error(`the project route's first frame showed ${sample.gapsInView} places of rows not drawn`);
    if (listed !== setup.episodes) throw new Error(`the project route listed ${listed} of ${setup.episodes} episodes`);
    if (i < rounds.render.warmup) continue;
    samples.push(sample);
    ratios.push(after / before);
    idle = before;
    open = after;
  }
  const reads = Math.max(...samples.map((s) => s.contentReads));
  heading(`Project route of a series of ${setup.episodes} episodes (${(setup.contentBytes / 1024).toFixed(0)} KB of content each), ${rounds.render.warmup} warm-up, ${rounds.render.samples} samples`);
  row('render to the episodes in view', samples.map((s) => s.commit), targets.projectRoute);
  row('  + style and layout', samples.map((s) => s.layout), targets.projectRoute);
  row('  to the next painted frame', samples.map((s) => s.frame), targets.projectRoute);
  const ratio = stats(ratios).median;
  console.log(`  episodes drawn by the first frame: ${stats(samples.map((s) => s.drawn)).median} of ${setup.episodes}, all ${setup.episodes} 400 ms later`);
  console.log(`  screenplay contents read: ${reads} of ${setup.episodes}`);
  console.log(
    `  JS heap, route open / before: ${ratio.toFixed(3)} (last sample ${(open / 1048576).toFixed(1)} MB / ${(idle / 1048576).toFixed(1)} MB)   <= ${targets.projectHeap} ${ratio <= targets.projectHeap ? 'met' : 'MISSED'}`,
  );
}

const outDir = mkdtempSync(join(tmpdir(), 'quillhaven-ui-bench-'));
let server = null;
let browser = null;
try {
  build(outDir, !options.profile && !options['profile-editor'] && !options['profile-import'] && !options['profile-route'] && !options['trace-route'] && !options['profile-open'] && !options['profile-stripboard'] && !options['profile-peer'] && !options['profile-paste'] && !options['trace-paste']);
  server = await serve(outDir);
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--js-flags=--expose-gc'],
  });
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 }, locale: 'de-DE', timezoneId: 'Europe/Berlin' });
  page.on('pageerror', (error) => console.error(`page error: ${error.message}`));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.quillhavenBench !== undefined);
  const mode = await page.evaluate(() => window.quillhavenBench.mode);
  console.log(`Chromium ${browser.version()}, page built in mode "${mode}", viewport 1440×900, times in ms`);
  if (options['peer-update'] !== undefined) await peerUpdates(page);
  else if (options.paste !== undefined) await pastes(page);
  else if (options.profile) await profileLibrary(page);
  else if (options['profile-editor'] || options['trace-editor'] || options.editor) await typeIntoEditor(page);
  else if (options.marks) await typeWithMarks(page);
  else if (options.cards) await measureCards(page);
  else if (options.stripboard) await measureStripboard(page);
  else if (options.reports) await measureReports(page);
  else if (options['profile-stripboard']) await profileStripboard(page);
  else if (options.import) await measureImport(page);
  else if (options['profile-import']) await profileImport(page);
  else if (options['profile-route']) await profileProjectRoute(page);
  else if (options.route) await measureProjectRoute(page);
  else if (options['trace-route']) await traceProjectRoute(page);
  else if (options.open) await measureOpenings(page);
  else if (options['profile-open']) await profileOpenings(page);
  else if (options.heap) await measureHeap(page);
  else if (options['trace-open']) await traceOpenings(page);
  else await measure(page);
} catch (failure) {
  console.error(failure instanceof Error ? failure.message : failure);
  process.exitCode = 1;
} finally {
  await browser?.close();
  server?.close();
  rmSync(outDir, { recursive: true, force: true });
}
