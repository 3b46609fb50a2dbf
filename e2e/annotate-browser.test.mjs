// Alternates, images and comments in headless Chromium against the dev host: a dialogue gets a
// new alternate and is switched back to its first words, a PNG file is dropped into the script,
// a passage gets a comment and a reply; all of it is there again after the dev host started
// again. Screenshots in both themes.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, createFilm, eventually } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'annotate-screenshots';
mkdirSync(shots, { recursive: true });

const alphabet = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
const newId = () => [...randomBytes(12)].map((byte) => alphabet[byte % alphabet.length]).join('');

async function createProject(page) {
  const element = (type, text) => ({ id: newId(), type, content: [{ text }] });
  const content = {
    formatVersion: 1,
    meta: { titlePage: { title: 'Regenhaus', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' },
    elements: [
      element('scene_heading', 'INT. KÜCHE – NACHT'),
      element('action', 'Der Regen fällt auf das alte Haus.'),
      element('character', 'ANNA'),
      element('dialogue', 'Ich gehe jetzt.'),
      element('action', 'Sie nimmt den Mantel.'),
    ],
  };
  return createFilm(page, 'Regenhaus', content, { sceneCount: 1, characterCount: 1 });
}

const editorOf = (page) => page.getByRole('textbox', { name: 'Drehbuch' });
const dialogue = (page) => page.locator('[data-element="dialogue"]');
const dialogueText = (page) => dialogue(page).evaluate((node) => [...node.childNodes].filter((child) => !(child instanceof Element && child.classList.contains('qh-alternates'))).map((child) => child.textContent).join(''));

/** Drops a 240 × 160 PNG made by the page's canvas at the start of the action element. */
async function dropPicture(page) {
  await page.evaluate(async () => {
    const canvas = document.createElement('canvas');
    canvas.width = 240;
    canvas.height = 160;
    const context = canvas.getContext('2d');
    context.fillStyle = '#2a6f97';
    context.fillRect(0, 0, 240, 160);
    context.fillStyle = '#e2b341';
    context.fillRect(40, 40, 160, 80);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    const file = new File([blob], 'plan.png', { type: 'image/png' });
    const target = document.querySelectorAll('[data-element="action"]')[1];
    const box = target.getBoundingClientRect();
    const data = new DataTransfer();
    data.items.add(file);
    target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, clientX: box.left + 10, clientY: box.bottom - 2, bubbles: true, cancelable: true }));
  });
}

/** Selects `text` inside the first element that holds it. */
async function selectText(page, text) {
  await page.evaluate((wanted) => {
    const walker = document.createTreeWalker(document.querySelector('.ProseMirror'), NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      const at = node.textContent.indexOf(wanted);
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + wanted.length);
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      return;
    }
    throw new Error(`no text ${wanted}`);
  }, text);
}

describe('alternates, images and comments against the dev host', () => {
  const suite = browserSuite();

  it('switches a dialogue between alternates, takes a dropped PNG in and keeps a comment with its reply across a restart', async () => {
    let host = suite.startHost('devhost-1.log');
    const url = await host.url;
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
    const { projectId, documentId } = await createProject(page);
    const address = new URL(`#/project/${projectId}/${documentId}`, url).href;
    await page.goto(address);
    await editorOf(page).waitFor({ timeout: 20000 });

    // A new alternate through the element menu, then the first words chosen again in the panel.
    await dialogue(page).click();
    await page.keyboard.press('End');
    await page.keyboard.press('Control+e');
    await page.getByRole('menuitem', { name: /Neue Alternative/ }).click();
    await page.locator('.qh-alternates', { hasText: '2/2' }).waitFor();
    await eventually(async () => assert.equal(await dialogueText(page), ''));
    await page.keyboard.type('Ich bleibe hier.');
    await eventually(async () => assert.equal(await dialogueText(page), 'Ich bleibe hier.'));
    await page.locator('.qh-alternates').click();
    const panel = page.getByRole('dialog', { name: 'Alternativen' });
    await panel.waitFor();
    await eventually(async () => assert.equal(await panel.getByText('2 von 2 im Drehbuch').count(), 1));
    await page.screenshot({ path: join(shots, 'annotate-alternates-light.png') });
    await panel.getByRole('button', { name: 'Alternative 1 verwenden' }).click();
    await page.locator('.qh-alternates', { hasText: '1/2' }).waitFor();
    await eventually(async () => assert.equal(await dialogueText(page), 'Ich gehe jetzt.'));
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });

    // A PNG dropped below the middle of the last action goes in after it, stored and shown.
    await dropPicture(page);
    const picture = page.locator('.qh-image img');
    await picture.waitFor({ timeout: 10000 });
    await eventually(async () => assert.equal(await page.locator('[data-element="image"]').count(), 1));
    await eventually(async () => {
      const order = await page.locator('.ProseMirror [data-element]').evaluateAll((nodes) => nodes.map((node) => node.dataset.element));
      assert.deepEqual(order, ['scene_heading', 'action', 'character', 'dialogue', 'action', 'image']);
    });
    await page.locator('.qh-image-controls').waitFor();
    await page.getByRole('group', { name: 'Bild bearbeiten' }).getByLabel('Bildunterschrift').fill('Der Grundriss');
    await page.locator('.qh-image-caption', { hasText: 'Der Grundriss' }).waitFor();

    // A comment on a passage, then a reply.
    await selectText(page, 'alte Haus');
    await page.keyboard.press('Control+Shift+M');
    const inspector = page.locator('[data-region="inspector"]');
    const composer = inspector.getByLabel('Neuer Kommentar zur Auswahl');
    await composer.waitFor();
    await page.waitForFunction(() => document.activeElement?.tagName === 'TEXTAREA');
    await composer.fill('Zu ruhig für den Anfang?');
    await inspector.getByRole('button', { name: 'Kommentieren' }).click();
    const thread = inspector.getByRole('list', { name: 'Kommentare zum Drehbuch' }).getByRole('listitem').first();
    await thread.getByText('Zu ruhig für den Anfang?').waitFor();
    await eventually(async () => assert.equal(await thread.getByRole('button', { name: 'Zur Stelle: „alte Haus“' }).count(), 1));
    await eventually(async () => assert.equal(await page.locator('.ProseMirror [data-comment]').innerText(), 'alte Haus'));
    await thread.getByRole('button', { name: 'Antworten' }).click();
    await thread.getByLabel('Antworten').fill('Lass es so.');
    await thread.getByRole('button', { name: 'Senden' }).click();
    await thread.getByText('Lass es so.').waitFor();
    await eventually(async () => assert.equal(await inspector.getByRole('tab', { name: 'Kommentare · 1' }).count(), 1));
    await page.screenshot({ path: join(shots, 'annotate-comments-light.png') });

    await page.waitForTimeout(2500);
    await context.close();
    await host.stop();

    host = suite.startHost('devhost-2.log');
    const again = await host.url;
    for (const scheme of ['light', 'dark']) {
      const shown = await suite.browser.newContext({ locale: 'de-DE', colorScheme: scheme, viewport: { width: 1440, height: 900 } });
      const reopened = await shown.newPage();
      await reopened.goto(new URL(new URL(address).hash, again).href);
      await editorOf(reopened).waitFor({ timeout: 20000 });
      await reopened.locator('.qh-image img').waitFor({ timeout: 10000 });
      await eventually(async () => {
        const loaded = await reopened.locator('.qh-image img').evaluate((image) => image.decode().then(() => image.naturalWidth));
        assert.equal(loaded, 240);
      });
      await eventually(async () => assert.equal(await reopened.locator('.qh-alternates').innerText(), '1/2'));
      await eventually(async () => assert.equal(await dialogueText(reopened), 'Ich gehe jetzt.'));
      await reopened.locator('.ProseMirror [data-comment]', { hasText: 'alte Haus' }).waitFor();
      await reopened.getByRole('tab', { name: 'Kommentare · 1' }).click();
      await reopened.locator('[data-region="inspector"]').getByText('Lass es so.').waitFor();
      await reopened.screenshot({ path: join(shots, `annotate-${scheme}.png`) });
      await shown.close();
    }
  });
});
