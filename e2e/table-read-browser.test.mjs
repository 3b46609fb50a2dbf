// The table read in headless Chromium against the dev host, signed in through the service
// stand-in (on 8787 or 8788, which the page's policy lets its WebSocket reach). The page leads a
// reading of a team script; a scripted member on the "structure" channel reads ANNA, sees the
// reading record and passes the turn on, and the page moves on by itself. Headless Chromium has
// no voices, so the page's voice turns wait for "Nächstes Element". A reading the member leads
// shows the page an invitation with its roles, and on its turn Space outside the editor passes
// it on while inside the editor it types; once the member's presence has been gone for 30
// seconds of the page's clock, the page takes the reading over, paused. Screenshots of the bar and the roles dialog in
// both themes and languages go to the screenshot folder.
// Then three devices of the team, each a dev host with its own library folder and account: A
// (the owner) leads, B (write) reads ANNA and R (read) reads BEN, both passing their turns on with
// Space; once A's socket is cut, B and R see A missing after 30 seconds and B takes over.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, copyCloudProject, createTeamFilm, eventually, screenplay, signInLibrary, startHost, startTableRead, serviceControl as control, syncTicket as ticketOf, waitUntil } from './devhost.mjs';
import { joinPeer } from '../testing/fake-service/tools/presence-peer.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'table-read-screenshots';
mkdirSync(shots, { recursive: true });
const service = process.env.QUILLHAVEN_API;
const servicePort = Number(new URL(service).port);

const script = screenplay('Nachtfähre', [
  ['scene_heading', 'INT. FÄHRE – NACHT'],
  ['action', 'Nebel über dem Wasser.'],
  ['character', 'ANNA'],
  ['dialogue', 'Siehst du das Licht?'],
  ['character', 'BEN'],
  ['dialogue', 'Nur den Nebel.'],
]);
const bensLine = script.elements[5].id;
// The same with an action after BEN's line, so that the host moves past the last element itself.
const threeVoices = screenplay('Nachtfähre', [...script.elements.map((element) => [element.type, element.content[0].text]), ['action', 'Das Licht erlischt.']]);

describe('the table read against the dev host', () => {
  const suite = browserSuite();

  it('runs a reading with a member who passes the turn on', async () => {
    assert.ok([8787, 8788].includes(servicePort), `the stand-in runs on ${servicePort}, which the page may not reach`);
    await control('seed', {
      accounts: [{ id: 'bea', name: 'Bea Brandt', email: 'bea@example.org', tokens: ['bea'] }],
      teams: [{ id: 'crew', name: 'Crew', ownerId: 'user-1', members: { bea: 'write' } }],
    });
    const url = await suite.startHost('devhost-table-read.log').url;
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    const alerts = [];
    page.on('dialog', (dialog) => {
      alerts.push(dialog.message());
      void dialog.dismiss();
    });
    let member = null;
    try {
      await page.goto(url);
      await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
      const { projectId, documentId, syncUrl } = await createTeamFilm(page, script);
      await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
      await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
      member = await joinPeer(syncUrl, `${projectId}/structure`, await ticketOf('bea'), { id: 'bea', name: 'Bea Brandt', color: '#1971c2', documentId });
      await waitUntil(() => member.others().some((user) => user?.id === 'user-1'), 'the page on the structure channel');
      const record = () => member?.doc.getMap('tableReads').get(documentId) ?? null;

      // The roles dialog: ANNA to the member, from the start of the script.
      await startTableRead(page, 'ANNA', 'Bea Brandt', (dialog) => dialog.screenshot({ path: join(shots, 'dialog-before-de-light.png') }));

      const bar = page.getByTestId('table-read-bar');
      const status = page.getByTestId('table-read-status');
      await waitUntil(() => record() !== null, 'the record at the member');
      await eventually(() => {
        assert.deepEqual(record().host.name, 'Alex Autorin');
        assert.deepEqual(record().assignments, { ANNA: { kind: 'member', id: 'bea', name: 'Bea Brandt' } });
      });
      // No voices here: the voice turns wait for the host.
      await status.filter({ hasText: 'Auf diesem Gerät ist keine Stimme zum Vorlesen installiert.' }).waitFor();
      // The editor marks the element of the turn.
      await eventually(async () => assert.equal(await page.locator('[data-reading="true"]').textContent(), 'INT. FÄHRE – NACHT'));
      await bar.screenshot({ path: join(shots, 'bar-host-problem-de-light.png') });
      const first = record().turn;
      await bar.getByRole('button', { name: 'Nächstes Element' }).click();
      await waitUntil(() => record().turn === first + 1, 'the move to the action');
      await bar.getByRole('button', { name: 'Nächstes Element' }).click();
      await status.filter({ hasText: 'ANNA · Bea Brandt liest' }).waitFor();
      await eventually(async () => assert.equal(await page.locator('[data-reading="true"]').textContent(), 'Siehst du das Licht?'));
      await bar.screenshot({ path: join(shots, 'bar-host-member-de-light.png') });

      // The member passes the turn on; the page moves on by itself to BEN.
      const { id, turn } = record();
      member.awareness.setLocalStateField('tableRead', { documentId, reading: id, session: 'beasDevice01', done: turn });
      await waitUntil(() => record()?.turn === turn + 1, 'the page moving on after the member');
      await status.filter({ hasText: 'Auf diesem Gerät' }).waitFor();
      await eventually(async () => {
        const present = await page.evaluate(() => document.querySelector('[data-testid="table-read-bar"]').textContent);
        assert.ok(!present.includes('Bea Brandt liest'), present);
      });

      // Past the last element the reading ends everywhere.
      await bar.getByRole('button', { name: 'Nächstes Element' }).click();
      await bar.filter({ hasText: 'Die Lesung ist zu Ende.' }).waitFor();
      await waitUntil(() => record() === null, 'the record gone at the member');
      await bar.screenshot({ path: join(shots, 'bar-ended-de-light.png') });
      await page.emulateMedia({ colorScheme: 'dark' });
      await bar.screenshot({ path: join(shots, 'bar-ended-de-dark.png') });
      await bar.getByRole('button', { name: 'Schließen' }).click();
      await bar.waitFor({ state: 'detached' });

      // A reading the member leads: the page is invited with its role, as text.
      const now = Date.now();
      member.doc.getMap('tableReads').set(documentId, {
        id: 'reading-of-bea',
        host: { id: 'bea', name: 'Bea <b>Brandt</b>', session: 'beasDevice01' },
        position: bensLine,
        turn: 1,
        paused: false,
        assignments: { BEN: { kind: 'member', id: 'user-1', name: 'Alex Autorin' } },
        startedAt: now,
        updatedAt: now,
      });
      member.awareness.setLocalStateField('tableRead', { documentId, reading: 'reading-of-bea', session: 'beasDevice01', done: null });
      await bar.filter({ hasText: 'Bea <b>Brandt</b> leitet eine Lesung. Du liest BEN.' }).waitFor();
      assert.equal(await bar.locator('b').count(), 0);
      await bar.screenshot({ path: join(shots, 'bar-invitation-de-dark.png') });

      await page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'en' }));
      await page.reload();
      await page.getByRole('textbox', { name: 'Screenplay' }).waitFor({ timeout: 20000 });
      await bar.filter({ hasText: 'Bea <b>Brandt</b> is leading a table read. You read BEN.' }).waitFor();
      await bar.screenshot({ path: join(shots, 'bar-invitation-en-dark.png') });
      await bar.getByRole('button', { name: 'Join' }).click();
      await bar.filter({ hasText: 'Your turn: BEN' }).waitFor();
      await eventually(async () => assert.ok((await bar.textContent()).includes('Led by Bea <b>Brandt</b>')));
      await eventually(async () => assert.ok((await bar.textContent()).includes('Space or Enter')));
      await page.emulateMedia({ colorScheme: 'light' });
      await bar.screenshot({ path: join(shots, 'bar-member-turn-en-light.png') });
      await page.emulateMedia({ colorScheme: 'dark' });
      await bar.screenshot({ path: join(shots, 'bar-member-turn-en-dark.png') });
      await page.emulateMedia({ colorScheme: 'light' });
      const pagesDone = () => [...member.awareness.getStates().values()].find((state) => state.user?.id === 'user-1')?.tableRead?.done;
      // Space inside the editor types; outside it passes the turn on.
      const editor = page.getByRole('textbox', { name: 'Screenplay' });
      const typed = (await editor.textContent()).length;
      await page.locator('[data-reading="true"]').click();
      await page.keyboard.press('End');
      await page.keyboard.press('Space');
      await waitUntil(async () => (await editor.textContent()).length === typed + 1, 'the blank typed in the editor');
      assert.equal(pagesDone(), null);
      await page.evaluate(() => document.activeElement?.blur());
      await page.keyboard.press('Space');
      await waitUntil(() => pagesDone() === 1, 'the page passing its turn on');
      await eventually(async () => assert.equal(await bar.getByRole('button', { name: 'Passed on' }).isDisabled(), true));
      assert.equal((await editor.textContent()).length, typed + 1);
      await page.getByRole('button', { name: 'Read aloud', exact: true }).click();
      await page.getByRole('menuitem', { name: /Table read with people/ }).click();
      const english = page.getByRole('dialog', { name: 'Table read with people' });
      await english.getByText('Bea <b>Brandt</b> is leading a table read of this script.').waitFor();
      await english.screenshot({ path: join(shots, 'dialog-running-en-light.png') });
      await english.getByRole('button', { name: 'Close' }).click();
      await english.waitFor({ state: 'detached' });

      // The host's device goes without ending the reading: 30 seconds after its presence left, the
      // page may take over, paused at the same place.
      await page.clock.install();
      member.awareness.setLocalState(null);
      await new Promise((resolve) => setTimeout(resolve, 300));
      member.leave();
      member = null;
      await page.clock.fastForward(10_000);
      await bar.filter({ hasText: 'Led by Bea <b>Brandt</b>' }).waitFor();
      await waitUntil(async () => {
        await page.clock.fastForward(5_000);
        return (await bar.textContent()).includes('Bea <b>Brandt</b> is no longer here.');
      }, 'the host missing', 20_000);
      await bar.getByRole('button', { name: 'Stop' }).waitFor();
      await bar.screenshot({ path: join(shots, 'bar-host-away-en-light.png') });
      await page.emulateMedia({ colorScheme: 'dark' });
      await bar.screenshot({ path: join(shots, 'bar-host-away-en-dark.png') });
      await bar.getByRole('button', { name: 'Take over' }).click();
      await bar.getByRole('button', { name: 'Resume the table read' }).waitFor();
      await eventually(async () => assert.ok(!(await bar.textContent()).includes('no longer here')));
      member = await joinPeer(syncUrl, `${projectId}/structure`, await ticketOf('bea'), { id: 'bea', name: 'Bea Brandt', color: '#1971c2', documentId });
      await waitUntil(() => record()?.host.id === 'user-1', 'the record of the new host');
      await eventually(() => assert.deepEqual([record().id, record().paused, record().turn, record().position], ['reading-of-bea', true, 2, bensLine]));
      assert.deepEqual(alerts, []);
    } finally {
      member?.leave();
      await context.close();
    }
  });

  it('runs a reading across three devices of a team: host, writer and reader', async () => {
    await control('seed', {
      accounts: [
        { id: 'bea', name: 'Bea Brandt', email: 'bea@example.org', tokens: ['bea'] },
        { id: 'rudi', name: 'Rudi Rau', email: 'rudi@example.org', tokens: ['rudi'] },
      ],
      teams: [{ id: 'crew', name: 'Crew', ownerId: 'user-1', members: { bea: 'write', rudi: 'read' } }],
    });
    const urlA = await (suite.host ?? suite.startHost('devhost-table-read.log')).url;
    const libraryB = join(process.env.HOME, 'library-b');
    const libraryR = join(process.env.HOME, 'library-r');
    signInLibrary(libraryB, 'bea');
    signInLibrary(libraryR, 'rudi');
    const contexts = [];
    const hosts = [];
    const newPage = async () => {
      const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
      contexts.push(context);
      return [context, await context.newPage()];
    };
    try {
      const [contextA, pageA] = await newPage();
      // A's sockets pass through here, so that the test can cut them and refuse new ones.
      const link = { cut: false, open: [] };
      await contextA.routeWebSocket(/\/sync/, (socket) => {
        if (link.cut) return void socket.close();
        link.open.push(socket);
        socket.connectToServer();
      });
      await pageA.goto(urlA);
      await pageA.waitForFunction(() => window.__QUILLHAVEN__ !== undefined, null, { timeout: 20000 });
      // The first reading left the host's page in English.
      await pageA.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'de' }));
      const { projectId, documentId } = await createTeamFilm(pageA, threeVoices);
      await copyCloudProject(pageA, urlA, projectId, [documentId], [{ library: libraryB, account: 'bea' }, { library: libraryR, account: 'rudi' }]);
      for (const library of [libraryB, libraryR]) hosts.push(startHost(`devhost-table-read-${library.slice(-1)}.log`, { SCREENPLAY_LIBRARY_DIR: library }));
      const [urlB, urlR] = await Promise.all(hosts.map((host) => host.url));
      const [, pageB] = await newPage();
      const [, pageR] = await newPage();
      const devices = [[pageA, urlA], [pageB, urlB], [pageR, urlR]];
      for (const [page, url] of devices) {
        await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
        await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
      }
      const barOf = (page) => page.getByTestId('table-read-bar');
      const reading = (page) => page.locator('[data-reading="true"]').textContent();
      const joinReading = async (page) => {
        await barOf(page).filter({ hasText: 'Alex Autorin leitet eine Lesung.' }).waitFor({ timeout: 20000 });
        await barOf(page).getByRole('button', { name: 'Teilnehmen' }).click();
      };
      const passOn = async (page) => {
        await page.evaluate(() => document.activeElement?.blur());
        await page.keyboard.press('Space');
      };

      // A gives ANNA to B and BEN to R; both join.
      await startTableRead(pageA, 'ANNA', 'Bea Brandt', async (dialog) => {
        await dialog.getByRole('button', { name: /Wer liest BEN/ }).click();
        await pageA.getByRole('option', { name: 'Rudi Rau', exact: true }).click();
      });
      await joinReading(pageB);
      await joinReading(pageR);
      await barOf(pageR).filter({ hasText: 'Leitung: Alex Autorin' }).waitFor();
      const hostBar = barOf(pageA);
      await hostBar.getByTestId('table-read-status').filter({ hasText: 'Auf diesem Gerät ist keine Stimme zum Vorlesen installiert.' }).waitFor();
      for (const [page] of devices) await waitUntil(async () => (await reading(page)) === 'INT. FÄHRE – NACHT', 'the heading marked on every device');
      await hostBar.getByRole('button', { name: 'Nächstes Element' }).click();
      await waitUntil(async () => (await reading(pageB)) === 'Nebel über dem Wasser.', 'the action on B');
      await hostBar.getByRole('button', { name: 'Nächstes Element' }).click();

      // ANNA's turn on B: Space in the editor types, outside it passes the turn on, and A moves on by itself.
      await barOf(pageB).filter({ hasText: 'Du bist dran: ANNA' }).waitFor();
      for (const [page] of devices) await waitUntil(async () => (await reading(page)) === 'Siehst du das Licht?', 'ANNA’s line marked on every device');
      const editorB = pageB.getByRole('textbox', { name: 'Drehbuch' });
      await pageB.locator('[data-reading="true"]').click();
      await pageB.keyboard.press('End');
      await pageB.keyboard.press('Space');
      await editorB.getByText('Siehst du das Licht? ').waitFor();
      await barOf(pageB).getByRole('button', { name: 'Weiter', exact: true }).waitFor();
      await passOn(pageB);
      await barOf(pageB).getByRole('button', { name: 'Weiter gesagt' }).waitFor();

      // BEN's turn on R, who may only read: its pass-on travels on a channel it cannot write.
      await barOf(pageR).filter({ hasText: 'Du bist dran: BEN' }).waitFor({ timeout: 20000 });
      await waitUntil(async () => (await reading(pageA)) === 'Nur den Nebel.', 'A at BEN’s line by itself');
      await passOn(pageR);
      await waitUntil(async () => (await reading(pageA)) === 'Das Licht erlischt.', 'A past BEN’s line by itself');
      await hostBar.getByRole('button', { name: 'Nächstes Element' }).click();
      for (const [page] of devices) await barOf(page).filter({ hasText: 'Die Lesung ist zu Ende.' }).waitFor();
      for (const [page] of devices) await barOf(page).getByRole('button', { name: 'Schließen' }).click();

      // A's socket is cut during a second reading: 30 seconds of B's and R's clocks later A is missing.
      await startTableRead(pageA, 'ANNA', 'Bea Brandt');
      await joinReading(pageB);
      await joinReading(pageR);
      await hostBar.getByRole('button', { name: 'Nächstes Element' }).click();
      for (const [page] of devices) await waitUntil(async () => (await reading(page)) === 'Nebel über dem Wasser.', 'the action marked on every device');
      for (const page of [pageB, pageR]) await page.clock.install();
      link.cut = true;
      for (const socket of link.open.splice(0)) await socket.close();
      for (const page of [pageB, pageR]) {
        await waitUntil(async () => {
          await page.clock.fastForward(5_000);
          return (await barOf(page).textContent()).includes('Alex Autorin ist nicht mehr da.');
        }, 'A missing', 30_000);
      }
      await barOf(pageB).getByRole('button', { name: 'Beenden' }).waitFor();
      assert.equal(await barOf(pageR).getByRole('button', { name: 'Übernehmen' }).count(), 0);
      assert.equal(await barOf(pageR).getByRole('button', { name: 'Beenden' }).count(), 0);
      await eventually(async () => assert.ok((await barOf(pageR).textContent()).includes('Übernehmen kann, wer im Projekt schreiben darf.')));
      await barOf(pageR).screenshot({ path: join(shots, 'bar-host-away-reader-de-light.png') });
      await barOf(pageB).getByRole('button', { name: 'Übernehmen' }).click();
      await barOf(pageB).getByRole('button', { name: 'Lesung fortsetzen' }).waitFor();
      await eventually(async () => assert.equal(await reading(pageB), 'Nebel über dem Wasser.'));
      link.cut = false;
      await hostBar.filter({ hasText: 'Leitung: Bea Brandt' }).waitFor({ timeout: 60000 });
      await barOf(pageR).filter({ hasText: 'Leitung: Bea Brandt' }).waitFor({ timeout: 20000 });
    } finally {
      for (const context of contexts) await context.close();
      for (const host of hosts) await host.stop();
    }
  });
});
