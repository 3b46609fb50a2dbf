// The writer's workspace in headless Chromium against the dev host: a 30-page script made through
// the project command, shown on pages whose count matches the inspector's, two speeches split
// across pages with their more label and continued cue, jumps by the navigator and by Mod-g, a
// scene moved by dragging, panels, focus mode and zoom by keys, a header set in its dialog, a
// version kept with Mod-s, and all of it there again after the program started again. Screenshots in both themes at two
// window sizes; A4 and Letter pages laid out as they print at three window widths. In a 190-scene
// script the line at the top stays there across resizes and zoom and after the shots view, a jump
// from the navigator puts its heading near the top with the focus in the editor, and the completion
// list on the last line shown opens above it.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, createCloudSeries, createFilm, dragWithMouse, eventually, screenplay, serviceControl, steadyInView, waitUntil } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'workspace-screenshots';
mkdirSync(shots, { recursive: true });

const alphabet = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
const newId = () => [...randomBytes(12)].map((byte) => alphabet[byte % alphabet.length]).join('');
const words = (count, seed) => Array.from({ length: count }, (_, i) => ['Regen', 'Gleis', 'Zug', 'Licht', 'Koffer', 'Stimme', 'Nacht'][(i + seed) % 7]).join(' ');
const places = ['KÜCHE', 'BAHNHOF', 'STRASSE', 'CAFÉ', 'FLUR', 'DACH', 'KELLER', 'BÜRO'];

/** About 30 A4 pages: 60 short scenes and two speeches long enough to run over a page (more pages with more scenes). */
function script(sceneCount = 60) {
  const element = (type, text, extra = {}) => ({ id: newId(), type, content: [{ text }], ...extra });
  const elements = [];
  for (let scene = 1; scene <= sceneCount; scene += 1) {
    const place = places[scene % places.length];
    elements.push(element('scene_heading', `${scene % 2 ? 'INT.' : 'EXT.'} ${place} ${scene} – ${scene % 3 ? 'NACHT' : 'TAG'}`));
    elements.push(element('action', words(55, scene)));
    elements.push(element('action', words(40, scene + 1)));
    elements.push(element('character', scene % 2 ? 'ANNA' : 'BEN'));
    elements.push(element('dialogue', words(38, scene + 2)));
    if (scene === 3) {
      // Two speeches side by side.
      elements.push(element('character', 'ANNA'));
      elements.push(element('dialogue', words(14, scene)));
      elements.push(element('character', 'BEN', { dual: true }));
      elements.push(element('dialogue', words(9, scene + 3)));
    }
    if (scene === 12 || scene === 30) {
      elements.push(element('action', words(12, scene)));
      elements.push(element('character', scene === 12 ? 'MARTA' : 'JONAS'));
      elements.push(element('dialogue', words(420, scene)));
    }
  }
  return {
    formatVersion: 1,
    meta: {
      titlePage: { title: 'Nachtzug', credit: '', authors: [], source: '', draftDate: '', contact: '' },
      language: 'de',
      formatProfile: 'screenplay-a4',
    },
    elements,
  };
}

async function createProject(page) {
  const content = script();
  return createFilm(page, 'Nachtzug', content, { sceneCount: 60, characterCount: 4 });
}

const view = (colorScheme, width, height) => ({ locale: 'de-DE', colorScheme, viewport: { width, height } });
const editorOf = (page) => page.getByRole('textbox', { name: 'Drehbuch' });
const inspectorTitle = (page) => page.locator('#inspector-scene');

async function pageCountShown(page) {
  const text = await page.getByTestId('document-figures').innerText();
  const match = text.match(/Seite\s+(\d+) von (\d+)/);
  assert.ok(match, text);
  return Number(match[2]);
}

describe('the workspace against the dev host', () => {
  const suite = browserSuite();
  let host = null;

  it('shows a 30-page script on pages and keeps its header, order and layout across a restart', async () => {
    host = suite.startHost('devhost-1.log');
    const url = await host.url;
    const context = await suite.browser.newContext(view('light', 1440, 900));
    const page = await context.newPage();
    await page.goto(url);
    await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
    const { projectId, documentId } = await createProject(page);
    const address = new URL(`#/project/${projectId}/${documentId}`, url).href;
    await page.goto(address);
    // The script opens in slices. A click while it grows finds the editor moving; the click is then
    // tried again with the editor's end scrolled into view and puts the caret into the last scene.
    await page.locator('[role="textbox"][aria-label="Drehbuch"]:not([aria-busy])').waitFor({ timeout: 20000 });
    await page.locator('.qh-page-gap[role="separator"]').first().waitFor();

    // The page count shown is the pagination's: one separator per page after the first.
    await editorOf(page).click();
    await page.keyboard.press('Control+Home');
    await page.screenshot({ path: join(shots, 'workspace-first-look.png') });
    const pages = await eventually(async () => {
      const pages = await pageCountShown(page);
      assert.ok(pages >= 28 && pages <= 34, `pages ${pages}`);
      assert.equal(await page.locator('.qh-page-gap[role="separator"]').count(), pages - 1);
      assert.equal(await page.locator('.qh-page-gap[role="separator"]').last().getAttribute('aria-label'), `Seite ${pages} beginnt`);
      return pages;
    });

    // The two long speeches run over a page: the foot says WEITER, the next head repeats the cue.
    for (const name of ['MARTA', 'JONAS']) {
      const split = page.locator('[data-element="dialogue"] .qh-page-gap', { has: page.locator('.qh-page-continued', { hasText: `${name} (FORTS.)` }) });
      await eventually(async () => {
        assert.equal(await split.count(), 1, name);
        assert.equal(await split.locator('.qh-page-more').innerText(), '(WEITER)');
      });
    }

    // Dual dialogue stands side by side on screen as it prints: both cues on one line, the right
    // speech to the right of the left one.
    const cues = page.locator('[data-element="character"][data-dual]');
    await eventually(async () => {
      assert.equal(await cues.count(), 2);
      const [left, right] = await cues.evaluateAll((nodes) => nodes.map((node) => node.getBoundingClientRect()).map((box) => ({ top: box.top, left: box.left, right: box.right })));
      assert.ok(Math.abs(left.top - right.top) < 1, `cues at ${left.top} and ${right.top}`);
      assert.ok(right.left > left.left, 'the second speech stands to the right');
    });
    await cues.first().scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(shots, 'workspace-dual-dialogue.png') });

    // Jumping by the navigator and by Mod-g.
    const navigator = page.locator('[data-region="navigator"]');
    // Of the 60 scenes the list draws about a screenful, each row as high as the place the list
    // keeps for it (the style sheet's heights and the list's agree, or rows would overlap).
    await eventually(async () => {
      const rows = await navigator.getByRole('row').evaluateAll((nodes) => nodes.map((row) => [row.getBoundingClientRect().height, parseFloat(row.parentElement.style.height)]));
      assert.ok(rows.length > 5 && rows.length < 40, `${rows.length} rows drawn`);
      for (const [drawn, kept] of rows) assert.equal(drawn, kept);
    });
    // The list draws the rows in its view and a few beyond, on the side it last scrolled towards:
    // scene 20, below the view, is scrolled to with the wheel until its row is drawn.
    const row20 = navigator.getByRole('row', { name: /^20 / });
    await waitUntil(async () => {
      if ((await row20.count()) > 0) return true;
      await navigator.getByRole('grid').hover();
      await page.mouse.wheel(0, 200);
      return false;
    }, 'the row of scene 20 drawn');
    await steadyInView(row20);
    await navigator.getByRole('row', { name: /^20 / }).click();
    await inspectorTitle(page).filter({ hasText: 'Szene 20' }).waitFor();
    await page.keyboard.press('Control+g');
    await eventually(async () => assert.equal(await page.evaluate(() => document.activeElement?.id), 'scene-search'));
    await page.keyboard.type('37');
    await eventually(async () => assert.equal(await navigator.getByTestId('scene-count').innerText(), '1 von 60'));
    await page.keyboard.press('Enter');
    await inspectorTitle(page).filter({ hasText: 'Szene 37' }).waitFor();
    await page.locator('#scene-search').fill('');

    // The caret moved into a scene far down brings its row into the navigator's view, though the
    // list draws only the rows near the viewport.
    await page.evaluate(() => {
      const editor = document.querySelector('[role="textbox"][aria-multiline="true"]').editor;
      const heading = editor.view.dom.querySelectorAll(':scope [data-element="scene_heading"]')[49];
      editor.commands.setTextSelection(editor.view.posAtDOM(heading, 0) + 1);
    });
    await inspectorTitle(page).filter({ hasText: 'Szene 50' }).waitFor();
    await page.waitForFunction(() => {
      const region = document.querySelector('[data-region="navigator"]').getBoundingClientRect();
      const row = document.querySelector('[data-region="navigator"] [data-current]')?.getBoundingClientRect();
      return row !== undefined && row.top >= region.top && row.bottom <= region.bottom;
    });
    await eventually(async () => assert.match(await navigator.locator('[data-current]').innerText(), /^50\b/));
    await page.evaluate(() => {
      // The start of the first element, in the editor's groups or not.
      const { editor } = document.querySelector('[role="textbox"][aria-multiline="true"]');
      editor.chain().setTextSelection(editor.view.posAtDOM(editor.view.dom.querySelector('[data-element]'), 0)).scrollIntoView().run();
    });
    await inspectorTitle(page).filter({ hasText: 'Szene 1' }).waitFor();

    // The way back from another view returns to where the writer was: the breadcrumb's document
    // leads back to the script, and the script opened again from the project folder goes back to
    // the scene the caret stood in, its heading at the top of the view.
    const headingTop = (number) =>
      page.evaluate((at) => {
        const heading = document.querySelectorAll('.ProseMirror [data-element="scene_heading"]')[at - 1].getBoundingClientRect();
        return heading.top - document.querySelector('main').getBoundingClientRect().top;
      }, number);
    await page.evaluate(() => {
      const editor = document.querySelector('[role="textbox"][aria-multiline="true"]').editor;
      const heading = editor.view.dom.querySelectorAll(':scope [data-element="scene_heading"]')[19];
      editor.chain().setTextSelection(editor.view.posAtDOM(heading, 0) + 1).scrollIntoView().run();
    });
    await inspectorTitle(page).filter({ hasText: 'Szene 20' }).waitFor();
    const toolbar = page.locator('[data-region="toolbar"]');
    await toolbar.getByRole('radio', { name: 'Shots', exact: true }).dispatchEvent('click');
    await page.getByTestId('shots-view').waitFor();
    for (const scheme of ['dark', 'light']) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.waitForTimeout(300);
      await toolbar.screenshot({ path: join(shots, `topbar-shots-${scheme}.png`) });
    }
    await toolbar.locator('nav').getByRole('button', { name: 'Drehbuch', exact: true }).click();
    await page.getByTestId('shots-view').waitFor({ state: 'detached' });
    await eventually(async () => assert.equal(await toolbar.getByRole('radio', { name: 'Drehbuch', exact: true }).getAttribute('aria-checked'), 'true'));
    await eventually(async () => assert.equal(await toolbar.locator('nav').getByRole('button').count(), 0, 'in the script the breadcrumb names the page it is on'));
    await inspectorTitle(page).filter({ hasText: 'Szene 20' }).waitFor();
    await toolbar.getByRole('radio', { name: 'Shots', exact: true }).dispatchEvent('click');
    await page.getByTestId('shots-view').waitFor();
    await page.getByRole('button', { name: 'Zum Projektordner' }).click();
    await page.getByRole('button', { name: 'Drehbuch öffnen', exact: true }).click();
    await editorOf(page).waitFor({ timeout: 20000 });
    await inspectorTitle(page).filter({ hasText: 'Szene 20' }).waitFor();
    await eventually(async () => {
      const top = await headingTop(20);
      assert.ok(top >= 0 && top <= 120, `heading 20 stands ${top} px below the view's top`);
    });
    await page.evaluate(() => {
      // The start of the first element, in the editor's groups or not.
      const { editor } = document.querySelector('[role="textbox"][aria-multiline="true"]');
      editor.chain().setTextSelection(editor.view.posAtDOM(editor.view.dom.querySelector('[data-element]'), 0)).scrollIntoView().run();
    });
    await inspectorTitle(page).filter({ hasText: 'Szene 1' }).waitFor();

    // Scene 2 dragged above scene 1 (the row drags; its handle serves the keyboard).
    await navigator.getByRole('row', { name: /^2 / }).waitFor();
    await eventually(async () => assert.equal(await navigator.getByRole('button', { name: 'Szene 2 verschieben' }).count(), 1));
    const firstRow = navigator.getByRole('row').first();
    const firstId = await firstRow.getAttribute('data-scene-id');
    await dragWithMouse(page, navigator.getByRole('row', { name: /^2 / }), firstRow, {
      sourcePosition: { x: 60, y: 10 },
      targetPosition: { x: 60, y: 3 },
      // The mark stands at the first row's top: the drop goes before it.
      readyToDrop: () => page.evaluate((id) => document.querySelector(`[data-region="navigator"] [role="row"][data-scene-id="${id}"][data-drop-target="before"]`) !== null, firstId),
    });
    await page.waitForFunction(() => / 2 – /.test(document.querySelector('[data-element="scene_heading"]')?.textContent ?? ''));
    const firstHeadings = () => page.locator('[data-element="scene_heading"]').evaluateAll((nodes) => nodes.slice(0, 2).map((node) => node.textContent));
    const headings = await eventually(async () => {
      const headings = await firstHeadings();
      assert.match(headings[0], / 2 – /);
      assert.match(headings[1], / 1 – /);
      return headings;
    });

    // Alt+Arrow on a row moves its scene, and the focus stays with it: the second row reached
    // from the search field by the arrow keys, moved up and down again.
    // (The list follows the document in a render of its own.)
    await navigator.getByRole('row', { name: /^2 INT\. BAHNHOF 1 / }).waitFor();
    const focusedRow = () => page.evaluate(() => document.activeElement?.closest('[role="row"]')?.getAttribute('aria-label') ?? null);
    await page.locator('#scene-search').focus();
    await page.keyboard.press('ArrowDown');
    await eventually(async () => assert.match((await focusedRow()) ?? '', /^1 EXT\. STRASSE 2 /));
    await page.keyboard.press('ArrowDown');
    await eventually(async () => assert.match((await focusedRow()) ?? '', /^2 INT\. BAHNHOF 1 /));
    for (const [key, order] of [
      ['Alt+ArrowUp', [/ 1 – /, / 2 – /]],
      ['Alt+ArrowDown', [/ 2 – /, / 1 – /]],
    ]) {
      await page.keyboard.press(key);
      await eventually(async () => {
        const shown = await firstHeadings();
        order.forEach((heading, i) => assert.match(shown[i], heading, key));
        assert.match((await focusedRow()) ?? '', key === 'Alt+ArrowUp' ? /^1 INT\. BAHNHOF 1 / : /^2 INT\. BAHNHOF 1 /, key);
      });
    }

    // Panels, focus mode and zoom by the keys.
    await editorOf(page).click();
    await page.keyboard.press('Control+Shift+N');
    await page.keyboard.press('Control+Shift+I');
    await eventually(async () => assert.equal(await page.locator('aside[data-region="navigator"][inert]').count(), 1));
    await eventually(async () => assert.equal(await page.locator('aside[data-region="inspector"][inert]').count(), 1));
    await page.keyboard.press('Control+Shift+N');
    await page.keyboard.press('Control+Shift+I');
    await eventually(async () => assert.equal(await page.getByTestId('flow-hints').count(), 1));
    await page.keyboard.press('Control+Shift+F');
    await eventually(async () => assert.equal(await page.locator('[data-region="toolbar"]').count(), 0));
    await eventually(async () => assert.equal(await page.getByTestId('flow-hints').count(), 0, 'no flow hints in focus mode'));
    await page.keyboard.press('Escape');
    await page.locator('[data-region="toolbar"]').waitFor();
    await eventually(async () => assert.match(await page.getByTestId('flow-hints').innerText(), /Alle Elemente/));

    // The toolbar's element button opens the element menu at the caret.
    const elementButton = page.getByRole('button', { name: /^Elementtyp: / });
    const named = await elementButton.innerText();
    await elementButton.click();
    const elementMenu = page.getByRole('menu', { name: 'Elementtyp' });
    await elementMenu.waitFor();
    await eventually(async () => assert.equal(await elementMenu.getByRole('menuitem', { name: new RegExp(`✓ ${named}`) }).count(), 1));
    await page.keyboard.press('Escape');
    await elementMenu.waitFor({ state: 'detached' });
    const zoom = () => page.locator('[data-page-geometry]').getAttribute('data-zoom-setting');
    await page.keyboard.press('Control+=');
    await page.keyboard.press('Control+=');
    await eventually(async () => assert.equal(await zoom(), '1.25'));
    await page.keyboard.press('Control+-');
    await eventually(async () => assert.equal(await zoom(), '1.1'));

    // A header through the dialog of the export menu.
    await page.getByRole('button', { name: 'Exportieren' }).click();
    await page.getByRole('menuitem', { name: /^PDF/ }).click();
    await page.getByRole('button', { name: 'Kopf- und Fußzeilen …' }).click();
    const dialog = page.getByRole('dialog', { name: 'Kopf- und Fußzeilen' });
    await dialog.getByTestId('hf-header.left').fill('{Titel} – Entwurf');
    await dialog.getByRole('button', { name: 'Übernehmen' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.getByRole('dialog').getByRole('button', { name: 'Abbrechen' }).click();
    const band = page.locator('.qh-page-gap[role="separator"] .qh-page-head .qh-page-band', { hasText: 'Nachtzug – Entwurf' });
    await eventually(async () => assert.equal(await band.count(), pages - 1));

    // Below 720 pixels both panels give way; one shown again is a sheet that Escape closes.
    await page.setViewportSize({ width: 700, height: 800 });
    await page.waitForFunction(() => document.querySelectorAll('aside[data-region]:not([inert])').length === 0);
    await editorOf(page).click();
    await page.keyboard.press('Control+Shift+N');
    const sheet = page.locator('aside[data-region="navigator"]:not([inert])');
    await sheet.waitFor();
    await eventually(async () => assert.equal(await page.getByRole('button', { name: 'Schließen' }).count(), 1));
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.keyboard.press('Control+Shift+N');
    await page.keyboard.press('Control+Shift+I');
    await page.locator('aside[data-region="inspector"]:not([inert])').waitFor();

    // Mod-s keeps a version of what is on screen.
    await editorOf(page).click();
    await page.keyboard.press('Control+s');
    await page.getByTestId('save-indicator').filter({ hasText: 'Version gesichert' }).waitFor();

    await page.waitForTimeout(2500);
    await context.close();
    await host.stop();

    host = suite.startHost('devhost-2.log');
    const again = await host.url;
    for (const [scheme, width, height] of [
      ['light', 1920, 1080],
      ['dark', 1920, 1080],
      ['light', 1024, 640],
      ['dark', 1024, 640],
    ]) {
      const shown = await suite.browser.newContext(view(scheme, width, height));
      const reopened = await shown.newPage();
      await reopened.goto(new URL(new URL(address).hash, again).href);
      await editorOf(reopened).waitFor({ timeout: 20000 });
      // The sheets and their gaps at every width.
      await reopened.locator('.qh-page-gap[role="separator"]').first().waitFor({ state: 'attached' });
      await eventually(async () => assert.equal(await reopened.locator('[data-page-geometry]').getAttribute('data-zoom-setting'), '1.1'));
      await eventually(async () => {
        const kept = await reopened.locator('[data-element="scene_heading"]').evaluateAll((nodes) => nodes.slice(0, 2).map((node) => node.textContent));
        assert.deepEqual(kept, headings);
      });
      await eventually(async () => assert.ok((await reopened.locator('.qh-page-band', { hasText: 'Nachtzug – Entwurf' }).count()) >= pages - 1));
      // The first split speech, with its more label and continued cue where sheets are drawn.
      await reopened.locator('[data-element="dialogue"]', { has: reopened.locator('.qh-page-continued') }).first().scrollIntoViewIfNeeded();
      await reopened.screenshot({ path: join(shots, `workspace-${scheme}-${width}x${height}.png`) });
      await shown.close();
    }

    // The page is the printed page at every window width, in both themes and both page sizes: a
    // line as long as its element's printed width stays on one line and one character more
    // breaks it, the scene numbers stand in the margins, and the paper lies inside the view
    // (not under its scrollbar).
    const printed = [
      { locale: 'de-DE', profile: 'screenplay-a4', language: 'de', heading: 'INT. KÜCHE – NACHT' },
      { locale: 'en-US', profile: 'screenplay-us-letter', language: 'en', heading: 'INT. KITCHEN – NIGHT' },
    ];
    const fill = (length, seed) => {
      let text = words(40, seed);
      while (text.length < length) text += ` ${words(40, seed + 1)}`;
      text = text.slice(0, length);
      return text.endsWith(' ') ? `${text.slice(0, -1)}x` : text;
    };
    const lines = [
      ['action', 60, 1],
      ['action', 61, 2],
      ['dialogue', 35, 1],
      ['dialogue', 36, 2],
    ];
    for (const { locale, profile, language, heading } of printed) {
      const content = screenplay(`Druck ${profile}`, [
        ['scene_heading', heading],
        ...lines.flatMap(([type, length], i) => (type === 'dialogue' ? [['character', 'ANNA'], [type, fill(length, i)]] : [[type, fill(length, i)]])),
        ['scene_heading', 'EXT. DACH – TAG'],
      ]);
      content.meta = { ...content.meta, language, formatProfile: profile };
      const shown = await suite.browser.newContext({ locale, viewport: { width: 1440, height: 900 } });
      const sheet = await shown.newPage();
      await sheet.goto(again);
      await sheet.waitForFunction(() => window.__QUILLHAVEN__ !== undefined);
      const made = await createFilm(sheet, `Druck ${profile}`, content, { sceneCount: 2, characterCount: 1 });
      await sheet.goto(new URL(`#/project/${made.projectId}/${made.documentId}`, again).href);
      await sheet.locator('[data-element="scene_heading"] > .qh-scene-number[data-scene-number="2"]').waitFor({ state: 'attached', timeout: 20000 });
      for (const scheme of ['light', 'dark']) {
        await sheet.emulateMedia({ colorScheme: scheme });
        for (const width of [1024, 1280, 1440]) {
          await sheet.setViewportSize({ width, height: 900 });
          await eventually(async () => {
            const layout = await sheet.evaluate(() => {
              const canvas = document.querySelector('[data-region="editor"]');
              const paper = canvas.querySelector('[data-screenplay-page]').getBoundingClientRect();
              const frame = canvas.getBoundingClientRect();
              const view = { left: frame.left + canvas.clientLeft, right: frame.left + canvas.clientLeft + canvas.clientWidth };
              const elements = [...canvas.querySelectorAll('.ProseMirror [data-element="action"], .ProseMirror [data-element="dialogue"]')];
              const lines = elements.map((node) => `${node.dataset.element} ${node.textContent.length}: ${Math.round(node.getBoundingClientRect().height / parseFloat(getComputedStyle(node).fontSize))}`);
              const numbers = [...canvas.querySelectorAll('[data-element="scene_heading"] > .qh-scene-number')].map((mark) => {
                const box = mark.getBoundingClientRect();
                const before = getComputedStyle(mark, '::before');
                const after = getComputedStyle(mark, '::after');
                const shown = before.display !== 'none' && before.content !== 'none' && after.display !== 'none' && after.content !== 'none';
                const left = box.left + parseFloat(before.left);
                const right = box.right - parseFloat(after.right);
                const inside = (edge) => edge >= Math.max(paper.left, view.left) - 0.5 && edge <= Math.min(paper.right, view.right) + 0.5;
                return shown && inside(left) && inside(right);
              });
              const theme = document.documentElement.getAttribute('data-theme');
              return { theme, lines, numbers, paperInside: paper.left >= view.left - 0.5 && paper.right <= view.right + 0.5 };
            });
            const expected = lines.map(([type, length, count]) => `${type} ${length}: ${count}`);
            assert.deepEqual(layout, { theme: scheme, lines: expected, numbers: [true, true], paperInside: true }, `${profile} ${scheme} ${width}`);
          });
          await sheet.screenshot({ path: join(shots, `printed-${locale}-${scheme}-${width}.png`) });
        }
      }
      await shown.close();
    }

    // The top bar at three widths: the breadcrumb is readable, a status text that appears or
    // changes moves no tool, every icon shows its name as a tooltip, and the warning that saving
    // is off is readable in full.
    for (const [locale, scheme, width] of [
      ['de-DE', 'light', 1440],
      ['de-DE', 'dark', 1280],
      ['de-DE', 'dark', 1024],
      ['en-US', 'dark', 1440],
      ['en-US', 'light', 1280],
      ['en-US', 'light', 1024],
      ['de-DE', 'light', 1920],
      ['en-US', 'dark', 1920],
    ]) {
      const shown = await suite.browser.newContext({ locale, colorScheme: scheme, viewport: { width, height: 900 } });
      const bar = await shown.newPage();
      await bar.goto(new URL(new URL(address).hash, again).href);
      const editor = bar.getByRole('textbox', { name: locale === 'de-DE' ? 'Drehbuch' : 'Screenplay' });
      await editor.waitFor({ timeout: 20000 });
      const toolbar = bar.locator('[data-region="toolbar"]');
      const crumb = toolbar.locator('nav li[aria-current="page"]');
      const title = toolbar.locator('nav li').first();
      for (const item of [title, crumb]) {
        await eventually(async () => {
          const size = await item.evaluate((node) => ({ shown: node.clientWidth, needed: node.scrollWidth }));
          assert.ok(size.shown >= Math.min(size.needed, 60), `${locale} ${width}: breadcrumb ${JSON.stringify(size)}`);
        });
      }
      if (width >= 1440) await eventually(async () => assert.equal(await crumb.evaluate((node) => node.scrollWidth <= node.clientWidth + 1), true, 'the breadcrumb is whole'));

      const tools = () =>
        toolbar.locator('button').evaluateAll((nodes) =>
          nodes.map((node) => {
            const box = node.getBoundingClientRect();
            return `${node.getAttribute('aria-label') ?? node.textContent.trim()} ${Math.round(box.left)} ${Math.round(box.width)}`;
          }),
        );
      const indicator = bar.getByTestId('save-indicator');
      // The caret first goes where the typing happens, so that the element button names the
      // same type before and after.
      await editor.click();
      await bar.keyboard.press('Control+End');
      await bar.waitForTimeout(300);
      const before = await tools();
      const statusBefore = await indicator.innerText();
      await bar.keyboard.type('x');
      await bar.waitForFunction((old) => document.querySelector('[data-testid="save-indicator"]')?.textContent !== old, statusBefore);
      assert.deepEqual(await tools(), before, `${locale} ${width}: the tools stay when the save status changes`);
      await indicator.filter({ hasText: locale === 'de-DE' ? /Gespeichert/ : /Saved/ }).waitFor({ timeout: 20000 });
      assert.deepEqual(await tools(), before, `${locale} ${width}: the tools stay when the save status is shown`);
      // The status is whole or ends in an ellipsis, never cut inside a letter, also where its
      // slot is narrower than the text (as in the desktop's web view at 1024 px): a flex row draws
      // no ellipsis, so the box that clips the text must be a block.
      const clipped = await indicator.evaluate((node) => {
        const slot = node.parentElement;
        const cut = () =>
          [node, ...node.querySelectorAll('*')]
            // (the hidden text for screen readers is a one-pixel box)
            .filter((box) => box.clientWidth > 1 && box.scrollWidth > box.clientWidth + 1)
            .map((box) => ({ display: getComputedStyle(box).display, overflow: getComputedStyle(box).textOverflow, text: box.textContent }))
            .filter((box) => box.overflow !== 'ellipsis' || box.display.includes('flex'));
        const shown = cut();
        const width = slot.style.width;
        slot.style.width = '3rem';
        const narrow = cut();
        slot.style.width = width;
        return [...shown, ...narrow];
      });
      assert.deepEqual(clipped, [], `${locale} ${width}: the save status is cut without an ellipsis`);
      // The time of the last save stays whole, also in the narrow bar's slot: the words beside it give way.
      await indicator.locator('[data-save-time]').waitFor({ timeout: 20000 });
      const timeShown = await indicator.evaluate((node) => {
        const slot = node.parentElement;
        const time = node.querySelector('[data-save-time]');
        const whole = () => {
          const box = time.getBoundingClientRect();
          const inside = (frame) => box.left >= frame.left - 0.5 && box.right <= frame.right + 0.5;
          return box.width > 0 && time.scrollWidth <= time.clientWidth + 1 && inside(node.getBoundingClientRect()) && inside(slot.getBoundingClientRect());
        };
        const shown = whole();
        const width = slot.style.width;
        slot.style.width = '6rem';
        const narrow = whole();
        slot.style.width = width;
        return { text: node.textContent, shown, narrow };
      });
      assert.deepEqual({ shown: timeShown.shown, narrow: timeShown.narrow }, { shown: true, narrow: true }, `${locale} ${width}: the save time is cut in "${timeShown.text}"`);
      await bar.keyboard.press('Backspace');
      await toolbar.screenshot({ path: join(shots, `topbar-${locale}-${scheme}-${width}.png`) });

      // Nothing is cut: the tools need no scrolling, and every one lies whole inside the bar.
      await eventually(async () => {
        const cut = await toolbar.evaluate((node) => {
          const bar = node.getBoundingClientRect();
          const end = node.lastElementChild;
          const tools = [...node.querySelectorAll('button')].filter((button) => button.getBoundingClientRect().width > 0);
          const outside = tools.filter((button) => {
            const box = button.getBoundingClientRect();
            return box.left < bar.left - 0.5 || box.right > Math.min(bar.right, innerWidth) + 0.5 || box.right > end.getBoundingClientRect().right + 0.5;
          });
          return { scrolls: end.scrollWidth > end.clientWidth + 1, outside: outside.map((button) => button.getAttribute('aria-label') ?? button.textContent.trim()) };
        });
        assert.deepEqual(cut, { scrolls: false, outside: [] }, `${locale} ${width}: no tool is cut`);
      });

      // Icons without a visible name show it as a tooltip within the usual delay.
      const icons = await eventually(async () => {
        const icons = await toolbar.locator('button[aria-label]').evaluateAll((nodes) =>
          nodes.filter((node) => node.innerText.trim() === '' && node.getBoundingClientRect().width > 0).map((node) => node.getAttribute('aria-label')),
        );
        assert.ok(icons.length >= 4, icons.join(', '));
        return icons;
      });
      // A labelled tool that shows only its icon for want of room names itself in its tooltip too.
      const shortened = await eventually(async () => {
        const shortened = await toolbar.locator('button:has(> .visually-hidden)').evaluateAll((nodes) =>
          nodes.filter((node) => node.getBoundingClientRect().width > 0).map((node) => node.querySelector(':scope > .visually-hidden').textContent),
        );
        if (width < 1920) assert.ok(shortened.length >= 3, `${locale} ${width}: ${shortened.join(', ')}`);
        return shortened;
      });
      for (const label of [...icons, ...shortened]) {
        const button = icons.includes(label) ? toolbar.locator(`button[aria-label="${label}"]`) : toolbar.locator('button:has(> .visually-hidden)').filter({ hasText: label }).first();
        if (!(await button.isVisible())) continue;
        await bar.mouse.move(0, 500);
        await button.hover();
        await bar.getByRole('tooltip').filter({ hasText: label }).waitFor({ timeout: 1500 });
      }

      // The editor refuses its content (as it did a peer's emptied script): saving is off for good,
      // and the warning stands in full while every tool stays where it was.
      const off = locale === 'de-DE' ? 'Speichern ausgesetzt – Änderungen werden nicht gesichert' : 'Saving stopped – changes are not kept';
      const lost = await createFilm(bar, `Aus ${locale} ${width}`, screenplay('Aus', [['scene_heading', 'INT. FLUR – NACHT'], ['action', 'Stille.']]));
      await bar.goto(new URL(`#/project/${lost.projectId}/${lost.documentId}`, again).href);
      await editor.waitFor({ timeout: 20000 });
      await editor.click();
      await bar.mouse.move(0, 500);
      await bar.waitForTimeout(300);
      const calm = await tools();
      await bar.evaluate(() => {
        const editor = document.querySelector('[role="textbox"][aria-label]').editor;
        editor.emit('contentError', { editor, error: new Error('refused'), disableCollaboration: () => undefined });
      });
      await indicator.filter({ hasText: off }).waitFor({ timeout: 5000 });
      assert.deepEqual(await tools(), calm, `${locale} ${width}: the tools stay when saving is off`);
      await eventually(async () => {
        const warning = await indicator.evaluate((node) => {
          const box = node.getBoundingClientRect();
          const { x, y } = { x: Math.min(box.right - 4, innerWidth - 1), y: box.top + box.height / 2 };
          return { whole: node.scrollWidth <= node.clientWidth + 1 && node.scrollHeight <= node.clientHeight + 1, inside: box.left >= 0 && box.right <= innerWidth, onTop: node.contains(document.elementFromPoint(x, y)) };
        });
        assert.deepEqual(warning, { whole: true, inside: true, onTop: true }, `${locale} ${width}: the warning is readable`);
      });
      await bar.screenshot({ path: join(shots, `saving-off-${locale}-${scheme}-${width}.png`), clip: { x: 0, y: 0, width, height: 140 } });
      await shown.close();
    }

    // The inspector of a team project, with the chat tab and an open comment: at every width and
    // in both languages each tab stands whole on one line inside the panel, with its full name.
    await serviceControl('seed', { teams: [{ id: 'crew', name: 'Crew', ownerId: 'user-1', members: {} }] });
    const maker = await suite.browser.newContext(view('light', 1440, 900));
    const makerPage = await maker.newPage();
    await makerPage.goto(again);
    const team = await createCloudSeries(makerPage, 'Die Fähre', [['Pilot', screenplay('Pilot', [['scene_heading', 'INT. FÄHRE – NACHT'], ['action', 'Nebel über dem Deck.']])]], 'crew');
    await maker.close();
    const teamAddress = new URL(`#/project/${team.projectId}/${team.episodes[0]}`, again).href;
    for (const [locale, names] of [
      ['de-DE', { script: 'Drehbuch', scene: 'Szene', comments: 'Kommentare · 1', suggestions: 'Vorschläge', composer: 'Neuer Kommentar zur Auswahl', send: 'Kommentieren' }],
      ['en-US', { script: 'Screenplay', scene: 'Scene', comments: 'Comments · 1', suggestions: 'Suggestions', composer: 'New comment on the selection', send: 'Comment' }],
    ]) {
      const shown = await suite.browser.newContext({ locale, colorScheme: 'light', viewport: { width: 1440, height: 900 } });
      const page = await shown.newPage();
      await page.goto(teamAddress);
      await page.getByRole('textbox', { name: names.script }).waitFor({ timeout: 20000 });
      const tabs = page.getByRole('tablist', { name: 'Inspector' });
      await tabs.getByRole('tab', { name: /^Chat/ }).waitFor();
      if (locale === 'de-DE') {
        await page.evaluate(() => {
          const text = [...document.querySelectorAll('.ProseMirror [data-element="action"]')].at(-1).firstChild;
          const range = document.createRange();
          range.setStart(text, 0);
          range.setEnd(text, 5);
          getSelection().removeAllRanges();
          getSelection().addRange(range);
        });
        await page.keyboard.press('Control+Shift+M');
        const composer = page.locator('[data-region="inspector"]').getByLabel(names.composer);
        await composer.waitFor();
        await composer.fill('Zu ruhig?');
        await page.locator('[data-region="inspector"]').getByRole('button', { name: names.send, exact: true }).click();
      }
      await tabs.getByRole('tab', { name: names.comments, exact: true }).waitFor();
      for (const width of [1920, 1440, 1280, 1024]) {
        await page.setViewportSize({ width, height: 900 });
        for (const selected of [names.comments, names.scene]) {
          await tabs.getByRole('tab', { name: selected, exact: true }).click();
          await eventually(async () => {
            assert.equal(await tabs.getByRole('tab', { name: selected, exact: true }).getAttribute('aria-selected'), 'true');
            for (const name of [names.scene, names.comments, names.suggestions]) assert.equal(await tabs.getByRole('tab', { name, exact: true }).count(), 1, `${locale} ${width}: the tab ${name}`);
            const faults = await tabs.evaluate((list) => {
              const row = list.getBoundingClientRect();
              const panel = list.closest('[data-region="inspector"]').getBoundingClientRect();
              const faults = list.scrollWidth > list.clientWidth + 1 ? ['the row scrolls'] : [];
              for (const tab of list.querySelectorAll('[role="tab"]')) {
                const box = tab.getBoundingClientRect();
                const lines = new Set();
                const walker = document.createTreeWalker(tab, NodeFilter.SHOW_TEXT);
                for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
                  // Text kept for assistive technology only stands in a box of a pixel.
                  let unseen = false;
                  for (let box = node.parentElement; box !== tab && !unseen; box = box.parentElement) unseen = box.getBoundingClientRect().width <= 1;
                  if (unseen) continue;
                  const range = document.createRange();
                  range.selectNodeContents(node);
                  for (const rect of range.getClientRects()) if (rect.width > 1 && rect.height > 1) lines.add(Math.round((rect.top + rect.bottom) / 4));
                }
                const shown = [...lines];
                const what = tab.textContent;
                if (box.left < Math.max(row.left, panel.left) - 0.5 || box.right > Math.min(row.right, panel.right) + 0.5) faults.push(`${what} is cut`);
                if (tab.scrollWidth > tab.clientWidth + 1) faults.push(`${what} runs over`);
                if (shown.length > 0 && Math.max(...shown) - Math.min(...shown) > 1) faults.push(`${what} wraps`);
                if (shown.length === 0 && !tab.querySelector('svg')) faults.push(`${what} shows nothing`);
              }
              return faults;
            });
            assert.deepEqual(faults, [], `${locale} ${width}, ${selected} chosen`);
          });
        }
        if (width === 1440 || width === 1024) {
          for (const scheme of ['light', 'dark']) {
            await page.emulateMedia({ colorScheme: scheme });
            await page.waitForTimeout(300);
            await page.locator('[data-region="inspector"]').screenshot({ path: join(shots, `inspector-tabs-${locale}-${scheme}-${width}.png`) });
          }
          await page.emulateMedia({ colorScheme: 'light' });
        }
      }
      await shown.close();
    }
  });

  it("keeps the reader's place in a 190-scene script across resizes, zoom, jumps and the shots view", async () => {
    host ??= suite.startHost('devhost-place.log');
    const url = await host.url;
    const context = await suite.browser.newContext(view('light', 1440, 900));
    const page = await context.newPage();
    await page.goto(url);
    await page.locator('main').waitFor({ timeout: 20000 });
    const made = await createFilm(page, 'Langer Zug', script(190), { sceneCount: 190, characterCount: 4 });
    await page.goto(new URL(`#/project/${made.projectId}/${made.documentId}`, url).href);
    await page.locator('[role="textbox"][aria-label="Drehbuch"]:not([aria-busy])').waitFor({ timeout: 20000 });
    await eventually(async () => assert.equal(await page.locator('.ProseMirror [data-element="scene_heading"]').count(), 190));
    await page.locator('[data-windowed]').waitFor();
    const line = () => page.evaluate(() => parseFloat(getComputedStyle(document.querySelector('.ProseMirror [data-element="scene_heading"]')).fontSize));

    // Where a scene's heading stands below the editor region's top once nothing moves any more
    // (20 frames alike: the render window draws the lines near the view over a few frames).
    const settledTop = (number) =>
      page.evaluate(
        (at) =>
          new Promise((resolve) => {
            const canvas = document.querySelector('[data-region="editor"]');
            const read = () => document.querySelectorAll('.ProseMirror [data-element="scene_heading"]')[at - 1].getBoundingClientRect().top - canvas.getBoundingClientRect().top;
            let last = read();
            let still = 0;
            const started = performance.now();
            const step = () => {
              const now = read();
              still = Math.abs(now - last) < 0.5 ? still + 1 : 0;
              last = now;
              if (still >= 20 || performance.now() - started > 8000) resolve(now);
              else requestAnimationFrame(step);
            };
            requestAnimationFrame(step);
          }),
        number,
      );
    // Scene 96 at the top, scrolled there as a reader would, until it stands still.
    await page.evaluate(
      () =>
        new Promise((resolve, reject) => {
          const canvas = document.querySelector('[data-region="editor"]');
          const heading = () => document.querySelectorAll('.ProseMirror [data-element="scene_heading"]')[95];
          let still = 0;
          const started = performance.now();
          const step = () => {
            const offset = heading().getBoundingClientRect().top - canvas.getBoundingClientRect().top;
            if (Math.abs(offset) > 0.5) {
              canvas.scrollTop += offset;
              still = 0;
            } else still += 1;
            if (still >= 20) resolve();
            else if (performance.now() - started > 8000) reject(new Error(`heading 96 stays ${offset} px off the top`));
            else requestAnimationFrame(step);
          };
          step();
        }),
    );
    await eventually(async () => assert.match(await page.locator('.ProseMirror [data-element="scene_heading"]').nth(95).innerText(), / 96 /));
    const tolerance = await line();
    for (const [width, zoomKey] of [
      [1024, null],
      [1440, null],
      [1024, null],
      [1440, null],
      [1440, 'Control+='],
      [1440, 'Control+='],
      [1440, 'Control+-'],
      [1440, 'Control+0'],
    ]) {
      if (zoomKey === null) await page.setViewportSize({ width, height: 900 });
      else await page.keyboard.press(zoomKey);
      const top = await settledTop(96);
      assert.ok(Math.abs(top) <= tolerance, `at ${width} px${zoomKey ? ` after ${zoomKey}` : ''} heading 96 stands ${top} px from the top`);
      if (zoomKey === null) await page.screenshot({ path: join(shots, `place-kept-${width}.png`) });
    }

    // A jump from the navigator, by a click as by Enter on a row, puts the heading at the top and
    // the caret at its start, in the focused editor: what is typed next lands in the heading.
    const navigator = page.locator('[data-region="navigator"]');
    await page.setViewportSize({ width: 1024, height: 900 });
    await settledTop(96);
    for (const [number, how] of [
      [150, 'click'],
      [120, 'Enter'],
    ]) {
      await page.locator('#scene-search').fill(String(number));
      const row = navigator.getByRole('row', { name: new RegExp(`^${number} `) });
      await row.waitFor();
      if (how === 'click') {
        await steadyInView(row);
        await row.click();
      } else {
        await page.locator('#scene-search').press('ArrowDown');
        await eventually(async () => assert.match(await page.evaluate(() => document.activeElement?.closest('[role="row"]')?.getAttribute('data-scene-id') ?? ''), /./));
        await page.keyboard.press('Enter');
      }
      // The list takes the focus back after the jump, as its late render does on a slow engine.
      await page.evaluate(() => document.querySelector('[data-region="navigator"] [role="row"]').focus());
      const top = await settledTop(number);
      assert.ok(Math.abs(top - 72) <= tolerance, `by ${how}: heading ${number} stands ${top} px below the top`);
      await eventually(async () => assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('ProseMirror')), true, `by ${how}: the editor has the focus`));
      await page.keyboard.type('Q');
      const heading = page.locator('.ProseMirror [data-element="scene_heading"]').nth(number - 1);
      await eventually(async () => assert.match(await heading.innerText(), new RegExp(`^Q(INT|EXT)\\. \\S+ ${number} `)));
      await page.keyboard.press('Backspace');
      await eventually(async () => assert.match(await heading.innerText(), new RegExp(`^(INT|EXT)\\. \\S+ ${number} `)));
    }
    await page.locator('#scene-search').fill('');

    // The shots view and back: the script stands where the writer left it, not where the caret is.
    await page.setViewportSize({ width: 1440, height: 900 });
    await settledTop(120);
    await page.locator('[data-region="editor"]').hover();
    await page.mouse.wheel(0, 300);
    const left = await settledTop(120);
    assert.ok(left < 72 - 100, `scrolled away from the caret: heading 120 at ${left} px`);
    const toolbar = page.locator('[data-region="toolbar"]');
    await toolbar.getByRole('radio', { name: 'Shots', exact: true }).dispatchEvent('click');
    await page.getByTestId('shots-view').waitFor();
    await toolbar.getByRole('radio', { name: 'Drehbuch', exact: true }).dispatchEvent('click');
    await page.getByTestId('shots-view').waitFor({ state: 'detached' });
    const back = await settledTop(120);
    assert.ok(Math.abs(back - left) <= tolerance, `back from the shots heading 120 stands at ${back} px, left at ${left} px`);
    await eventually(async () => assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('ProseMirror')), true, 'back in the script the editor has the focus'));
    // A scene opened from the shots view is shown as a jump shows it, not at the place left.
    await toolbar.getByRole('radio', { name: 'Shots', exact: true }).dispatchEvent('click');
    await page.getByTestId('shots-view').waitFor();
    await page.getByRole('button', { name: 'Szene 60 im Drehbuch öffnen', exact: true }).click();
    await page.getByTestId('shots-view').waitFor({ state: 'detached' });
    const opened = await settledTop(60);
    assert.ok(Math.abs(opened - 72) <= tolerance, `scene 60 opened from the shots view stands ${opened} px below the top`);

    // Completion on the last line the editor region shows opens above that line, inside the region.
    for (const width of [1440, 1024]) {
      await page.setViewportSize({ width, height: 900 });
      await settledTop(120);
      const cue = await page.evaluate(() => {
        const canvas = document.querySelector('[data-region="editor"]');
        const bottom = canvas.getBoundingClientRect().top + canvas.clientHeight;
        const cues = [...document.querySelectorAll('.ProseMirror [data-element="character"]:not([data-window-empty])')];
        const at = cues.findIndex((node) => node.getBoundingClientRect().bottom > bottom - 300 && node.textContent === 'ANNA');
        if (at < 0) return null;
        canvas.scrollTop += cues[at].getBoundingClientRect().bottom - bottom + 3;
        const { editor } = document.querySelector('[role="textbox"][aria-multiline="true"]');
        const pos = editor.view.posAtDOM(cues[at], 0);
        editor.view.dispatch(editor.state.tr.setSelection(editor.state.selection.constructor.near(editor.state.doc.resolve(pos + 4))));
        editor.view.focus();
        return [...document.querySelectorAll('.ProseMirror [data-element="character"]')].indexOf(cues[at]);
      });
      assert.notEqual(cue, null, 'a cue near the bottom');
      await page.keyboard.press('Backspace');
      const list = page.locator('#editor-suggestions');
      await list.getByRole('option', { name: 'ANNA' }).waitFor();
      const place = await eventually(async () => {
        const place = await page.evaluate((at) => {
          const canvas = document.querySelector('[data-region="editor"]').getBoundingClientRect();
          const cueBox = document.querySelectorAll('.ProseMirror [data-element="character"]')[at].getBoundingClientRect();
          const listBox = document.querySelector('#editor-suggestions').getBoundingClientRect();
          return { canvasTop: canvas.top, canvasBottom: canvas.top + document.querySelector('[data-region="editor"]').clientHeight, cueTop: cueBox.top, cueBottom: cueBox.bottom, listTop: listBox.top, listBottom: listBox.bottom };
        }, cue);
        assert.ok(place.cueBottom <= place.canvasBottom + 0.5 && place.cueTop >= place.canvasBottom - 3 * tolerance, `the cue on the last line: ${JSON.stringify(place)}`);
        assert.ok(place.listBottom <= place.cueTop + 0.5 && place.listTop >= place.canvasTop, `the list above the cue, inside the region: ${JSON.stringify(place)}`);
        return place;
      });
      assert.ok(place.listBottom > place.cueTop - 3 * tolerance, `the list right above its line: ${JSON.stringify(place)}`);
      await page.screenshot({ path: join(shots, `completion-above-${width}.png`) });
      await page.keyboard.press('Escape');
      await list.waitFor({ state: 'detached' });
      await page.keyboard.type('A');
    }
    await context.close();
  });
});
