// Two devices of one writer in headless Chromium: two dev hosts with their own library folders,
// one account signed in on both, joined through the service stand-in (on 8787 or 8788, which the
// page's policy lets its WebSocket reach). Device A makes a series and uploads it; once the
// service holds all of it, B downloads it from its library's cloud shelf. Text typed in A's
// editor reaches B's editor (with A's caret and name) and B's file; an image put into A's script
// reaches B's assets and shows in B's editor; a new episode, a move to the trash and a deletion for
// good on A reach B's folder and B's file (checked with sqlite3); the deletion is sent to the
// service once. While B's socket is cut and refused, both edit the pilot in different scenes and
// rename different episodes; once B is back, both editors and both files hold all four changes.
// Both then type in turns at the end of one line: each one's words stay whole and in order.
// A member of a team (B) has a film's script open when the owner takes B out of the team; B goes
// on typing, cut off, while a raw client of the owner rewrites a heading, adds an element and
// deletes another; added back as "write", B's open script joins again without a restart, every
// word where its writer put it on both sides, and B's file holds it so that the script opens
// again whole and without a notice of lost text; a word put into its content JSON alone is kept
// as a version with a notice at the next opening. Taken out while typing and added back as
// "read", B keeps what it wrote meanwhile and the button never says "Abgeglichen" while the service
// lacks it; from the banner on no key is taken; made "write" again, every copy holds each word once.
// Lowered to "read" right after deleting a line the service did not take, while the owner types
// into it: B sees the line back with the owner's words, live; made "write" again, the line stays
// with the owner's words, once, and B is told.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import {
  browserSuite,
  copyCloudProject,
  createCloudSeries,
  createTeamFilm,
  eventually,
  newElementId,
  screenplay,
  serviceControl as control,
  serviceHolds,
  signInLibrary,
  startHost,
  syncTicket,
  waitUntil as pollUntil,
} from './devhost.mjs';
import { joinDocPeer, Y } from '../testing/fake-service/tools/doc-peer.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'cloud-sync-screenshots';
mkdirSync(shots, { recursive: true });
const servicePort = Number(new URL(process.env.QUILLHAVEN_API).port);
const libraryA = process.env.SCREENPLAY_LIBRARY_DIR;
const libraryB = join(process.env.HOME, 'library-b');

const fileOf = (library, projectId) => join(library, 'projects', `${projectId}.quillhaven`);
const sql = (library, projectId, query) => execFileSync('sqlite3', ['-batch', '-noheader', fileOf(library, projectId), query], { encoding: 'utf8' }).trim();

// The shared poll, with a longer budget by default: every wait here crosses the service.
const waitUntil = (check, what, ms = 20000) => pollUntil(check, what, ms);

const route = (url, hash) => new URL(hash, url).href;
const editorOf = (page) => page.getByRole('textbox', { name: 'Drehbuch' });
const season = (page) => page.locator('[data-season="1"]');
const episodeRows = (library, projectId) => sql(library, projectId, 'SELECT title FROM episodes WHERE trashed_at IS NULL ORDER BY position').split('\n').filter(Boolean);

async function createSeries(page) {
  const series = await createCloudSeries(page, 'Die Fähre', [
    ['Pilot', screenplay('Pilot', [['scene_heading', 'INT. FÄHRE – NACHT'], ['action', 'Nebel.'], ['scene_heading', 'EXT. DECK – NACHT'], ['action', 'Wind.']])],
    ['Ebbe', screenplay('Ebbe', [['scene_heading', 'EXT. KAI – TAG'], ['action', 'Möwen.']])],
  ], null);
  return { projectId: series.projectId, pilot: series.episodes[0], ebbe: series.episodes[1] };
}

describe('two devices of one writer through the stand-in', () => {
  const suite = browserSuite();
  const { hosts } = suite;

  it('carries a script edit, new, trashed and deleted episodes from one device to the other', async () => {
    assert.ok([8787, 8788].includes(servicePort), `the stand-in runs on ${servicePort}, which the page may not reach`);
    mkdirSync(join(libraryB, 'projects'), { recursive: true });
    execFileSync(join(process.env.QH_BUILD, 'qh-fake-sign-in'), [], { env: { ...process.env, SCREENPLAY_LIBRARY_DIR: libraryB } });

    const hostA = startHost('devhost-sync-a.log');
    hosts.push(hostA);
    const urlA = await hostA.url;
    const contextA = await suite.browser.newContext({ locale: 'de-DE', viewport: { width: 1280, height: 900 } });
    const pageA = await contextA.newPage();
    await pageA.goto(urlA);
    await pageA.getByTestId('library-empty').waitFor({ timeout: 20000 });
    const { projectId, pilot, ebbe } = await createSeries(pageA);

    // A in step: the agreed base stored and both scripts' shared state in the file.
    await pageA.goto(route(urlA, `#/project/${projectId}`));
    await season(pageA).getByRole('row', { name: /Ebbe/ }).waitFor({ timeout: 20000 });
    const scripts = `('document:${pilot}', 'document:${ebbe}')`;
    await waitUntil(
      () =>
        sql(libraryA, projectId, 'SELECT count(*) FROM cloud_base') === '1' &&
        sql(libraryA, projectId, `SELECT count(*) FROM (SELECT doc_name FROM ydoc_updates UNION SELECT doc_name FROM ydoc_state) WHERE doc_name IN ${scripts}`) === '2',
      'A in step with the service',
    );
    await waitUntil(() => serviceHolds(projectId, ['structure', 'project', `document:${pilot}`, `document:${ebbe}`]), 'the whole series on the service');

    const hostB = startHost('devhost-sync-b.log', { SCREENPLAY_LIBRARY_DIR: libraryB });
    hosts.push(hostB);
    const urlB = await hostB.url;
    const contextB = await suite.browser.newContext({ locale: 'de-DE', viewport: { width: 1280, height: 900 } });
    // B's sockets pass through a route that can cut them and refuse new ones.
    const link = { offline: false, sockets: [] };
    await contextB.routeWebSocket(/\/sync/, (socket) => {
      if (link.offline) return socket.close();
      link.sockets.push(socket);
      socket.connectToServer();
    });
    const pageB = await contextB.newPage();
    // B fetches the series from the cloud through its library's shelf.
    await pageB.goto(urlB);
    await pageB.locator(`[data-cloud-project="${projectId}"]`).getByRole('button', { name: 'Herunterladen' }).click();
    await pageB.waitForURL(new RegExp(`#/project/${projectId}$`), { timeout: 30000 });

    // Text typed on A shows in B's editor and reaches B's file.
    await pageA.goto(route(urlA, `#/project/${projectId}/${pilot}`));
    await pageB.goto(route(urlB, `#/project/${projectId}/${pilot}`));
    await editorOf(pageA).waitFor({ timeout: 20000 });
    await editorOf(pageB).waitFor({ timeout: 20000 });
    await editorOf(pageA).getByText('Nebel.').click();
    await pageA.keyboard.press('End');
    await pageA.keyboard.type(' Die Fähre legt ab.');
    await editorOf(pageB).getByText('Nebel. Die Fähre legt ab.').waitFor({ timeout: 20000 });
    // A's caret with A's name (the account's, on both devices).
    await pageB.locator('.qh-remote-caret-label', { hasText: 'Alex Autorin' }).waitFor({ timeout: 20000 });
    await waitUntil(() => sql(libraryB, projectId, `SELECT content_json FROM documents WHERE id = '${pilot}'`).includes('Die Fähre legt ab.'), "the typed text in B's file");
    await pageB.screenshot({ path: join(shots, 'sync-typed-b-de.png') });

    // An image put into A's script reaches B's assets and shows in B's editor.
    const assetId = await pageA.evaluate(async (projectId) => {
      const data = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
      const id = await window.__QUILLHAVEN__.invoke('asset_put', { input: { projectId, mime: 'image/png', data } });
      const editor = document.querySelector('[role="textbox"][aria-label]').editor;
      const assetOf = (ref) => (typeof ref === 'string' ? ref : ref.id);
      editor.commands.insertContentAt(editor.state.doc.content.size, { type: 'image', attrs: { asset: assetOf(id), pixelWidth: 1, pixelHeight: 1 } });
      return assetOf(id);
    }, projectId);
    await waitUntil(() => sql(libraryB, projectId, `SELECT count(*) FROM assets WHERE id = '${assetId}'`) === '1', "the image in B's assets", 40000);
    const shown = editorOf(pageB).locator('[data-element="image"] img');
    await shown.waitFor({ timeout: 20000 });
    await waitUntil(() => shown.evaluate((img) => img.complete && img.naturalWidth === 1), "the image loaded in B's editor");

    // A new episode on A appears in B's folder and B's rows.
    await pageA.goto(route(urlA, `#/project/${projectId}`));
    await pageB.goto(route(urlB, `#/project/${projectId}`));
    await pageA.getByRole('button', { name: 'Neue Folge in Staffel 1' }).click();
    const dialog = pageA.getByRole('dialog', { name: 'Neue Folge in Staffel 1' });
    await dialog.getByLabel('Titel der Folge').fill('Flut');
    await dialog.getByRole('button', { name: 'Anlegen' }).click();
    await pageA.waitForURL(/#\/project\/[^/]+\/[^/]+$/);
    await season(pageB).getByRole('row', { name: /Flut/ }).waitFor({ timeout: 20000 });
    await waitUntil(() => episodeRows(libraryB, projectId).join(',') === 'Pilot,Ebbe,Flut', "Flut in B's episodes");
    const flut = sql(libraryB, projectId, "SELECT document_id FROM episodes WHERE title = 'Flut'");
    await eventually(() => assert.equal(sql(libraryB, projectId, `SELECT count(*) FROM documents WHERE id = '${flut}'`), '1'));

    // Offline on B: both edit the pilot in different scenes and rename different episodes.
    link.offline = true;
    for (const socket of link.sockets.splice(0)) await socket.close();
    const typeAfter = async (page, text, typed) => {
      await page.goto(route(page === pageA ? urlA : urlB, `#/project/${projectId}/${pilot}`));
      await editorOf(page).getByText(text, { exact: true }).click();
      await page.keyboard.press('End');
      await page.keyboard.type(typed);
      await editorOf(page).getByText(`${text}${typed}`).waitFor();
    };
    const renameEpisode = async (page, name, title) => {
      await page.goto(route(page === pageA ? urlA : urlB, `#/project/${projectId}`));
      await season(page).getByRole('button', { name: `Aktionen für ${name}` }).click();
      await page.getByRole('menuitem', { name: 'Umbenennen' }).click();
      const renaming = page.getByRole('dialog', { name: 'Folge umbenennen' });
      await renaming.getByLabel('Titel der Folge').fill(title);
      await renaming.getByRole('button', { name: 'Speichern' }).click();
      await season(page).getByRole('row', { name: new RegExp(title) }).waitFor();
    };
    await typeAfter(pageB, 'Wind.', ' B schreibt.');
    await renameEpisode(pageB, 'Folge 3 · Flut', 'Sturmflut');
    await typeAfter(pageA, 'Nebel. Die Fähre legt ab.', ' A schreibt.');
    await renameEpisode(pageA, 'Folge 1 · Pilot', 'Auftakt');
    await eventually(() => assert.equal(episodeRows(libraryB, projectId).join(','), 'Pilot,Ebbe,Sturmflut'));
    link.offline = false;
    const merged = (library) => {
      const json = sql(library, projectId, `SELECT content_json FROM documents WHERE id = '${pilot}'`);
      return json.includes('A schreibt.') && json.includes('B schreibt.') && episodeRows(library, projectId).join(',') === 'Auftakt,Ebbe,Sturmflut';
    };
    await waitUntil(() => merged(libraryA) && merged(libraryB), 'all four changes in both files', 60000);
    for (const [page, url] of [[pageA, urlA], [pageB, urlB]]) {
      await page.goto(route(url, `#/project/${projectId}/${pilot}`));
      await editorOf(page).getByText('Nebel. Die Fähre legt ab. A schreibt.').waitFor({ timeout: 20000 });
      await editorOf(page).getByText('Wind. B schreibt.').waitFor({ timeout: 20000 });
    }
    await pageA.screenshot({ path: join(shots, 'sync-merged-a-de.png') });

    // Both carets at the end of one line, typing in turns, A first, with a Backspace after B's turn
    // in one round: after every turn the other side holds B's words, then A's, each in order, and
    // each caret stays after its writer's last character.
    const spot = 'Wind. B schreibt.';
    const lineOf = (page) =>
      page.evaluate((spot) => {
        const { state } = document.querySelector('[role="textbox"][aria-label]').editor;
        let line = null;
        state.doc.descendants((node, offset) => {
          if (node.type.name === 'group') return true;
          if (line === null && node.textContent.startsWith(spot)) {
            const { from } = state.selection;
            const inside = from > offset && from <= offset + node.nodeSize - 1;
            line = { text: node.textContent, beforeCaret: inside ? node.textBetween(0, from - offset - 1) : null };
          }
          return false;
        });
        return line;
      }, spot);
    for (const page of [pageA, pageB]) {
      await editorOf(page).getByText(spot).click();
      await page.keyboard.press('End');
    }
    const words = { a: '', b: '' };
    const showsOn = (page, text, what) => waitUntil(async () => (await lineOf(page))?.text === text, what).catch(async (error) => {
      throw new Error(`${error.message}: ${JSON.stringify(await lineOf(page))}, expected ${JSON.stringify(text)}`);
    });
    for (let round = 1; round <= 10; round += 1) {
      for (const [writer, page, other] of [['a', pageA, pageB], ['b', pageB, pageA]]) {
        const extra = round === 5 && writer === 'a' ? 'x' : '';
        await page.keyboard.type(` ${writer}${round}${extra}`);
        words[writer] += ` ${writer}${round}${extra}`;
        await showsOn(other, spot + words.b + words.a, `${writer}${round} on the other page`);
      }
      if (round === 5) {
        await pageA.keyboard.press('Backspace');
        words.a = words.a.slice(0, -1);
        await showsOn(pageB, spot + words.b + words.a, "A's Backspace on B's page");
      }
    }
    const written = `${spot} b1 b2 b3 b4 b5 b6 b7 b8 b9 b10 a1 a2 a3 a4 a5 a6 a7 a8 a9 a10`;
    for (const [page, last] of [[pageA, ' a10'], [pageB, ' b10']]) {
      await eventually(async () => {
        const line = await lineOf(page);
        assert.equal(line.text, written);
        assert.ok(line.beforeCaret?.endsWith(last), JSON.stringify(line));
      });
    }
    await pageB.screenshot({ path: join(shots, 'sync-same-spot-b-de.png') });

    // Ebbe moved to the trash on A, then deleted for good there.
    await pageA.goto(route(urlA, `#/project/${projectId}`));
    await pageB.goto(route(urlB, `#/project/${projectId}`));
    await season(pageA).getByRole('button', { name: 'Aktionen für Folge 2 · Ebbe' }).click();
    await pageA.getByRole('menuitem', { name: 'In den Papierkorb' }).click();
    await waitUntil(() => sql(libraryB, projectId, `SELECT count(*) FROM episodes WHERE document_id = '${ebbe}' AND trashed_at IS NOT NULL`) === '1', "Ebbe in B's trash");
    await pageB.getByTestId('folder-trash').getByText('Ebbe').waitFor({ timeout: 20000 });
    await pageB.screenshot({ path: join(shots, 'sync-trash-b-de.png') });
    const trash = pageA.getByTestId('folder-trash');
    await trash.getByRole('button', { name: '„Ebbe“ endgültig löschen' }).click();
    await pageA.getByRole('alertdialog', { name: 'Folge endgültig löschen?' }).getByRole('button', { name: 'Endgültig löschen' }).click();
    await waitUntil(() => sql(libraryB, projectId, `SELECT count(*) FROM documents WHERE id = '${ebbe}'`) === '0', "Ebbe gone from B's file");
    await eventually(() => assert.equal(sql(libraryB, projectId, `SELECT count(*) FROM episodes WHERE document_id = '${ebbe}'`), '0'));
    // Each device that finds the tombstone not yet marked purged asks the service to delete the
    // script, once, then marks it: B's purge may begin before A's mark reaches it (on a slow
    // machine), so there are one or two requests, and no more once the service's structure holds
    // the mark.
    const deletionsOfEbbe = async () => (await control('requests')).filter((request) => request.method === 'DELETE' && request.path.endsWith(`/docs/document:${ebbe}`)).length;
    await waitUntil(async () => (await deletionsOfEbbe()) > 0, 'the deletion on the service');
    await waitUntil(async () => {
      const structure = new Y.Doc();
      Y.applyUpdate(structure, Buffer.from((await control(`document?name=${encodeURIComponent(`${projectId}/structure`)}`)).state, 'base64'));
      return structure.getMap('documents').get(ebbe)?.get('purged') === true;
    }, "Ebbe marked purged in the service's structure");
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const asked = await deletionsOfEbbe();
    assert.ok(asked <= 2, `the service is asked at most once by each device to delete Ebbe, not ${asked} times`);
    await contextA.close();
    await contextB.close();
  });

  it("backed up B's file before the deletion from the cloud took the episode out of it", () => {
    const projectFiles = readdirSync(join(libraryB, 'projects')).filter((name) => name.endsWith('.quillhaven'));
    assert.equal(projectFiles.length, 1);
    const projectId = projectFiles[0].slice(0, -'.quillhaven'.length);
    const backups = readdirSync(join(libraryB, 'backups')).filter((name) => name.startsWith(`${projectId}-v`) && name.endsWith('.bak'));
    // Nothing before the deletion took anything out of B's file, so this is the deletion's backup.
    assert.equal(backups.length, 1, backups.join(', '));
    const backup = (query) => execFileSync('sqlite3', ['-batch', '-noheader', join(libraryB, 'backups', backups[0]), query], { encoding: 'utf8' }).trim();
    // The backup holds the file as it was just before: Ebbe in the trash, with its script.
    const ebbe = backup("SELECT document_id FROM episodes WHERE title = 'Ebbe' AND trashed_at IS NOT NULL");
    assert.match(ebbe, /^[0-9a-f-]{36}$/);
    assert.equal(backup(`SELECT count(*) FROM documents WHERE id = '${ebbe}'`), '1');
    assert.equal(sql(libraryB, projectId, `SELECT count(*) FROM documents WHERE id = '${ebbe}'`), '0');
  });
});

/**
 * The owner's team film with B ("bea", a writer of the team) in it: B's own host and page with the
 * script open and in step, the owner's raw client on the script, and the member switch of the
 * service that takes B out or adds B back.
 */
async function teamFilmWithMember(suite, name) {
  await control('seed', {
    accounts: [
      // Each road makes a team film of its own.
      { id: 'user-1', tokens: ['owner-a'], limit: 10 },
      { id: 'bea', name: 'Bea Brandt', email: 'bea@example.org', tokens: ['bea'] },
    ],
    teams: [{ id: 'crew', name: 'Crew', ownerId: 'user-1', members: { bea: 'write' } }],
  });
  const member = (method, body) =>
    fetch(`${process.env.QUILLHAVEN_API}/api/teams/crew/members/bea`, {
      method,
      headers: { Authorization: 'Bearer owner-a', 'Content-Type': 'application/json' },
      ...(body ? { body: JSON.stringify(body) } : {}),
    }).then((reply) => assert.equal(reply.status, 204, `${method} bea`));
  const libraryM = join(process.env.HOME, `library-${name}`);
  signInLibrary(libraryM, 'bea');
  const urlA = await suite.startHost(`devhost-${name}-a.log`).url;
  const pageA = await suite.browser.newPage({ locale: 'de-DE' });
  await pageA.goto(urlA);
  await pageA.waitForFunction(() => window.__QUILLHAVEN__ !== undefined, null, { timeout: 20000 });
  const script = screenplay('Nachtfähre', [['scene_heading', 'INT. FÄHRE – NACHT'], ['action', 'Nebel.'], ['scene_heading', 'EXT. DECK – NACHT'], ['action', 'Wind.']]);
  const { projectId, documentId, syncUrl } = await createTeamFilm(pageA, script);
  await copyCloudProject(pageA, urlA, projectId, [documentId], [{ library: libraryM, account: 'bea' }]);
  await pageA.close();

  const hostB = startHost(`devhost-${name}-b.log`, { SCREENPLAY_LIBRARY_DIR: libraryM });
  suite.hosts.push(hostB);
  const urlB = await hostB.url;
  const pageB = await suite.browser.newPage({ locale: 'de-DE', viewport: { width: 1280, height: 900 } });
  const cloudState = (state) => pageB.getByRole('button', { name: `Cloud: ${state}`, exact: true });
  const openScript = async () => {
    await pageB.goto(route(urlB, `#/project/${projectId}/${documentId}`));
    await editorOf(pageB).waitFor({ timeout: 20000 });
  };
  await openScript();
  await cloudState('Abgeglichen').waitFor({ timeout: 30000 });

  // The owner's raw client on the script.
  const peer = await joinDocPeer(syncUrl, `${projectId}/document:${documentId}`, await syncTicket('owner-a'));
  const fragment = peer.doc.getXmlFragment('screenplay');
  const peerTexts = () => fragment.toArray().map((element) => element.toArray().map((part) => part.toString()).join(''));
  const editorTexts = () => editorOf(pageB).evaluate((node) => [...node.querySelectorAll('[data-element]')].map((element) => element.textContent));
  return { member, libraryM, urlB, pageB, cloudState, openScript, peer, fragment, peerTexts, editorTexts, projectId, documentId, syncUrl };
}

/** B types word after word while taken out of the team, until the button tells it is cut off, and one word more. */
async function typeWhileTakenOut({ member, pageB, cloudState, editorTexts }) {
  await member('DELETE');
  let typed = '';
  for (let word = 1; word <= 40 && !(await cloudState('Nicht mehr in der Cloud').isVisible()); word += 1) {
    await pageB.keyboard.type(` OB${word}`);
    typed += ` OB${word}`;
  }
  await cloudState('Nicht mehr in der Cloud').waitFor({ timeout: 20000 });
  await pageB.keyboard.type(' BGONE3');
  typed += ' BGONE3';
  // The editor stays as it was, caret and all: every word went where B typed it.
  await eventually(async () => assert.deepEqual(await editorTexts(), ['INT. FÄHRE – NACHT', `Nebel. B1${typed}`, 'EXT. DECK – NACHT', 'Wind.']));
  return typed;
}

describe('a member taken out of the team and added back while the script is open', () => {
  const suite = browserSuite();

  it('joins again without a restart, with what each side wrote meanwhile in place, and stores it whole', async () => {
    let peer = null;
    try {
      const film = await teamFilmWithMember(suite, 'rejoin');
      ({ peer } = film);
      const { member, libraryM, urlB, pageB, cloudState, openScript, fragment, peerTexts, editorTexts, projectId, documentId } = film;
      const textOf = (element) => element.get(0);

      await editorOf(pageB).getByText('Nebel.', { exact: true }).click();
      await pageB.keyboard.press('End');
      await pageB.keyboard.type(' B1');
      await waitUntil(() => peerTexts()[1] === 'Nebel. B1', "B's first word at the owner");

      // Taken out while typing: B types on, word by word, until the button tells it is cut off.
      const typed = ' B1' + (await typeWhileTakenOut(film));

      // Meanwhile the owner rewrites the first heading, adds an action after it and deletes "Wind.".
      await waitUntil(() => peerTexts().length === 4, 'the script at the owner');
      const shownAtOwner = peerTexts()[1];
      peer.doc.transact(() => {
        const heading = textOf(fragment.get(0));
        heading.delete(0, heading.length);
        heading.insert(0, 'EXT. HAFEN – NACHT');
      });
      peer.doc.transact(() => {
        const added = new Y.XmlElement('action');
        added.setAttribute('id', newElementId());
        added.insert(0, [new Y.XmlText('Ein Zug fährt ein.')]);
        fragment.insert(1, [added]);
      });
      peer.doc.transact(() => fragment.delete(4, 1));
      assert.deepEqual(peerTexts(), ['EXT. HAFEN – NACHT', 'Ein Zug fährt ein.', shownAtOwner, 'EXT. DECK – NACHT']);
      // Nothing typed while cut off reaches the owner.
      await new Promise((resolve) => setTimeout(resolve, 1500));
      assert.ok(!peerTexts().join('\n').includes('BGONE3'), JSON.stringify(peerTexts()));

      // Added back: B's open script joins by itself, and both sides hold everything, in place.
      await member('PUT', { role: 'write' });
      await cloudState('Abgeglichen').waitFor({ timeout: 30000 });
      const merged = ['EXT. HAFEN – NACHT', 'Ein Zug fährt ein.', `Nebel.${typed}`, 'EXT. DECK – NACHT'];
      await eventually(() => assert.deepEqual(peerTexts(), merged), 20000);
      await eventually(async () => assert.deepEqual(await editorTexts(), merged), 20000);
      await pageB.keyboard.type(' BACK4');
      await eventually(() => assert.equal(peerTexts()[2], `Nebel.${typed} BACK4`), 20000);
      merged[2] += ' BACK4';

      // B's file holds it all: opened again, the script shows everything and no lost-text notice.
      await waitUntil(() => sql(libraryM, projectId, `SELECT content_json FROM documents WHERE id = '${documentId}'`).includes('BACK4'), "B's content JSON");
      await pageB.goto(route(urlB, `#/project/${projectId}`));
      // The registry closes the script a few seconds after its last user.
      await new Promise((resolve) => setTimeout(resolve, 4000));
      await openScript();
      await eventually(async () => assert.deepEqual(await editorTexts(), merged), 20000);
      await cloudState('Abgeglichen').waitFor({ timeout: 30000 });
      assert.equal(await pageB.getByTestId('stored-text-notice').count(), 0);
      await pageB.screenshot({ path: join(shots, 'sync-rejoined-b-de.png') });

      // A word that reached B's content JSON and not its shared document: the next opening keeps
      // the JSON as a version and says so before the JSON is written anew from the shared document.
      await pageB.goto(route(urlB, `#/project/${projectId}`));
      await new Promise((resolve) => setTimeout(resolve, 4000));
      sql(libraryM, projectId, `UPDATE documents SET content_json = replace(content_json, 'BACK4', 'BACK4 DRIFT9') WHERE id = '${documentId}'`);
      await openScript();
      await pageB.getByTestId('stored-text-notice').getByText('„Gespeicherter Text vor dem Öffnen“', { exact: false }).waitFor({ timeout: 20000 });
      const kept = `SELECT count(*) FROM snapshots WHERE document_id = '${documentId}' AND kind = 'manual' AND label = 'Gespeicherter Text vor dem Öffnen'`;
      assert.equal(sql(libraryM, projectId, kept), '1');
      await eventually(async () => assert.deepEqual(await editorTexts(), merged), 20000);
      await pageB.screenshot({ path: join(shots, 'sync-stored-text-kept-b-de.png') });
    } finally {
      peer?.leave();
    }
  });

  it('added back as "read": B\'s words stay on this device and the button says they are not on the service, no key is taken from the banner on, and as "write" again every copy holds each word once', async () => {
    let peer = null;
    try {
      const film = await teamFilmWithMember(suite, 'reader');
      ({ peer } = film);
      const { member, pageB, cloudState, fragment, peerTexts, editorTexts } = film;
      await editorOf(pageB).getByText('Nebel.', { exact: true }).click();
      await pageB.keyboard.press('End');
      await pageB.keyboard.type(' B1');
      await waitUntil(() => peerTexts()[1] === 'Nebel. B1', "B's first word at the owner");
      await typeWhileTakenOut(film);
      // Every label the cloud button shows from here on.
      await pageB.evaluate(() => {
        const labels = [];
        window.__cloudLabels = labels;
        const note = () => {
          const label = document.querySelector('button[aria-label^="Cloud: "]')?.getAttribute('aria-label');
          if (label && labels.at(-1) !== label) labels.push(label);
        };
        new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['aria-label'] });
        note();
      });

      // Added back as "read": B types on until the banner shows; from then on no key is taken.
      await member('PUT', { role: 'read' });
      const banner = pageB.getByTestId('access-banner');
      for (let word = 1; word <= 200 && !(await banner.isVisible()); word += 1) await pageB.keyboard.type(` R${word}`);
      await banner.waitFor({ timeout: 30000 });
      const shown = await editorTexts();
      await pageB.keyboard.type(' NOKEY5');
      await pageB.keyboard.press('Enter');
      await pageB.keyboard.press('Backspace');
      // The page handles the keys before it answers the next question.
      assert.deepEqual(await editorTexts(), shown);
      const line = shown[1];

      // The owner's next change reaching B shows B's script in step with the service and live: B's
      // words are still only here, and the button says so.
      peer.doc.transact(() => {
        const added = new Y.XmlElement('action');
        added.setAttribute('id', newElementId());
        added.insert(0, [new Y.XmlText('Ein Zug fährt ein.')]);
        fragment.insert(1, [added]);
      });
      await eventually(async () => assert.deepEqual(await editorTexts(), [shown[0], 'Ein Zug fährt ein.', ...shown.slice(1)]), 20000);
      assert.ok(!peerTexts().join('\n').includes('BGONE3'), JSON.stringify(peerTexts()));
      await cloudState('Gleicht ab …').click();
      await pageB.getByRole('dialog', { name: 'Cloud: Gleicht ab …' }).getByText(/^Noch \d+ Dokumente?$/).waitFor({ timeout: 20000 });
      await pageB.screenshot({ path: join(shots, 'sync-reader-words-here-b-de.png') });
      await pageB.keyboard.press('Escape');
      const whileReading = await pageB.evaluate(() => [...window.__cloudLabels]);
      assert.ok(!whileReading.includes('Cloud: Abgeglichen'), JSON.stringify(whileReading));

      // Made "write" again: every copy holds each of B's words once, where B typed it.
      await member('PUT', { role: 'write' });
      await cloudState('Abgeglichen').waitFor({ timeout: 30000 });
      const merged = [shown[0], 'Ein Zug fährt ein.', ...shown.slice(1)];
      await eventually(() => assert.deepEqual(peerTexts(), merged), 20000);
      await eventually(async () => assert.deepEqual(await editorTexts(), merged), 20000);
      const times = (texts, word) => texts.join(' ').split(' ').filter((one) => one === word).length;
      for (const word of new Set(line.split(' ').slice(1))) {
        for (const copy of [peerTexts(), await editorTexts()]) assert.equal(times(copy, word), times([line], word), `${word} in ${JSON.stringify(copy)}`);
      }
      // The caret back at the end of B's line (the panel took the focus; End would stop at the
      // end of its first drawn row).
      await editorOf(pageB).evaluate((node) => {
        const walker = document.createTreeWalker(node.querySelectorAll('[data-element]')[2], NodeFilter.SHOW_TEXT);
        let last = null;
        while (walker.nextNode()) last = walker.currentNode;
        const { editor } = node;
        editor.commands.focus();
        editor.commands.setTextSelection(editor.view.posAtDOM(last, last.length));
      });
      await pageB.keyboard.type(' BACK4');
      await eventually(() => assert.equal(peerTexts()[2], `${line} BACK4`), 20000);
    } finally {
      peer?.leave();
    }
  });

  it('lowered to "read" with a line deletion the service did not take, which the owner then types into: made "write" again, the line stays with the owner\'s words, once, and B is told', async () => {
    let peer = null;
    try {
      const film = await teamFilmWithMember(suite, 'lowered');
      const { member, pageB, cloudState, editorTexts, projectId, documentId, syncUrl } = film;
      // The owner's client leaves and comes back later: closing B's channel closes every client's.
      film.peer.leave();
      // B's script channel is closed and let in again only after two more tries (5 s apart): B,
      // still a writer, deletes a line the service does not get, and is lowered meanwhile.
      const scriptChannel = `${projectId}/document:${documentId}`;
      const outcomes = async (outcome) => (await control('channels')).authorisations.filter((entry) => entry.channel === scriptChannel && entry.outcome === outcome).length;
      const authorised = await outcomes('authorised');
      await control('refuse-channel', { channel: scriptChannel, reason: 'invalid-ticket', times: 2 });
      await control('close-channel', { channel: scriptChannel });
      await waitUntil(async () => (await outcomes('refused')) === 1, "B's script channel refused");
      await editorOf(pageB).getByText('Wind.', { exact: true }).click();
      await pageB.keyboard.press('End');
      await pageB.keyboard.press('Shift+Home');
      await pageB.keyboard.press('Backspace');
      await pageB.keyboard.press('Backspace');
      const lines = ['INT. FÄHRE – NACHT', 'Nebel.', 'EXT. DECK – NACHT'];
      await eventually(async () => assert.deepEqual(await editorTexts(), lines));
      await member('PUT', { role: 'read' });
      assert.equal(await outcomes('authorised'), authorised);
      // Let in again, read-only; the owner then types into the line B deleted.
      await waitUntil(async () => (await outcomes('authorised')) > authorised, "B's script channel back", 30000);
      peer = await joinDocPeer(syncUrl, scriptChannel, await syncTicket('owner-a'));
      const fragment = peer.doc.getXmlFragment('screenplay');
      const peerTexts = () => fragment.toArray().map((element) => element.toArray().map((part) => part.toString()).join(''));
      await waitUntil(() => peerTexts().length === 4, 'the script at the owner');
      peer.doc.transact(() => fragment.get(3).get(0).insert(5, ' A1'));
      const serviceTexts = async () => {
        const doc = new Y.Doc();
        Y.applyUpdate(doc, Buffer.from((await control(`document?name=${encodeURIComponent(scriptChannel)}`)).state, 'base64'));
        return doc.getXmlFragment('screenplay').toArray().map((element) => element.toArray().map((part) => part.toString()).join(''));
      };
      await eventually(async () => assert.deepEqual(await serviceTexts(), [...lines, 'Wind. A1']), 20000);
      // B knows it reads: its deletion waits, not in step; the line the owner changed is back at
      // once, and what the owner types into it shows live.
      await pageB.getByTestId('access-banner').waitFor({ timeout: 30000 });
      await cloudState('Gleicht ab …').waitFor({ timeout: 30000 });
      await eventually(async () => assert.deepEqual(await editorTexts(), [...lines, 'Wind. A1']), 20000);
      peer.doc.transact(() => fragment.get(3).get(0).insert(8, ' A2'));
      await eventually(async () => assert.deepEqual(await editorTexts(), [...lines, 'Wind. A1 A2']), 20000);

      // Made "write" again: the line stays as the owner left it, in every copy, once; B is told.
      await member('PUT', { role: 'write' });
      await cloudState('Abgeglichen').waitFor({ timeout: 30000 });
      const merged = [...lines, 'Wind. A1 A2'];
      await eventually(async () => assert.deepEqual(await editorTexts(), merged), 20000);
      await eventually(async () => assert.deepEqual(await serviceTexts(), merged), 20000);
      await eventually(() => assert.deepEqual(peerTexts(), merged), 20000);
      await pageB.getByTestId('restored-lines').getByText('Eine Zeile, die du gelöscht hattest, hat inzwischen jemand anderes geändert', { exact: false }).waitFor({ timeout: 20000 });
      await pageB.screenshot({ path: join(shots, 'sync-lowered-line-kept-b-de.png') });
    } finally {
      peer?.leave();
    }
  });
});
