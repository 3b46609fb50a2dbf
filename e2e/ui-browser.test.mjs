// The built interface in headless Chromium, served by `vite preview` from ui/dist, with a
// scripted stand-in for the desktop host's bridge injected before the page's scripts. Shows the
// start with stored settings and language, theme switching, routes and redirects, the sign-in
// gate and the update notice, the new-project dialog after a failed creation, the focus across
// route changes and long titles; writes screenshots of both themes and languages.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { eventually } from './devhost.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const uiDir = join(here, '..', 'ui');
const shots = process.env.QH_SCREENSHOT_DIR ?? join(here, 'artifacts', 'ui');
mkdirSync(shots, { recursive: true });

const chromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

/** A library entry as the listing answers it. */
const project = (id, title, updatedAt = Date.UTC(2025, 5, 3, 7, 30)) => ({
  ...{ id, title, kind: 'feature', createdAt: 0, updatedAt, lastOpenedAt: null, missing: false, cloudOwnerId: null },
  stats: { documentCount: 1, sceneCount: 3, wordCount: 0, pageEstimate: 2, lastEditedDocumentId: null, lastEditedDocumentTitle: null },
});
const longTitle = `${'Die sehr lange Geschichte einer Nacht im Zug nach Lissabon, '.repeat(4)}und wie sie endet`.slice(0, 200);

const signedIn = { user: { id: 'u1', name: 'Ada Lovelace', email: 'ada@example.invalid' }, expired: false };
const signedOut = { user: null, expired: false };

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForServer(url, child) {
  for (let attempt = 0; attempt < 200; attempt += 1) {
    if (child.exitCode !== null) throw new Error(`vite preview ended with ${child.exitCode}`);
    try {
      const response = await fetch(url);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('vite preview did not answer');
}

// Runs inside the page before its scripts: the bridge the desktop host injects. Every call is
// recorded in window.__calls; the scenario decides the answers.
function injectBridge(scenario) {
  const calls = [];
  const listeners = new Map();
  const settings = { ...(scenario.settings ?? {}) };
  let updateChecks = 0;
  window.__calls = calls;
  window.__emit = (event, payload) => {
    for (const handler of listeners.get(event) ?? []) handler(payload);
  };
  const answers = {
    settings_get_all: () => {
      if (scenario.settingsFail) throw { code: 'storage', message: 'Speicherfehler: SQLite: kaputt' };
      return { ...settings };
    },
    settings_set: ({ key, value }) => {
      settings[key] = value;
      return null;
    },
    account_status: () => scenario.account,
    account_refresh: () => scenario.account,
    update_check: () => {
      updateChecks += 1;
      return scenario.updates?.[Math.min(updateChecks, scenario.updates.length) - 1] ?? null;
    },
    update_install: () => {
      let downloaded = 0;
      const step = () => {
        downloaded += 250;
        window.__emit('update://progress', { downloaded, total: 1000 });
        if (downloaded < 500) setTimeout(step, 20);
      };
      setTimeout(step, 20);
      return new Promise((_resolve, reject) => {
        window.__failInstall = () => reject({ code: 'network', message: 'Die Signatur passt nicht.' });
      });
    },
    update_open_download: () => null,
    library_list_projects: () => scenario.projects ?? [],
    project_create: () => {
      throw scenario.createFailure ?? { code: 'storage', message: 'Platte voll' };
    },
    app_info: () => ({ version: '0.6.0', libraryDir: '/l', projectsDir: '/p', legacyLibraryPending: false }),
    project_open: ({ projectId }) => ({
      ...{ id: projectId, title: scenario.projects?.find((p) => p.id === projectId)?.title ?? 'Nachtzug' },
      ...{ kind: 'feature', logline: '', createdAt: 0, updatedAt: 0 },
      ...{ primaryDocumentId: null, documents: scenario.documents ?? [], seasons: [], trash: [], cloudOwnerId: null },
    }),
    project_close: () => null,
  };
  window.__QUILLHAVEN__ = {
    isDesktopHost: true,
    invoke: async (cmd, args) => {
      calls.push({ cmd, args });
      if (cmd.startsWith('plugin:window|')) return null;
      const answer = answers[cmd];
      if (!answer) throw `Command ${cmd} not found`;
      return answer(args);
    },
    listen: async (event, handler) => {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
  };
}

describe('the interface in Chromium', { timeout: 900_000 }, () => {
  let preview;
  let browser;
  let origin;

  before(async () => {
    const port = await freePort();
    origin = `http://127.0.0.1:${port}`;
    preview = spawn(
      process.execPath,
      [join(uiDir, 'node_modules', 'vite', 'bin', 'vite.js'), 'preview', '--host', '127.0.0.1', '--port', String(port), '--strictPort'],
      { cwd: uiDir, stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, VITE_CONFIG_NATIVE_IGNORE_WARNING: 'true' } },
    );
    await waitForServer(`${origin}/`, preview);
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumArgs });
  });

  after(async () => {
    await browser?.close();
    preview?.kill('SIGTERM');
  });

  async function open(scenario, { path = '/', colorScheme = 'light', locale = 'de-DE', bridge = true } = {}) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, colorScheme, locale });
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    if (bridge) await page.addInitScript(injectBridge, scenario);
    await page.goto(`${origin}${path}`);
    if (bridge) await page.waitForFunction(() => window.__calls.some((call) => call.cmd === 'plugin:window|set_focus'));
    else await page.waitForFunction(() => document.getElementById('root')?.textContent !== '');
    await page.evaluate(() => document.fonts.ready.then(() => undefined));
    return { page, problems, calls: () => page.evaluate(() => window.__calls) };
  }

  const theme = (page) => page.evaluate(() => document.documentElement.dataset.theme);
  const shot = (page, name) => page.screenshot({ path: join(shots, `${name}.png`) });

  it('starts with the stored theme and language and shows the window after rendering', async () => {
    const { page, problems, calls } = await open(
      { account: signedIn, settings: { 'appearance.theme': 'dark', 'ui.language': 'en' } },
      { locale: 'de-DE' },
    );
    await eventually(async () => assert.equal(await page.evaluate(() => document.documentElement.lang), 'en'));
    await eventually(async () => assert.equal(await theme(page), 'dark'));
    await eventually(async () => assert.equal(await page.locator('h1').textContent(), 'Library'));
    await eventually(async () => {
      const names = (await calls()).map((call) => call.cmd);
      assert.ok(names.indexOf('plugin:window|show') > names.indexOf('account_status'));
      assert.deepEqual(
        (await calls()).find((call) => call.cmd === 'plugin:window|set_theme')?.args,
        { label: 'main', value: 'dark' },
      );
      assert.equal(names.filter((name) => name === 'plugin:window|show').length, 1);
    });
    await shot(page, 'library-dark-en');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('falls back to the system theme and language when the settings cannot be read', async () => {
    const { page } = await open({ account: signedIn, settingsFail: true }, { colorScheme: 'dark', locale: 'de-DE' });
    await eventually(async () => assert.equal(await page.evaluate(() => document.documentElement.lang), 'de'));
    await eventually(async () => assert.equal(await theme(page), 'dark'));
    await eventually(async () => assert.equal(await page.locator('h1').textContent(), 'Bibliothek'));
    await page.close();
  });

  it('switches the theme by the switch and Ctrl+Shift+L, and stores it; the header holds one appearance control', async () => {
    const { page, calls } = await open({ account: signedIn, settings: {} }, { colorScheme: 'dark' });
    await eventually(async () => assert.equal(await theme(page), 'dark'));
    const header = page.locator('[data-region="topbar"]');
    await eventually(async () => assert.equal(await header.getByRole('radiogroup', { name: 'Darstellung' }).count(), 1));
    assert.equal(await header.getByRole('button', { name: /^Darstellung/ }).count(), 0);
    await page.getByRole('radio', { name: 'Hell' }).check({ force: true });
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
    await shot(page, 'library-light-de');
    await eventually(async () => {
      const stored = (await calls()).filter((call) => call.cmd === 'settings_set').map((call) => call.args);
      assert.deepEqual(stored, [{ key: 'appearance.theme', value: 'light' }]);
      assert.deepEqual((await calls()).filter((c) => c.cmd === 'plugin:window|set_theme').at(-1).args, { label: 'main', value: 'light' });
    });

    await page.keyboard.press('Control+Shift+L');
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');

    await page.getByRole('radio', { name: 'System' }).check({ force: true });
    // "system" follows the browser, which prefers dark here; the window follows the system too.
    await page.waitForFunction(() => document.querySelector('[role="radio"][data-value="system"]')?.getAttribute('aria-checked') === 'true');
    await eventually(async () => assert.equal(await theme(page), 'dark'));
    await eventually(async () => assert.deepEqual((await calls()).filter((c) => c.cmd === 'plugin:window|set_theme').at(-1).args, { label: 'main', value: null }));
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
    await page.close();
  });

  it('moves a project path into the fragment and redirects unknown routes to the library', async () => {
    const summary = { sceneCount: 0, wordCount: 0, pageEstimate: 0, characterCount: 0 };
    const documents = [{ id: 'd1', kind: 'screenplay', title: '', revision: 1, updatedAt: 0, summary }];
    const { page } = await open({ account: signedIn, documents }, { path: '/project/p1/d1?scene=s2' });
    await eventually(() => assert.equal(new URL(page.url()).pathname + new URL(page.url()).hash, '/#/project/p1/d1?scene=s2'));
    // The document route shows the project's document in the workspace; this scripted host cannot load it.
    await page.getByRole('alert').filter({ hasText: 'Das Dokument konnte nicht geladen werden.' }).waitFor();

    await page.evaluate(() => {
      window.location.hash = '#/project/p1';
    });
    await page.locator('h1', { hasText: 'Nachtzug' }).waitFor();
    const before = await page.evaluate(() => history.length);
    await page.evaluate(() => {
      window.location.hash = '#/nowhere';
    });
    await page.locator('h1', { hasText: 'Bibliothek' }).waitFor();
    await eventually(() => assert.equal(new URL(page.url()).hash, '#/'));
    // The visit to #/nowhere made one entry, which the redirect replaced instead of adding one.
    await eventually(async () => assert.equal(await page.evaluate(() => history.length), before + 1));
    await page.close();
  });

  it('shows only the sign-in screen and the update notice while nobody is signed in', async () => {
    for (const [scheme, locale, name] of [
      ['light', 'de-DE', 'sign-in-light-de'],
      ['dark', 'en-US', 'sign-in-dark-en'],
    ]) {
      const { page } = await open(
        { account: signedOut, updates: [{ version: '0.7.0', notes: null, required: false }] },
        { path: '/#/project/p1', colorScheme: scheme, locale },
      );
      await page.locator('#sign-in-title').waitFor();
      assert.equal(await page.locator('[data-stub="view"]').count(), 0);
      await page.getByRole('complementary', { name: 'Update' }).waitFor();
      await shot(page, name);
      await page.close();
    }
  });

  it('offers a pending update, shows the download and reports a failure', async () => {
    const { page } = await open({ account: signedIn, updates: [{ version: '0.7.0', notes: 'Neu', required: false }] });
    const notice = page.getByRole('complementary', { name: 'Update' });
    await notice.getByText('Quillhaven 0.7.0 ist da.').waitFor();
    await shot(page, 'update-optional-light-de');
    await notice.getByRole('button', { name: 'Jetzt aktualisieren' }).click();
    await notice.getByText('Das Update wird geladen … 50 %').waitFor();
    await eventually(async () => assert.equal(await notice.getByRole('button').count(), 0));
    await page.evaluate(() => window.__failInstall());
    await notice.getByText('Das Update hat nicht geklappt: Die Signatur passt nicht.').waitFor();
    await notice.getByRole('button', { name: 'Später' }).click();
    await eventually(async () => assert.equal(await notice.count(), 0));
    await page.close();
  });

  it('holds a required update in a dialog that Escape does not close', async () => {
    const { page, calls } = await open(
      { account: signedIn, updates: [{ version: '1.0.0', notes: null, required: true }] },
      { colorScheme: 'dark', locale: 'en-US' },
    );
    const dialog = page.getByRole('alertdialog', { name: 'Update needed' });
    await dialog.getByText('Quillhaven 1.0.0 is here. This version can no longer be used. Your work is saved.').waitFor();
    await page.keyboard.press('Escape');
    await page.mouse.click(10, 10);
    assert.equal(await dialog.count(), 1);
    await shot(page, 'update-required-dark-en');
    await dialog.getByRole('button', { name: 'Update now' }).click();
    await page.evaluate(() => window.__failInstall());
    await dialog.getByRole('button', { name: 'Download from the website' }).click();
    await eventually(async () => assert.ok((await calls()).some((call) => call.cmd === 'update_open_download')));
    await page.close();
  });

  it('opens the about dialog with the notices of the bundled software', async () => {
    const { page } = await open({ account: signedIn }, { colorScheme: 'dark' });
    await page.getByRole('button', { name: 'Über Quillhaven' }).click();
    const dialog = page.getByRole('dialog', { name: 'Über Quillhaven' });
    const notices = dialog.getByLabel('Software von Dritten');
    await notices.getByText('Quillhaven – third-party software / Software von Dritten').waitFor();
    await eventually(async () => {
      const text = await notices.textContent();
      for (const entry of ['--- react ', '--- @fontsource/ibm-plex-sans ', '--- yjs ', '--- libsqlite3-0 ']) {
        assert.ok(text.includes(entry), entry);
      }
    });
    await shot(page, 'about-dark-de');
    await page.keyboard.press('Escape');
    await eventually(async () => assert.equal(await dialog.count(), 0));
    await page.close();
  });

  const focused = (page) =>
    page.evaluate(() => {
      const active = document.activeElement;
      return {
        tag: active?.tagName ?? null,
        text: active?.textContent?.trim() ?? null,
        label: active?.getAttribute('aria-label') ?? active?.closest('label')?.textContent?.trim() ?? null,
        inDialog: Boolean(active?.closest('[role="dialog"]')),
        project: active?.querySelector('[data-project]')?.getAttribute('data-project') ?? null,
      };
    });

  it('keeps the new-project dialog modal after a failed creation', async () => {
    const { page } = await open({ account: signedIn, createFailure: { code: 'storage', message: 'Platte voll' } });
    await page.getByRole('button', { name: 'Neues Projekt' }).first().click();
    const dialog = page.getByRole('dialog', { name: 'Neues Projekt' });
    await dialog.getByRole('textbox', { name: 'Titel' }).fill('Nachtzug');
    await dialog.getByRole('button', { name: 'Projekt anlegen' }).click();
    await dialog.getByRole('alert').getByText('Das Projekt konnte nicht angelegt werden: Platte voll').waitFor();
    await page.waitForFunction(() => document.activeElement?.closest('[role="dialog"]') !== null);
    await eventually(async () => {
      const start = await focused(page);
      assert.equal(start.tag, 'INPUT');
    });
    await eventually(async () => assert.equal(await page.evaluate(() => document.activeElement.value), 'Nachtzug'));
    for (const key of ['Tab', 'Shift+Tab']) {
      for (let i = 0; i < 14; i += 1) {
        await page.keyboard.press(key);
        await eventually(async () => assert.equal((await focused(page)).inDialog, true, `${key} ${i + 1} left the dialog`));
      }
    }
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.close();
  });

  it('moves the focus to the project heading on opening and back to its card on leaving', async () => {
    const projects = [project('p1', 'Nachtzug'), project('p2', 'Hafenlichter'), project('p3', 'Kaltfront')];
    const { page } = await open({ account: signedIn, projects });
    await page.getByRole('row', { name: 'Hafenlichter' }).click();
    await page.locator('h1', { hasText: 'Hafenlichter' }).waitFor();
    await page.waitForFunction(() => document.activeElement?.tagName === 'H1');
    await eventually(async () => assert.equal((await focused(page)).text, 'Hafenlichter'));

    await page.getByRole('button', { name: 'Zur Bibliothek' }).click();
    await page.locator('h1', { hasText: 'Bibliothek' }).waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute('role') === 'row');
    await eventually(async () => assert.equal((await focused(page)).project, 'p2'));
    // The keyboard goes on from there: the next card, then into it.
    await page.keyboard.press('ArrowRight');
    await eventually(async () => assert.equal((await focused(page)).project, 'p3'));
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.tagName === 'H1' && document.activeElement.textContent === 'Kaltfront');
    await page.close();
  });

  it('clamps a long title to three lines on its card and cuts it in the project top bar', async () => {
    assert.equal(longTitle.length, 200);
    for (const [scheme, name] of [
      ['light', 'library-long-title-light-de'],
      ['dark', 'library-long-title-dark-de'],
    ]) {
      const { page } = await open({ account: signedIn, projects: [project('p1', longTitle), project('p2', 'Kaltfront')] }, { colorScheme: scheme });
      const title = page.locator('[data-project="p1"] h3');
      await title.waitFor();
      await eventually(async () => {
        const box = await title.evaluate((element) => {
          const style = getComputedStyle(element);
          return {
            tooltip: element.getAttribute('title'),
            lines: element.getBoundingClientRect().height / parseFloat(style.lineHeight),
            cut: element.scrollHeight > element.clientHeight + 1,
            short: (() => {
              const other = document.querySelector('[data-project="p2"] h3');
              return other.getBoundingClientRect().height / parseFloat(getComputedStyle(other).lineHeight);
            })(),
          };
        });
        assert.equal(box.tooltip, longTitle);
        assert.ok(Math.abs(box.lines - 3) < 0.1, `the long title takes ${box.lines} lines`);
        assert.ok(box.cut, 'the long title is cut');
        assert.ok(Math.abs(box.short - 1) < 0.1, `a short title takes ${box.short} lines`);
      });
      await shot(page, name);

      if (scheme === 'light') {
        await page.getByRole('row', { name: longTitle }).click();
        const heading = page.locator('h1', { hasText: 'Die sehr lange Geschichte' });
        await heading.waitFor();
        await eventually(async () => {
          const top = await heading.evaluate((element) => {
            const style = getComputedStyle(element);
            const bar = element.closest('header').getBoundingClientRect();
            return {
              ellipsis: style.textOverflow,
              wrap: style.whiteSpace,
              cut: element.scrollWidth > element.clientWidth,
              inside: element.getBoundingClientRect().right <= bar.right,
              oneLine: element.getBoundingClientRect().height < 2 * parseFloat(style.lineHeight),
              tooltip: element.getAttribute('title'),
            };
          });
          assert.deepEqual(top, { ellipsis: 'ellipsis', wrap: 'nowrap', cut: true, inside: true, oneLine: true, tooltip: longTitle });
        });
        await shot(page, 'project-long-title-light-de');
      }
      await page.close();
    }
  });

  it('shows the start-up failure text outside the desktop host', async () => {
    const { page } = await open({}, { bridge: false, locale: 'de-DE' });
    await eventually(async () => assert.equal(await page.locator('#root').textContent(), 'Die Anwendung konnte nicht gestartet werden.'));
    await page.close();
  });
});
