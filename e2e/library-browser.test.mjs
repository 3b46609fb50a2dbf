// The main road in headless Chromium against the dev host, signed in through the fake service:
// the empty library, a new film through the dialog, a series with two episodes, the sample
// project, their cards with statistics, opening one on its route, and the same cards after the
// program started again. Writes screenshots of the library in both themes and languages.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, eventually } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'library-screenshots';
mkdirSync(shots, { recursive: true });

const view = (locale, colorScheme) => ({ locale, colorScheme, viewport: { width: 1280, height: 800 } });
const route = (url, hash) => new URL(hash, url).href;
const documentRoute = /#\/project\/([0-9a-f-]{36})\/([0-9a-f-]{36})$/;

async function createThroughDialog(page, openButton, fill) {
  await openButton.click();
  const dialog = page.getByRole('dialog');
  await fill(dialog);
  await dialog.getByRole('button', { name: 'Projekt anlegen' }).click();
  await page.waitForURL(documentRoute);
  return page.url().match(documentRoute)[1];
}

describe('the main road against the dev host', () => {
  const suite = browserSuite();
  let host = null;

  it('creates a film, a series with two episodes and the sample project; they are there again after a restart', async () => {
    host = suite.startHost('devhost-1.log');
    const url = await host.url;
    const context = await suite.browser.newContext(view('de-DE', 'light'));
    const page = await context.newPage();
    await page.goto(url);

    // The empty library.
    const empty = page.getByTestId('library-empty');
    await empty.waitFor({ timeout: 20000 });
    await eventually(async () => assert.match(await empty.innerText(), /Jede Geschichte beginnt mit einer leeren Seite\./));
    assert.equal(await page.getByRole('banner').getByRole('button', { name: 'Neues Projekt' }).count(), 0);
    await page.screenshot({ path: join(shots, 'library-empty-light.png') });

    // A film through the dialog.
    const filmId = await createThroughDialog(page, empty.getByRole('button', { name: 'Neues Projekt' }), (dialog) =>
      dialog.getByLabel('Titel', { exact: true }).fill('Nachtzug nach Lissabon'),
    );

    // A series with its first episode through the dialog, the second one on the project route.
    await page.goto(route(url, '#/'));
    const header = page.locator('[data-region="topbar"]');
    const seriesId = await createThroughDialog(page, header.getByRole('button', { name: 'Neues Projekt' }), async (dialog) => {
      await dialog.getByLabel('Titel', { exact: true }).fill('Die Brücke');
      await dialog.getByText('Serie', { exact: true }).click();
      await dialog.getByLabel('Erste Folge').fill('Pilot');
    });
    await page.goto(route(url, `#/project/${seriesId}`));
    await page.getByRole('button', { name: 'Neue Folge in Staffel 1' }).click();
    const episodeDialog = page.getByRole('dialog', { name: 'Neue Folge in Staffel 1' });
    await eventually(async () => assert.equal(await episodeDialog.getByLabel('Titel der Folge').getAttribute('placeholder'), 'Folge 2'));
    await episodeDialog.getByLabel('Titel der Folge').fill('Flut');
    await episodeDialog.getByRole('button', { name: 'Anlegen' }).click();
    await page.waitForURL(documentRoute);
    assert.equal(page.url().match(documentRoute)[1], seriesId);
    await page.goto(route(url, `#/project/${seriesId}`));
    const scripts = page.locator('[data-season="1"]');
    await scripts.getByRole('row', { name: /Flut/ }).waitFor();
    await eventually(async () => assert.deepEqual(await scripts.locator('[data-ledger-title]').allInnerTexts(), ['Pilot', 'Flut']));
    await page.screenshot({ path: join(shots, 'project-series-light.png') });

    // The sample project from the header.
    await page.goto(route(url, '#/'));
    await header.getByRole('button', { name: 'Beispielprojekt anlegen' }).click();
    await page.waitForURL(documentRoute);
    await page.goto(route(url, '#/'));

    // Three cards with their statistics; the sample button is gone.
    const card = (title) => page.getByRole('row', { name: new RegExp(title) });
    await card('Sample Project').waitFor();
    await eventually(async () => assert.equal(await page.getByRole('row').count(), 3));
    await eventually(async () => assert.match(await card('Nachtzug nach Lissabon').innerText(), /Spielfilm · 1 Szene\n/));
    await eventually(async () => assert.match(await card('Die Brücke').innerText(), /2 Folgen/));
    await eventually(async () => assert.match(await card('Die Brücke').innerText(), /Serie · 2 Szenen\n/));
    await eventually(async () => assert.match(await card('Sample Project').innerText(), /Serie · \d+ Szenen\n/));
    await eventually(async () => assert.equal(await header.getByRole('button', { name: 'Beispielprojekt anlegen' }).count(), 0));
    await eventually(async () => assert.equal(await header.getByRole('button', { name: /^Konto: / }).count(), 1));
    await page.screenshot({ path: join(shots, 'library-light.png') });

    // Opening a card lands on its route; going back returns to the library.
    await card('Nachtzug nach Lissabon').click();
    await page.waitForURL(new RegExp(`#/project/${filmId}$`));
    await page.getByRole('heading', { name: 'Nachtzug nach Lissabon' }).waitFor();
    await page.getByRole('button', { name: 'Zur Bibliothek' }).click();
    await page.waitForURL(/#\/$/);
    await context.close();
    await host.stop();

    // The program starts again over the same library.
    host = suite.startHost('devhost-2.log');
    const again = await host.url;
    for (const [locale, scheme, name] of [
      ['de-DE', 'dark', 'library-dark.png'],
      ['en-GB', 'light', 'library-en-light.png'],
      ['en-GB', 'dark', 'library-en-dark.png'],
    ]) {
      const shown = await suite.browser.newContext(view(locale, scheme));
      const reopened = await shown.newPage();
      await reopened.goto(again);
      await reopened.getByRole('row', { name: /Sample Project/ }).waitFor({ timeout: 20000 });
      await eventually(async () => assert.equal(await reopened.getByRole('row').count(), 3));
      for (const title of ['Nachtzug nach Lissabon', 'Die Brücke', 'Sample Project']) {
        await eventually(async () => assert.equal(await reopened.getByRole('row', { name: new RegExp(title) }).count(), 1, title));
      }
      await reopened.screenshot({ path: join(shots, name) });
      await shown.close();
    }
  });
});
