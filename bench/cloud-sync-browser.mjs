#!/usr/bin/env node
// Prints how fast typing travels between two devices of one writer: two dev hosts with their own
// library folders and two headless Chromium pages, one account signed in on both, joined through
// the service stand-in (8787 or 8788, the only ports the page's policy lets its WebSocket reach),
// both present on the series' structure channel and in the same script. Per key press in A's
// editor, at ten a second:
//   - the key event in A to the frame painted in B after the character shows there
//     (target: median ≤ 50 ms over loopback, p95 ≤ 100 ms);
//   - of that, the key event in A to A's first WebSocket message after it, to B's first message
//     received after that, and to the change in B's editor, before B's frame;
//   - beside it, in the same run, the key event in A to A's own painted frame (the floor).
// Then B's JavaScript heap after the run, and a series of 200 episodes of about 100 KB each opened
// on A as a cloud series and as a local one, alternating, each from a fresh page: the route change
// to the painted folder (target: cloud at most 1.25× local), the time until every script's shared
// state is in the file (target for the first opening: 6 s), until the cloud button reads
// "Abgeglichen" (target for a later opening with nothing changed: 3 s), the longest main-thread task after the folder's paint while the sync opens
// the scripts and their channels (target: under 50 ms) and the heap.
// Median and 95th percentile; figures only, it never fails on a time. Times are wall-clock
// milliseconds taken in each page.
// Runs itself through e2e/library-browser.sh (temporary HOME, keyring, stand-in, signed in) when
// QH_BUILD is not set; do not run it beside the e2e scripts that use the stand-in's ports.
// With --trace, each cloud opening is traced from the folder's paint to the end and its tasks of
// 50 ms or more are printed with their longest parts (script calls by function and file, GC, layout);
// with --profile-dir, each traced opening's sampled profile is also written there (cloud-N.cpuprofile,
// for the engine's profiler view or a script of one's own).
// Usage: node bench/cloud-sync-browser.mjs [--samples N] [--warmup N] [--episodes N] [--openings N] [--trace [--profile-dir DIR]]
//   (needs the cmake build in build/ or QH_BUILD_DIR with the built interface, `npm ci` in e2e/,
//   and /usr/bin/chromium)
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { libraryBench, stats } from './browser-bench.mjs';

const options = libraryBench(import.meta.url, {
  samples: { type: 'string', default: '60' },
  warmup: { type: 'string', default: '5' },
  episodes: { type: 'string', default: '200' },
  openings: { type: 'string', default: '3' },
  trace: { type: 'boolean', default: false },
  'profile-dir': { type: 'string' },
});

const { createCloudSeries, createSeries, launchChromium, screenplay, startHost, waitUntil } = await import('../e2e/devhost.mjs');
const samples = Number(options.samples);
const warmup = Number(options.warmup);

const libraryA = process.env.SCREENPLAY_LIBRARY_DIR;
const libraryB = join(process.env.HOME, 'library-b');
const fileOf = (library, projectId) => join(library, 'projects', `${projectId}.quillhaven`);
const sql = (library, projectId, query) => execFileSync('sqlite3', ['-batch', '-noheader', fileOf(library, projectId), query], { encoding: 'utf8' }).trim();
const route = (url, hash) => new URL(hash, url).href;
const editorOf = (page) => page.getByRole('textbox', { name: 'Drehbuch' });

const ms = (value) => value.toFixed(2).padStart(9);

// In each page: `expect(text)` resolves with the wall-clock times at which the editor's text holds
// `text` and of the first frame painted after that (the frame's callback, then the task after its
// paint); A also stamps each key event as it arrives.
const pageProbe = `(() => {
  const stamp = () => performance.timeOrigin + performance.now();
  const editor = () => document.querySelector('[role="textbox"][aria-label="Drehbuch"]');
  window.__syncBench = {
    keys: [],
    expect(text) {
      this.painted = new Promise((resolve, reject) => {
        const timeout = setTimeout(() => reject(new Error('the editor did not show ' + JSON.stringify(text))), 10000);
        const check = () => {
          if (!editor()?.textContent.includes(text)) return false;
          observer.disconnect();
          clearTimeout(timeout);
          const seen = stamp();
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve({ seen, painted: stamp() });
            channel.port2.postMessage(null);
          });
          return true;
        };
        const observer = new MutationObserver(check);
        observer.observe(document.body, { subtree: true, childList: true, characterData: true });
        check();
      });
    },
  };
  addEventListener('keydown', () => window.__syncBench.keys.push(stamp()), { capture: true });
})()`;

// Before the page's scripts: every WebSocket message sent and received is stamped, so that a key's
// way splits into A's send, the wire through the stand-in, and B's apply.
const socketProbe = `(() => {
  const stamp = () => performance.timeOrigin + performance.now();
  const sockets = (window.__syncSockets = { sent: [], received: [] });
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    sockets.sent.push(stamp());
    return send.call(this, data);
  };
  const Native = WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', () => sockets.received.push(stamp()));
    }
  };
})()`;
const firstAfter = (times, after) => times.find((time) => time >= after);

// A script of about `bytes` of content JSON: scenes of a heading, an action line and a short exchange.
function longScript(title, bytes) {
  const elements = [];
  for (let scene = 1; JSON.stringify(screenplay(title, elements)).length < bytes; scene += 1) {
    elements.push(
      ['scene_heading', `INT. FÄHRE, DECK ${scene} – NACHT`],
      ['action', `Nebel zieht über das Deck ${scene}. Die Lichter des Hafens verschwinden, nur das Horn ist noch zu hören.`],
      ['character', 'ANNA'],
      ['dialogue', `Wie lange noch bis zur Insel? Wir sind seit Stunde ${scene} unterwegs.`],
      ['character', 'KAPITÄN'],
      ['dialogue', 'Bis der Nebel sich hebt. Keine Minute früher.'],
    );
  }
  return screenplay(title, elements);
}

// In the page, before the project opens: every long main-thread task from now on.
const longTaskProbe = `(() => {
  window.__longTasks = [];
  new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries().map((entry) => entry.duration))).observe({ type: 'longtask' });
})()`;

const paintedFrame = () =>
  new Promise((resolve) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now());
      channel.port2.postMessage(null);
    }),
  );

/**
 * The series' folder opened from the library (a fresh page load each time): the time from the
 * route change to the frame painted after the first episode's row shows; then, for the cloud
 * series, until every script's shared state is in the file; the longest main-thread task after
 * the paint and the heap at the end.
 */
async function openFolder(page, url, library, series, cloud) {
  await page.goto(url);
  await page.getByText(series.title).first().waitFor({ timeout: 60000 });
  await page.evaluate(longTaskProbe);
  const began = Date.now();
  const start = await page.evaluate((projectId) => {
    const now = performance.now();
    location.hash = `#/project/${projectId}`;
    return now;
  }, series.projectId);
  await page.locator('[data-season="1"]').getByRole('row', { name: /Folge 1\b/ }).waitFor({ timeout: 120000 });
  const painted = await page.evaluate(paintedFrame);
  // From here on the folder is drawn: what follows is the sync's work (and the folder's own upkeep).
  const tracing = options.trace && cloud ? await startTrace(page) : null;
  await page.evaluate(() => window.__longTasks.splice(0));
  // The main thread's busy time (the renderer's task time) from here until every script is in
  // step and the button reads "Abgeglichen": less swayed by a loaded machine than the wall clock.
  const metrics = await page.context().newCDPSession(page);
  await metrics.send('Performance.enable');
  const taskSeconds = async () => (await metrics.send('Performance.getMetrics')).metrics.find((metric) => metric.name === 'TaskDuration')?.value ?? 0;
  const busyFrom = await taskSeconds();
  let inStep = null;
  let synced = null;
  if (cloud) {
    const stored = `SELECT count(DISTINCT doc_name) FROM (SELECT doc_name FROM ydoc_updates UNION SELECT doc_name FROM ydoc_state) WHERE doc_name LIKE 'document:%'`;
    const button = page.getByRole('button', { name: 'Cloud: Abgeglichen', exact: true });
    await Promise.all([
      waitUntil(() => Number(sql(library, series.projectId, stored)) >= series.episodes.length, 'every script in step', 300000).then(() => (inStep = Date.now() - began)),
      button.waitFor({ timeout: 300000 }).then(() => (synced = Date.now() - began)),
    ]);
  }
  const busy = (await taskSeconds()) - busyFrom;
  await metrics.detach();
  // The sync opens every script and its channels in this time also when their state is stored.
  await page.waitForTimeout(settleMs);
  const longest = await page.evaluate(() => Math.max(0, ...window.__longTasks));
  if (tracing) {
    const traced = await tracing.stop();
    printLongTasks(traced);
    if (options['profile-dir']) {
      profilesWritten += 1;
      writeFileSync(join(options['profile-dir'], `cloud-${profilesWritten}.cpuprofile`), JSON.stringify(traced.profile));
    }
  }
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  const heap = (await cdp.send('Runtime.getHeapUsage')).usedSize / 1048576;
  await cdp.detach();
  return { folder: painted - start, inStep, synced, busy: busy * 1000, longest, heap };
}

const settleMs = 10_000;
let profilesWritten = 0;

/** Chromium's trace of the page from now on; `stop` answers its events. */
async function startTrace(page) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Tracing.start', { categories: 'toplevel,devtools.timeline,disabled-by-default-devtools.timeline,v8', transferMode: 'ReportEvents' });
  await cdp.send('Profiler.start');
  return {
    async stop() {
      const { profile } = await cdp.send('Profiler.stop');
      const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
      await cdp.send('Tracing.end');
      await complete;
      await cdp.detach();
      return { events, profile };
    },
  };
}

const partName = (event) => {
  const data = event.args?.data ?? event.args?.beginData ?? {};
  if (event.name === 'FunctionCall' || event.name === 'EvaluateScript') {
    const file = String(data.url ?? '').split('/').pop();
    return `${event.name} ${data.functionName || '(anonymous)'} ${file}:${data.lineNumber ?? ''}`;
  }
  return data.type ? `${event.name} ${data.type}` : event.name;
};

/** The script functions that the sampling profile saw most, by self time, between `from` and `to` (µs). */
function topFunctions(profile, from, to, count = 5, inclusive = false) {
  const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
  const parents = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parents.set(child, node.id);
  const self = new Map();
  let at = profile.startTime;
  profile.samples.forEach((id, index) => {
    at += profile.timeDeltas[index];
    if (at < from || at > to) return;
    const keys = new Set();
    for (let node = id; node !== undefined; node = inclusive ? parents.get(node) : undefined) {
      const { functionName, url, lineNumber } = nodes.get(node).callFrame;
      if (inclusive && (functionName === '(root)' || functionName === '(idle)' || functionName === '(program)')) continue;
      keys.add(`${functionName || '(anonymous)'} ${url.split('/').pop()}:${lineNumber + 1}`);
    }
    for (const key of keys) self.set(key, (self.get(key) ?? 0) + 1);
  });
  return [...self].sort((a, b) => b[1] - a[1]).slice(0, count).map(([key, count]) => `${key} ×${count}`);
}

/** The renderer's main-thread tasks of 50 ms or more, each with its four longest parts. */
function printLongTasks({ events, profile }) {
  const main = events.find((event) => event.ph === 'M' && event.name === 'thread_name' && event.args?.name === 'CrRendererMain');
  if (!main) return console.log('  (no renderer main thread in the trace)');
  const onMain = events.filter((event) => event.ph === 'X' && event.pid === main.pid && event.tid === main.tid);
  const runs = onMain.filter((event) => event.name === 'RunTask');
  if (runs.length > 0) {
    // Whether the sync waits on the main thread or on the service: its busy share, and what it ran most.
    const from = Math.min(...runs.map((event) => event.ts));
    const to = Math.max(...runs.map((event) => event.ts + event.dur));
    const busy = runs.reduce((sum, event) => sum + event.dur, 0);
    console.log(`  traced: main thread busy ${(busy / 1000).toFixed(0)} ms of ${((to - from) / 1000).toFixed(0)} ms`);
    console.log(`    most sampled: ${topFunctions(profile, from, to, 12).join('; ')}`);
    console.log(`    most sampled with callees: ${topFunctions(profile, from, to, 25, true).join('; ')}`);
  }
  const tasks = runs.filter((event) => event.dur >= 50_000).sort((a, b) => b.dur - a.dur);
  console.log(`  traced: ${tasks.length} main-thread tasks of 50 ms or more`);
  for (const task of tasks.slice(0, 8)) {
    const parts = onMain
      .filter((event) => event !== task && event.name !== 'RunTask' && event.ts >= task.ts && event.ts + event.dur <= task.ts + task.dur)
      .sort((a, b) => b.dur - a.dur)
      .slice(0, 4)
      .map((event) => `${(event.dur / 1000).toFixed(0)} ms ${partName(event)}`);
    console.log(`    ${(task.dur / 1000).toFixed(0)} ms: ${parts.join('; ')}`);
    console.log(`      samples: ${topFunctions(profile, task.ts, task.ts + task.dur).join('; ')}`);
  }
}

async function openingSeries(page, url) {
  const count = Number(options.episodes);
  const episodes = Array.from({ length: count }, (_, at) => [`Folge ${at + 1}`, longScript(`Folge ${at + 1}`, 100_000)]);
  const bytes = JSON.stringify(episodes[0][1]).length;
  const local = { title: 'Lokale Serie', ...(await createSeries(page, 'Lokale Serie', episodes)) };
  const cloud = { title: 'Cloud-Serie', ...(await createCloudSeries(page, 'Cloud-Serie', episodes, null)) };
  const runs = { local: [], cloud: [] };
  for (let round = 0; round < Number(options.openings); round += 1) {
    runs.cloud.push(await openFolder(page, url, libraryA, cloud, true));
    runs.local.push(await openFolder(page, url, libraryA, local, false));
  }
  console.log(`\nOpening a series of ${count} episodes (${(bytes / 1024).toFixed(0)} KB of content each) to its painted folder, ${runs.cloud.length} times each, a fresh page each time`);
  console.log(`  ${''.padEnd(30)}${'folder'.padStart(9)}${'in step'.padStart(9)}${'in sync'.padStart(9)}${'busy'.padStart(9)}${'longest'.padStart(9)}${'heap MB'.padStart(9)}`);
  for (const [name, list] of [['cloud series', runs.cloud], ['local series', runs.local]]) {
    list.forEach((run, at) =>
      console.log(`  ${`${name}, opening ${at + 1}`.padEnd(30)}${ms(run.folder)}${run.inStep === null ? '        –' : ms(run.inStep)}${run.synced === null ? '        –' : ms(run.synced)}${ms(run.busy)}${ms(run.longest)}${ms(run.heap)}`),
    );
  }
  const ratio = stats(runs.cloud.map((run) => run.folder)).median / stats(runs.local.map((run) => run.folder)).median;
  const longest = Math.max(...runs.cloud.map((run) => run.longest));
  console.log(`  cloud beside local, median folder: ${ratio.toFixed(2)}×   ≤ 1.25 ${ratio <= 1.25 ? 'met' : 'MISSED'}`);
  const [first, ...later] = runs.cloud;
  console.log(`  first cloud opening, every script in step: ${(first.inStep / 1000).toFixed(1)} s   ≤ 6 ${first.inStep <= 6000 ? 'met' : 'MISSED'}`);
  if (later.length > 0) {
    const slowest = Math.max(...later.map((run) => run.synced));
    console.log(`  later cloud openings, "Abgeglichen" at the latest: ${(slowest / 1000).toFixed(1)} s   ≤ 3 ${slowest <= 3000 ? 'met' : 'MISSED'}`);
  }
  console.log(`  longest main-thread task after the cloud folder's paint: ${longest.toFixed(0)} ms   < 50 ${longest < 50 ? 'met' : 'MISSED'}`);
  console.log('  ("busy": the main thread\'s task time from the folder\'s paint until the later of "in step" and "in sync";');
  console.log(`   "longest" and the heap: from the folder's paint until every script's state is in the file, then ${settleMs / 1000} s more;`);
  console.log('   the first cloud opening fills every script\'s shared state from its content)');
}

const browser = await launchChromium();
const hosts = [];
try {
  mkdirSync(join(libraryB, 'projects'), { recursive: true });
  execFileSync(join(process.env.QH_BUILD, 'qh-fake-sign-in'), [], { env: { ...process.env, SCREENPLAY_LIBRARY_DIR: libraryB } });

  // A makes and uploads the series, opens it until it is in step, and closes it again.
  const hostA = startHost('devhost-bench-a.log');
  hosts.push(hostA);
  const urlA = await hostA.url;
  const pageA = await (await browser.newContext({ locale: 'de-DE', viewport: { width: 1280, height: 900 } })).newPage();
  await pageA.addInitScript(socketProbe);
  await pageA.goto(urlA);
  await pageA.getByTestId('library-empty').waitFor({ timeout: 20000 });
  const series = await createCloudSeries(pageA, 'Die Fähre', [['Pilot', screenplay('Pilot', [['scene_heading', 'INT. FÄHRE – NACHT'], ['action', 'Nebel.']])]], null);
  const { projectId } = series;
  const [pilot] = series.episodes;
  await pageA.goto(route(urlA, `#/project/${projectId}`));
  await waitUntil(
    () =>
      sql(libraryA, projectId, 'SELECT count(*) FROM cloud_base') === '1' &&
      sql(libraryA, projectId, `SELECT count(*) FROM (SELECT doc_name FROM ydoc_updates UNION SELECT doc_name FROM ydoc_state) WHERE doc_name = 'document:${pilot}'`) === '1',
    'A in step with the service',
    20000,
  );
  await pageA.goto(urlA);
  await pageA.getByText('Die Fähre').first().waitFor({ timeout: 20000 });
  // The registry closes documents a few seconds after their last user.
  await new Promise((resolve) => setTimeout(resolve, 5000));
  execFileSync('sqlite3', [fileOf(libraryA, projectId), `.backup '${fileOf(libraryB, projectId)}'`]);

  const hostB = startHost('devhost-bench-b.log', { SCREENPLAY_LIBRARY_DIR: libraryB });
  hosts.push(hostB);
  const urlB = await hostB.url;
  const pageB = await (await browser.newContext({ locale: 'de-DE', viewport: { width: 1280, height: 900 } })).newPage();
  await pageB.addInitScript(socketProbe);
  for (const [page, url] of [[pageA, urlA], [pageB, urlB]]) {
    await page.goto(route(url, `#/project/${projectId}/${pilot}`));
    await editorOf(page).getByText('Nebel.').waitFor({ timeout: 20000 });
    await page.evaluate(pageProbe);
  }
  await editorOf(pageA).getByText('Nebel.').click();
  await pageA.keyboard.press('End');
  // Both in step before the first key: a word typed on A has reached B.
  await pageA.keyboard.type(' Los');
  await editorOf(pageB).getByText('Nebel. Los').waitFor({ timeout: 20000 });

  const remote = [];
  const remoteShown = [];
  const sent = [];
  const received = [];
  const local = [];
  let typed = 'Nebel. Los';
  const letters = 'abcdefghijklmnopqrstuvwxyz';
  for (let i = 0; i < warmup + samples; i += 1) {
    const key = letters[i % letters.length];
    typed += key;
    // Only the last characters: the editor may break the line anywhere.
    const expected = typed.slice(-12);
    await Promise.all([pageA, pageB].map((page) => page.evaluate((text) => window.__syncBench.expect(text), expected)));
    await pageA.keyboard.press(key);
    const [paintedA, paintedB, pressed] = await Promise.all([
      pageA.evaluate(() => window.__syncBench.painted),
      pageB.evaluate(() => window.__syncBench.painted),
      pageA.evaluate(() => window.__syncBench.keys.at(-1)),
    ]);
    const sentAt = firstAfter(await pageA.evaluate(() => window.__syncSockets.sent.splice(0)), pressed);
    const receivedAt = firstAfter(await pageB.evaluate(() => window.__syncSockets.received.splice(0)), sentAt ?? pressed);
    if (i >= warmup) {
      local.push(paintedA.painted - pressed);
      remote.push(paintedB.painted - pressed);
      remoteShown.push(paintedB.seen - pressed);
      if (sentAt !== undefined && receivedAt !== undefined && receivedAt <= paintedB.seen) {
        sent.push(sentAt - pressed);
        received.push(receivedAt - pressed);
      }
    }
    await pageA.waitForTimeout(100);
  }

  const cdp = await pageB.context().newCDPSession(pageB);
  const heap = await cdp.send('Runtime.getHeapUsage');

  console.log(`\nTyping on device A, seen on device B (${warmup} warm-up, ${samples} samples, one key every ~100 ms)`);
  console.log(`  ${''.padEnd(44)}${'median'.padStart(9)}${'p95'.padStart(9)}`);
  const a = stats(remote);
  const b = stats(local);
  const met = (value, target) => (value <= target ? 'met' : 'MISSED');
  console.log(`  ${"key in A to B's painted frame".padEnd(44)}${ms(a.median)}${ms(a.p95)}   median ≤ 50 ${met(a.median, 50)}, p95 ≤ 100 ${met(a.p95, 100)}`);
  const shown = stats(remoteShown);
  const out = stats(sent);
  const back = stats(received);
  console.log(`  ${"key in A to A's first message sent".padEnd(44)}${ms(out.median)}${ms(out.p95)}`);
  console.log(`  ${"key in A to B's first message received".padEnd(44)}${ms(back.median)}${ms(back.p95)}   (${received.length} samples)`);
  console.log(`  ${"key in A to the change in B's editor".padEnd(44)}${ms(shown.median)}${ms(shown.p95)}`);
  console.log(`  ${"key in A to A's painted frame (floor)".padEnd(44)}${ms(b.median)}${ms(b.p95)}`);
  console.log(`  ${'B beyond A, median'.padEnd(44)}${ms(a.median - b.median)}`);
  console.log(`\nDevice B's JS heap after the run: ${(heap.usedSize / 1048576).toFixed(1)} MB used of ${(heap.totalSize / 1048576).toFixed(1)} MB`);
  await pageB.context().close();
  await openingSeries(pageA, urlA);
} finally {
  for (const host of hosts) await host.stop();
  await browser.close();
}
