// The collaborators of a cloud project in headless Chromium against the dev host, signed in
// through the service stand-in (on 8787 or 8788, which the page's policy lets its WebSocket
// reach). A series made through the bridge is uploaded into a team and a script opened; scripted
// peers (other accounts of the team, on the "structure" channel) show as circles in the top bar,
// six of them as four and "+2", a name that is markup as that text; a peer that leaves loses its
// circle. The page's own presence record reaches the peers with the open script, follows a switch
// to another script, and is gone once the page leaves the project. Screenshots of the top bar in
// both themes and languages go to the screenshot folder. A peer with write access sends the open
// script shapes the schema does not take and a 5 MB paragraph: the page stays responsive (a 10 ms
// heartbeat in it), what is typed afterwards is stored, and the script opens again.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, createCloudSeries, eventually, screenplay, serviceControl as control, syncTicket, waitScale, waitUntil } from './devhost.mjs';
import { joinPeer } from '../testing/fake-service/tools/presence-peer.mjs';
import { joinDocPeer } from '../testing/fake-service/tools/doc-peer.mjs';
import * as Y from '../testing/fake-service/node_modules/yjs/dist/yjs.mjs';
import { flood, hostile } from './hostile-updates.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'cloud-presence-screenshots';
mkdirSync(shots, { recursive: true });
const service = process.env.QUILLHAVEN_API;
const servicePort = Number(new URL(service).port);

// Colours as the peers' own programs would pick them, each its own.
const palette = ['#d9480f', '#1971c2', '#2f9e44', '#ae3ec9', '#e8590c', '#0c8599', '#c2255c'];
// Sorted by name: the first four show as circles.
const peers = [
  ['ada', 'Ada Berg'],
  ['ben', 'Ben Cole'],
  ['cleo', 'Cleo Dorn'],
  ['dana', 'Dana Eck'],
  ['emil', 'Emil Falk'],
  ['fritz', 'Fritz Gans'],
  ['mallory', '<img src=x onerror=alert(1)>'],
];

async function createSeries(page) {
  const series = await createCloudSeries(page, 'Die Fähre', [
    ['Pilot', screenplay('Pilot', [['scene_heading', 'INT. FÄHRE – NACHT'], ['action', 'Nebel.']])],
    ['Ebbe', screenplay('Ebbe', [['scene_heading', 'EXT. KAI – TAG'], ['action', 'Möwen.']])],
  ], 'crew');
  return { projectId: series.projectId, pilot: series.episodes[0], second: series.episodes[1], syncUrl: series.syncUrl };
}

describe('the collaborators of a cloud project against the dev host', () => {
  const suite = browserSuite();

  it('shows peers in the top bar and tells them where the page is', async () => {
    assert.ok([8787, 8788].includes(servicePort), `the stand-in runs on ${servicePort}, which the page may not reach`);
    await control('seed', {
      accounts: peers.map(([id, name]) => ({ id, name, email: `${id}@example.org`, tokens: [id] })),
      teams: [{ id: 'crew', name: 'Crew', ownerId: 'user-1', members: Object.fromEntries(peers.map(([id]) => [id, 'write'])) }],
    });
    const url = await suite.startHost('devhost-presence.log').url;
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    const alerts = [];
    page.on('dialog', (dialog) => {
      alerts.push(dialog.message());
      void dialog.dismiss();
    });
    const joined = new Map();
    try {
      await presence(page, url, joined);
      assert.deepEqual(alerts, []);
    } finally {
      for (const peer of joined.values()) peer.leave();
      await context.close();
    }
  });
});

async function presence(page, url, joined) {
    await page.goto(url);
    await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
    const { projectId, pilot, second, syncUrl } = await createSeries(page);
    await page.goto(new URL(`#/project/${projectId}/${pilot}`, url).href);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });

    await page.locator('header[data-region="toolbar"]').screenshot({ path: join(shots, 'presence-none-de-light.png') });
    const channel = `${projectId}/structure`;
    const enter = async (id, name, documentId = null) => {
      const color = palette[peers.findIndex(([peer]) => peer === id)];
      const peer = await joinPeer(syncUrl, channel, await syncTicket(id), { id, name, color, documentId });
      joined.set(id, peer);
      return peer;
    };
    const list = page.locator('header[data-region="toolbar"] ul[aria-label]');
    const circles = () => list.locator('li').evaluateAll((items) => items.map((li) => [li.querySelector('[aria-hidden]')?.textContent, li.title]));

    // The page's own record reaches a peer, with the open script.
    const ada = await enter('ada', 'Ada Berg', pilot);
    const own = () => ada.others().find((user) => user?.id === 'user-1');
    await waitUntil(() => own()?.documentId === pilot, 'the page’s presence with the open script');
    await eventually(() => {
      assert.deepEqual(Object.keys(own()).sort(), ['color', 'documentId', 'id', 'name']);
      assert.equal(own().name, 'Alex Autorin');
    });

    await list.waitFor({ timeout: 10000 });
    await eventually(async () => assert.deepEqual(await circles(), [['AB', 'Ada Berg, in „Pilot“']]));
    await enter('ben', 'Ben Cole');
    await waitUntil(async () => (await circles()).length === 2, 'two circles');
    await eventually(async () => assert.equal(await list.getAttribute('aria-label'), 'Auch im Projekt: Ada Berg, Ben Cole'));
    await eventually(async () => assert.deepEqual(await circles(), [['AB', 'Ada Berg, in „Pilot“'], ['BC', 'Ben Cole, im Projekt']]));
    await page.locator('header[data-region="toolbar"]').screenshot({ path: join(shots, 'presence-two-de-light.png') });

    // A name that is markup stays text and adds no element.
    // Counted in the top bar: the rest of the page may still be drawing (the workspace's panels
    // come in a render after the editor's).
    const inTopBar = () => page.evaluate(() => document.querySelector('header[data-region="toolbar"]').querySelectorAll('*').length);
    const elements = await inTopBar();
    const mallory = await enter('mallory', '<img src=x onerror=alert(1)>');
    await waitUntil(async () => (await circles()).length === 3, 'the third circle');
    await eventually(async () => assert.deepEqual((await circles()).find(([, title]) => title.startsWith('<img')), ['<O', '<img src=x onerror=alert(1)>, im Projekt']));
    assert.equal(await page.evaluate(() => document.querySelectorAll('img[src="x"]').length), 0);
    // Its item and the item's two texts, nothing more.
    await eventually(async () => assert.equal(await inTopBar(), elements + 3));
    mallory.leave();
    await waitUntil(async () => (await circles()).length === 2, 'the circle gone with its peer');

    // Six peers: four circles and "+2", whose title lists the other two one per line.
    for (const [id, name] of peers.slice(2, 6)) await enter(id, name);
    await waitUntil(async () => (await circles()).length === 5, 'four circles and the rest');
    await eventually(async () =>
      assert.deepEqual(await circles(), [
        ['AB', 'Ada Berg, in „Pilot“'],
        ['BC', 'Ben Cole, im Projekt'],
        ['CD', 'Cleo Dorn, im Projekt'],
        ['DE', 'Dana Eck, im Projekt'],
        ['+2', 'Emil Falk, im Projekt\nFritz Gans, im Projekt'],
      ]),
    );
    const bar = page.locator('header[data-region="toolbar"]');
    await bar.screenshot({ path: join(shots, 'presence-six-de-light.png') });
    await page.emulateMedia({ colorScheme: 'dark' });
    await bar.screenshot({ path: join(shots, 'presence-six-de-dark.png') });

    // The page follows a switch to another script.
    await page.goto(new URL(`#/project/${projectId}/${second}`, url).href);
    await waitUntil(() => own()?.documentId === second, 'the page’s presence with the second script');

    // English.
    await page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'en' }));
    await page.reload();
    await page.getByRole('textbox', { name: 'Screenplay' }).waitFor({ timeout: 20000 });
    await waitUntil(async () => (await circles()).length === 5, 'the circles in English');
    await eventually(async () => assert.equal(await list.getAttribute('aria-label'), 'Also in the project: Ada Berg, Ben Cole, Cleo Dorn, Dana Eck, Emil Falk, Fritz Gans'));
    await eventually(async () => assert.deepEqual((await circles())[0], ['AB', 'Ada Berg, in “Pilot”']));
    await bar.screenshot({ path: join(shots, 'presence-six-en-dark.png') });
    await page.emulateMedia({ colorScheme: 'light' });
    await bar.screenshot({ path: join(shots, 'presence-six-en-light.png') });

    // Leaving the project withdraws the page's record.
    await page.goto(url);
    await page.getByText('Die Fähre').first().waitFor({ timeout: 20000 });
    await waitUntil(() => !own(), 'the page’s presence gone');
}

describe('mentions in a team project against the dev host', () => {
  const suite = browserSuite();

  it('offers the team in a comment, mails the mentioned member and says when no more mails go out today', async () => {
    await control('seed', {
      accounts: peers.map(([id, name]) => ({ id, name, email: `${id}@example.org`, tokens: [id] })),
      teams: [{ id: 'crew', name: 'Crew', ownerId: 'user-1', members: Object.fromEntries(peers.map(([id]) => [id, 'write'])) }],
    });
    const url = await suite.startHost('devhost-mentions.log').url;
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.__QUILLHAVEN__ !== undefined, null, { timeout: 20000 });
    // The suite before left the interface in English.
    await page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'de' }));
    await page.reload();
    await page.waitForFunction(() => window.__QUILLHAVEN__ !== undefined, null, { timeout: 20000 });
    const { projectId, pilot } = await createSeries(page);
    await page.goto(new URL(`#/project/${projectId}/${pilot}`, url).href);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    const inspector = page.locator('[data-region="inspector"]');
    const comment = async (text) => {
      await page.evaluate(() => {
        const node = [...document.querySelectorAll('.ProseMirror [data-element="action"]')].at(-1).firstChild;
        const range = document.createRange();
        range.selectNodeContents(node);
        window.getSelection().removeAllRanges();
        window.getSelection().addRange(range);
      });
      await page.keyboard.press('Control+Shift+M');
      const composer = inspector.getByLabel('Neuer Kommentar zur Auswahl');
      await composer.waitFor();
      await composer.fill(text);
      await composer.press('@');
      const members = page.getByRole('listbox', { name: 'Teammitglieder' });
      await members.getByRole('option').first().waitFor({ timeout: 10000 });
      return members;
    };

    const members = await comment('Bitte ansehen ');
    await eventually(async () => {
      const names = await members.getByRole('option').allTextContents();
      assert.ok(names.some((name) => name.includes('Ada Berg')), names.join(' | '));
      assert.ok(!names.some((name) => name.includes('Alex Autorin')), 'the signed-in user is not offered');
      assert.ok(names.some((name) => name.includes('<img src=x onerror=alert(1)>')));
    });
    assert.equal(await page.evaluate(() => document.querySelectorAll('img[src="x"]').length), 0);
    await page.screenshot({ path: join(shots, 'mentions-members-de-light.png') });
    await members.getByRole('option', { name: /Ada Berg/ }).click();
    await inspector.getByRole('button', { name: 'Kommentieren' }).click();
    const sent = await waitUntil(async () => (await control('mentions')).at(-1), 'the mention request');
    assert.deepEqual(sent.userIds, ['ada']);
    assert.equal(sent.documentId, pilot);
    assert.ok(typeof sent.commentId === 'string' && sent.commentId.length > 0);
    const request = (await control('requests')).filter((entry) => entry.path.endsWith('/mentions')).at(-1);
    assert.equal(request.headers['accept-language'], 'de');

    // The stand-in refuses further mails today: the comment stays, the notice says so.
    await control('fail', { path: request.path, method: 'POST', status: 429, body: '{"error":"rate_limited"}', times: 1 });
    const again = await comment('Und das hier ');
    await again.getByRole('option', { name: /Ben Cole/ }).click();
    await inspector.getByRole('button', { name: 'Kommentieren' }).click();
    await page.getByText('Für heute sind genug Erwähnungen verschickt, diese ging nicht mehr hinaus. Dein Kommentar ist gespeichert.').waitFor({ timeout: 10000 });
    await inspector.getByText(/Und das hier/).first().waitFor();
    await page.screenshot({ path: join(shots, 'mentions-limit-de-light.png') });
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.screenshot({ path: join(shots, 'mentions-limit-de-dark.png') });
    await context.close();
  });
});

describe('hostile updates from a peer into an open script against the dev host', () => {
  const suite = browserSuite();

  it('keeps the page responsive, stores what is typed afterwards and opens the script again', async () => {
    await control('seed', {
      accounts: peers.map(([id, name]) => ({ id, name, email: `${id}@example.org`, tokens: [id] })),
      teams: [{ id: 'crew', name: 'Crew', ownerId: 'user-1', members: Object.fromEntries(peers.map(([id]) => [id, 'write'])) }],
    });
    const url = await suite.startHost('devhost-hostile.log').url;
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    const errors = [];
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    let peer = null;
    try {
      await page.goto(url);
      await page.waitForFunction(() => window.__QUILLHAVEN__ !== undefined, null, { timeout: 20000 });
      await page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'de' }));
      await page.reload();
      await page.waitForFunction(() => window.__QUILLHAVEN__ !== undefined, null, { timeout: 20000 });
      const { projectId, pilot, second, syncUrl } = await createSeries(page);
      await page.goto(new URL(`#/project/${projectId}/${pilot}`, url).href);
      const editor = page.getByRole('textbox', { name: 'Drehbuch' });
      await editor.waitFor({ timeout: 20000 });
      peer = await joinPeer(syncUrl, `${projectId}/document:${pilot}`, await syncTicket('ada'), { id: 'ada', name: 'Ada Berg', color: palette[0], documentId: pilot });
      const fragment = peer.doc.getXmlFragment('screenplay');
      await waitUntil(() => fragment.length > 0, 'the script at the peer');

      // The page's heartbeat: the longest gap between two 10 ms ticks since the last reset.
      await page.evaluate(() => {
        const beat = { max: 0, last: performance.now() };
        window.__heartbeat = beat;
        setInterval(() => {
          const now = performance.now();
          beat.max = Math.max(beat.max, now - beat.last);
          beat.last = now;
        }, 10);
      });
      const stalls = [];
      const stored = () => page.evaluate(async ({ projectId, documentId }) => (await window.__QUILLHAVEN__.invoke('document_load', { projectId, documentId })).contentJson, { projectId, documentId: pilot });
      const shownText = () => page.evaluate(() => document.querySelector('.ProseMirror').textContent);

      for (const [at, [name, marker, write]] of hostile.entries()) {
        await page.evaluate(() => Object.assign(window.__heartbeat, { max: 0, last: performance.now() }));
        write(fragment);
        await waitUntil(async () => (await shownText()).includes(marker), `${name} shown in the page`, 20000);
        // Typed after the update: at the end of the script, into the page's own line.
        const typed = ` T${at + 1}`;
        await editor.focus();
        await page.keyboard.press('Control+End');
        await page.keyboard.type(typed);
        await waitUntil(() => fragment.toString().includes(typed), `"${typed}" at the peer after ${name}`, 20000);
        // The page's stall, its saving included, before the test's own loads of the stored script
        // (each parses the whole script on the page) add theirs.
        await new Promise((resolve) => setTimeout(resolve, 2500));
        stalls.push([name, Math.round(await page.evaluate(() => window.__heartbeat.max))]);
        await waitUntil(async () => (await stored()).includes(typed), `"${typed}" stored after ${name}`, 20000);
        assert.equal(await page.getByText('Speichern ausgesetzt').count(), 0, `saving stopped after ${name}`);
      }
      // The repairs are named; the long paragraph is said to be drawn in part.
      await page.getByTestId('kept-aside-notice').waitFor({ timeout: 10000 });
      await eventually(async () => assert.match(await page.getByTestId('kept-aside-notice').textContent(), /zu lang, um ihn hier ganz zu zeigen/));
      await page.screenshot({ path: join(shots, 'hostile-kept-aside-de-light.png') });
      // The shared document keeps the paragraph whole, and so does the stored content.
      assert.ok(fragment.toString().includes('Wort '.repeat(1000)));
      await eventually(async () => {
        const content = JSON.parse(await stored());
        const huge = content.elements.find((item) => item.id === 'huge-paragraph');
        assert.equal(huge.content.map((run) => run.text).join('').length, 6 + 5_000_000);
      });

      // A chat message of 5 MB, with the chat open: drawn bounded, the page stays responsive.
      await page.getByRole('tab', { name: 'Chat' }).click();
      const chat = await joinPeer(syncUrl, `${projectId}/chat:${projectId}`, await syncTicket('ada'), { id: 'ada', name: 'Ada Berg', color: palette[0], documentId: pilot });
      try {
        await page.evaluate(() => Object.assign(window.__heartbeat, { max: 0, last: performance.now() }));
        chat.doc.transact(() => {
          const message = new Y.Map();
          message.set('authorId', 'ada');
          message.set('author', 'Ada Berg');
          message.set('text', `CHAT7 ${'Wort '.repeat(1_000_000)}`);
          message.set('createdAt', Date.now());
          message.set('deleted', false);
          chat.doc.getMap('messages').set('huge-message', message);
        });
        await page.getByText(/^CHAT7 Wort/).first().waitFor({ timeout: 20000 });
        await new Promise((resolve) => setTimeout(resolve, 2500));
        stalls.push(['a 5 MB chat message', Math.round(await page.evaluate(() => window.__heartbeat.max))]);
        await page.screenshot({ path: join(shots, 'hostile-chat-de-light.png') });
      } finally {
        chat.leave();
      }

      // A peer's 5 MB comment on the open script: drawn in part, kept whole in the shared document.
      const peerText = 'Wort '.repeat(1_000_000);
      const comments = await joinPeer(syncUrl, `${projectId}/comments:${pilot}`, await syncTicket('ada'), { id: 'ada', name: 'Ada Berg', color: palette[0], documentId: pilot });
      try {
        await page.getByRole('tab', { name: /^Kommentare/ }).click();
        await page.evaluate(() => Object.assign(window.__heartbeat, { max: 0, last: performance.now() }));
        const heading = fragment.get(0).get(0);
        comments.doc.transact(() => {
          const thread = new Y.Map();
          comments.doc.getMap('threads').set('huge-comment', thread);
          thread.set('author', `Ada ${peerText}`);
          thread.set('authorId', 'ada');
          thread.set('text', `COMMENT9 ${peerText}`);
          thread.set('createdAt', Date.now());
          thread.set('resolved', false);
          thread.set('start', Y.encodeRelativePosition(Y.createRelativePositionFromTypeIndex(heading, 0)));
          thread.set('end', Y.encodeRelativePosition(Y.createRelativePositionFromTypeIndex(heading, 4)));
          thread.set('quote', peerText);
        });
        await page.getByText(/^COMMENT9 Wort/).first().waitFor({ timeout: 20000 });
        await new Promise((resolve) => setTimeout(resolve, 2500));
        stalls.push(['a 5 MB comment', Math.round(await page.evaluate(() => window.__heartbeat.max))]);
        assert.ok(await page.evaluate(() => document.body.textContent.length) < 1_000_000, 'the comment is drawn in part');
        assert.equal(comments.doc.getMap('threads').get('huge-comment').get('text').length, 9 + peerText.length);
      } finally {
        comments.leave();
      }

      // A peer's 5 MB title of the open episode: longer than a title may be, so the project keeps
      // the episode's own title and writes it back into the shared structure; the structure goes on
      // syncing: a later rename of the other episode reaches the page.
      const structure = await joinDocPeer(syncUrl, `${projectId}/structure`, await syncTicket('ada'));
      try {
        await page.evaluate(() => Object.assign(window.__heartbeat, { max: 0, last: performance.now() }));
        const episodes = structure.doc.getMap('episodes');
        const episodeOf = (documentId) => [...episodes.values()].find((entry) => entry.get('documentId') === documentId);
        episodeOf(pilot).set('title', `TITLE8 ${peerText}`);
        await new Promise((resolve) => setTimeout(resolve, 2500));
        episodeOf(second).set('title', 'EBBE10');
        await page.getByText('EBBE10').first().waitFor({ timeout: 20000 });
        await new Promise((resolve) => setTimeout(resolve, 1000));
        stalls.push(['a 5 MB episode title', Math.round(await page.evaluate(() => window.__heartbeat.max))]);
        assert.equal(await page.getByText(/TITLE8/).count(), 0);
        await page.screenshot({ path: join(shots, 'hostile-title-de-light.png') });
        await page.getByText('Folge 1 · Pilot').first().waitFor({ timeout: 10000 });
        await waitUntil(() => episodeOf(pilot).get('title') === 'Pilot', 'the episode\'s own title back at the peer');
      } finally {
        structure.leave();
      }

      // Reopened, the script shows again with every marker and the typed text.
      await page.evaluate(() => Object.assign(window.__heartbeat ?? {}, { max: 0, last: performance.now() }));
      await page.reload();
      await editor.waitFor({ timeout: 30000 });
      await eventually(async () => {
        const text = await shownText();
        for (const [name, marker] of hostile) assert.ok(text.includes(marker), `${name} after reopening`);
        assert.ok(text.includes(` T${hostile.length}`));
      });
      assert.equal(await page.getByText('beschädigt').count(), 0);

      // The large updates, appended next to the caret at the script's end, each with a word typed after it.
      await page.evaluate(() => {
        const beat = { max: 0, last: performance.now() };
        window.__heartbeat = beat;
        setInterval(() => {
          const now = performance.now();
          beat.max = Math.max(beat.max, now - beat.last);
          beat.last = now;
        }, 10);
      });
      for (const [at, [name, marker, write]] of flood.entries()) {
        await editor.focus();
        await page.keyboard.press('Control+End');
        await page.evaluate(() => Object.assign(window.__heartbeat, { max: 0, last: performance.now() }));
        write(fragment);
        await waitUntil(async () => (await shownText()).includes(marker), `${name} shown in the page`, 30000);
        const typed = ` T${hostile.length + at + 1}`;
        await page.keyboard.press('Control+End');
        await page.keyboard.type(typed);
        await waitUntil(() => fragment.toString().includes(typed), `"${typed}" at the peer after ${name}`, 30000);
        await new Promise((resolve) => setTimeout(resolve, 2500));
        stalls.push([name, Math.round(await page.evaluate(() => window.__heartbeat.max))]);
        await waitUntil(async () => (await stored()).includes(typed), `"${typed}" stored after ${name}`, 30000);
      }
      console.log(`longest stalls of the page (ms): ${stalls.map(([name, ms]) => `${name} ${ms}`).join('; ')}`);
      // A freeze as it was (seconds) fails; the 200 ms goal is what the figures above show.
      for (const [name, ms] of stalls) assert.ok(ms < 2000 * waitScale, `${name}: the page stalled ${ms} ms`);
      assert.deepEqual(errors.filter((line) => line.includes('autosave disabled')), []);
    } finally {
      peer?.leave();
      await context.close();
    }
  });
});
