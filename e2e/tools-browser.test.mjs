// The editor's tools in headless Chromium against the dev host: a line locked from the context
// menu refuses typing and keeps its text; a word typed while suggesting stays a suggestion until
// it is accepted in the inspector; find and replace steps through the script and replaces every
// match except the one in the locked line. Screenshots in both themes.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, createFilm, eventually } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'tools-screenshots';
mkdirSync(shots, { recursive: true });

const alphabet = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
const newId = () => [...randomBytes(12)].map((byte) => alphabet[byte % alphabet.length]).join('');
const lines = [
  ['scene_heading', 'INT. BAHNHOF – NACHT'],
  ['action', 'Regen fällt auf das Gleis.'],
  ['character', 'ANNA'],
  ['dialogue', 'Der Regen hört nie auf.'],
  ['scene_heading', 'EXT. STRASSE – NACHT'],
  ['action', 'Anna läuft durch den Regen.'],
  ['character', 'BEN'],
  ['dialogue', 'Komm rein.'],
];

async function createProject(page) {
  const content = {
    formatVersion: 1,
    meta: { titlePage: { title: 'Regen', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' },
    elements: lines.map(([type, text]) => ({ id: newId(), type, content: [{ text }] })),
  };
  return createFilm(page, 'Regen', content, { sceneCount: 2, characterCount: 2 });
}

const editorOf = (page) => page.getByRole('textbox', { name: 'Drehbuch' });
const element = (page, index) => editorOf(page).locator('[data-element]').nth(index);
/** An element's own text: without the lock icon and inserted-text widgets. */
const textOf = (page, index) =>
  element(page, index).evaluate((node) => {
    const copy = node.cloneNode(true);
    copy.querySelectorAll('.qh-line-lock, ins.qh-suggestion-inserted').forEach((widget) => widget.remove());
    return copy.textContent;
  });

describe('the editor tools against the dev host', () => {
  const suite = browserSuite();

  it('locks a line, takes a suggestion through to the text, and replaces across the script', async () => {
    const host = suite.startHost('devhost-1.log');
    const url = await host.url;
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
    const { projectId, documentId } = await createProject(page);
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await editorOf(page).waitFor({ timeout: 20000 });

    // Lock the first action from its context menu; typing into it changes nothing.
    await element(page, 1).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Zeile sperren' }).click();
    await element(page, 1).locator('.qh-line-lock').waitFor();
    await eventually(async () => assert.equal(await element(page, 1).getAttribute('data-locked'), ''));
    await element(page, 1).click({ position: { x: 120, y: 8 } });
    await page.keyboard.type('xyz');
    await page.keyboard.press('Backspace');
    assert.equal(await textOf(page, 1), 'Regen fällt auf das Gleis.');
    const notice = page.getByTestId('lock-notice');
    await notice.filter({ hasText: /hat .* gesperrt/ }).waitFor();
    await page.screenshot({ path: join(shots, 'tools-locked-line.png') });

    // Suggest: the typed word is drawn as a suggestion, Enter is refused, the text stays.
    await page.getByRole('button', { name: 'Vorschlagen' }).click();
    const bar = page.getByTestId('suggestion-bar');
    await bar.filter({ hasText: 'Du schlägst vor' }).waitFor();
    await eventually(async () => assert.equal(await page.getByTestId('flow-hints').count(), 0, 'the suggestion bar stands in for the flow hints'));
    await element(page, 3).click();
    await page.keyboard.press('End');
    await page.keyboard.type(' Nie.');
    await page.locator('ins.qh-suggestion-inserted', { hasText: ' Nie.' }).waitFor();
    assert.equal(await textOf(page, 3), 'Der Regen hört nie auf.');
    await page.keyboard.press('Enter');
    await bar.filter({ hasText: 'nur Text innerhalb eines Elements' }).waitFor();
    assert.equal(await editorOf(page).locator('[data-element]').count(), lines.length);
    await page.getByRole('tab', { name: 'Vorschläge · 1' }).click();
    const item = page.getByTestId('suggestions-panel').getByRole('listitem');
    await item.getByRole('button', { name: 'Zur Stelle: „ Nie.“ einfügen' }).waitFor();
    await page.screenshot({ path: join(shots, 'tools-suggestion.png') });
    await bar.getByRole('button', { name: 'Vorschlagen beenden' }).click();
    await bar.waitFor({ state: 'detached' });
    await page.getByTestId('flow-hints').waitFor();
    await item.getByRole('button', { name: 'Annehmen' }).click();
    await page.waitForFunction(() => document.querySelectorAll('ins.qh-suggestion-inserted').length === 0);
    await eventually(async () => assert.equal(await textOf(page, 3), 'Der Regen hört nie auf. Nie.'));
    await page.getByTestId('suggestions-panel').getByText('Entschieden · 1').click();
    await page.getByTestId('suggestions-panel').filter({ hasText: /Angenommen von/ }).waitFor();

    // Find steps through three matches of "regen"; replace-all skips the one in the locked line.
    await element(page, 0).click();
    await page.keyboard.press('Control+h');
    const find = page.getByTestId('find-bar');
    await find.getByRole('textbox', { name: 'Suchen' }).fill('regen');
    await find.getByRole('status').filter({ hasText: '1 von 3' }).waitFor();
    await find.getByRole('textbox', { name: 'Suchen' }).press('Enter');
    await find.getByRole('status').filter({ hasText: '2 von 3' }).waitFor();
    await find.getByRole('textbox', { name: 'Ersetzen durch' }).fill('Schnee');
    await find.getByRole('button', { name: 'Alle ersetzen' }).click();
    await find.getByRole('status').filter({ hasText: '2 ersetzt, 1 in einer gesperrten Zeile übersprungen' }).waitFor();
    await eventually(async () => assert.deepEqual(await Promise.all([1, 3, 5].map((index) => textOf(page, index))), ['Regen fällt auf das Gleis.', 'Der Schnee hört nie auf. Nie.', 'Anna läuft durch den Schnee.']));
    await page.screenshot({ path: join(shots, 'tools-find-light.png') });
    await page.emulateMedia({ colorScheme: 'dark' });
    await find.getByRole('textbox', { name: 'Suchen' }).fill('Schnee');
    await page.screenshot({ path: join(shots, 'tools-find-dark.png') });
    // Escape closes the bar from any of its controls, not only from its fields.
    for (const control of [find.getByRole('button', { name: 'Alle ersetzen' }), find.getByRole('button', { name: 'Suche schließen' })]) {
      await control.focus();
      await page.keyboard.press('Escape');
      await find.waitFor({ state: 'detached' });
      await page.keyboard.press('Control+h');
      await find.waitFor();
    }
    await element(page, 5).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Zeile sperren' }).waitFor();
    await page.screenshot({ path: join(shots, 'tools-menu-dark.png') });
    await page.keyboard.press('Escape');

    await page.waitForTimeout(1500);
    await context.close();
    await host.stop();
  });
});
