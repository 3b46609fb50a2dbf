// The built page in headless Chromium, served from dist/ on loopback the way the desktop host
// serves it: unknown paths answer with the page, and the page carries the delivered security
// policy with the hashes of every script added to script-src. A stand-in for the host's bridge
// records what the page asks of the window.
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname } from 'node:path';
import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const dist = fileURLToPath(new URL('./dist/', import.meta.url));
const chromiumPath = '/usr/bin/chromium';
const ready = existsSync(`${dist}index.html`) && existsSync(chromiumPath);
// What the page shows after a render or an event is polled for, on the browser tests' budget:
// ten seconds on eight cores, longer on fewer.
const waitScale = Math.min(4, Math.max(1, 8 / availableParallelism()));
const shown = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 10_000 * waitScale, interval: 50 });

const contentTypes: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.png': 'image/png',
  '.txt': 'text/plain',
};

function scriptHashes(): string[] {
  return readdirSync(`${dist}assets`)
    .filter((file) => /\.m?js$/.test(file))
    .map((file) => `'sha256-${createHash('sha256').update(readFileSync(`${dist}assets/${file}`)).digest('base64')}'`)
    .sort();
}

function policy(hashes: string[]): string {
  return [
    'default-src \'self\'',
    `script-src 'self' ${hashes.join(' ')}`,
    'style-src \'self\' \'unsafe-inline\'',
    'font-src \'self\' data:',
    'img-src \'self\' data: blob:',
    'connect-src ipc: http://ipc.localhost wss://service.quillhaven.invalid ws://127.0.0.1:8787 ws://127.0.0.1:8788',
    'object-src \'none\'',
    'base-uri \'none\'',
    'form-action \'none\'',
    'frame-ancestors \'none\'',
  ].join('; ');
}

function serveDist(): Promise<Server> {
  const csp = policy(scriptHashes());
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://127.0.0.1').pathname).replace(/\/$/, '');
    const candidates = [path, `${path}.html`, `${path}/index.html`, '/index.html'].filter((p) => p !== '');
    const file = candidates.find((p) => existsSync(`${dist}${p.slice(1)}`) && extname(p) !== '') ?? '/index.html';
    const headers: Record<string, string> = { 'Content-Type': contentTypes[extname(file)] ?? 'application/octet-stream' };
    if (file.endsWith('.html')) headers['Content-Security-Policy'] = csp;
    response.writeHead(200, headers);
    response.end(readFileSync(`${dist}${file.slice(1)}`));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Runs in the page before its scripts: the bridge the desktop host injects, recording calls.
function injectBridge() {
  const calls: { cmd: string; args: unknown }[] = [];
  (window as unknown as { __calls: typeof calls }).__calls = calls;
  (window as unknown as { __QUILLHAVEN__: unknown }).__QUILLHAVEN__ = {
    isDesktopHost: true,
    invoke: async (cmd: string, args: unknown) => {
      calls.push({ cmd, args });
      if (cmd === 'settings_get_all') return {};
      if (cmd === 'account_status' || cmd === 'account_refresh') return { user: null, expired: false };
      return null;
    },
    listen: async () => () => undefined,
  };
  const violations: string[] = [];
  (window as unknown as { __violations: string[] }).__violations = violations;
  document.addEventListener('securitypolicyviolation', (event) => violations.push(`${event.violatedDirective} ${event.blockedURI}`));
}

describe.skipIf(!ready)('the built page in Chromium', { timeout: 30_000 * waitScale }, () => {
  let server: Server;
  let browser: Browser;
  let origin: string;

  beforeAll(async () => {
    server = await serveDist();
    origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox', '--disable-gpu'] });
  }, 60_000);

  afterAll(async () => {
    await browser?.close();
    await new Promise((resolve) => server?.close(resolve));
  });

  async function open(colorScheme: 'light' | 'dark', path = '/'): Promise<{ page: Page; problems: string[] }> {
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 }, colorScheme, locale: 'de-DE' });
    const problems: string[] = [];
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(message.text());
    });
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('requestfailed', (request) => problems.push(`failed ${request.url()}`));
    await page.addInitScript(injectBridge);
    await page.goto(`${origin}${path}`);
    await page.waitForFunction(() =>
      (window as unknown as { __calls: { cmd: string }[] }).__calls.some((call) => call.cmd === 'plugin:window|set_focus'),
    );
    await page.evaluate(() => document.fonts.ready.then(() => undefined));
    return { page, problems };
  }

  const backgroundOf = (page: Page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);

  it('starts under the delivered policy, loads its fonts and shows the main window', async () => {
    const { page, problems } = await open('light', '/project/p1');
    expect(problems).toEqual([]);
    expect(await page.evaluate(() => (window as unknown as { __violations: string[] }).__violations)).toEqual([]);
    const calls = () => page.evaluate(() => (window as unknown as { __calls: { cmd: string }[] }).__calls);
    await shown(async () => (await calls()).filter((call) => call.cmd === 'plugin:window|show' || call.cmd === 'plugin:window|set_focus')).toEqual([
      { cmd: 'plugin:window|show', args: { label: 'main' } },
      { cmd: 'plugin:window|set_focus', args: { label: 'main' } },
    ]);
    const rendered = () => page.locator('#root').textContent();
    await shown(rendered).not.toBe('');
    expect(await rendered()).not.toContain('Die Anwendung konnte nicht gestartet werden.');
    const loaded = () =>
      page.evaluate(() => [...document.fonts].filter((face) => face.status === 'loaded').map((face) => `${face.family} ${face.weight}`));
    await shown(loaded).toContain('IBM Plex Sans 400');
    await shown(() => page.evaluate(() => document.documentElement.lang)).toBe('de');
    await page.close();
  });

  it.each([
    ['light', 'rgb(222, 218, 210)'],
    ['dark', 'rgb(20, 19, 17)'],
  ] as const)('follows a %s system with its theme tokens', async (scheme, background) => {
    const { page } = await open(scheme);
    await shown(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(scheme);
    await shown(() => page.evaluate(() => getComputedStyle(document.documentElement).colorScheme)).toBe(scheme);
    await shown(() => backgroundOf(page)).toBe(background);
    await page.close();
  });

  it('switches the theme at once when the system preference changes', async () => {
    const { page } = await open('light');
    await page.emulateMedia({ colorScheme: 'dark' });
    // The media query reports the change in its own task; nothing else has to happen.
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark', null, { timeout: 2000 * waitScale });
    await shown(() => backgroundOf(page)).toBe('rgb(20, 19, 17)');
    await page.close();
  });

  it('hides top-bar labels by the top bar width and keeps hidden elements hidden', async () => {
    const { page } = await open('light');
    const widths = await page.evaluate(() => {
      const measure = (barWidth: number) => {
        const bar = document.createElement('div');
        bar.style.container = 'topbar / inline-size';
        bar.style.width = `${barWidth}px`;
        const label = document.createElement('span');
        label.className = 'toolbar-label';
        label.textContent = 'Bezeichnung';
        const main = document.createElement('span');
        main.className = 'toolbar-label-main';
        main.textContent = 'Haupt';
        bar.append(label, main);
        document.body.append(bar);
        const result = [label.getBoundingClientRect().width, main.getBoundingClientRect().width];
        bar.remove();
        return result;
      };
      const hidden = document.createElement('div');
      hidden.hidden = true;
      hidden.style.display = 'flex';
      document.body.append(hidden);
      return { at1481: measure(1481), at1480: measure(1480), at1280: measure(1280), hidden: getComputedStyle(hidden).display };
    });
    expect(widths.at1481[0]).toBeGreaterThan(1);
    expect(widths.at1480[0]).toBe(1);
    expect(widths.at1480[1]).toBeGreaterThan(1);
    expect(widths.at1280).toEqual([1, 1]);
    expect(widths.hidden).toBe('none');
    await page.close();
  });

  it('refuses an inline script that the policy does not list', async () => {
    const { page } = await open('light');
    await page.evaluate(() => {
      const script = document.createElement('script');
      script.textContent = 'window.__inline = true';
      document.body.append(script);
    });
    // The refusal is reported in a task of its own.
    await shown(() => page.evaluate(() => (window as unknown as { __violations: string[] }).__violations)).toEqual(['script-src-elem inline']);
    expect(await page.evaluate(() => (window as unknown as { __inline?: boolean }).__inline === true)).toBe(false);
    await page.close();
  });
});
