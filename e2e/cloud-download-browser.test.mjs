// A team series fetched from the cloud in headless Chromium: three dev hosts with their own library
// folders, each signed in as its own account of one team on the service stand-in (on 8787 or 8788,
// which the page's policy lets its WebSocket reach): A (admin) makes the series in the team, B
// (write) and R (read) find it under "In der Cloud" with the usage, team and date line and download
// it, watching the progress, and it opens. A download whose structure channel the stand-in refuses
// shows its failure, clears the progress and leaves nothing in B's projects folder. A script into
// which a raw client wrote shapes the schema does not take comes down repaired, not left out.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, createCloudSeries, eventually, screenplay, serviceControl as control, serviceHolds, startHost, syncTicket, waitUntil } from './devhost.mjs';
import { joinPeer } from '../testing/fake-service/tools/presence-peer.mjs';
import * as Y from '../testing/fake-service/node_modules/yjs/dist/yjs.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'cloud-download-screenshots';
mkdirSync(shots, { recursive: true });
const servicePort = Number(new URL(process.env.QUILLHAVEN_API).port);
const libraries = { ada: process.env.SCREENPLAY_LIBRARY_DIR, ben: join(process.env.HOME, 'library-b'), rosa: join(process.env.HOME, 'library-r') };

const projectsOf = (library) => join(library, 'projects');
const fileOf = (library, projectId) => join(projectsOf(library), `${projectId}.quillhaven`);
const sql = (library, projectId, query) => execFileSync('sqlite3', ['-batch', '-noheader', fileOf(library, projectId), query], { encoding: 'utf8' }).trim();
const route = (url, hash) => new URL(hash, url).href;
const settleTheme = () => new Promise((resolve) => setTimeout(resolve, 400));

/** Keeps every text the shelf's download buttons show from now on, in `window.__shelfTexts`. */
const recordButtonTexts = (page) =>
  page.evaluate(() => {
    const seen = new Set();
    window.__shelfTexts = seen;
    const shelf = document.querySelector('[data-testid="cloud-shelf"]');
    const note = () => shelf.querySelectorAll('button').forEach((button) => seen.add(button.textContent));
    new MutationObserver(note).observe(shelf, { subtree: true, childList: true, characterData: true });
  });
const buttonTexts = (page) => page.evaluate(() => [...window.__shelfTexts]);

describe('a team series downloaded by its members', () => {
  const suite = browserSuite();
  const { hosts } = suite;

  /** A dev host on `library`, its address started once and shared by every later page of it. */
  const started = new Map();
  function hostOf(library, logName) {
    if (!started.has(library)) {
      const host = startHost(logName, { SCREENPLAY_LIBRARY_DIR: library });
      hosts.push(host);
      started.set(library, host.url);
    }
    return started.get(library);
  }

  async function open(library, logName, { locale = 'de-DE', colorScheme = 'light', hold = null } = {}) {
    const url = await hostOf(library, logName);
    const context = await suite.browser.newContext({ locale, colorScheme, viewport: { width: 1280, height: 900 } });
    // Messages of the held channel (each starts with its name after a one-byte length) are
    // dropped, so that it never comes in step and the progress stays on screen.
    if (hold)
      await context.routeWebSocket(/\/sync/, (socket) => {
        const server = socket.connectToServer();
        const held = (message) => typeof message !== 'string' && Buffer.from(message).indexOf(hold) === 1;
        socket.onMessage((message) => held(message) || server.send(message));
        server.onMessage((message) => held(message) || socket.send(message));
      });
    const page = await context.newPage();
    await page.goto(url);
    return { url, page, context };
  }

  it('lists the team series for B and R, refuses a failed download cleanly, downloads it and opens it', async () => {
    assert.ok([8787, 8788].includes(servicePort), `the stand-in runs on ${servicePort}, which the page may not reach`);
    await control('seed', {
      accounts: [
        { id: 'otto', name: 'Otto Owner', email: 'otto@example.org', tokens: ['otto'] },
        { id: 'ada', name: 'Ada Admin', email: 'ada@example.org', tokens: ['ada'] },
        { id: 'ben', name: 'Ben Schreiber', email: 'ben@example.org', tokens: ['ben'] },
        { id: 'rosa', name: 'Rosa Leser', email: 'rosa@example.org', tokens: ['rosa'] },
      ],
      teams: [{ id: 'krimi', name: 'Krimi', ownerId: 'otto', members: { ada: 'admin', ben: 'write', rosa: 'read' } }],
    });
    for (const [account, library] of Object.entries(libraries)) {
      mkdirSync(projectsOf(library), { recursive: true });
      execFileSync(join(process.env.QH_BUILD, 'qh-fake-sign-in'), [], { env: { ...process.env, SCREENPLAY_LIBRARY_DIR: library, QH_FAKE_ACCOUNT: account } });
    }

    // A makes the series in the team and stays in its folder until the service holds all of it.
    const a = await open(libraries.ada, 'devhost-download-a.log');
    await a.page.getByTestId('library-empty').waitFor({ timeout: 20000 });
    const series = await createCloudSeries(a.page, 'Die Fähre', [
      ['Pilot', screenplay('Pilot', [['scene_heading', 'INT. FÄHRE – NACHT'], ['action', 'Nebel.']])],
      ['Ebbe', screenplay('Ebbe', [['scene_heading', 'EXT. KAI – TAG'], ['action', 'Möwen.']])],
    ], 'krimi');
    const { projectId } = series;
    await a.page.goto(route(a.url, `#/project/${projectId}`));
    const names = ['structure', 'project', ...series.episodes.map((id) => `document:${id}`)];
    await waitUntil(() => serviceHolds(projectId, names), 'the whole series on the service', 30000);

    // B sees it in the shelf with the usage, team and date line.
    const b = await open(libraries.ben, 'devhost-download-b.log');
    const shelfB = b.page.getByTestId('cloud-shelf');
    const rowB = shelfB.locator(`[data-cloud-project="${projectId}"]`);
    await rowB.waitFor({ timeout: 20000 });
    await eventually(async () => assert.match(await shelfB.textContent(), /In der Cloud\d+ von \d+ Cloud-Projekten · [\d,]+ MB von [\d,]+ MB belegt/));
    await eventually(async () => assert.match(await rowB.textContent(), /^Die FähreTeam „Krimi“ · Schreiben · Zuletzt bearbeitet heute, \d\d:\d\dHerunterladen$/));

    // Refused once: the failure shows, the progress goes, nothing is left in B's projects folder.
    await control('refuse-channel', { channel: `${projectId}/structure`, reason: 'forbidden', times: 1 });
    await rowB.getByRole('button', { name: 'Herunterladen' }).click();
    await shelfB.getByRole('alert').filter({ hasText: 'Herunterladen hat nicht geklappt: Das Projekt ist nicht (mehr) in der Cloud.' }).waitFor({ timeout: 20000 });
    await eventually(async () => assert.equal(await rowB.getByRole('button').textContent(), 'Herunterladen'));
    await eventually(async () => assert.equal(await rowB.getByRole('button').isEnabled(), true));
    assert.deepEqual(readdirSync(projectsOf(libraries.ben)), []);
    await b.page.screenshot({ path: join(shots, 'download-failed-de.png') });

    // A raw client of A writes an action inside an action and text straight into the pilot's fragment.
    const peer = await joinPeer(series.syncUrl, `${projectId}/document:${series.episodes[0]}`, await syncTicket('ada'), { id: 'ada', name: 'Ada Admin', color: '#1971c2' });
    try {
      const fragment = peer.doc.getXmlFragment('screenplay');
      await waitUntil(() => fragment.length > 0, 'the pilot at the raw client');
      const outer = new Y.XmlElement('action');
      const inner = new Y.XmlElement('action');
      inner.insert(0, [new Y.XmlText('INNER-PEER')]);
      outer.insert(0, [inner]);
      fragment.insert(1, [outer, new Y.XmlText('LOOSE-PEER')]);
      const held = async () => {
        const reply = await fetch(`${process.env.QUILLHAVEN_API}/__control/document?name=${encodeURIComponent(`${projectId}/document:${series.episodes[0]}`)}`);
        const doc = new Y.Doc();
        Y.applyUpdate(doc, Buffer.from((await reply.json()).state, 'base64'));
        return doc.getXmlFragment('screenplay').toString().includes('LOOSE-PEER');
      };
      await waitUntil(held, 'the raw client’s writes on the service');
    } finally {
      peer.leave();
    }

    // Then it comes down whole and opens in its folder.
    await recordButtonTexts(b.page);
    await rowB.getByRole('button', { name: 'Herunterladen' }).click();
    await b.page.waitForURL(new RegExp(`#/project/${projectId}$`), { timeout: 30000 });
    await b.page.locator('[data-season="1"]').getByRole('row', { name: /Ebbe/ }).waitFor({ timeout: 20000 });
    await eventually(async () => assert.ok((await buttonTexts(b.page)).some((text) => /^Lädt … [0-2] von 2$/.test(text)), `progress shown: ${await buttonTexts(b.page)}`));
    await eventually(() => assert.equal(sql(libraries.ben, projectId, 'SELECT owner_id FROM cloud_link'), 'ben'));
    await eventually(() => assert.equal(sql(libraries.ben, projectId, 'SELECT group_concat(title) FROM (SELECT title FROM episodes ORDER BY position)'), 'Pilot,Ebbe'));
    await eventually(() => assert.equal(sql(libraries.ben, projectId, `SELECT count(*) FROM documents WHERE content_json LIKE '%Möwen.%'`), '1'));
    await eventually(() => assert.equal(sql(libraries.ben, projectId, `SELECT count(*) FROM documents WHERE content_json LIKE '%"INNER-PEER"%' AND content_json LIKE '%"LOOSE-PEER"%'`), '1'));
    // The open file's write-ahead log beside it, no temporary file.
    await eventually(() => assert.deepEqual(readdirSync(projectsOf(libraries.ben)).filter((name) => !/-(wal|shm)$/.test(name)), [`${projectId}.quillhaven`]));

    // Back in B's library: the card carries the team line, and the team scope choice is there.
    await b.page.goto(b.url);
    const card = b.page.locator(`[data-project="${projectId}"]`);
    await card.waitFor({ timeout: 20000 });
    await eventually(async () => assert.match(await card.textContent(), /Team „Krimi“ · Schreiben · Zuletzt bearbeitet/));
    await b.page.getByRole('radiogroup', { name: 'Projekte' }).getByRole('radio', { name: 'Krimi' }).waitFor();
    await b.page.screenshot({ path: join(shots, 'library-team-card-de.png') });

    // R's shelf in both themes and languages, and a download held at its second script.
    const [pilot, ebbe] = series.episodes;
    for (const [locale, language] of [['de-DE', 'de'], ['en-US', 'en']])
      for (const colorScheme of ['light', 'dark']) {
        const r = await open(libraries.rosa, 'devhost-download-r.log', { locale, colorScheme, hold: `${projectId}/document:${ebbe}` });
        const row = r.page.locator(`[data-cloud-project="${projectId}"]`);
        await row.waitFor({ timeout: 20000 });
        await eventually(async () => assert.match(await row.textContent(), language === 'de' ? /Team „Krimi“ · Lesen · Zuletzt bearbeitet heute/ : /Team “Krimi” · Read · Last edited today/));
        await settleTheme();
        await r.page.screenshot({ path: join(shots, `shelf-${language}-${colorScheme}.png`) });
        await row.getByRole('button').click();
        await row.getByRole('button', { name: language === 'de' ? 'Lädt … 1 von 2' : 'Downloading … 1 of 2' }).waitFor({ timeout: 20000 });
        await r.page.screenshot({ path: join(shots, `downloading-${language}-${colorScheme}.png`) });
        // Let go before the held channel's time limit: nothing was handed to the back end.
        await r.context.close();
        assert.deepEqual(readdirSync(projectsOf(libraries.rosa)), []);
      }

    const r = await open(libraries.rosa, 'devhost-download-r.log');
    const rowR = r.page.locator(`[data-cloud-project="${projectId}"]`);
    await rowR.getByRole('button', { name: 'Herunterladen' }).click();
    await r.page.waitForURL(new RegExp(`#/project/${projectId}$`), { timeout: 30000 });
    await r.page.locator('[data-season="1"]').getByRole('row', { name: /Pilot/ }).waitFor({ timeout: 20000 });
    await eventually(() => assert.equal(sql(libraries.rosa, projectId, 'SELECT owner_id FROM cloud_link'), 'rosa'));
    await eventually(() => assert.equal(sql(libraries.rosa, projectId, `SELECT count(*) FROM documents WHERE id IN ('${pilot}', '${ebbe}')`), '2'));
    await r.context.close();
    await a.context.close();
    await b.context.close();
  });
});
