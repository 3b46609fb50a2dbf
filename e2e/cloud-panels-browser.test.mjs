// The cloud entry of an open project in headless Chromium: three dev hosts with their own
// library folders, each signed in as its own account of one team on the service stand-in (on 8787
// or 8788, which the page's policy lets its WebSocket reach): A (admin), B (write), R (read).
// A uploads a local series into the team through the dialog; B's and R's files are copies of A's.
// B's status menu follows the connection: in step, offline while its socket is cut, storage full
// with waiting images while the team owner's storage is full, signed out once its tokens are
// revoked. R reads the access line in the folder and the workspace, and its key presses store
// nothing. B, lowered to "Lesen" by the team's owner while typing in the open script, is stopped
// within 5 s: none of its keys reach A, the service or R. A moves the project to its own space
// (B's and R's menus say at once that it is gone) and back (reopened, they are in step again),
// then takes it out of the cloud: A's file is local again, and B's menu says the project is gone,
// offering only to keep it locally.
// Screenshots of the dialogs, the menu's states and the line, in both themes and languages.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, eventually, screenplay, serviceControl as control, startHost, waitUntil } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'cloud-panels-screenshots';
mkdirSync(shots, { recursive: true });
const servicePort = Number(new URL(process.env.QUILLHAVEN_API).port);
const libraryA = process.env.SCREENPLAY_LIBRARY_DIR;
const libraryB = join(process.env.HOME, 'library-b');
const libraryR = join(process.env.HOME, 'library-r');

const fileOf = (library, projectId) => join(library, 'projects', `${projectId}.quillhaven`);
const sql = (library, projectId, query) => execFileSync('sqlite3', ['-batch', '-noheader', fileOf(library, projectId), query], { encoding: 'utf8' }).trim();
const signIn = (library, account) => {
  mkdirSync(join(library, 'projects'), { recursive: true });
  execFileSync(join(process.env.QH_BUILD, 'qh-fake-sign-in'), [], { env: { ...process.env, SCREENPLAY_LIBRARY_DIR: library, QH_FAKE_ACCOUNT: account } });
};
const route = (url, hash) => new URL(hash, url).href;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const texts = {
  de: {
    state: { synced: 'Abgeglichen', offline: 'Offline', readOnly: 'Speicher voll', signedOut: 'Nicht angemeldet', denied: 'Nicht mehr in der Cloud' },
    upload: 'In die Cloud',
    saveIn: 'Speichern in',
    cancel: 'Abbrechen',
    move: 'In ein Team verschieben …',
    remove: 'Aus der Cloud nehmen …',
  },
  en: {
    state: { synced: 'In sync', offline: 'Offline', readOnly: 'Storage full', signedOut: 'Not signed in', denied: 'No longer in the cloud' },
    upload: 'To the cloud',
    saveIn: 'Save in',
    cancel: 'Cancel',
    move: 'Move to a team …',
    remove: 'Take out of the cloud …',
  },
};
const statusButton = (page, state, language = 'de') => page.getByRole('button', { name: `Cloud: ${texts[language].state[state]}`, exact: true });

async function setLanguage(page, url, hash, language) {
  await page.evaluate((value) => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value }), language);
  // A new hash alone would keep the page and its texts.
  await page.goto(route(url, hash));
  await page.reload();
}

/**
 * Screenshots in German and then English, back in German after: `show` brings each view up for a
 * language and calls `shoot` with its name, which takes it light and dark.
 */
async function inBothLooks(page, url, hash, show) {
  const shoot = (language) => async (name) => {
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      await pause(400);
      await page.screenshot({ path: join(shots, `${name}-${language}-${scheme}.png`) });
    }
    await page.emulateMedia({ colorScheme: 'light' });
  };
  for (const language of ['de', 'en']) {
    await setLanguage(page, url, hash, language);
    await show(language, shoot(language));
  }
  await setLanguage(page, url, hash, 'de');
}

/** Opens the status menu once it shows `state`; answers the panel. */
async function openMenu(page, state, language = 'de') {
  const trigger = statusButton(page, state, language);
  await trigger.waitFor({ timeout: 30000 });
  await trigger.click();
  const panel = page.getByRole('dialog', { name: `Cloud: ${texts[language].state[state]}`, exact: true });
  await panel.waitFor();
  return panel;
}
const shootMenu = (page, url, hash, state, name) =>
  inBothLooks(page, url, hash, async (language, shoot) => {
    await openMenu(page, state, language);
    await shoot(name);
    await page.keyboard.press('Escape');
  });
/** Screenshots of the dialogs that the menu's actions open, each given with how a language finds it. */
const shootMenuDialogs = (page, url, hash, dialogs) =>
  inBothLooks(page, url, hash, async (language, shoot) => {
    for (const [action, dialogOf] of dialogs) {
      await (await openMenu(page, 'synced', language)).getByRole('button', { name: texts[language][action] }).click();
      await dialogOf(language).waitFor();
      await shoot(action);
      await dialogOf(language).getByRole('button', { name: texts[language].cancel }).click();
    }
  });
const panelActions = (panel) => panel.getByRole('button').allTextContents();

async function chooseTarget(page, dialog, name, language = 'de') {
  await dialog.getByRole('button', { name: new RegExp(texts[language].saveIn) }).click();
  await page.getByRole('option', { name, exact: true }).click();
}

describe('the project cloud entry through the stand-in', () => {
  const suite = browserSuite();
  const { hosts } = suite;

  it('uploads into a team, follows the connection, moves, and takes the project out', async () => {
    assert.ok([8787, 8788].includes(servicePort), `the stand-in runs on ${servicePort}, which the page may not reach`);
    // The team belongs to Olga; A is its admin. A already owns one cloud project, its limit.
    await control('seed', {
      accounts: [
        { id: 'olga', name: 'Olga Ost', email: 'olga@example.org', tokens: ['olga'] },
        { id: 'bea', name: 'Bea Berg', email: 'bea@example.org' },
        { id: 'rolf', name: 'Rolf Rot', email: 'rolf@example.org' },
      ],
      teams: [{ id: 'crew', name: 'Crew', ownerId: 'olga', members: { 'user-1': 'admin', bea: 'write', rolf: 'read' } }],
      projects: [{ id: randomUUID(), title: 'Alt', ownerId: 'user-1' }],
    });
    await control('account', { id: 'user-1', limit: 1 });
    signIn(libraryB, 'bea');
    signIn(libraryR, 'rolf');

    const hostA = startHost('devhost-panels-a.log');
    hosts.push(hostA);
    const urlA = await hostA.url;
    const pageA = await (await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1280, height: 860 } })).newPage();
    await pageA.goto(urlA);
    await pageA.getByTestId('library-empty').waitFor({ timeout: 20000 });
    const { projectId, pilot } = await pageA.evaluate(async (contentJson) => {
      const documents = [{ key: 'e1', title: 'Pilot', contentJson, contentVersion: 1, summary: { sceneCount: 1, wordCount: 0, pageEstimate: 0, characterCount: 0 } }];
      const structure = { type: 'series', seasons: [{ number: 1, title: '', episodes: [{ number: 1, title: 'Pilot', documentKey: 'e1' }] }] };
      const reply = await window.__QUILLHAVEN__.invoke('project_create', { input: { title: 'Die Fähre', kind: 'series', logline: '', documents, structure } });
      return { projectId: reply.id, pilot: reply.seasons[0].episodes[0].documentId };
    }, JSON.stringify(screenplay('Pilot', [['scene_heading', 'INT. FÄHRE – NACHT'], ['action', 'Nebel.']])));
    const folder = `#/project/${projectId}`;

    // The upload dialog: at the limit for the own account, open for the team.
    const uploadDialog = (language) => pageA.getByRole('dialog', { name: language === 'de' ? 'Projekt in die Cloud' : 'Project to the cloud' });
    const openUpload = async (language) => {
      await pageA.getByRole('button', { name: texts[language].upload, exact: true }).click();
      await uploadDialog(language).getByRole('alert').waitFor();
    };
    const closeUpload = (language) => uploadDialog(language).getByRole('button', { name: texts[language].cancel }).click();
    await inBothLooks(pageA, urlA, folder, async (language, shoot) => {
      await openUpload(language);
      await shoot('upload-at-limit');
      await chooseTarget(pageA, uploadDialog(language), 'Crew', language);
      await shoot('upload-team');
      await closeUpload(language);
    });
    await openUpload('de');
    const dialog = uploadDialog('de');
    await eventually(async () => assert.equal(await dialog.getByRole('alert').textContent(), 'In deinem Konto sind schon 1 Cloud-Projekte. Nimm eins aus der Cloud, um dieses hochzuladen.'));
    await eventually(async () => assert.equal(await dialog.getByRole('button', { name: 'In die Cloud' }).isDisabled(), true));
    await chooseTarget(pageA, dialog, 'Crew');
    await eventually(async () => assert.equal(await dialog.getByRole('alert').count(), 0));
    await dialog.getByRole('button', { name: 'In die Cloud' }).click();
    await statusButton(pageA, 'synced').waitFor({ timeout: 30000 });
    await control('account', { id: 'user-1', limit: 3 });

    // A in step, then B's and R's files as copies of A's, each linked to its own account.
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
    await pause(5000);
    for (const [library, account] of [
      [libraryB, 'bea'],
      [libraryR, 'rolf'],
    ]) {
      execFileSync('sqlite3', [fileOf(libraryA, projectId), `.backup '${fileOf(library, projectId)}'`]);
      sql(library, projectId, `UPDATE cloud_link SET owner_id = '${account}'`);
    }

    const hostB = startHost('devhost-panels-b.log', { SCREENPLAY_LIBRARY_DIR: libraryB });
    hosts.push(hostB);
    const urlB = await hostB.url;
    const contextB = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1280, height: 860 } });
    const link = { offline: false, sockets: [] };
    await contextB.routeWebSocket(/\/sync/, (socket) => {
      if (link.offline) return socket.close();
      link.sockets.push(socket);
      socket.connectToServer();
    });
    const pageB = await contextB.newPage();
    await pageB.goto(route(urlB, folder));
    let panel = await openMenu(pageB, 'synced');
    await eventually(async () => assert.deepEqual(await panelActions(panel), ['Nur auf diesem Gerät behalten']));
    await pageB.keyboard.press('Escape');
    await shootMenu(pageB, urlB, folder, 'synced', 'menu-synced');

    // Offline while B's socket is cut; an image put in meanwhile waits while the storage is full.
    link.offline = true;
    for (const socket of link.sockets.splice(0)) await socket.close();
    await statusButton(pageB, 'offline').waitFor({ timeout: 20000 });
    await shootMenu(pageB, urlB, folder, 'offline', 'menu-offline');
    await pageB.evaluate(async (projectId) => {
      const data = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
      await window.__QUILLHAVEN__.invoke('asset_put', { input: { projectId, mime: 'image/png', data } });
    }, projectId);
    await control('account', { id: 'olga', quotaBytes: 1000, usedBytes: 1000 });
    link.offline = false;
    panel = await openMenu(pageB, 'readOnly');
    await panel.getByText('Neue Bilder warten, bis wieder Platz in deinem Konto ist.').waitFor({ timeout: 20000 });
    await pageB.keyboard.press('Escape');
    await shootMenu(pageB, urlB, folder, 'readOnly', 'menu-readonly');
    await control('account', { id: 'olga', quotaBytes: 209715200, usedBytes: null });
    await statusButton(pageB, 'synced').waitFor({ timeout: 30000 });

    // R reads: the line in the folder and the workspace; key presses store nothing.
    const hostR = startHost('devhost-panels-r.log', { SCREENPLAY_LIBRARY_DIR: libraryR });
    hosts.push(hostR);
    const urlR = await hostR.url;
    const pageR = await (await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1280, height: 860 } })).newPage();
    const readLine = 'Nur lesen: In diesem Team ist deine Rolle „Lesen“. Du siehst alles, auch live, änderst aber nichts.';
    await pageR.goto(route(urlR, folder));
    await pageR.getByText(readLine).waitFor({ timeout: 30000 });
    const bannerShown = () => pageR.getByTestId('access-banner').waitFor({ timeout: 30000 });
    await inBothLooks(pageR, urlR, folder, async (language, shoot) => {
      await bannerShown();
      await shoot('banner-folder');
      await pageR.goto(route(urlR, `${folder}/${pilot}`));
      await bannerShown();
      await shoot('banner-workspace');
    });
    await pageR.goto(route(urlR, `${folder}/${pilot}`));
    const editorR = pageR.getByRole('textbox', { name: 'Drehbuch' });
    await editorR.waitFor({ timeout: 20000 });
    await pageR.getByText(readLine).waitFor();
    await statusButton(pageR, 'synced').waitFor({ timeout: 30000 });
    await pause(2000);
    const rowsR = () => sql(libraryR, projectId, 'SELECT count(*) FROM ydoc_updates');
    const before = rowsR();
    await editorR.getByText('Nebel.').click();
    await pageR.keyboard.press('End');
    await pageR.keyboard.type(' Gelesen.');
    await pageR.keyboard.press('Enter');
    await pause(2500);
    assert.equal(rowsR(), before);
    assert.equal(await editorR.getByText('Gelesen.').count(), 0);
    // Focus mode leaves the line out.
    await pageR.getByRole('button', { name: 'Fokusmodus' }).click();
    await pageR.getByTestId('access-banner').waitFor({ state: 'detached' });
    await pageR.keyboard.press('Escape');

    // A moves the project to its own space and back into the team.
    await pageA.goto(route(urlA, folder));
    const moveDialog = (language = 'de') => pageA.getByRole('dialog', { name: language === 'de' ? 'Projekt verschieben' : 'Move project' });
    const removeDialog = (language = 'de') => pageA.getByRole('alertdialog', { name: language === 'de' ? 'Projekt aus der Cloud nehmen' : 'Take project out of the cloud' });
    await shootMenuDialogs(pageA, urlA, folder, [
      ['move', moveDialog],
      ['remove', removeDialog],
    ]);
    const chatOpenings = async () =>
      (await control('channels')).authorisations.filter((entry) => entry.channel === `${projectId}/chat:${projectId}` && entry.outcome === 'authorised').length;
    const moves = async () => (await control('requests')).filter((request) => request.method === 'POST' && request.path === `/api/projects/${projectId}/team`);
    await (await openMenu(pageA, 'synced')).getByRole('button', { name: 'In ein Team verschieben …' }).click();
    await moveDialog().getByRole('button', { name: 'Verschieben' }).click();
    await waitUntil(async () => (await moves()).length === 1, 'the move to the own space');
    await moveDialog().waitFor({ state: 'detached' });
    // Out of the team, B and R may no longer reach the project: their open channels are refused at once.
    await Promise.all([pageB, pageR].map((page) => statusButton(page, 'denied').waitFor({ timeout: 20000 })));
    await pause(1000);
    const openedOutside = await chatOpenings();
    await (await openMenu(pageA, 'synced')).getByRole('button', { name: 'In ein Team verschieben …' }).click();
    await moveDialog().getByRole('button', { name: 'Verschieben' }).click();
    await waitUntil(async () => (await moves()).length === 2, 'the move back into the team');
    assert.deepEqual((await moves()).map((request) => JSON.parse(request.body).teamId), [null, 'crew']);
    // The chat follows the new team at once: opened again on the move back.
    await waitUntil(async () => (await chatOpenings()) > openedOutside, "A's chat opened again in the team");
    // Back in the team, B and R reopen the project and are in step again.
    for (const page of [pageB, pageR]) {
      await page.reload();
      await statusButton(page, 'synced').waitFor({ timeout: 30000 });
    }

    // B's tokens revoked: the next ticket is refused and B is signed out.
    await control('revoke', { accountId: 'bea' });
    await control('close-channel', { channel: `${projectId}/structure` });
    panel = await openMenu(pageB, 'signedOut');
    await eventually(async () => assert.deepEqual(await panelActions(panel), ['Neu anmelden', 'Nur auf diesem Gerät behalten']));
    await pageB.keyboard.press('Escape');
    // B signs in anew, restarted as after a renewed sign-in.
    await hostB.stop();
    signIn(libraryB, 'bea');
    const hostB2 = startHost('devhost-panels-b2.log', { SCREENPLAY_LIBRARY_DIR: libraryB });
    hosts.push(hostB2);
    const urlB2 = await hostB2.url;
    await pageB.goto(route(urlB2, folder));
    await statusButton(pageB, 'synced').waitFor({ timeout: 30000 });

    // Olga lowers B to "Lesen" while B has the script open and types at once: within 5 s B reads
    // the line, its editor takes back and refuses the keys, and none of them reach A, the service
    // or a fresh copy. Back to "Schreiben", B's keys reach A again.
    const setRole = async (role) => {
      const reply = await fetch(`${process.env.QUILLHAVEN_API}/api/teams/crew/members/bea`, {
        method: 'PUT',
        headers: { Authorization: 'Bearer olga', 'Content-Type': 'application/json' },
        body: JSON.stringify({ role }),
      });
      assert.equal(reply.status, 204, role);
    };
    const script = `${folder}/${pilot}`;
    await pageA.goto(route(urlA, script));
    await pageB.goto(route(urlB2, script));
    const editorA = pageA.getByRole('textbox', { name: 'Drehbuch' });
    const editorB = pageB.getByRole('textbox', { name: 'Drehbuch' });
    await Promise.all([editorA.waitFor({ timeout: 20000 }), editorB.waitFor({ timeout: 20000 })]);
    await statusButton(pageB, 'synced').waitFor({ timeout: 30000 });
    const typeB = async (text) => {
      await editorB.getByText('Nebel.').click();
      await pageB.keyboard.press('End');
      await pageB.keyboard.type(text);
    };
    await typeB(' Bea schreibt.');
    await editorA.getByText('Bea schreibt.', { exact: false }).waitFor({ timeout: 10000 });
    await setRole('read');
    const lowered = Date.now();
    await typeB(' BEN-READONLY-TEST');
    await pageB.getByTestId('access-banner').waitFor({ timeout: 5000 });
    assert.ok(Date.now() - lowered <= 5000, 'the line within 5 s');
    await typeB(' NOCH-EINMAL');
    await statusButton(pageB, 'synced').waitFor({ timeout: 10000 });
    await pause(2500);
    const serviceScript = async () =>
      Buffer.from((await control(`document?name=${encodeURIComponent(`${projectId}/document:${pilot}`)}`)).state, 'base64').toString('latin1');
    for (const text of ['BEN-READONLY-TEST', 'NOCH-EINMAL']) {
      assert.equal(await editorB.getByText(text, { exact: false }).count(), 0, `${text} on B`);
      assert.equal(await editorA.getByText(text, { exact: false }).count(), 0, `${text} on A`);
      assert.ok(!(await serviceScript()).includes(text), `${text} on the service`);
    }
    await eventually(async () => assert.ok((await serviceScript()).includes('Bea schreibt.')));
    await pageR.goto(route(urlR, script));
    await pageR.getByRole('textbox', { name: 'Drehbuch' }).getByText('Bea schreibt.', { exact: false }).waitFor({ timeout: 20000 });
    assert.equal(await pageR.getByText('BEN-READONLY-TEST', { exact: false }).count(), 0);
    await pageB.screenshot({ path: join(shots, 'lowered-to-read.png') });
    await setRole('write');
    await pageB.getByTestId('access-banner').waitFor({ state: 'detached', timeout: 5000 });
    await typeB(' Wieder da.');
    await editorA.getByText('Wieder da.', { exact: false }).waitFor({ timeout: 10000 });

    // A takes the project out of the cloud: local again, and gone for B.
    await pageA.goto(route(urlA, folder));
    await (await openMenu(pageA, 'synced')).getByRole('button', { name: 'Aus der Cloud nehmen …' }).click();
    await removeDialog().getByRole('button', { name: 'Aus der Cloud nehmen', exact: true }).click();
    await pageA.getByRole('button', { name: 'In die Cloud', exact: true }).waitFor({ timeout: 20000 });
    await eventually(() => assert.equal(sql(libraryA, projectId, 'SELECT (SELECT count(*) FROM cloud_link) + (SELECT count(*) FROM cloud_base)'), '0'));

    panel = await openMenu(pageB, 'denied');
    await eventually(async () => assert.deepEqual(await panelActions(panel), ['Nur auf diesem Gerät behalten']));
    await pageB.keyboard.press('Escape');
    await shootMenu(pageB, urlB2, folder, 'denied', 'menu-denied');
  });
});
