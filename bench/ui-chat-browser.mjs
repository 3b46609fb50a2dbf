#!/usr/bin/env node
// Prints what the project chat costs in the dev host's page, in headless Chromium against the
// service stand-in, with a scripted member on each project's chat channel that seeds it and then
// writes; each figure beside its floor measured in the same run:
//   - the member's write to the painted message in the folder's open chat tab, and to the painted
//     count of the inspector's label while a script is open on the scene tab, on 10 000 messages
//     beside 100 (target: at most 2× each);
//   - a key press in the composer to the painted frame on 10 000 messages beside an empty chat
//     (target: at most 1.2×);
//   - opening the folder's chat tab to the painted list, on 10 000 messages beside 100.
// Figures only; it never fails on a time. The stand-in takes 8787 (or 8788), the only ports the
// page's policy lets its WebSocket reach: do not run it beside the e2e scripts that use them.
// Usage: node bench/ui-chat-browser.mjs [--build DIR] [--samples N] [--warmup N]
//   (needs the cmake build with the built interface, `npm ci` in e2e/ and testing/fake-service/, and /usr/bin/chromium)
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { stats } from './browser-bench.mjs';

const repo = fileURLToPath(new URL('..', import.meta.url));
const { values: options } = parseArgs({
  options: {
    build: { type: 'string', default: join(repo, 'build') },
    samples: { type: 'string', default: '30' },
    warmup: { type: 'string', default: '5' },
  },
});

// Outside a session bus: the stand-in on the page's ports, a private home, then this script again
// under its own session bus (for the keyring the sign-in stores its token in).
if (!process.env.QH_CHAT_BENCH_INNER) {
  const service = spawn(process.execPath, [join(repo, 'testing/fake-service/server.js'), '--port', '8787,8788', '--max-seconds', '3600'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((done, fail) => {
    let text = '';
    service.stdout.on('data', (chunk) => {
      text += chunk;
      const found = /PORT=(\d+)/.exec(text);
      if (found) done(found[1]);
    });
    service.once('exit', () => fail(new Error('the stand-in did not start: 8787 and 8788 are taken')));
  });
  const home = mkdtempSync(join(tmpdir(), 'qh-chat-bench-'));
  for (const sub of ['data', 'config', 'runtime', 'library']) mkdirSync(join(home, sub));
  chmodSync(join(home, 'runtime'), 0o700);
  const env = { ...process.env };
  for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'ALL_PROXY', 'all_proxy', 'HTTPS_PROXY', 'https_proxy', 'HTTP_PROXY', 'http_proxy']) delete env[name];
  const run = spawn('dbus-run-session', ['--', process.execPath, fileURLToPath(import.meta.url), ...process.argv.slice(2)], {
    stdio: 'inherit',
    env: {
      ...env,
      QH_CHAT_BENCH_INNER: '1',
      HOME: home,
      XDG_RUNTIME_DIR: join(home, 'runtime'),
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      SCREENPLAY_LIBRARY_DIR: join(home, 'library'),
      QUILLHAVEN_API: `http://127.0.0.1:${port}`,
      QUILLHAVEN_NO_UPDATE_CHECK: '1',
      NO_AT_BRIDGE: '1',
      QH_BUILD: resolve(options.build),
    },
  });
  const status = await new Promise((done) => run.once('exit', (code) => done(code ?? 1)));
  service.kill('SIGTERM');
  rmSync(home, { recursive: true, force: true });
  process.exit(status);
}

const { createCloudSeries, launchChromium, screenplay, serviceControl, startHost, syncTicket, waitUntil } = await import('../e2e/devhost.mjs');
const { joinDocPeer, Y } = await import('../testing/fake-service/tools/doc-peer.mjs');
const rounds = { warmup: Number(options.warmup), samples: Number(options.samples) };

spawnSync('gnome-keyring-daemon', ['--unlock', '--components=secrets'], { input: 'qh-test', stdio: ['pipe', 'ignore', 'ignore'] });
const signIn = spawnSync(join(process.env.QH_BUILD, 'qh-fake-sign-in'), [], { encoding: 'utf8' });
if (signIn.status !== 0) throw new Error(`the sign-in failed: ${signIn.stderr}`);

const ms = (value) => value.toFixed(2).padStart(9);
const heading = (title) => console.log(`\n${title}\n  ${''.padEnd(40)}${'median'.padStart(9)}${'p95'.padStart(9)}`);
function compare(label, floorLabel, measured, floor, target) {
  const a = stats(measured);
  const b = stats(floor);
  console.log(`  ${label.padEnd(40)}${ms(a.median)}${ms(a.p95)}`);
  console.log(`  ${floorLabel.padEnd(40)}${ms(b.median)}${ms(b.p95)}`);
  const ratio = a.median / b.median;
  const mark = target === undefined ? '' : `   ≤ ${target}× ${ratio <= target ? 'met' : 'MISSED'}`;
  console.log(`  ${'ratio, median'.padEnd(40)}${ratio.toFixed(2).padStart(9)}${(a.p95 / b.p95).toFixed(2).padStart(9)}${mark}`);
}

// In the page: the wall-clock time of the frame painted after now (a frame's callbacks, then the
// task after its paint), so that the peer's clock and the page's compare.
const pageHelpers = `window.__chatBench = {
  painted: () => new Promise((done) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done(performance.timeOrigin + performance.now());
    channel.port2.postMessage(0);
  })),
}`;

let clock = 0;
let serial = 0;
function peerWrite(peer, text) {
  const id = `b${(serial += 1)}`;
  peer.doc.transact(() => {
    const entry = new Y.Map();
    for (const [key, value] of Object.entries({ createdAt: (clock = Math.max(clock + 1, Date.now())), deleted: false, authorId: 'rita', author: 'Rita Roth', text })) entry.set(key, value);
    peer.doc.getMap('messages').set(id, entry);
  });
}

function seed(peer, count) {
  for (let start = 0; start < count; start += 1000) {
    peer.doc.transact(() => {
      for (let i = start; i < Math.min(count, start + 1000); i += 1) {
        const entry = new Y.Map();
        for (const [key, value] of Object.entries({ createdAt: (clock = Math.max(clock + 1, Date.now())), deleted: false, authorId: 'rita', author: 'Rita Roth', text: `Nachricht ${i} über den Drehplan der Woche` })) entry.set(key, value);
        peer.doc.getMap('messages').set(`s${i}`, entry);
      }
    });
  }
}

// A series of one episode, uploaded to the team, with a member on its chat seeded with `count` messages.
async function chatProject(page, count, peers) {
  const series = await createCloudSeries(page, `Chat ${count}`, [['Pilot', screenplay('Pilot', [['scene_heading', 'INT. FÄHRE – NACHT'], ['action', 'Nebel.']])]], 'crew');
  const made = { projectId: series.projectId, pilot: series.episodes[0], syncUrl: series.syncUrl };
  const peer = await joinDocPeer(made.syncUrl, `${made.projectId}/chat:${made.projectId}`, await syncTicket('rita'));
  peers.push(peer);
  seed(peer, count);
  return { ...made, peer, count };
}

async function openFolderChat(page, url, project) {
  await page.goto(new URL(`#/project/${project.projectId}?tab=chat`, url).href);
  await page.getByRole('textbox', { name: 'Nachricht ans Team' }).waitFor({ timeout: 60000 });
  if (project.count > 0) await page.getByText(`Nachricht ${project.count - 1} über`, { exact: false }).waitFor({ timeout: 120000 });
  await page.evaluate(pageHelpers);
}

// The member writes `samples` messages, one at a time; each sample runs from the write to the
// frame painted after `shown` holds in the page.
async function peerToPaint(page, project, target, shown) {
  const times = [];
  for (let i = 0; i < rounds.warmup + rounds.samples; i += 1) {
    const text = `Messpunkt ${serial + 1}`;
    const expected = await shown.prepare(text);
    await target.evaluate(
      (root, [check, expected]) => {
        window.__chatBench.done = new Promise((done) => {
          const holds = () => (check === 'text' ? root.textContent.includes(expected) : root.innerText.startsWith(expected));
          const observer = new MutationObserver(() => {
            if (!holds()) return;
            observer.disconnect();
            void window.__chatBench.painted().then(done);
          });
          observer.observe(root, { subtree: true, childList: true, characterData: true });
        });
      },
      [shown.check, expected],
    );
    const sent = performance.timeOrigin + performance.now();
    peerWrite(project.peer, text);
    const painted = await page.evaluate(() => window.__chatBench.done);
    if (i >= rounds.warmup) times.push(painted - sent);
    await page.waitForTimeout(100);
  }
  return times;
}

async function messageToPaint(page, url, project) {
  await openFolderChat(page, url, project);
  return peerToPaint(page, project, page.locator('[data-chat-list]'), { check: 'text', prepare: async (text) => text });
}

async function countToPaint(page, url, project) {
  await page.goto(new URL(`#/project/${project.projectId}/${project.pilot}`, url).href);
  await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 60000 });
  const inspector = page.getByRole('tablist', { name: 'Inspector' });
  await inspector.getByRole('tab', { name: 'Szene', exact: true }).click();
  const chatTab = inspector.getByRole('tab', { name: /^Chat/ });
  // The folder's tab has shown every message, so the label starts without a count.
  await waitUntil(async () => (await chatTab.innerText()) === 'Chat', 'the label without a count', 60000);
  await page.evaluate(pageHelpers);
  const unread = async () => Number(/^Chat · (\d+)/.exec(await chatTab.innerText())?.[1] ?? 0);
  return peerToPaint(page, project, chatTab, { check: 'label', prepare: async () => `Chat · ${(await unread()) + 1}` });
}

// Key presses at ten a second; each sample runs from the key event to the frame painted after it.
async function keyToPaint(page, url, project) {
  await openFolderChat(page, url, project);
  const composer = page.getByRole('textbox', { name: 'Nachricht ans Team' });
  await composer.click();
  await composer.evaluate((field) => {
    window.__chatBench.keys = [];
    field.addEventListener('keydown', (event) => {
      void window.__chatBench.painted().then((at) => window.__chatBench.keys.push(at - performance.timeOrigin - event.timeStamp));
    });
  });
  const text = 'wir drehen morgen frueh am hafen, bitte puenktlich sein ';
  const count = rounds.warmup + rounds.samples * 2;
  for (let i = 0; i < count; i += 1) {
    await page.keyboard.press(text[i % text.length] === ' ' ? 'Space' : text[i % text.length]);
    await page.waitForTimeout(100);
  }
  await waitUntil(() => page.evaluate((n) => window.__chatBench.keys.length >= n, count), 'the key samples');
  const times = await page.evaluate(() => window.__chatBench.keys);
  await composer.fill('');
  return times.slice(rounds.warmup);
}

// The folder's overview, then a click on its chat tab; each sample runs from the click to the
// frame painted once the list (or the empty chat's hint) shows.
async function openingToPaint(page, url, project) {
  await openFolderChat(page, url, project);
  const areas = page.getByRole('tablist', { name: 'Bereiche des Projekts' });
  const times = [];
  for (let i = 0; i < rounds.warmup + rounds.samples; i += 1) {
    await areas.getByRole('tab', { name: 'Übersicht' }).click();
    await page.locator('[data-chat-list]').waitFor({ state: 'detached' });
    await page.waitForTimeout(100);
    const time = await areas.getByRole('tab', { name: /^Chat/ }).evaluate(
      (tab) =>
        new Promise((done) => {
          const drawn = () => document.querySelector('ul[aria-label="Nachrichten im Chat"] > li') !== null;
          const start = performance.now();
          const observer = new MutationObserver(() => {
            if (!drawn()) return;
            observer.disconnect();
            void window.__chatBench.painted().then((at) => done(at - performance.timeOrigin - start));
          });
          observer.observe(document.body, { subtree: true, childList: true });
          tab.click();
        }),
    );
    if (i >= rounds.warmup) times.push(time);
  }
  return times;
}

const host = startHost('devhost-chat-bench.log');
const browser = await launchChromium();
const peers = [];
try {
  await serviceControl('seed', {
    accounts: [{ id: 'rita', name: 'Rita Roth', email: 'rita@example.org', tokens: ['rita'] }],
    teams: [{ id: 'crew', name: 'Crew', ownerId: 'user-1', members: { rita: 'write' } }],
  });
  const url = await host.url;
  const context = await browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error(`page error: ${error.message}`));
  await page.goto(url);
  await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
  const large = await chatProject(page, 10000, peers);
  const small = await chatProject(page, 100, peers);
  const empty = await chatProject(page, 0, peers);
  console.log(`Chromium ${browser.version()}, dev host ${url}, ${rounds.warmup} warm-up and ${rounds.samples} samples each, times in ms`);

  heading('A member’s write to the painted message in the folder’s chat tab');
  compare('10 000 messages', '100 messages (floor)', await messageToPaint(page, url, large), await messageToPaint(page, url, small), 2);
  heading('A member’s write to the painted count of the inspector’s label (scene tab open)');
  compare('10 000 messages', '100 messages (floor)', await countToPaint(page, url, large), await countToPaint(page, url, small), 2);
  heading('A key press in the composer to the painted frame, ten a second');
  compare('10 000 messages', 'empty chat (floor)', await keyToPaint(page, url, large), await keyToPaint(page, url, empty), 1.2);
  heading('Opening the folder’s chat tab to the painted list');
  compare('10 000 messages', '100 messages (floor)', await openingToPaint(page, url, large), await openingToPaint(page, url, small));
  await context.close();
} catch (failure) {
  console.error(failure instanceof Error ? failure.message : failure);
  process.exitCode = 1;
} finally {
  for (const peer of peers) peer.leave();
  await browser.close();
  await host.stop();
}
