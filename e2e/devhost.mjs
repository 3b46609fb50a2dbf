// Starts the dev host of the build folder QH_BUILD for the browser tests; its only stdout line is
// its address. Its log goes to $HOME/<logName>; `env` adds variables to its environment.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, openSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

export function startHost(logName, env = {}) {
  const log = openSync(join(process.env.HOME, logName), 'a');
  const child = spawn(join(process.env.QH_BUILD, 'quillhaven-devhost'), [], { stdio: ['ignore', 'pipe', log], env: { ...process.env, ...env } });
  const url = new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => resolve(line.trim()));
    child.once('exit', (code) => reject(new Error(`dev host exited with ${code} before its address`)));
  });
  // SIGKILL stands for a crash or a power cut: the host gets no chance to finish anything.
  const stop = (signal = 'SIGTERM') =>
    new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) return resolve();
      child.once('exit', resolve);
      child.kill(signal);
    });
  return { url, stop };
}

/** A control switch of the service stand-in at QUILLHAVEN_API: GET without a body, else POST; its JSON answer. */
export async function serviceControl(path, body) {
  const reply = await fetch(`${process.env.QUILLHAVEN_API}/__control/${path}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  assert.ok(reply.ok, `${path}: ${reply.status}`);
  return reply.headers.get('content-type')?.includes('json') ? reply.json() : null;
}

/** A sync ticket of the stand-in for the account behind `token`. */
export async function syncTicket(token) {
  const reply = await fetch(`${process.env.QUILLHAVEN_API}/api/sync/ticket`, { method: 'POST', headers: { Authorization: `Bearer ${token}` } });
  assert.equal(reply.status, 200, `the ticket of ${token}: ${await reply.clone().text()}`);
  return (await reply.json()).ticket;
}

/** Whether the stand-in holds a state for each document of `names` ("structure", "document:<id>", …) of the project. */
export async function serviceHolds(projectId, names) {
  const held = async (name) => (await fetch(`${process.env.QUILLHAVEN_API}/__control/document?name=${encodeURIComponent(`${projectId}/${name}`)}`)).ok;
  return (await Promise.all(names.map(held))).every(Boolean);
}

/**
 * How much longer a wait may last on this machine than on the eight cores the budgets were set on:
 * with two cores the suite's lanes share one core each with their hosts, browsers and stand-ins.
 */
export const waitScale = Math.min(4, Math.max(1, 8 / availableParallelism()));

/** Polls `check` every 50 ms until it answers something truthy, which it returns. */
export async function waitUntil(check, what, ms = 10000) {
  const end = Date.now() + ms * waitScale;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/**
 * Runs `check` until it passes and answers what it answered: the form for assertions on what a
 * render, a reply or an event sets, which one read right after the action may find not yet there
 * (or not yet whole). Polls every 50 ms for `ms` times `waitScale`, then fails with the check's
 * last error. An attempt that began in time gets one more after it, since a locator inside may
 * itself have waited out most of the budget for its element.
 */
export async function eventually(check, ms = 10000) {
  const end = Date.now() + ms * waitScale;
  for (;;) {
    const began = Date.now();
    try {
      return await check();
    } catch (error) {
      if (began > end) throw error;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/**
 * Brings `row` of a list into view and waits until it lies wholly inside its scrolling region and
 * has stood still there for a while. A virtual list measures its rows as it draws them, so a row
 * just brought into view may move again; on a slow machine that comes after the pointer was
 * pressed on it, and the press ends on another row (or lets the focus scroll the list).
 */
export async function steadyInView(row) {
  let last = null;
  let since = 0;
  await waitUntil(async () => {
    await row.scrollIntoViewIfNeeded();
    const place = await row.evaluate((node) => {
      let region = node.parentElement;
      while (region !== null && !(region.scrollHeight > region.clientHeight && /auto|scroll/.test(getComputedStyle(region).overflowY))) region = region.parentElement;
      const box = node.getBoundingClientRect();
      const view = (region ?? document.documentElement).getBoundingClientRect();
      return { top: box.top, left: box.left, inside: box.top >= view.top - 0.5 && box.bottom <= view.bottom + 0.5 };
    });
    if (!place.inside || last === null || place.top !== last.top || place.left !== last.left) {
      last = place;
      since = Date.now();
      return false;
    }
    return Date.now() - since >= 400 * waitScale;
  }, 'a row standing still in view', 30000);
}

/**
 * Drags `source` onto `target` with the mouse, pressing at `sourcePosition` and letting go at
 * `targetPosition` (both relative to the element) only once `readyToDrop` answers true: a list of
 * the component library marks its drop target in a render of its own and drops onto what it has
 * marked, so a release right after the first move (as `dragTo` does) drops nothing on a slow machine.
 * Both rows must stand still first (`steadyInView`). The press is off the row's centre, which the
 * library takes for a screen reader's.
 */
export async function dragWithMouse(page, source, target, { sourcePosition, targetPosition, readyToDrop }) {
  await steadyInView(source);
  await steadyInView(target);
  await source.hover({ position: sourcePosition });
  await page.mouse.down();
  const box = await target.boundingBox();
  const [x, y] = [box.x + targetPosition.x, box.y + targetPosition.y];
  await page.mouse.move(x, y, { steps: 4 });
  // The move that enters a new element sends it no drag-over; a browser repeats drag-over while
  // the pointer rests, and so do the moves to the same place here.
  await waitUntil(
    async () => {
      await page.mouse.move(x, y);
      return readyToDrop();
    },
    'the page to mark where the drop lands',
    30000,
  );
  await page.mouse.up();
}

/**
 * The budgets a test names itself (`waitFor({ timeout })`, `waitForFunction(…, { timeout })`,
 * `waitForURL`, `click`) are set on eight cores too: each lasts `waitScale` times as long. The
 * methods are those of the client's classes, patched once.
 */
function scaleNamedTimeouts(page) {
  const scaled = (options) => (typeof options?.timeout === 'number' && options.timeout > 0 ? { ...options, timeout: options.timeout * waitScale } : options);
  const patch = (prototype, name, optionsAt) => {
    const original = prototype[name];
    if (original.scalesTimeout) return;
    const wrapper = function (...args) {
      if (args.length > optionsAt) args[optionsAt] = scaled(args[optionsAt]);
      return original.apply(this, args);
    };
    wrapper.scalesTimeout = true;
    prototype[name] = wrapper;
  };
  const locator = Object.getPrototypeOf(page.locator('html'));
  patch(locator, 'waitFor', 0);
  patch(locator, 'click', 0);
  const pages = Object.getPrototypeOf(page);
  patch(pages, 'waitForFunction', 2);
  patch(pages, 'waitForURL', 1);
}

/**
 * The headless Debian Chromium that every browser test drives. Its pages wait for their locators
 * and navigations as long as `waitScale` allows beyond Playwright's 30 s, and the budgets a test
 * names stretch by as much (`scaleNamedTimeouts`).
 */
export async function launchChromium() {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu'] });
  const timeout = 30000 * waitScale;
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    context.setDefaultTimeout(timeout);
    context.on('page', scaleNamedTimeouts);
    return context;
  };
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async (options) => {
    const page = await newPage(options);
    page.setDefaultTimeout(timeout);
    scaleNamedTimeouts(page);
    return page;
  };
  return browser;
}

/**
 * The browser suite's Chromium, launched before its tests, and the dev host its tests start
 * through `startHost`; both are closed after the suite.
 */
export function browserSuite() {
  const suite = {
    browser: null,
    host: null,
    /** Every host the suite started or was handed, stopped after it. */
    hosts: [],
    startHost(logName, env) {
      suite.host = startHost(logName, env);
      suite.hosts.push(suite.host);
      return suite.host;
    },
  };
  before(async () => {
    assert.ok(process.env.QH_BUILD, 'QH_BUILD is set');
    suite.browser = await launchChromium();
  });
  after(async () => {
    for (const host of suite.hosts) await host.stop();
    await suite.browser?.close();
  });
  return suite;
}

/**
 * Makes a film of one screenplay through the project command from inside `page` (which must show
 * the interface) and answers its project and document ids. `summary` fills in the summary's figures.
 */
export function createFilm(page, title, content, summary = {}) {
  return page.evaluate(
    async ({ title, contentJson, summary }) => {
      const input = {
        title,
        kind: 'feature',
        logline: '',
        documents: [{ key: 'film', title, contentJson, contentVersion: 1, summary: { sceneCount: 0, wordCount: 0, pageEstimate: 0, characterCount: 0, ...summary } }],
        structure: { type: 'film', documentKey: 'film' },
      };
      const reply = await window.__QUILLHAVEN__.invoke('project_create', { input });
      return { projectId: reply.id, documentId: reply.documents[0].id };
    },
    { title, contentJson: JSON.stringify(content), summary },
  );
}

/**
 * Makes a series of one season titled `title` from the [title, content] pairs of `episodes` through
 * the project command from inside `page` and answers the project id and the episodes' document ids
 * in order.
 */
export function createSeries(page, title, episodes) {
  return page.evaluate(
    async ({ title, contents }) => {
      const documents = contents.map(([episodeTitle, contentJson], at) => ({
        key: `e${at + 1}`,
        title: episodeTitle,
        contentJson,
        contentVersion: 1,
        summary: { sceneCount: 1, wordCount: 0, pageEstimate: 0, characterCount: 0 },
      }));
      const structure = { type: 'series', seasons: [{ number: 1, title: '', episodes: documents.map((d, at) => ({ number: at + 1, title: d.title, documentKey: d.key })) }] };
      const reply = await window.__QUILLHAVEN__.invoke('project_create', { input: { title, kind: 'series', logline: '', documents, structure } });
      return { projectId: reply.id, episodes: reply.seasons[0].episodes.map((episode) => episode.documentId) };
    },
    { title, contents: episodes.map(([episodeTitle, content]) => [episodeTitle, JSON.stringify(content)]) },
  );
}

/**
 * The series of `createSeries`, uploaded into the team `teamId` (null: the account's own cloud);
 * answers the project id, the episodes' document ids in order and the sync address.
 */
export async function createCloudSeries(page, title, episodes, teamId) {
  const series = await createSeries(page, title, episodes);
  const syncUrl = await page.evaluate(async ({ projectId, teamId }) => {
    await window.__QUILLHAVEN__.invoke('cloud_upload', { projectId, teamId });
    return (await window.__QUILLHAVEN__.invoke('cloud_info', {})).syncUrl;
  }, { projectId: series.projectId, teamId });
  return { ...series, syncUrl };
}

/** A page expression for the shared document of the open screenplay's editor, as a peer would edit it. */
export const sharedDocument = `(() => {
  const editor = document.querySelector('[role="textbox"][aria-label]').editor;
  return editor.extensionManager.extensions.find((extension) => extension.name === 'collaboration').options.document;
})()`;

const idAlphabet = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';

/** A new element id: twelve characters of the id alphabet. */
export function newElementId() {
  return [...randomBytes(12)].map((byte) => idAlphabet[byte % idAlphabet.length]).join('');
}

/** A German A4 screenplay titled `title` whose elements are the [type, text] pairs given. */
export function screenplay(title, elements) {
  return {
    formatVersion: 1,
    meta: { titlePage: { title, credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' },
    elements: elements.map(([type, text]) => ({ id: newElementId(), type, content: [{ text }] })),
  };
}

/**
 * Makes a film of `script` from inside `page`, uploads it to the team "crew" and answers its
 * project and document ids with the sync address.
 */
export function createTeamFilm(page, script) {
  return page.evaluate(async (contentJson) => {
    const documents = [{ key: 'film', title: 'Nachtfähre', contentJson, contentVersion: 1, summary: { sceneCount: 1, wordCount: 0, pageEstimate: 0, characterCount: 0 } }];
    const reply = await window.__QUILLHAVEN__.invoke('project_create', { input: { title: 'Nachtfähre', kind: 'feature', logline: '', documents, structure: { type: 'film', documentKey: 'film' } } });
    await window.__QUILLHAVEN__.invoke('cloud_upload', { projectId: reply.id, teamId: 'crew' });
    const { syncUrl } = await window.__QUILLHAVEN__.invoke('cloud_info', {});
    return { projectId: reply.id, documentId: reply.documents[0].id, syncUrl };
  }, JSON.stringify(script));
}

/**
 * Starts a table read on the open (German) screenplay from its start, with `role` read by the
 * member named `member`; `beforeStart` sees the filled-in dialog.
 */
export async function startTableRead(page, role, member, beforeStart = async () => {}) {
  await page.getByRole('button', { name: 'Vorlesen', exact: true }).click();
  await page.getByRole('menuitem', { name: /Lesung mit Personen/ }).click();
  const dialog = page.getByRole('dialog', { name: 'Lesung mit Personen' });
  await dialog.waitFor();
  await dialog.getByRole('button', { name: new RegExp(`Wer liest ${role}`) }).click();
  await page.getByRole('option', { name: member, exact: true }).click();
  await dialog.getByRole('button', { name: /Beginnen/ }).click();
  await page.getByRole('option', { name: 'Am Anfang des Drehbuchs' }).click();
  await beforeStart(dialog);
  await dialog.getByRole('button', { name: 'Lesung starten' }).click();
  await dialog.waitFor({ state: 'detached' });
}

/** Signs `account` (seeded at the stand-in) in for the library folder `library`, which it makes. */
export function signInLibrary(library, account) {
  mkdirSync(join(library, 'projects'), { recursive: true });
  execFileSync(join(process.env.QH_BUILD, 'qh-fake-sign-in'), [], { env: { ...process.env, SCREENPLAY_LIBRARY_DIR: library, QH_FAKE_ACCOUNT: account } });
}

/**
 * Gives each library folder of `copies` ({library, account}) a copy of the cloud project
 * `projectId` of the dev host at `url` (whose library is SCREENPLAY_LIBRARY_DIR), as another
 * device of the team would hold it: taken once the file holds the agreed base and the shared state
 * of each of `documentIds`, and `page` has left the project long enough for its documents to be
 * closed; each copy is linked to that library's account, as a download links it.
 */
export async function copyCloudProject(page, url, projectId, documentIds, copies) {
  const file = (library) => join(library, 'projects', `${projectId}.quillhaven`);
  const sql = (query) => execFileSync('sqlite3', ['-readonly', file(process.env.SCREENPLAY_LIBRARY_DIR), query], { encoding: 'utf8' }).trim();
  const names = documentIds.map((id) => `'document:${id}'`).join(', ');
  await page.goto(new URL(`#/project/${projectId}`, url).href);
  await waitUntil(
    () =>
      sql('SELECT count(*) FROM cloud_base') === '1' &&
      sql(`SELECT count(*) FROM (SELECT doc_name FROM ydoc_updates UNION SELECT doc_name FROM ydoc_state) WHERE doc_name IN (${names})`) === String(documentIds.length),
    'the project in step with the service',
    20000,
  );
  await page.goto(url);
  await page.waitForFunction(() => window.__QUILLHAVEN__ !== undefined, null, { timeout: 20000 });
  // The registry closes documents a few seconds after their last user.
  await new Promise((resolve) => setTimeout(resolve, 5000));
  for (const { library, account } of copies) {
    execFileSync('sqlite3', [file(process.env.SCREENPLAY_LIBRARY_DIR), `.backup '${file(library)}'`]);
    execFileSync('sqlite3', [file(library), `UPDATE cloud_link SET owner_id = '${account}'`]);
  }
}

/** The date field named `name` within `scope` (a page or a locator): the group of its segments. */
export const dateField = (scope, name) => scope.getByRole('group', { name, exact: true });

/** Types the date YYYY-MM-DD into a date field with the keyboard, its segments in the order of `locale`. */
export async function typeDate(field, date, locale = 'de-DE') {
  const [year, month, day] = date.split('-');
  await field.getByRole('spinbutton').first().click();
  await field.page().keyboard.type(locale === 'de-DE' ? `${day}${month}${year}` : `${month}${day}${year}`);
}

/** The date a date field shows as YYYY-MM-DD, or the empty text while a segment is empty. */
export function shownDate(field) {
  return field.evaluate((group) => {
    const parts = ['year', 'month', 'day'].map((type) => group.querySelector(`[data-type="${type}"]`));
    return parts.some((part) => part === null || part.hasAttribute('data-placeholder')) ? '' : parts.map((part) => part.textContent.replace(/\D/gu, '')).join('-');
  });
}
