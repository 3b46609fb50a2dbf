// The library in headless Chromium against the dev host, signed in through the fake service:
// the empty library, a new film through the dialog, its card after going back, and opening it.
// Writes screenshots of the library in the light and the dark theme.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chromium } from 'playwright-core';

const url = process.env.QH_DEVHOST_URL;
const shots = process.env.QH_SCREENSHOT_DIR ?? 'library-screenshots';
mkdirSync(shots, { recursive: true });

describe('the library against the dev host', () => {
  let browser;
  before(async () => {
    assert.ok(url, 'QH_DEVHOST_URL is set');
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu'] });
  });
  after(async () => browser?.close());

  it('creates a film, shows it as a card and opens it on its route', async () => {
    const context = await browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1200, height: 800 } });
    const page = await context.newPage();
    await page.goto(url);
    const empty = page.getByTestId('library-empty');
    await empty.waitFor({ timeout: 20000 });
    assert.match(await empty.innerText(), /Jede Geschichte beginnt mit einer leeren Seite\./);
    await page.screenshot({ path: join(shots, 'library-empty-light.png') });

    await empty.getByRole('button', { name: 'Neues Projekt' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByLabel('Titel').fill('Nachtzug nach Lissabon');
    await dialog.getByRole('button', { name: 'Projekt anlegen' }).click();
    await page.waitForURL(/#\/project\/[0-9a-f-]{36}\/[0-9a-f-]{36}$/);
    const projectId = new URL(page.url()).hash.split('/')[2];

    await page.goto(new URL('#/', url).href);
    const card = page.getByRole('row', { name: /Nachtzug nach Lissabon/ });
    await card.waitFor();
    // A new screenplay starts with one empty scene heading.
    assert.match(await card.innerText(), /Spielfilm · 1 Szene\n/);
    await page.screenshot({ path: join(shots, 'library-light.png') });

    const dark = await browser.newContext({ locale: 'de-DE', colorScheme: 'dark', viewport: { width: 1200, height: 800 } });
    const darkPage = await dark.newPage();
    await darkPage.goto(url);
    await darkPage.getByRole('row', { name: /Nachtzug nach Lissabon/ }).waitFor({ timeout: 20000 });
    await darkPage.screenshot({ path: join(shots, 'library-dark.png') });
    await dark.close();

    await card.click();
    await page.waitForURL(new RegExp(`#/project/${projectId}$`));
    await page.getByRole('heading', { name: 'Nachtzug nach Lissabon' }).waitFor();
    await page.getByRole('button', { name: 'Zur Bibliothek' }).click();
    await page.waitForURL(/#\/$/);
    await context.close();
  });
});
