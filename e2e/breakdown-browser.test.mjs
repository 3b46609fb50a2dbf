// The breakdown in headless Chromium against the dev host, tried as a new user would: words of a
// script marked as elements with Ctrl+Shift+E and from the inspector, their colours switched off
// and on, the same name in other case linked to the same element; in the folder an element
// renamed, merged and its scene opened, contacts added, searched and deleted, and a place given a
// location. Screenshots in both themes and both languages.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, createFilm, eventually, newElementId } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'breakdown-screenshots';
mkdirSync(shots, { recursive: true });

function script() {
  const element = (type, text) => ({ id: newElementId(), type, content: [{ text }] });
  return {
    formatVersion: 1,
    meta: { titlePage: { title: 'Regenzeit', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' },
    elements: [
      element('scene_heading', 'INT. KÜCHE – NACHT'),
      element('action', 'Mara legt den Koffer und den Schirm auf den Tisch.'),
      element('scene_heading', 'INT. küche  – TAG'),
      element('action', 'Der koffer steht noch da.'),
    ],
  };
}

/** Selects the given occurrence of `text` in the editor through the page's own selection. */
async function selectText(page, text, occurrence = 0) {
  await page.evaluate(
    ({ text, occurrence }) => {
      const editor = document.querySelector('.ProseMirror');
      const walker = document.createTreeWalker(editor, NodeFilter.SHOW_TEXT);
      let seen = 0;
      for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
        const at = node.textContent.indexOf(text);
        if (at < 0) continue;
        if (seen++ < occurrence) continue;
        editor.focus();
        const range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + text.length);
        const selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
        return;
      }
      throw new Error(`no ${text}`);
    },
    { text, occurrence },
  );
  // The selection reaches the editor's state and then the session store at the next frame.
  await page.waitForTimeout(150);
}

const colored = (page) =>
  page.locator('.ProseMirror [data-breakdown]').evaluateAll((spans) => spans.map((span) => [span.textContent, span.dataset.breakdown, getComputedStyle(span).backgroundColor]));

/** Waits for that many runs in the prop colour; a screenshot shows what was there instead. */
async function coloredCount(page, count) {
  await page
    .waitForFunction((count) => document.querySelectorAll('.ProseMirror [data-breakdown="props"]').length === count, count, { timeout: 10000 })
    .catch(async (failure) => {
      await page.screenshot({ path: join(shots, 'failure.png') });
      throw failure;
    });
}

async function markWith(page, dialog, category) {
  await dialog.waitFor();
  // Leaving the name field closes its suggestions, which hide the rest of the dialog from the roles.
  await page.keyboard.press('Tab');
  if (category !== undefined) {
    await dialog.getByRole('button', { name: /Abteilung/ }).click();
    await page.getByRole('option', { name: category, exact: true }).click();
  }
  await dialog.getByRole('button', { name: 'Markieren', exact: true }).click({ timeout: 5000 }).catch(async (failure) => {
    await page.screenshot({ path: join(shots, 'failure.png') });
    throw failure;
  });
  await dialog.waitFor({ state: 'detached' });
}

describe('the breakdown against the dev host', () => {
  const suite = browserSuite();

  it('marks words, keeps one element per name, and edits elements, contacts and places in the folder', async () => {
    const host = suite.startHost('devhost-1.log');
    const url = await host.url;
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1600, height: 1000 } });
    const page = await context.newPage();
    const failures = [];
    page.on('pageerror', (error) => failures.push(error.message));
    await page.goto(url);
    await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
    const { projectId, documentId } = await createFilm(page, 'Regenzeit', script(), { sceneCount: 2, pageEstimate: 1 });
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });

    // A word marked as a prop with the key: it shows in the prop colour.
    await selectText(page, 'Koffer');
    await page.keyboard.press('Control+Shift+E');
    const dialog = page.getByRole('dialog', { name: 'Als Element markieren' });
    await dialog.getByText('„Koffer“').waitFor();
    await page.screenshot({ path: join(shots, 'tag-dialog-light-de.png') });
    await markWith(page, dialog, 'Requisiten');
    await page.waitForFunction(() => document.querySelector('.ProseMirror [data-breakdown="props"]')?.textContent === 'Koffer');
    await eventually(async () => {
      const [[, , tint]] = await colored(page);
      assert.notEqual(tint, 'rgba(0, 0, 0, 0)');
    });

    // The inspector's switch takes the colours away and brings them back.
    const breakdown = page.getByTestId('breakdown-section');
    await breakdown.locator('summary').click();
    const colours = breakdown.getByRole('checkbox', { name: 'Markierungen im Text farbig zeigen' });
    await colours.uncheck();
    await page.waitForFunction(() => document.querySelectorAll('.ProseMirror [data-breakdown]').length === 0);
    await colours.check();
    await page.waitForFunction(() => document.querySelectorAll('.ProseMirror [data-breakdown]').length === 1);

    // A second word through the inspector's button, with the last category preset.
    await selectText(page, 'Schirm');
    await breakdown.getByRole('button', { name: 'Auswahl markieren …' }).click();
    await dialog.getByText('„Schirm“').waitFor();
    await markWith(page, dialog);
    await coloredCount(page, 2);
    await breakdown.getByRole('button', { name: '„Schirm“ im Text zeigen' }).waitFor();
    await page.screenshot({ path: join(shots, 'marked-light-de.png') });

    // The same name in lower case in the second scene links to the same element.
    await selectText(page, 'koffer');
    await page.keyboard.press('Control+Shift+E');
    await dialog.getByText('„koffer“').waitFor();
    await markWith(page, dialog);
    await coloredCount(page, 3);
    await eventually(async () => {
      const tags = await page.locator('.ProseMirror [data-tag]').evaluateAll((spans) => spans.map((span) => [span.textContent, span.dataset.tag]));
      assert.equal(tags.length, 3);
      assert.equal(tags.find(([text]) => text === 'koffer')[1], tags.find(([text]) => text === 'Koffer')[1]);
    });
    // The cursor right after a marked word: the dialog lists its element, whose mark it removes.
    await selectText(page, 'Schirm');
    await page.keyboard.press('ArrowRight');
    await page.waitForTimeout(150);
    await page.keyboard.press('Control+Shift+E');
    await dialog.getByText('Markier zuerst Text im Drehbuch, zum Beispiel ein Requisit oder ein Kostüm.').waitFor();
    await dialog.getByText('Requisiten · Schirm').waitFor();
    await dialog.getByRole('button', { name: 'Markierung „Schirm“ entfernen' }).click();
    await coloredCount(page, 2);
    await dialog.getByRole('button', { name: 'Schließen' }).click();
    // Marked again: the name the catalogue knows links to the same element.
    await selectText(page, 'Schirm');
    await page.keyboard.press('Control+Shift+E');
    await markWith(page, dialog);
    await coloredCount(page, 3);

    // The elements tab: two elements; rename one, merge it into the other, open a scene.
    await page.goto(new URL(`#/project/${projectId}?tab=elements`, url).href);
    const elements = page.getByRole('listbox', { name: 'Elemente' });
    await elements.getByRole('option').first().waitFor({ timeout: 20000 });
    await eventually(async () => assert.deepEqual(await elements.getByRole('option').allInnerTexts(), ['Koffer\n2 Szenen', 'Schirm\n1 Szene']));
    await page.getByText('2 Elemente im Katalog').waitFor();
    await elements.getByRole('option', { name: /Schirm/ }).click();
    const details = page.getByRole('region', { name: 'Element' });
    await details.getByRole('textbox', { name: 'Name' }).fill('Regenschirm');
    await details.getByRole('textbox', { name: 'Beschreibung' }).click();
    await elements.getByRole('option', { name: /Regenschirm/ }).waitFor();
    await details.getByText('Früher auch: Schirm').waitFor();
    await page.screenshot({ path: join(shots, 'elements-light-de.png') });
    await details.getByRole('button', { name: 'Zusammenführen', exact: true }).click();
    const merging = page.getByRole('alertdialog', { name: 'Elemente zusammenführen?' });
    await merging.getByText('„Regenschirm“ geht in „Koffer“ auf', { exact: false }).waitFor();
    await merging.getByRole('button', { name: 'Zusammenführen' }).click();
    await details.getByText('Früher auch: Regenschirm, Schirm').waitFor();
    await eventually(async () => assert.deepEqual(await elements.getByRole('option').allInnerTexts(), ['Koffer\n2 Szenen']));
    await details.getByRole('button', { name: 'Szene 2 öffnen' }).click();
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    await coloredCount(page, 3);

    // Contacts: two added, one found by its job, then deleted.
    await page.goto(new URL(`#/project/${projectId}?tab=contacts`, url).href);
    const add = async (name, department) => {
      await page.getByRole('button', { name: 'Kontakt', exact: true }).click();
      const fresh = page.getByRole('dialog', { name: 'Neuer Kontakt' });
      await fresh.getByRole('textbox', { name: 'Name' }).fill(name);
      if (department !== undefined) {
        await fresh.getByRole('button', { name: /Abteilung/ }).click();
        await page.getByRole('option', { name: department, exact: true }).click();
      }
      await fresh.getByRole('button', { name: 'Anlegen' }).click();
      await fresh.waitFor({ state: 'detached' });
    };
    await page.getByText('Noch keine Kontakte.', { exact: false }).waitFor({ timeout: 20000 });
    await add('Jana Kühn');
    await add('Tom Berg', 'Kamera');
    const people = page.getByRole('listbox', { name: 'Kontakte' });
    await page.getByRole('region', { name: 'Kontakt' }).getByRole('textbox', { name: 'Funktion' }).fill('Erster Kameraassistent');
    // The field writes its draft while typing goes on, at most every 300 ms.
    const listed = ['Jana Kühn', 'Tom Berg\nErster Kameraassistent'];
    await eventually(async () => assert.deepEqual(await people.getByRole('option').allInnerTexts(), listed));
    await page.getByRole('searchbox', { name: 'Kontakte suchen' }).fill('kamera');
    await eventually(async () => assert.deepEqual(await people.getByRole('option').allInnerTexts(), ['Tom Berg\nErster Kameraassistent']));
    await page.screenshot({ path: join(shots, 'contacts-light-de.png') });
    await page.getByRole('button', { name: 'Kontakt löschen' }).click();
    await page.getByRole('alertdialog', { name: 'Kontakt löschen?' }).getByRole('button', { name: 'Kontakt löschen' }).click();
    await page.getByText('Kein Kontakt passt zur Suche.').waitFor();
    await page.getByRole('searchbox', { name: 'Kontakte suchen' }).fill('');
    await eventually(async () => assert.deepEqual(await people.getByRole('option').allInnerTexts(), ['Jana Kühn']));

    // Places: both spellings of the kitchen are one place, which gets a new location.
    await page.goto(new URL(`#/project/${projectId}?tab=places`, url).href);
    const places = page.getByRole('listbox', { name: 'Motive' });
    await places.getByRole('option').first().waitFor({ timeout: 20000 });
    await eventually(async () => assert.deepEqual(await places.getByRole('option').allInnerTexts(), ['KÜCHE\n2 Szenen']));
    const place = page.getByRole('region', { name: 'Motiv' });
    await place.getByRole('button', { name: /Gedreht in/ }).click();
    await page.getByRole('option', { name: 'Neuer Drehort …' }).click();
    await place.getByRole('textbox', { name: 'Name des Drehorts' }).fill('Altbau Kreuzberg');
    await place.getByRole('button', { name: 'Anlegen' }).click();
    await place.getByText('Gilt für alle Motive an diesem Drehort: KÜCHE').waitFor();
    await page.getByText('1 Motiv · 1 Drehort').waitFor();
    await place.getByRole('textbox', { name: 'Adresse' }).fill('Oranienstraße 1, Berlin');
    await page.screenshot({ path: join(shots, 'places-light-de.png') });
    assert.deepEqual(failures, []);

    // The same views in the dark theme and English.
    const english = await suite.browser.newContext({ locale: 'en-US', colorScheme: 'dark', viewport: { width: 1600, height: 1000 } });
    const second = await english.newPage();
    second.on('pageerror', (error) => failures.push(error.message));
    for (const [tab, ready] of [
      ['elements', 'Elements'],
      ['contacts', 'Contacts'],
      ['places', 'Places'],
    ]) {
      await second.goto(new URL(`#/project/${projectId}?tab=${tab}`, url).href);
      await second.getByRole('listbox', { name: ready }).getByRole('option').first().waitFor({ timeout: 20000 });
      await second.screenshot({ path: join(shots, `${tab}-dark-en.png`) });
    }
    await second.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await second.getByRole('textbox', { name: 'Screenplay' }).waitFor({ timeout: 20000 });
    await coloredCount(second, 3);
    await second.screenshot({ path: join(shots, 'marked-dark-en.png') });
    assert.deepEqual(failures, []);
    await english.close();
    await context.close();
  });
});
