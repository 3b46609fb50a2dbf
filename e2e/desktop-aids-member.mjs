// The member's side of the table read that the real window leads (desktop-aids-inner.sh): a dev
// host with its own library folder, signed in as the team member Bea (role "write"), and a
// headless Chromium page on it. It makes the team's film, gives the window's library
// (QH_WINDOW_LIBRARY) a copy linked to the window's account and touches QH_MEMBER_READY; then its
// page waits for the window's invitation, joins, passes ANNA's turn on with Space outside the
// editor, and waits for the reading to end. Prints one JSON line of what the page saw; exits 1
// when a step failed.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { copyCloudProject, createTeamFilm, launchChromium, screenplay, serviceControl, signInLibrary, startHost, waitUntil } from './devhost.mjs';

const seen = { steps: [] };
const hosts = [];
let browser = null;
try {
  await serviceControl('seed', {
    accounts: [{ id: 'bea', name: 'Bea Brandt', email: 'bea@example.org', tokens: ['bea'] }],
    teams: [{ id: 'crew', name: 'Crew', ownerId: 'user-1', members: { bea: 'write' } }],
  });
  signInLibrary(process.env.SCREENPLAY_LIBRARY_DIR, 'bea');
  hosts.push(startHost('devhost-member.log'));
  const url = await hosts[0].url;
  browser = await launchChromium();
  const page = await (await browser.newContext({ locale: 'de-DE', viewport: { width: 1280, height: 800 } })).newPage();
  await page.goto(url);
  await page.getByTestId('library-empty').waitFor({ timeout: 30000 });
  const script = screenplay('Nachtfähre', [
    ['scene_heading', 'INT. FÄHRE – NACHT'],
    ['action', 'Nebel über dem Wasser.'],
    ['character', 'ANNA'],
    ['dialogue', 'Siehst du das Licht?'],
    ['character', 'BEN'],
    ['dialogue', 'Nur den Nebel.'],
  ]);
  const { projectId, documentId } = await createTeamFilm(page, script);
  await copyCloudProject(page, url, projectId, [documentId], [{ library: process.env.QH_WINDOW_LIBRARY, account: 'user-1' }]);
  writeFileSync(process.env.QH_MEMBER_READY, `${projectId} ${documentId}\n`);
  seen.steps.push('ready');

  await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
  await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 30000 });
  const bar = page.getByTestId('table-read-bar');
  // The window reads the aids' scene and checks its spelling first.
  await bar.filter({ hasText: 'Alex Autorin leitet eine Lesung.' }).waitFor({ timeout: 200000 });
  await bar.getByRole('button', { name: 'Teilnehmen' }).click();
  seen.steps.push('joined');
  await bar.filter({ hasText: 'Du bist dran: ANNA' }).waitFor({ timeout: 60000 });
  seen.turn = await page.locator('[data-reading="true"]').textContent();
  await page.evaluate(() => document.activeElement?.blur());
  seen.spaceAt = Date.now();
  await page.keyboard.press('Space');
  await bar.getByRole('button', { name: 'Weiter gesagt' }).waitFor();
  seen.steps.push('passed on');
  await waitUntil(async () => (await bar.textContent()).includes('Die Lesung ist zu Ende.'), 'the end of the reading', 60000);
  seen.steps.push('ended');
  await page.screenshot({ path: join(process.env.QH_MEMBER_SHOTS ?? process.env.HOME, 'desktop-table-read-member.png') });
} catch (failure) {
  seen.error = String(failure?.message ?? failure).split('\n')[0];
  process.exitCode = 1;
} finally {
  await browser?.close();
  for (const host of hosts) await host.stop();
  console.log(JSON.stringify(seen));
}
