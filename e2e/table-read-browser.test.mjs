// The table read in headless Chromium against the dev host, signed in through the service
// stand-in (on 8787 or 8788, which the page's policy lets its WebSocket reach). The page leads a
// reading of a team script; a scripted member on the "structure" channel reads ANNA, sees the
// reading record and passes the turn on, and the page moves on by itself. Headless Chromium has
// no voices, so the page's voice turns wait for "Nächstes Element". A reading the member leads
// shows the page an invitation with its roles, and on its turn Space outside the editor passes
// it on while inside the editor it types; once the member's presence has been gone for 30
// seconds of the page's clock, the page takes the reading over, paused. Screenshots of the bar and the roles dialog in
// both themes and languages go to the screenshot folder.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, createTeamFilm, screenplay, startTableRead, serviceControl as control, syncTicket as ticketOf, waitUntil } from './devhost.mjs';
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
      assert.deepEqual(record().host.name, 'Alex Autorin');
      assert.deepEqual(record().assignments, { ANNA: { kind: 'member', id: 'bea', name: 'Bea Brandt' } });
      // No voices here: the voice turns wait for the host.
      await status.filter({ hasText: 'Auf diesem Gerät ist keine Stimme zum Vorlesen installiert.' }).waitFor();
      // The editor marks the element of the turn.
      assert.equal(await page.locator('[data-reading="true"]').textContent(), 'INT. FÄHRE – NACHT');
      await bar.screenshot({ path: join(shots, 'bar-host-problem-de-light.png') });
      const first = record().turn;
      await bar.getByRole('button', { name: 'Nächstes Element' }).click();
      await waitUntil(() => record().turn === first + 1, 'the move to the action');
      await bar.getByRole('button', { name: 'Nächstes Element' }).click();
      await status.filter({ hasText: 'ANNA · Bea Brandt liest' }).waitFor();
      assert.equal(await page.locator('[data-reading="true"]').textContent(), 'Siehst du das Licht?');
      await bar.screenshot({ path: join(shots, 'bar-host-member-de-light.png') });

      // The member passes the turn on; the page moves on by itself to BEN.
      const { id, turn } = record();
      member.awareness.setLocalStateField('tableRead', { documentId, reading: id, session: 'beasDevice01', done: turn });
      await waitUntil(() => record()?.turn === turn + 1, 'the page moving on after the member');
      await status.filter({ hasText: 'Auf diesem Gerät' }).waitFor();
      const present = await page.evaluate(() => document.querySelector('[data-testid="table-read-bar"]').textContent);
      assert.ok(!present.includes('Bea Brandt liest'), present);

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
      assert.ok((await bar.textContent()).includes('Led by Bea <b>Brandt</b>'));
      assert.ok((await bar.textContent()).includes('Space or Enter'));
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
      assert.equal(await bar.getByRole('button', { name: 'Passed on' }).isDisabled(), true);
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
      assert.ok(!(await bar.textContent()).includes('no longer here'));
      member = await joinPeer(syncUrl, `${projectId}/structure`, await ticketOf('bea'), { id: 'bea', name: 'Bea Brandt', color: '#1971c2', documentId });
      await waitUntil(() => record()?.host.id === 'user-1', 'the record of the new host');
      assert.deepEqual([record().id, record().paused, record().turn, record().position], ['reading-of-bea', true, 2, bensLine]);
      assert.deepEqual(alerts, []);
    } finally {
      member?.leave();
      await context.close();
    }
  });
});
