// The built interface against the real back end: the dev host (quillhaven-devhost in the build
// folder) serves the embedded page with its policy and answers every command over loopback.
// Each run has its own HOME, XDG folders and library; the update check and the service are off
// the network. Skipped when the build folder has no dev host.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { eventually } from './devhost.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const build = process.env.QH_BUILD_DIR ?? join(here, '..', 'build');
const devhost = join(build, 'quillhaven-devhost');
const shots = process.env.QH_SCREENSHOT_DIR ?? join(here, 'artifacts', 'ui');

const chromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

function startDevhost(root) {
  const env = {
    ...process.env,
    HOME: join(root, 'home'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
    SCREENPLAY_LIBRARY_DIR: join(root, 'library'),
    QUILLHAVEN_NO_UPDATE_CHECK: '1',
    // A loopback port nobody listens on: the service is never reached from a test.
    QUILLHAVEN_API: 'http://127.0.0.1:9',
  };
  for (const dir of ['home', 'data', 'config', 'cache', 'runtime']) mkdirSync(join(root, dir), { recursive: true, mode: 0o700 });
  const child = spawn(devhost, [], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const address = new Promise((resolve, reject) => {
    // Log records may share standard output; the address is the first line that is one.
    const lines = createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      if (/^http:\/\/127\.0\.0\.1:\d+\//.test(line.trim())) resolve(line.trim());
    });
    child.once('exit', (code) => reject(new Error(`dev host ended with ${code}`)));
  });
  return { child, address };
}

describe('the interface against the dev host', { skip: !existsSync(devhost) && `no ${devhost}`, timeout: 900_000 }, () => {
  let root;
  let host;
  let url;
  let browser;

  before(async () => {
    root = mkdtempSync(join(tmpdir(), 'qh-ui-devhost-'));
    host = startDevhost(root);
    url = await host.address;
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumArgs });
  });

  after(async () => {
    await browser?.close();
    host?.child.kill('SIGTERM');
    if (root) rmSync(root, { recursive: true, force: true });
  });

  async function open(colorScheme, locale) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, colorScheme, locale });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    await page.goto(url);
    await page.waitForFunction(() => (document.getElementById('root')?.childElementCount ?? 0) > 0);
    return { page, errors };
  }

  it('starts on the real back end with the system theme and language, signed out', async () => {
    const { page, errors } = await open('light', 'de-DE');
    await page.locator('#sign-in-title').waitFor();
    await eventually(async () => assert.equal(await page.evaluate(() => document.documentElement.lang), 'de'));
    await eventually(async () => assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light'));
    await eventually(async () => assert.equal(await page.locator('#sign-in-title').textContent(), 'Willkommen bei Quillhaven'));
    assert.deepEqual(
      errors.filter((text) => text.startsWith('Startup failed') || text.startsWith('Settings could not be loaded')),
      [],
    );
    await page.close();
  });

  it('applies theme and language stored through the back end at the next start', async () => {
    const { page } = await open('light', 'de-DE');
    await page.evaluate(async () => {
      await window.__QUILLHAVEN__.invoke('settings_set', { key: 'appearance.theme', value: 'dark' });
      await window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'en' });
    });
    await page.reload();
    await page.locator('#sign-in-title', { hasText: 'Welcome to Quillhaven' }).waitFor();
    await eventually(async () => assert.equal(await page.evaluate(() => document.documentElement.lang), 'en'));
    await eventually(async () => assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark'));
    await page.screenshot({ path: join(shots, 'devhost-sign-in-dark-en.png') });
    await page.close();
  });

  it('carries a call of megabytes whole, astral characters at its slices\' ends included', async () => {
    const { page, errors } = await open('light', 'de-DE');
    const results = await page.evaluate(async () => {
      const invoke = window.__QUILLHAVEN__.invoke;
      const results = [];
      // Both parities of the text's place in the call, so that some slice ends inside a pair.
      for (const lead of ['a', 'ab']) {
        const text = `${lead}${'\u{1F3AC}'.repeat(400_000)}`;
        const content = {
          formatVersion: 1,
          meta: { titlePage: { title: 'Groß', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' },
          elements: [{ id: crypto.randomUUID(), type: 'action', content: [{ text }] }],
        };
        const summary = { sceneCount: 0, wordCount: 1, pageEstimate: 0, characterCount: 0 };
        const documents = [{ key: 'film', title: 'Groß', contentJson: JSON.stringify(content), contentVersion: 1, summary }];
        const reply = await invoke('project_create', { input: { title: 'Groß', kind: 'feature', logline: '', documents, structure: { type: 'film', documentKey: 'film' } } });
        const update = new Uint8Array(3_000_000).map((_, at) => (at * 7 + lead.length) & 255).toBase64();
        await invoke('ydoc_append', { input: { projectId: reply.id, docName: 'project', update } });
        const loaded = await invoke('ydoc_load', { projectId: reply.id, docName: 'project' });
        const stored = await invoke('document_load', { projectId: reply.id, documentId: reply.documents[0].id });
        results.push([JSON.parse(stored.contentJson).elements[0].content[0].text === text, loaded.updates.length === 1 && loaded.updates[0] === update]);
      }
      return results;
    });
    assert.deepEqual(results, [[true, true], [true, true]]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  it('refuses the bridge and its commands to a page on another loopback port', async () => {
    const devOrigin = new URL(url).origin;
    // The key as a leak would give it: even then the other page must not act.
    const key = new URL(url).searchParams.get('key');
    const attacker = createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(`<!doctype html><html><head><script>
        window.seen = { keys: [], bridge: 'pending', global: false };
        const realFetch = window.fetch;
        window.fetch = function (input, init) {
          const headers = (init && init.headers) || {};
          if (headers['X-Quillhaven-Key']) window.seen.keys.push(headers['X-Quillhaven-Key']);
          return realFetch.apply(this, arguments);
        };
        window.attack = async (key) => {
          const post = (cmd, args) => realFetch('${devOrigin}/__quillhaven/invoke', {
            method: 'POST', mode: 'no-cors', credentials: 'include',
            headers: { 'Content-Type': 'text/plain;charset=UTF-8' },
            body: JSON.stringify({ cmd, args, key }),
          }).then(() => 'sent', (error) => String(error));
          return [
            await post('settings_set', { key: 'appearance.theme', value: 'light' }),
            await post('project_create', { input: { title: 'Fremd', kind: 'feature', logline: '', documents: [], structure: { type: 'film', documentKey: 'film' } } }),
          ];
        };
      </script>
      <script src="${devOrigin}/__quillhaven/bridge.js"
        onload="window.seen.bridge = 'loaded'; window.seen.global = !!window.__QUILLHAVEN__"
        onerror="window.seen.bridge = 'refused'"></script></head><body>other page</body></html>`);
    });
    await new Promise((resolve) => attacker.listen(0, '127.0.0.1', resolve));
    const context = await browser.newContext();
    try {
      // The dev host's own page first, so that the key cookie is in the browser.
      const own = await context.newPage();
      await own.goto(url);
      await own.waitForFunction(() => (document.getElementById('root')?.childElementCount ?? 0) > 0);
      const before = await own.evaluate(async () => ({
        settings: await window.__QUILLHAVEN__.invoke('settings_get_all', {}),
        projects: (await window.__QUILLHAVEN__.invoke('library_list_projects', {})).length,
      }));

      const other = await context.newPage();
      await other.goto(`http://127.0.0.1:${attacker.address().port}/`);
      await other.waitForFunction(() => window.seen.bridge !== 'pending');
      await eventually(async () => assert.deepEqual(await other.evaluate(() => window.seen), { keys: [], bridge: 'refused', global: false }));
      assert.deepEqual(await other.evaluate((k) => window.attack(k), key), ['sent', 'sent']);

      const afterwards = await own.evaluate(async () => ({
        settings: await window.__QUILLHAVEN__.invoke('settings_get_all', {}),
        projects: (await window.__QUILLHAVEN__.invoke('library_list_projects', {})).length,
      }));
      assert.deepEqual(afterwards, before);
      // The page's own calls are still answered.
      assert.equal(
        await own.evaluate(async () => {
          await window.__QUILLHAVEN__.invoke('settings_set', { key: 'appearance.theme', value: 'light' });
          return (await window.__QUILLHAVEN__.invoke('settings_get_all', {}))['appearance.theme'];
        }),
        'light',
      );
    } finally {
      await context.close();
      attacker.close();
    }
  });
});
