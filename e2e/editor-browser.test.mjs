// The screenplay editor in headless Chromium against the dev host: a new film lands in the
// editor; a short scene is typed with real key presses (a heading through its typed prefix, an
// action, a cue through completion, dialogue, a parenthetical, a transition) and element types
// are switched with Tab and Mod-digits; after the program started again the same elements are
// there with the same types and ids. Writes screenshots of the editor in both themes.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'editor-screenshots';
mkdirSync(shots, { recursive: true });

const view = (locale, colorScheme) => ({ locale, colorScheme, viewport: { width: 1280, height: 900 } });
const documentRoute = /#\/project\/([0-9a-f-]{36})\/([0-9a-f-]{36})$/;

/** The editor's elements as [type, id, text]. */
const elements = (page) =>
  page.locator('[role="textbox"][aria-label="Drehbuch"] > [data-element]').evaluateAll((nodes) =>
    nodes.map((node) => [node.dataset.element, node.dataset.id ?? null, node.textContent]),
  );

async function typeScene(page) {
  const keys = page.keyboard;
  await keys.press('Enter'); // the empty first heading becomes an action
  await keys.type('int. Bahnhof – Nacht');
  await keys.press('Enter');
  await keys.type('Anna wartet am Gleis.');
  await keys.press('Enter');
  await keys.press('Tab'); // empty action → cue
  await keys.type('ANNA');
  await keys.press('Enter');
  await keys.type('Wo bleibt er?');
  await keys.press('Enter');
  await keys.press('Tab');
  await keys.type('AN');
  const list = page.getByRole('listbox', { name: 'Figurenvorschläge' });
  await list.waitFor();
  assert.deepEqual(await list.getByRole('option').allInnerTexts(), ['ANNA']);
  await keys.press('Enter'); // takes the cue and opens a dialogue
  await keys.type('(');
  await keys.type('leise');
  await keys.press('Enter');
  await keys.type('Komm schon.');
  await keys.press('Enter');
  await keys.type('CUT TO:');
  await keys.press('Enter');
  await keys.type('Ein Zettel fällt.');
  await keys.press('Control+2'); // the new heading becomes an action
  await keys.press('Enter');
  await keys.type('ENDE');
  await keys.press('Control+8'); // centered
}

const expectedTypes = [
  ['scene_heading', 'int. Bahnhof – Nacht'],
  ['action', 'Anna wartet am Gleis.'],
  ['character', 'ANNA'],
  ['dialogue', 'Wo bleibt er?'],
  ['character', 'ANNA'],
  ['parenthetical', '(leise)'],
  ['dialogue', 'Komm schon.'],
  ['transition', 'CUT TO:'],
  ['action', 'Ein Zettel fällt.'],
  ['centered', 'ENDE'],
];

describe('the screenplay editor against the dev host', () => {
  const suite = browserSuite();
  let host = null;

  it('types a scene that is there again, element by element, after a restart', async () => {
    host = suite.startHost('devhost-1.log');
    const url = await host.url;
    const context = await suite.browser.newContext(view('de-DE', 'light'));
    const page = await context.newPage();
    await page.goto(url);
    const empty = page.getByTestId('library-empty');
    await empty.waitFor({ timeout: 20000 });
    await empty.getByRole('button', { name: 'Neues Projekt' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByLabel('Titel', { exact: true }).fill('Der letzte Zug');
    await dialog.getByRole('button', { name: 'Projekt anlegen' }).click();
    await page.waitForURL(documentRoute);
    const address = page.url();

    const editor = page.getByRole('textbox', { name: 'Drehbuch' });
    await editor.waitFor({ timeout: 20000 });
    assert.equal(await editor.getAttribute('lang'), 'de');
    await editor.click();
    await typeScene(page);

    const typed = await elements(page);
    assert.deepEqual(typed.map(([type, , text]) => [type, text]), expectedTypes);
    const ids = typed.map(([, id]) => id);
    assert.ok(ids.every((id) => /^[0-9A-Za-z]{12}$/.test(id)), ids.join(' '));
    assert.equal(new Set(ids).size, ids.length);
    assert.equal(await page.getByTestId('gutter-label').innerText(), 'Zentriert');

    // The element menu at the caret, by its key: the current type checked; an action goes back
    // to the editor.
    await page.keyboard.press('Control+e');
    const menu = page.getByRole('menu', { name: 'Elementtyp' });
    await menu.waitFor();
    assert.equal(await menu.getByRole('menuitem', { name: /✓ Zentriert/ }).count(), 1);
    await page.screenshot({ path: join(shots, 'editor-menu-light.png') });
    await menu.getByRole('menuitem', { name: /^Handlung/ }).click();
    await menu.waitFor({ state: 'detached' });
    await page.keyboard.press('Control+8');

    // Saved: the indicator shows a time and no pending dot.
    await page.getByTestId('save-indicator').filter({ hasText: /^Gespeichert \d\d:\d\d$/ }).waitFor({ timeout: 20000 });
    await page.waitForTimeout(1500);
    await context.close();
    await host.stop();

    host = suite.startHost('devhost-2.log');
    const again = await host.url;
    for (const [locale, scheme, name] of [
      ['de-DE', 'light', 'editor-light.png'],
      ['de-DE', 'dark', 'editor-dark.png'],
    ]) {
      const shown = await suite.browser.newContext(view(locale, scheme));
      const reopened = await shown.newPage();
      await reopened.goto(new URL(new URL(address).hash, again).href);
      await reopened.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
      assert.deepEqual(await elements(reopened), typed);
      await reopened.getByRole('textbox', { name: 'Drehbuch' }).click();
      await reopened.keyboard.press('Control+End');
      await reopened.screenshot({ path: join(shots, name) });
      await shown.close();
    }
  });
});
