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
// Then B's JavaScript heap after the run. Median and 95th percentile; figures only, it never fails
// on a time. Times are wall-clock milliseconds taken in each page.
// Runs itself through e2e/library-browser.sh (temporary HOME, keyring, stand-in, signed in) when
// QH_BUILD is not set; do not run it beside the e2e scripts that use the stand-in's ports.
// Usage: node bench/cloud-sync-browser.mjs [--samples N] [--warmup N]   (needs the cmake build in
//   build/ or QH_BUILD_DIR with the built interface, `npm ci` in e2e/, and /usr/bin/chromium)
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const repo = fileURLToPath(new URL('..', import.meta.url));
// Through e2e/library-browser.sh the arguments come in QH_BENCH_ARGS.
const { values: options } = parseArgs({
  args: process.env.QH_BENCH_ARGS ? JSON.parse(process.env.QH_BENCH_ARGS) : process.argv.slice(2),
  options: { samples: { type: 'string', default: '60' }, warmup: { type: 'string', default: '5' } },
});

if (!process.env.QH_BUILD) {
  const build = process.env.QH_BUILD_DIR ?? join(repo, 'build');
  const run = spawnSync('bash', [join(repo, 'e2e/library-browser.sh'), build, relative(join(repo, 'e2e'), fileURLToPath(import.meta.url))], {
    stdio: 'inherit',
    env: { ...process.env, QH_FAKE_SERVICE_FOR_PAGE: '1', QH_BENCH_ARGS: JSON.stringify(process.argv.slice(2)) },
  });
  process.exit(run.status ?? 1);
}

const { createCloudSeries, launchChromium, screenplay, startHost, waitUntil } = await import('../e2e/devhost.mjs');
const samples = Number(options.samples);
const warmup = Number(options.warmup);

const libraryA = process.env.SCREENPLAY_LIBRARY_DIR;
const libraryB = join(process.env.HOME, 'library-b');
const fileOf = (library, projectId) => join(library, 'projects', `${projectId}.quillhaven`);
const sql = (library, projectId, query) => execFileSync('sqlite3', ['-batch', '-noheader', fileOf(library, projectId), query], { encoding: 'utf8' }).trim();
const route = (url, hash) => new URL(hash, url).href;
const editorOf = (page) => page.getByRole('textbox', { name: 'Drehbuch' });

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  const half = sorted.length >> 1;
  return { median: sorted.length % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2, p95: at(0.95) };
}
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
} finally {
  for (const host of hosts) await host.stop();
  await browser.close();
}
