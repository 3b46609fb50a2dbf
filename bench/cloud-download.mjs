#!/usr/bin/env node
// Prints how long bringing a cloud series to a second device takes: a series of episodes of about
// 100 KB of script each is made and uploaded on device A, which stays in its folder until the
// stand-in holds every document; device B (its own library, same account) presses "Herunterladen"
// in its library's cloud shelf. Printed: the click to the opened folder (its season list painted),
// split into the fetching over the socket (the click to the back end's `cloud_download` call) and
// `cloud_download` itself (the call to its reply), with the bytes handed over. Figures only: the
// fetching's pace is set by its four channels at a time. Wall-clock milliseconds in the page.
// Runs itself through e2e/library-browser.sh (temporary HOME, keyring, the stand-in on 8787 or
// 8788 for the page's WebSocket, signed in) when QH_BUILD is not set.
// Usage: node bench/cloud-download.mjs [--episodes N] [--kb K]   (needs the cmake build in build/
//   or QH_BUILD_DIR, `npm ci` in e2e/, and /usr/bin/chromium)
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { libraryBench } from './browser-bench.mjs';

const options = libraryBench(import.meta.url, { episodes: { type: 'string', default: '200' }, kb: { type: 'string', default: '100' } });

const { createCloudSeries, launchChromium, screenplay, serviceHolds, startHost, waitUntil } = await import('../e2e/devhost.mjs');
const episodes = Number(options.episodes);
const kilobytes = Number(options.kb);

// One scene of about 100 bytes of text per element pair, repeated up to the wanted size.
const scriptOf = (n) => {
  const elements = [['scene_heading', `INT. FÄHRE, DECK ${n} – NACHT`]];
  for (let i = 0; elements.length * 60 < kilobytes * 1024; i += 1)
    elements.push(['action', `Nebel zieht über das Deck, Zeile ${i} der Folge ${n}, und niemand sagt ein Wort.`], ['character', 'ANNA'], ['dialogue', `Wir legen gleich ab, Zeile ${i}.`]);
  return screenplay(`Folge ${n}`, elements);
};

const browser = await launchChromium();
const hosts = [];
try {
  const libraryB = join(process.env.HOME, 'library-b');
  mkdirSync(join(libraryB, 'projects'), { recursive: true });
  execFileSync(join(process.env.QH_BUILD, 'qh-fake-sign-in'), [], { env: { ...process.env, SCREENPLAY_LIBRARY_DIR: libraryB } });

  const hostA = startHost('devhost-bench-a.log');
  hosts.push(hostA);
  const urlA = await hostA.url;
  const pageA = await (await browser.newContext({ locale: 'de-DE', viewport: { width: 1280, height: 900 } })).newPage();
  await pageA.goto(urlA);
  await pageA.getByTestId('library-empty').waitFor({ timeout: 20000 });
  const series = await createCloudSeries(pageA, 'Die Fähre', Array.from({ length: episodes }, (_, n) => [`Folge ${n + 1}`, scriptOf(n + 1)]), null);
  const { projectId } = series;
  await pageA.goto(new URL(`#/project/${projectId}`, urlA).href);
  const names = ['structure', 'project', ...series.episodes.map((id) => `document:${id}`)];
  const uploadStart = Date.now();
  await waitUntil(() => serviceHolds(projectId, names), 'the whole series on the service', 180000);
  console.log(`series of ${episodes} episodes on the service after ${Date.now() - uploadStart} ms of A's live sync`);

  const hostB = startHost('devhost-bench-b.log', { SCREENPLAY_LIBRARY_DIR: libraryB });
  hosts.push(hostB);
  const urlB = await hostB.url;
  const pageB = await (await browser.newContext({ locale: 'de-DE', viewport: { width: 1280, height: 900 } })).newPage();
  await pageB.goto(urlB);
  const button = pageB.locator(`[data-cloud-project="${projectId}"]`).getByRole('button', { name: 'Herunterladen' });
  await button.waitFor({ timeout: 20000 });
  // The back end's command, timed where the page's bridge posts it (the dev host's bridge calls
  // over HTTP and is frozen, so its fetch is what can be watched).
  await pageB.evaluate(() => {
    const send = window.fetch.bind(window);
    window.__download = {};
    // A large call's body comes as a Blob of slices, a small one as text.
    const head = (body) => (typeof body === 'string' ? Promise.resolve(body.slice(0, 32)) : body instanceof Blob ? body.slice(0, 32).text() : null);
    window.fetch = (input, init) => {
      const called = performance.now();
      const start = head(init?.body);
      if (start === null) return send(input, init);
      return start.then((text) => {
        if (!text.startsWith('{"cmd":"cloud_download"')) return send(input, init);
        window.__download.called = called;
        window.__download.bytes = typeof init.body === 'string' ? new Blob([init.body]).size : init.body.size;
        return send(input, init).finally(() => (window.__download.answered = performance.now()));
      });
    };
    document.addEventListener('click', () => (window.__download.clicked ??= performance.now()), { capture: true });
  });
  await button.click();
  await pageB.waitForURL(new RegExp(`#/project/${projectId}$`), { timeout: 600000 });
  await pageB.locator('[data-season="1"]').getByRole('row').first().waitFor({ timeout: 60000 });
  const times = await pageB.evaluate(() => new Promise((painted) => requestAnimationFrame(() => painted({ ...window.__download, painted: performance.now() }))));
  const ms = (value) => `${Math.round(value)} ms`;
  console.log(`download of ${episodes} episodes (~${kilobytes} KB of script each, ${(times.bytes / 1048576).toFixed(1)} MB handed to the back end):`);
  console.log(`  click to opened folder      ${ms(times.painted - times.clicked)}`);
  console.log(`  fetching over the socket    ${ms(times.called - times.clicked)}`);
  console.log(`  cloud_download              ${ms(times.answered - times.called)}`);
  console.log(`  reply to the folder painted ${ms(times.painted - times.answered)}`);
} finally {
  for (const host of hosts) await host.stop();
  await browser.close();
}
