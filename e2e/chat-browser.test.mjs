// The project chat in headless Chromium against the dev host and the service stand-in (on 8787
// or 8788, which the page's policy lets its WebSocket reach). The page is the team's owner; two
// scripted members on the project's "chat:" channel stand for the others: one with the role
// "read", one that writes forged entries. Messages go both ways as text only; edits and
// deletions reach the peers; the inspector's label counts what the page has not seen, also
// after a reload; a cut connection shows the offline notice and sends later; the list follows
// its end; a personal project has no chat. Screenshots in both themes and languages.
// Then two devices of two accounts: A (the owner) and R, a second dev host with its own library
// folder (a copy of A's project file) signed in as the read member; messages go both ways between
// the two pages, R's count follows what R has not seen, and R's script stays read-only.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, copyCloudProject, createCloudSeries, createFilm, eventually, screenplay, serviceControl as control, signInLibrary, startHost, syncTicket, waitUntil } from './devhost.mjs';
import { joinDocPeer, Y } from '../testing/fake-service/tools/doc-peer.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'chat-screenshots';
mkdirSync(shots, { recursive: true });
const service = process.env.QUILLHAVEN_API;
const servicePort = Number(new URL(service).port);

const sql = (projectId, query) =>
  execFileSync('sqlite3', ['-readonly', join(process.env.SCREENPLAY_LIBRARY_DIR, 'projects', `${projectId}.quillhaven`), query], { encoding: 'utf8' }).trim();
// The second device's library, signed in with the read member's account.
const libraryR = join(process.env.HOME, 'library-r');

let clock = 0;
/** Writes a message into a peer's document as another member's program would. */
function peerWrite(peer, id, fields) {
  peer.doc.transact(() => {
    const entry = new Y.Map();
    for (const [key, value] of Object.entries({ createdAt: (clock = Math.max(clock + 1, Date.now())), deleted: false, ...fields })) entry.set(key, value);
    peer.doc.getMap('messages').set(id, entry);
  });
}
/** Lets the colour transitions of a theme change finish before a screenshot. */
const settleTheme = () => new Promise((resolve) => setTimeout(resolve, 400));
const peerMessages = (peer) => peer.doc.getMap('messages').toJSON();

async function createSeries(page) {
  const series = await createCloudSeries(page, 'Die Fähre', [['Pilot', screenplay('Pilot', [['scene_heading', 'INT. FÄHRE – NACHT'], ['action', 'Nebel.']])]], 'crew');
  return { projectId: series.projectId, pilot: series.episodes[0], syncUrl: series.syncUrl };
}

describe('the project chat against the dev host', () => {
  const suite = browserSuite();

  it('carries the team’s conversation both ways, as text, offline too', async () => {
    assert.ok([8787, 8788].includes(servicePort), `the stand-in runs on ${servicePort}, which the page may not reach`);
    await control('seed', {
      accounts: [
        { id: 'rita', name: 'Rita Roth', email: 'rita@example.org', tokens: ['rita'] },
        { id: 'mallory', name: 'Mallory', email: 'mallory@example.org', tokens: ['mallory'] },
      ],
      teams: [{ id: 'crew', name: 'Crew', ownerId: 'user-1', members: { rita: 'read', mallory: 'write' } }],
    });
    const url = await suite.startHost('devhost-chat.log').url;
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
    // The page's sockets pass through here, so that the test can cut them.
    const sockets = { cut: false, open: [] };
    await context.routeWebSocket(/.*/, (socket) => {
      if (sockets.cut) return void socket.close();
      socket.connectToServer();
      sockets.open.push(socket);
    });
    const page = await context.newPage();
    const alerts = [];
    page.on('dialog', (dialog) => {
      alerts.push(dialog.message());
      void dialog.dismiss();
    });
    const peers = [];
    try {
      await conversation(page, url, sockets, peers);
      assert.deepEqual(alerts, []);
    } finally {
      for (const peer of peers) peer.leave();
      await context.close();
    }
  });

  it('carries messages between two devices of different accounts, the read member’s too', async () => {
    await control('seed', {
      accounts: [
        { id: 'rita', name: 'Rita Roth', email: 'rita@example.org', tokens: ['rita'] },
        { id: 'mallory', name: 'Mallory', email: 'mallory@example.org', tokens: ['mallory'] },
      ],
      teams: [{ id: 'crew', name: 'Crew', ownerId: 'user-1', members: { rita: 'read', mallory: 'write' } }],
    });
    const urlA = await (suite.host ?? suite.startHost('devhost-chat.log')).url;
    signInLibrary(libraryR, 'rita');
    const contextA = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
    const contextR = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
    let hostR = null;
    let peer = null;
    try {
      const pageA = await contextA.newPage();
      await pageA.goto(urlA);
      await pageA.waitForFunction(() => window.__QUILLHAVEN__ !== undefined, null, { timeout: 20000 });
      const series = await createCloudSeries(pageA, 'Zwei Geräte', [['Pilot', screenplay('Pilot', [['scene_heading', 'INT. KAJÜTE – NACHT'], ['action', 'Stille.']])]], 'crew');
      const { projectId } = series;
      const pilot = series.episodes[0];
      await copyCloudProject(pageA, urlA, projectId, [pilot], [{ library: libraryR, account: 'rita' }]);
      hostR = startHost('devhost-chat-r.log', { SCREENPLAY_LIBRARY_DIR: libraryR });
      const urlR = await hostR.url;
      peer = await joinDocPeer(series.syncUrl, `${projectId}/chat:${projectId}`, await syncTicket('mallory'));

      const pageR = await contextR.newPage();
      await pageA.goto(new URL(`#/project/${projectId}?tab=chat`, urlA).href);
      await pageR.goto(new URL(`#/project/${projectId}/${pilot}`, urlR).href);
      const composerA = pageA.getByRole('textbox', { name: 'Nachricht ans Team' });
      await composerA.waitFor({ timeout: 20000 });
      const editorR = pageR.getByRole('textbox', { name: 'Drehbuch' });
      await editorR.waitFor({ timeout: 40000 });
      const labelR = pageR.getByRole('tablist', { name: 'Inspector' }).getByRole('tab', { name: /^Chat/ });
      await labelR.waitFor({ timeout: 20000 });
      await eventually(async () => assert.equal(await pageR.getByRole('tab', { name: 'Szene', exact: true }).getAttribute('aria-selected'), 'true'));
      const listOf = (page) => page.locator('ul[aria-label="Nachrichten im Chat"]');
      const shownOn = (page) => listOf(page).locator(':scope > li').evaluateAll((items) => items.map((li) => li.querySelector('p:last-of-type')?.textContent ?? ''));
      const send = async (composer, text) => {
        await composer.fill(text);
        await composer.press('Enter');
      };

      // A's message counts on R beside the script; one A deletes before R has seen it drops out again.
      await send(composerA, '<b>fett</b>');
      await waitUntil(async () => (await labelR.innerText()).startsWith('Chat · 1'), 'the count on R');
      await eventually(async () => assert.equal(await labelR.evaluate((tab) => tab.querySelector('[aria-hidden] + span')?.textContent), 'Chat, 1 ungelesene Nachricht'));
      await send(composerA, 'Gleich wieder weg');
      await waitUntil(async () => (await labelR.innerText()).startsWith('Chat · 2'), 'two unread on R');
      const gone = listOf(pageA).locator(':scope > li').nth(1);
      await gone.hover();
      await gone.getByRole('button', { name: 'Nachricht löschen' }).click();
      await waitUntil(async () => (await labelR.innerText()).startsWith('Chat · 1'), 'the deleted message out of R’s count');

      // R may only read the script: a key typed into it changes nothing.
      const before = await editorR.textContent();
      await editorR.getByText('Stille.').click();
      await pageR.keyboard.press('End');
      await pageR.keyboard.type('X');
      await new Promise((resolve) => setTimeout(resolve, 300));
      assert.equal(await editorR.textContent(), before);

      // Opening the chat tab marks everything seen, also after a reload.
      await labelR.click();
      const composerR = pageR.getByRole('textbox', { name: 'Nachricht ans Team' });
      await composerR.waitFor();
      await waitUntil(async () => (await shownOn(pageR)).includes('<b>fett</b>'), 'A’s message on R');
      await eventually(async () => assert.deepEqual(await shownOn(pageR), ['<b>fett</b>', 'Nachricht gelöscht']));
      assert.equal(await listOf(pageR).locator('b').count(), 0);
      assert.equal(await listOf(pageR).getByRole('button').count(), 0, 'no edit or delete on A’s messages');
      await waitUntil(async () => (await labelR.innerText()) === 'Chat', 'the count gone on R');
      await pageR.getByRole('tab', { name: 'Szene', exact: true }).click();
      await pageR.reload();
      await editorR.waitFor({ timeout: 20000 });
      await labelR.waitFor();
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.equal(await labelR.innerText(), 'Chat', 'R’s read mark outlives the reload');

      // A's edit of a message R has seen adds no count on R; R's chat shows it as edited.
      const firstA = listOf(pageA).locator(':scope > li').nth(0);
      await firstA.hover();
      await firstA.getByRole('button', { name: 'Nachricht bearbeiten' }).click();
      const editA = pageA.getByRole('textbox', { name: 'Nachricht bearbeiten' });
      await editA.fill('<b>fett</b> und mehr');
      await editA.press('Enter');
      await waitUntil(() => Object.values(peerMessages(peer)).some((m) => m.text === '<b>fett</b> und mehr'), 'the edit at P');
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.equal(await labelR.innerText(), 'Chat', 'an edit of a seen message is not new');
      await labelR.click();
      await composerR.waitFor();
      await waitUntil(async () => (await shownOn(pageR))[0] === '<b>fett</b> und mehr', 'the edit on R');
      await eventually(async () => assert.match(await listOf(pageR).locator(':scope > li').nth(0).locator('[data-chat-edited]').getAttribute('title'), /^bearbeitet heute, \d\d:\d\d$/));

      // R, who may only read, writes: it reaches A and P.
      await send(composerR, 'Von R gelesen und beantwortet');
      await waitUntil(async () => (await shownOn(pageA)).includes('Von R gelesen und beantwortet'), 'R’s message on A');
      const fromR = await waitUntil(() => Object.values(peerMessages(peer)).find((m) => m.text === 'Von R gelesen und beantwortet'), 'R’s message at P');
      assert.deepEqual([fromR.authorId, fromR.author], ['rita', 'Rita Roth']);
      await eventually(async () => assert.equal(await listOf(pageR).locator('li[data-own]').getByRole('button', { name: 'Nachricht bearbeiten' }).count(), 1));
      await pageR.screenshot({ path: join(shots, 'chat-inspector-read-member-de-light.png') });

      // A deletes its message: both devices show the tombstone.
      await firstA.hover();
      await firstA.getByRole('button', { name: 'Nachricht löschen' }).click();
      await waitUntil(async () => (await shownOn(pageR))[0] === 'Nachricht gelöscht', 'the deletion on R');
      await eventually(async () => assert.equal((await shownOn(pageA))[0], 'Nachricht gelöscht'));
      assert.equal(await editorR.textContent(), before, 'R’s script unchanged');
    } finally {
      peer?.leave();
      await contextA.close();
      await contextR.close();
      await hostR?.stop();
    }
  });
});

async function conversation(page, url, sockets, peers) {
  await page.goto(url);
  await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
  const { projectId, pilot, syncUrl } = await createSeries(page);
  const channel = `${projectId}/chat:${projectId}`;
  const rita = await joinDocPeer(syncUrl, channel, await syncTicket('rita'));
  const mallory = await joinDocPeer(syncUrl, channel, await syncTicket('mallory'));
  peers.push(rita, mallory);

  await page.goto(new URL(`#/project/${projectId}?tab=chat`, url).href);
  const composer = page.getByRole('textbox', { name: 'Nachricht ans Team' });
  await composer.waitFor({ timeout: 20000 });
  await page.getByText('Noch keine Nachrichten.', { exact: false }).waitFor();
  const list = page.locator('ul[aria-label="Nachrichten im Chat"]');
  const shown = () => list.locator(':scope > li').evaluateAll((items) => items.map((li) => li.querySelector('p:last-of-type')?.textContent ?? ''));

  // The page's message reaches the read member exactly as typed; the read member's reaches the page.
  await composer.fill('<b>fett</b>');
  await composer.press('Enter');
  const own = await waitUntil(() => Object.entries(peerMessages(rita)).find(([, m]) => m.authorId === 'user-1'), 'the page’s message at the peer');
  assert.equal(own[1].text, '<b>fett</b>');
  assert.equal(own[1].author, 'Alex Autorin');
  await eventually(async () => assert.equal(await composer.inputValue(), ''));
  peerWrite(rita, 'r1', { authorId: 'rita', author: 'Rita Roth', text: 'Gelesen, danke.' });
  await waitUntil(async () => (await shown()).includes('Gelesen, danke.'), 'the read member’s message');
  await eventually(async () => assert.deepEqual(await shown(), ['<b>fett</b>', 'Gelesen, danke.']));
  assert.equal(await list.locator('b').count(), 0);
  // Others' messages carry no buttons; the page's own does.
  assert.equal(await list.locator('li').nth(1).getByRole('button').count(), 0);
  await eventually(async () => assert.equal(await list.locator('li').nth(0).getByRole('button', { name: 'Nachricht bearbeiten' }).count(), 1));

  // Forged entries: markup as names, an overlong text, an entry that is no message.
  const evil = '<img src=x onerror=alert(1)>';
  peerWrite(mallory, 'f1', { authorId: 'mallory', author: evil, text: `Hallo @${evil} ${'x'.repeat(5000)}`, mentions: [{ userId: 'rita', name: evil }] });
  mallory.doc.getMap('messages').set('f2', 'kein Eintrag');
  const forged = list.locator('li').nth(2);
  await forged.waitFor();
  assert.equal(await page.locator('img[src="x"]').count(), 0);
  await eventually(async () => assert.equal(await list.locator(':scope > li').count(), 3));
  await eventually(async () => assert.equal(await forged.locator('p').first().locator('span').first().textContent(), evil));
  await eventually(async () => {
    const forgedText = await forged.locator('p:last-of-type').textContent();
    assert.equal(forgedText.length, 2000);
    assert.ok(forgedText.startsWith(`Hallo @${evil} x`));
  });
  // The message's own elements and no more: head with author and time, text in three pieces.
  await eventually(async () => assert.deepEqual(await forged.evaluate((li) => [...li.querySelectorAll('*')].map((e) => e.tagName)), ['P', 'SPAN', 'TIME', 'P', 'SPAN', 'SPAN', 'SPAN']));

  // An edit reaches the peer and shows its mark; a deletion leaves the tombstone everywhere.
  const first = list.locator('li').nth(0);
  await first.hover();
  await first.getByRole('button', { name: 'Nachricht bearbeiten' }).click();
  const editor = page.getByRole('textbox', { name: 'Nachricht bearbeiten' });
  await editor.fill('<b>fett</b> und mehr');
  await editor.press('Enter');
  await waitUntil(() => peerMessages(rita)[own[0]].text === '<b>fett</b> und mehr' && peerMessages(rita)[own[0]].editedAt > 0, 'the edit at the peer');
  await eventually(async () => assert.match(await first.locator('[data-chat-edited]').getAttribute('title'), /^bearbeitet heute, \d\d:\d\d$/));
  await page.screenshot({ path: join(shots, 'chat-folder-de-light.png'), fullPage: true });
  await first.hover();
  await first.getByRole('button', { name: 'Nachricht löschen' }).click();
  await waitUntil(() => peerMessages(rita)[own[0]].deleted === true, 'the deletion at the peer');
  await eventually(() => assert.equal(peerMessages(rita)[own[0]].text, ''));
  await eventually(async () => assert.equal((await shown())[0], 'Nachricht gelöscht'));

  // The inspector beside the script counts what the page has not seen.
  await page.goto(new URL(`#/project/${projectId}/${pilot}`, url).href);
  await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
  const inspector = page.getByRole('tablist', { name: 'Inspector' });
  const chatTab = inspector.getByRole('tab', { name: /^Chat/ });
  await chatTab.waitFor();
  await eventually(async () => assert.equal(await chatTab.textContent(), 'Chat'));
  peerWrite(rita, 'r2', { authorId: 'rita', author: 'Rita Roth', text: 'Szene 1 ist gut.' });
  await waitUntil(async () => (await chatTab.getAttribute('aria-selected')) === 'false' && (await chatTab.innerText()).startsWith('Chat · 1'), 'the count in the inspector');
  await eventually(async () => assert.equal(await chatTab.evaluate((tab) => tab.querySelector('[aria-hidden] + span')?.textContent), 'Chat, 1 ungelesene Nachricht'));
  // A message deleted before the page saw it drops out of the count.
  peerWrite(rita, 'r3', { authorId: 'rita', author: 'Rita Roth', text: 'Verschrieben' });
  await waitUntil(async () => (await chatTab.innerText()).startsWith('Chat · 2'), 'two unread');
  rita.doc.transact(() => {
    const entry = rita.doc.getMap('messages').get('r3');
    entry.set('deleted', true);
    entry.set('text', '');
  });
  await waitUntil(async () => (await chatTab.innerText()).startsWith('Chat · 1'), 'the deleted message out of the count');
  await page.screenshot({ path: join(shots, 'chat-inspector-count-de-light.png') });
  await page.emulateMedia({ colorScheme: 'dark' });
  await settleTheme();
  await page.screenshot({ path: join(shots, 'chat-inspector-count-de-dark.png') });
  await page.emulateMedia({ colorScheme: 'light' });
  await chatTab.click();
  await page.getByRole('textbox', { name: 'Nachricht ans Team' }).waitFor();
  await waitUntil(async () => (await chatTab.innerText()) === 'Chat', 'the count gone once seen');
  await page.getByRole('tab', { name: 'Szene', exact: true }).click();
  await page.reload();
  await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
  await chatTab.waitFor();
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await chatTab.innerText(), 'Chat', 'the read mark outlives the reload');

  // A cut connection: the notice shows, what is sent stays in the list and goes out once it is back.
  await chatTab.click();
  const inspectorComposer = page.getByRole('textbox', { name: 'Nachricht ans Team' });
  await inspectorComposer.waitFor();
  sockets.cut = true;
  for (const socket of sockets.open.splice(0)) await socket.close();
  await page.getByText('Ohne Verbindung. Was du schreibst, geht hinaus, sobald sie wieder steht.').waitFor({ timeout: 20000 });
  await inspectorComposer.fill('Offline geschrieben');
  await inspectorComposer.press('Enter');
  await page.getByText('Offline geschrieben', { exact: true }).waitFor();
  await page.screenshot({ path: join(shots, 'chat-inspector-offline-de-light.png') });
  await page.emulateMedia({ colorScheme: 'dark' });
  await settleTheme();
  await page.screenshot({ path: join(shots, 'chat-inspector-offline-de-dark.png') });
  await page.emulateMedia({ colorScheme: 'light' });
  assert.ok(!Object.values(peerMessages(rita)).some((m) => m.text === 'Offline geschrieben'));
  sockets.cut = false;
  await waitUntil(() => Object.values(peerMessages(rita)).some((m) => m.text === 'Offline geschrieben'), 'the offline message at the peer', 60000);
  await waitUntil(() => Number(sql(projectId, `SELECT (SELECT count(*) FROM ydoc_state WHERE doc_name = 'chat:${projectId}') + (SELECT count(*) FROM ydoc_updates WHERE doc_name = 'chat:${projectId}')`)) > 0, 'the chat in the project file');

  // The folder's list follows its end, stays where the user scrolled to, and sending goes back down.
  await page.goto(new URL(`#/project/${projectId}?tab=chat`, url).href);
  await composer.waitFor({ timeout: 20000 });
  for (let i = 0; i < 30; i += 1) peerWrite(rita, `s${i}`, { authorId: 'rita', author: 'Rita Roth', text: `Zeile ${i}` });
  const scroller = page.locator('[data-chat-list]');
  const gap = () => scroller.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);
  await waitUntil(async () => (await shown()).includes('Zeile 29'), 'the seeded lines');
  await waitUntil(async () => (await gap()) < 48, 'the list at its end');
  await eventually(async () => assert.ok(await scroller.evaluate((el) => el.scrollHeight > el.clientHeight + 200), 'more messages than fit'));
  peerWrite(rita, 'after', { authorId: 'rita', author: 'Rita Roth', text: 'Noch eine' });
  await waitUntil(async () => (await shown()).includes('Noch eine'), 'the new line');
  await waitUntil(async () => (await gap()) < 48, 'the list still at its end');
  await scroller.evaluate((el) => el.scrollTo({ top: 0 }));
  await new Promise((resolve) => setTimeout(resolve, 100));
  peerWrite(rita, 'up', { authorId: 'rita', author: 'Rita Roth', text: 'Während oben gelesen wird' });
  await waitUntil(async () => (await shown()).includes('Während oben gelesen wird'), 'the line while scrolled up');
  await new Promise((resolve) => setTimeout(resolve, 200));
  assert.equal(await scroller.evaluate((el) => el.scrollTop), 0);
  await composer.fill('Zurück nach unten');
  await composer.press('Enter');
  await waitUntil(async () => (await gap()) < 48, 'sending scrolls to the end');

  // Screenshots of the folder's tab with the edit form and the remaining hint, both themes and languages.
  const mine = list.locator('li[data-own]:not([data-deleted])').last();
  await mine.hover();
  await mine.getByRole('button', { name: 'Nachricht bearbeiten' }).click();
  await composer.fill('y'.repeat(1850));
  for (const [language, scheme] of [['de', 'light'], ['de', 'dark'], ['en', 'dark'], ['en', 'light']]) {
    if (language === 'en' && scheme === 'dark') {
      await page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'en' }));
      await page.reload();
      await page.getByRole('textbox', { name: 'Message to the team' }).waitFor({ timeout: 20000 });
      const again = page.locator('ul[aria-label="Chat messages"] li[data-own]:not([data-deleted])').last();
      await again.hover();
      await again.getByRole('button', { name: 'Edit message' }).click();
      await page.getByRole('textbox', { name: 'Message to the team' }).fill('y'.repeat(1850));
      await page.getByText('150 characters left').waitFor();
    }
    await page.emulateMedia({ colorScheme: scheme });
    await settleTheme();
    await page.screenshot({ path: join(shots, `chat-folder-edit-${language}-${scheme}.png`) });
  }

  // The inspector in English: the count beside the scene tab, then the offline notice.
  await page.goto(new URL(`#/project/${projectId}/${pilot}`, url).href);
  await page.getByRole('textbox', { name: 'Screenplay' }).waitFor({ timeout: 20000 });
  await page.getByRole('tablist', { name: 'Inspector' }).getByRole('tab', { name: 'Scene', exact: true }).click();
  peerWrite(rita, 'en1', { authorId: 'rita', author: 'Rita Roth', text: 'Looks good.' });
  const englishTab = page.getByRole('tablist', { name: 'Inspector' }).getByRole('tab', { name: /^Chat/ });
  await waitUntil(async () => (await englishTab.innerText()).startsWith('Chat · 1'), 'the count in English');
  await eventually(async () => assert.equal(await englishTab.evaluate((tab) => tab.querySelector('[aria-hidden] + span')?.textContent), 'Chat, 1 unread message'));
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    await settleTheme();
    await page.screenshot({ path: join(shots, `chat-inspector-count-en-${scheme}.png`) });
  }
  await englishTab.click();
  await page.getByRole('textbox', { name: 'Message to the team' }).waitFor();
  sockets.cut = true;
  for (const socket of sockets.open.splice(0)) await socket.close();
  await page.getByText('Offline. What you write goes out once the connection is back.').waitFor({ timeout: 20000 });
  // The notice takes room from the list, which keeps its newest message in view.
  await waitUntil(async () => (await gap()) < 48, 'the end in view below the notice');
  await eventually(async () => assert.equal(await page.locator('ul[aria-label="Chat messages"] > li').last().locator('p:last-of-type').textContent(), 'Looks good.'));
  for (const scheme of ['dark', 'light']) {
    await page.emulateMedia({ colorScheme: scheme });
    await settleTheme();
    await page.screenshot({ path: join(shots, `chat-inspector-offline-en-${scheme}.png`) });
  }
  sockets.cut = false;
  await page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'de' }));

  // A personal project has no chat: no tab, and the address falls back to the overview.
  const film = await createFilm(page, 'Allein', screenplay('Allein', [['scene_heading', 'INT. ZIMMER – TAG']]), { sceneCount: 1 });
  await page.goto(new URL(`#/project/${film.projectId}?tab=chat`, url).href);
  await page.reload();
  await page.getByRole('tablist', { name: 'Bereiche des Projekts' }).waitFor({ timeout: 20000 });
  assert.equal(await page.getByRole('tab', { name: /^Chat/ }).count(), 0);
  await eventually(async () => assert.equal(await page.getByRole('tab', { name: 'Übersicht' }).getAttribute('aria-selected'), 'true'));
  await page.goto(new URL(`#/project/${film.projectId}/${film.documentId}`, url).href);
  await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
  await page.getByRole('tablist', { name: 'Inspector' }).waitFor();
  assert.equal(await page.getByRole('tablist', { name: 'Inspector' }).getByRole('tab', { name: /^Chat/ }).count(), 0);
}
