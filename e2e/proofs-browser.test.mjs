// The writing proof dialog in headless Chromium against the dev host, signed in through the
// service stand-in: opened from the palette, stamping switched on for the open script (the
// setting holds its entry), typed text counted in the device's writing record, and the dialog
// looked at in both themes and languages. Screenshots go to the screenshot folder.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, createFilm, screenplay } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'proofs-screenshots';
mkdirSync(shots, { recursive: true });

const settingsOf = (page) => page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_get_all', {}));

async function openDialog(page, title) {
  await page.keyboard.press('Control+k');
  await page.getByTestId('command-palette').waitFor();
  await page.keyboard.type(title);
  await page.getByTestId('command-palette').locator('[role="option"]', { hasText: `${title} …` }).click();
  const dialog = page.getByRole('dialog', { name: title });
  await dialog.waitFor();
  return dialog;
}

describe('the writing proof dialog against the dev host', () => {
  const suite = browserSuite();

  it('switches stamping on, counts typed text and shows the dialog in both themes and languages', async () => {
    const url = await suite.startHost('devhost-proofs.log').url;
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 1000 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
    const { projectId, documentId } = await createFilm(page, 'Hafen', screenplay('Hafen', [['scene_heading', 'INT. HAFEN – NACHT'], ['action', 'Regen auf dem Kai.']]), { sceneCount: 1 });
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    const editor = page.getByRole('textbox', { name: 'Drehbuch' });
    await editor.waitFor({ timeout: 20000 });
    await page.locator('[data-element]', { hasText: 'Regen auf dem Kai.' }).first().click();
    await page.keyboard.press('End');
    await page.keyboard.type(' Es tropft.');
    const key = `${projectId}/${documentId}`;
    await page.waitForFunction(
      async (script) => {
        const settings = await window.__QUILLHAVEN__.invoke('settings_get_all', {});
        return Object.values(settings['proof.record']?.[script] ?? {}).some((counts) => counts[0] === 11);
      },
      key,
      { timeout: 15000 },
    );

    let dialog = await openDialog(page, 'Schreibnachweis');
    await dialog.getByText('Schalte zuerst die Zeitstempel für dieses Drehbuch ein.').waitFor();
    await page.screenshot({ path: join(shots, 'proofs-off-de-light.png') });
    await dialog.getByRole('checkbox', { name: /^Zeitstempel für dieses Drehbuch/ }).check();
    await dialog.getByText('Eingeschaltet:', { exact: false }).waitFor();
    await page.waitForFunction(async (script) => {
      const settings = await window.__QUILLHAVEN__.invoke('settings_get_all', {});
      return settings['proof.stamps']?.[script] !== undefined;
    }, key);
    const stamped = (await settingsOf(page))['proof.stamps'][key];
    assert.equal(stamped.last, null);
    assert.deepEqual(stamped.waiting, []);
    await page.screenshot({ path: join(shots, 'proofs-on-de-light.png') });
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.screenshot({ path: join(shots, 'proofs-on-de-dark.png') });
    // The question before the measurement is deleted: cancelled, the counts stay.
    await dialog.getByRole('button', { name: 'Messung löschen' }).click();
    const question = page.getByRole('alertdialog', { name: 'Messung löschen?' });
    await question.waitFor();
    await page.screenshot({ path: join(shots, 'proofs-clear-question-de-dark.png') });
    await question.getByRole('button', { name: 'Abbrechen' }).click();
    await question.waitFor({ state: 'detached' });
    await dialog.getByText('11 Zeichen · 100 % von allem, was hinzukam').waitFor();
    assert.ok(Object.keys((await settingsOf(page))['proof.record'][key]).length > 0);
    await dialog.getByRole('button', { name: 'Fertig' }).click();
    await context.close();

    const english = await suite.browser.newContext({ locale: 'en-US', colorScheme: 'dark', viewport: { width: 1440, height: 1000 } });
    const second = await english.newPage();
    await second.goto(url);
    await second.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'en' }));
    await second.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await second.getByRole('textbox').first().waitFor({ timeout: 20000 });
    dialog = await openDialog(second, 'Writing record');
    assert.equal(await dialog.getByRole('checkbox', { name: /^Time stamps for this script/ }).isChecked(), true);
    await dialog.getByText('11 characters · 100 % of all that came in').waitFor();
    await second.screenshot({ path: join(shots, 'proofs-on-en-dark.png') });
    await second.emulateMedia({ colorScheme: 'light' });
    await second.screenshot({ path: join(shots, 'proofs-on-en-light.png') });
    await english.close();
  });
});
