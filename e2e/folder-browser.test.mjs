// The project folder and drafts in headless Chromium against the dev host: a series with two
// seasons made through the project command; an episode moved up, across the seasons, to the
// trash and back, another deleted from the trash for good; a draft of an episode made, edited,
// compared with the main draft and promoted. Every step is checked in the project file with
// sqlite3 as well as on screen. Screenshots of the folder in both themes and both languages.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, eventually } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'folder-screenshots';
mkdirSync(shots, { recursive: true });

const alphabet = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
const newId = () => [...randomBytes(12)].map((byte) => alphabet[byte % alphabet.length]).join('');

/** An episode with two scenes in which ANNA and, in the pilot, BEN speak. */
function episode(title, speakers) {
  const element = (type, text) => ({ id: newId(), type, content: [{ text }] });
  const elements = [element('scene_heading', `INT. ${title.toUpperCase()} – NACHT`), element('action', `Regen auf dem Dach von ${title}.`)];
  for (const name of speakers) elements.push(element('character', name), element('dialogue', `Ich bin ${name} in ${title}.`));
  elements.push(element('scene_heading', `EXT. GLEIS – TAG`), element('character', 'ANNA'), element('dialogue', 'Der Zug fährt.'));
  return JSON.stringify({
    formatVersion: 1,
    meta: { titlePage: { title, credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' },
    elements,
  });
}

const seasonsInput = [
  { number: 1, title: '', episodes: [['Pilot', ['ANNA', 'BEN']], ['Ebbe', ['ANNA']], ['Flut', ['ANNA']]] },
  { number: 2, title: 'Die Rückkehr', episodes: [['Heimweg', ['ANNA']], ['Abschied', ['ANNA']]] },
];

async function createSeries(page) {
  return page.evaluate(async (seasons) => {
    const documents = [];
    const structure = {
      type: 'series',
      seasons: seasons.map((season) => ({
        number: season.number,
        title: season.title,
        episodes: season.episodes.map(([title, contentJson], at) => {
          const key = `s${season.number}e${at + 1}`;
          documents.push({ key, title, contentJson, contentVersion: 1, summary: { sceneCount: 2, wordCount: 0, pageEstimate: 0.5, characterCount: 2 } });
          return { number: at + 1, title, documentKey: key };
        }),
      })),
    };
    const reply = await window.__QUILLHAVEN__.invoke('project_create', { input: { title: 'Die Brücke', kind: 'series', logline: 'Zwei Städte, ein Fluss.', documents, structure } });
    return reply.id;
  }, seasonsInput.map((season) => ({ ...season, episodes: season.episodes.map(([title, speakers]) => [title, episode(title, speakers)]) })));
}

const projectFile = (projectId) => join(process.env.SCREENPLAY_LIBRARY_DIR, 'projects', `${projectId}.quillhaven`);
const sql = (projectId, query) => execFileSync('sqlite3', ['-readonly', projectFile(projectId), query], { encoding: 'utf8' }).trim();
/** Season number and episode titles in order, live episodes only, from the project file. */
const storedOrder = (projectId) =>
  sql(
    projectId,
    "SELECT s.number || ':' || group_concat(e.title, ',') FROM (SELECT * FROM episodes WHERE trashed_at IS NULL ORDER BY position) e JOIN seasons s ON s.id = e.season_id GROUP BY s.id ORDER BY s.position",
  ).split('\n');

const season = (page, number) => page.locator(`[data-season="${number}"]`);
const rowTitles = (page, number) => season(page, number).getByRole('row').evaluateAll((rows) => rows.map((row) => row.querySelector('[data-ledger-title]')?.textContent ?? ''));

async function episodeAction(page, seasonNumber, name, action) {
  await season(page, seasonNumber).getByRole('button', { name: `Aktionen für ${name}` }).click();
  await page.getByRole('menuitem', { name: action }).click();
}

describe('the project folder against the dev host', () => {
  const suite = browserSuite();

  it('moves, trashes, restores and deletes episodes, and makes, compares and promotes a draft', async () => {
    const host = suite.startHost('devhost-folder.log');
    const url = await host.url;
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
    const projectId = await createSeries(page);
    await page.goto(new URL(`#/project/${projectId}`, url).href);
    await page.getByRole('heading', { level: 1, name: 'Die Brücke' }).waitFor({ timeout: 20000 });
    await page.screenshot({ path: join(shots, 'folder-first-look.png'), fullPage: true });
    await eventually(async () => assert.equal(await page.getByText('2 Staffeln · 5 Folgen · 10 Szenen · ≈ 2 4/8 S.').count(), 1));
    await eventually(async () => assert.deepEqual(await rowTitles(page, 1), ['Pilot', 'Ebbe', 'Flut']));
    // The roles come from the scripts: ANNA speaks in all five episodes, BEN in the pilot.
    await page.getByRole('heading', { name: 'Rollen · 2' }).waitFor();
    await eventually(async () => assert.equal(await page.getByRole('row', { name: /^ANNA/ }).locator('td').innerText(), 'Folge 1 · Pilot, Folge 2 · Ebbe, Folge 3 · Flut, Folge 1 · Heimweg, Folge 2 · Abschied'));
    // A role's short profile leads to its full profile: the characters tab with that role chosen.
    await page.getByRole('button', { name: 'BEN', exact: true }).click();
    const profile = page.getByRole('dialog', { name: 'BEN' });
    await profile.getByRole('button', { name: 'Ganzes Profil' }).click();
    await profile.waitFor({ state: 'detached' });
    await page.waitForURL(/[?&]tab=characters(&|$)/);
    await eventually(async () => assert.equal(await page.getByRole('tab', { name: 'Figuren' }).getAttribute('aria-selected'), 'true'));
    await page.getByRole('option', { name: /^BEN/, selected: true }).waitFor();
    await eventually(async () => assert.equal(await page.getByRole('option', { name: /^ANNA/ }).getAttribute('aria-selected'), 'false'));
    await page.getByRole('tab', { name: 'Übersicht' }).click();
    await page.waitForURL(new RegExp(`#/project/${projectId}$`));
    await page.getByRole('heading', { name: 'Rollen · 2' }).waitFor();

    // The first episode of the first season cannot move up; Ebbe moves up within its season.
    await season(page, 1).getByRole('button', { name: 'Aktionen für Folge 1 · Pilot' }).click();
    await eventually(async () => assert.equal(await page.getByRole('menuitem', { name: 'Nach oben' }).getAttribute('aria-disabled'), 'true'));
    await page.keyboard.press('Escape');
    // Focus comes back to the pilot's row.
    await page.waitForFunction(() => document.activeElement?.closest('[role="row"]')?.querySelector('[data-ledger-title]')?.textContent === 'Pilot');
    await episodeAction(page, 1, 'Folge 2 · Ebbe', 'Nach oben');
    await page.waitForFunction(() => document.querySelector('[data-season="1"] [role="row"]')?.textContent?.includes('Ebbe'));
    await eventually(() => assert.deepEqual(storedOrder(projectId), ['1:Ebbe,Pilot,Flut', '2:Heimweg,Abschied']));

    // The last of season 1 offers the move to season 2 and lands at its start; back again to the end of season 1.
    await episodeAction(page, 1, 'Folge 3 · Flut', 'Nach Die Rückkehr verschieben');
    await page.waitForFunction(() => document.querySelectorAll('[data-season="2"] [role="row"]').length === 3);
    await eventually(async () => assert.deepEqual(await rowTitles(page, 2), ['Flut', 'Heimweg', 'Abschied']));
    await eventually(() => assert.deepEqual(storedOrder(projectId), ['1:Ebbe,Pilot', '2:Flut,Heimweg,Abschied']));
    await episodeAction(page, 2, 'Folge 1 · Flut', 'Nach Staffel 1 verschieben');
    await page.waitForFunction(() => document.querySelectorAll('[data-season="1"] [role="row"]').length === 3);
    await eventually(() => assert.deepEqual(storedOrder(projectId), ['1:Ebbe,Pilot,Flut', '2:Heimweg,Abschied']));

    // Trash and restore Heimweg; trash Abschied and delete it for good.
    await episodeAction(page, 2, 'Folge 1 · Heimweg', 'In den Papierkorb');
    const trash = page.getByTestId('folder-trash');
    await trash.getByRole('heading', { name: 'Papierkorb · 1' }).waitFor();
    await eventually(async () => assert.match(await trash.innerText(), /aus Die Rückkehr · gelöscht heute/));
    await eventually(() => assert.equal(sql(projectId, "SELECT count(*) FROM episodes WHERE title = 'Heimweg' AND trashed_at IS NOT NULL"), '1'));
    await trash.getByRole('button', { name: '„Heimweg“ zurückholen' }).click();
    await trash.waitFor({ state: 'detached' });
    await eventually(() => assert.deepEqual(storedOrder(projectId), ['1:Ebbe,Pilot,Flut', '2:Abschied,Heimweg']));
    await episodeAction(page, 2, 'Folge 1 · Abschied', 'In den Papierkorb');
    await trash.getByRole('button', { name: '„Abschied“ endgültig löschen' }).click();
    const confirm = page.getByRole('alertdialog', { name: 'Folge endgültig löschen?' });
    await eventually(async () => assert.match(await confirm.innerText(), /„Abschied“ wird mit allen Fassungen gelöscht/));
    await confirm.getByRole('button', { name: 'Endgültig löschen' }).click();
    await trash.waitFor({ state: 'detached' });
    await eventually(() => assert.equal(sql(projectId, "SELECT count(*) FROM episodes WHERE title = 'Abschied'"), '0'));
    await eventually(() => assert.equal(sql(projectId, 'SELECT count(*) FROM documents'), '4'));
    await page.screenshot({ path: join(shots, 'folder-light-de.png'), fullPage: true });

    // A draft of the pilot from the overview; the overview stays and lists it below its episode.
    await episodeAction(page, 1, 'Folge 2 · Pilot', 'Neuer Entwurf …');
    const nameDialog = page.getByRole('dialog', { name: 'Neuer Entwurf' });
    await eventually(async () => assert.equal(await nameDialog.getByLabel('Name des Entwurfs').inputValue(), 'Entwurf 2'));
    await nameDialog.getByLabel('Name des Entwurfs').fill('Nachtfassung');
    await nameDialog.getByRole('button', { name: 'Entwurf anlegen' }).click();
    await nameDialog.waitFor({ state: 'detached' });
    await page.waitForFunction(() => [...document.querySelectorAll('[data-season="1"] [role="row"]')].some((row) => row.textContent?.includes('Nachtfassung')));
    await eventually(async () => assert.deepEqual(await rowTitles(page, 1), ['Ebbe', 'Pilot', 'EntwurfNachtfassung', 'Flut']));
    await eventually(() => assert.equal(sql(projectId, "SELECT group_concat(name, ',') FROM (SELECT name FROM drafts ORDER BY created_at, rowid)"), 'Entwurf 1,Nachtfassung'));

    // Open the draft, edit it, and compare it with the main draft.
    await season(page, 1).getByRole('row', { name: /Nachtfassung/ }).click();
    const editor = page.getByRole('textbox', { name: 'Drehbuch' });
    await editor.waitFor({ timeout: 20000 });
    const banner = page.getByTestId('side-draft-banner');
    await eventually(async () => assert.match(await banner.innerText(), /Du schreibst im Entwurf „Nachtfassung“\. Der Hauptentwurf ist „Entwurf 1“\./));
    await eventually(async () => assert.equal(await page.getByRole('button', { name: 'Entwurf: Nachtfassung' }).getAttribute('data-side'), 'true'));
    await page.locator('[data-element="action"]').first().click();
    await page.keyboard.press('End');
    await page.keyboard.type(' Blitze zucken.');
    await page.getByRole('button', { name: 'Entwurf: Nachtfassung' }).click();
    await page.getByRole('menuitem', { name: 'Entwürfe vergleichen …' }).click();
    const compare = page.getByRole('dialog', { name: 'Entwürfe vergleichen' });
    const comparison = compare.getByTestId('draft-comparison');
    await comparison.locator('ins').first().waitFor();
    await eventually(async () => assert.match((await comparison.locator('ins').allInnerTexts()).join(''), /Blitze zucken\./));
    await eventually(async () => assert.match(await comparison.innerText(), /Blitze zucken\./));
    await compare.getByRole('button', { name: 'Von' }).click();
    await page.getByRole('option', { name: 'Nachtfassung' }).click();
    await comparison.getByText('Wähle zwei verschiedene Entwürfe.').waitFor();
    await page.screenshot({ path: join(shots, 'drafts-compare-light-de.png') });
    await compare.getByRole('button', { name: 'Schließen' }).click();

    // Promote it from the banner: the episode now shows the draft, which keeps its edit.
    await banner.getByRole('button', { name: 'Zum Hauptentwurf machen' }).click();
    await banner.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Nachtfassung · Hauptentwurf' }).waitFor();
    await page.getByRole('button', { name: 'Zum Projektordner' }).click();
    await page.getByRole('heading', { level: 1, name: 'Die Brücke' }).waitFor();
    const draftId = sql(projectId, "SELECT document_id FROM drafts WHERE name = 'Nachtfassung'");
    await eventually(() => assert.equal(sql(projectId, "SELECT document_id FROM episodes WHERE title = 'Pilot'"), draftId));
    await eventually(() => assert.match(sql(projectId, `SELECT content_json FROM documents WHERE id = '${draftId}'`), /Blitze zucken\./));
    await page.waitForFunction(() => [...document.querySelectorAll('[data-season="1"] [role="row"]')].some((row) => row.textContent?.includes('Entwurf 1')));
    await eventually(async () => assert.deepEqual(await rowTitles(page, 1), ['Ebbe', 'Pilot', 'EntwurfEntwurf 1', 'Flut']));

    // The material views are tabs of the folder, named in the address.
    await page.getByRole('tab', { name: 'Figuren' }).click();
    await page.waitForURL(/\?tab=characters$/);
    await page.getByRole('tabpanel').getByText('ANNA').first().waitFor({ timeout: 20000 });
    await page.screenshot({ path: join(shots, 'folder-characters-light-de.png') });
    await page.getByRole('tab', { name: 'Übersicht' }).click();
    await page.waitForURL(new RegExp(`#/project/${projectId}$`));

    // The folder in the dark theme and in English.
    for (const [scheme, locale, name] of [
      ['dark', 'de-DE', 'folder-dark-de.png'],
      ['light', 'en-US', 'folder-light-en.png'],
      ['dark', 'en-US', 'folder-dark-en.png'],
    ]) {
      const other = await suite.browser.newContext({ locale, colorScheme: scheme, viewport: { width: 1280, height: 900 } });
      const shown = await other.newPage();
      await shown.goto(new URL(`#/project/${projectId}`, url).href);
      await shown.getByRole('heading', { level: 1, name: 'Die Brücke' }).waitFor({ timeout: 20000 });
      await shown.getByRole('heading', { name: /^(Rollen|Roles) · 2$/ }).waitFor();
      await shown.screenshot({ path: join(shots, name), fullPage: true });
      await other.close();
    }
    await context.close();
  });
});
