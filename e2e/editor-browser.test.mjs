// The screenplay editor in headless Chromium against the dev host: a new film lands in the
// editor; a short scene is typed with real key presses (a heading through its typed prefix, an
// action, a cue through completion, dialogue, a parenthetical, a transition) and element types
// are switched with Tab and Mod-digits; after the program started again the same elements are
// there with the same types and ids. Replace all and its undo, the palette and the project search,
// replacing the whole script and undoing keep saving on and
// the stored script equal to the page; a script a peer emptied shows one empty line and what is
// typed there is stored, while the update log stores the peer's changes; an element of a type this
// program does not know opens as an action line with a notice. Keys typed at once after the caret
// was put into a long script's first lines while the rest is still drawn go into that line; keys
// typed without a pause into the middle of the script reach the page and the saved content, every
// one and in order. Every element stands at its type's indent, width, space and case, also where
// the editor's groups meet, and a dual speech across a group's edge stands side by side. Writes
// screenshots of the editor and the notice, in both themes and languages. A script one of whose
// stored copies was damaged with sqlite3 (its content JSON cut, its shared state cut) opens from
// the other with a notice, the project file kept aside as it was and both copies stored whole;
// with both damaged (an empty content JSON, a row of the log that does not decode) it opens from
// the whole shared state all the same. A script that grew past 8 MB of content JSON in the editor
// opens again after a restart with every line; while it is drawn the navigator and the inspector
// never tell of no scenes and no words, then show its scene and words, and its first save stores
// them in the script's summary.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, createFilm, eventually, screenplay, sharedDocument, waitUntil } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'editor-screenshots';
mkdirSync(shots, { recursive: true });

const view = (locale, colorScheme) => ({ locale, colorScheme, viewport: { width: 1280, height: 900 } });
const documentRoute = /#\/project\/([0-9a-f-]{36})\/([0-9a-f-]{36})$/;

/** The editor's elements as [type, id, text]. */
const elements = (page) =>
  page.locator('[role="textbox"][aria-label="Drehbuch"] [data-element]').evaluateAll((nodes) =>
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
  await eventually(async () => assert.deepEqual(await list.getByRole('option').allInnerTexts(), ['ANNA']));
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

/** The open editor's shared document, reached through the editor its box carries. */
const invoke = (page, name, args) => page.evaluate(({ name, args }) => window.__QUILLHAVEN__.invoke(name, args), { name, args });
/**
 * The stored content JSON. It is drawn from the shared document's log, which "Gespeichert" stands
 * for, up to a few seconds later: checks on it wait (`storedBudget`).
 */
const storedContent = async (page, projectId, documentId) => JSON.parse((await invoke(page, 'document_load', { projectId, documentId })).contentJson);
const storedBudget = 20000;
const elementTexts = (content) => content.elements.map((element) => [element.type, element.content.map((run) => run.text).join('')]);
/** The editor's elements as [type, text], in any interface language. */
const texts = (page) =>
  page.locator('[role="textbox"][aria-multiline="true"] [data-element]').evaluateAll((nodes) => nodes.map((node) => [node.dataset.element, node.textContent]));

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
    await eventually(async () => assert.equal(await editor.getAttribute('lang'), 'de'));
    // A new film's editor has the caret in its first element: the keys go in without a click.
    await eventually(async () => assert.equal(await page.evaluate(() => document.activeElement?.closest('[role="textbox"]')?.getAttribute('aria-label') ?? null), 'Drehbuch'));
    await typeScene(page);

    const typed = await eventually(async () => {
      const typed = await elements(page);
      assert.deepEqual(typed.map(([type, , text]) => [type, text]), expectedTypes);
      const ids = typed.map(([, id]) => id);
      assert.ok(ids.every((id) => /^[0-9A-Za-z]{12}$/.test(id)), ids.join(' '));
      assert.equal(new Set(ids).size, ids.length);
      return typed;
    });
    await eventually(async () => assert.equal(await page.getByTestId('gutter-label').innerText(), 'Zentriert'));

    // The element menu at the caret, by its key: the current type checked; an action goes back
    // to the editor.
    await page.keyboard.press('Control+e');
    const menu = page.getByRole('menu', { name: 'Elementtyp' });
    await menu.waitFor();
    await eventually(async () => assert.equal(await menu.getByRole('menuitem', { name: /✓ Zentriert/ }).count(), 1));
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
      await eventually(async () => assert.deepEqual(await elements(reopened), typed));
      await reopened.getByRole('textbox', { name: 'Drehbuch' }).click();
      await reopened.keyboard.press('Control+End');
      await reopened.screenshot({ path: join(shots, name) });
      await shown.close();
    }
  });

  it('keeps saving through replacing the whole script, undoing and a peer emptying it', async () => {
    await host?.stop();
    host = suite.startHost('devhost-3.log');
    const url = await host.url;
    const context = await suite.browser.newContext(view('de-DE', 'light'));
    const page = await context.newPage();
    const errors = [];
    page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
    await page.goto(url);
    const { projectId, documentId } = await createFilm(page, 'Ersatz', {
      formatVersion: 1,
      meta: { titlePage: { title: 'Ersatz', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' },
      elements: [{ id: 'h1', type: 'scene_heading', content: [] }],
    });
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    const editor = page.getByRole('textbox', { name: 'Drehbuch' });
    await editor.waitFor({ timeout: 20000 });
    // Opened by its address, the script has the caret in its first element too.
    await eventually(async () => assert.equal(await page.evaluate(() => document.activeElement?.closest('[role="textbox"]')?.getAttribute('aria-label') ?? null), 'Drehbuch'));
    const keys = page.keyboard;
    await keys.type('int. Küche – Tag');
    await keys.press('Enter');
    await keys.type('Anna kocht.');
    await page.waitForTimeout(800);
    const written = await eventually(async () => {
      const written = await texts(page);
      assert.deepEqual(written, [['scene_heading', 'int. Küche – Tag'], ['action', 'Anna kocht.']]);
      return written;
    });

    // Replace all, then undo it; the palette and the project search opened and closed.
    await keys.press('Control+h');
    const bar = page.getByTestId('find-bar');
    await bar.getByLabel('Suchen', { exact: true }).fill('Anna');
    await bar.getByLabel('Ersetzen durch').fill('Berta');
    await bar.getByRole('button', { name: 'Alle ersetzen' }).click();
    await eventually(async () => assert.deepEqual(await texts(page), [['scene_heading', 'int. Küche – Tag'], ['action', 'Berta kocht.']]));
    await bar.getByLabel('Ersetzen durch').press('Escape');
    await bar.waitFor({ state: 'detached' });
    await editor.click();
    await keys.press('Control+z');
    await eventually(async () => assert.deepEqual(await texts(page), written));
    for (const open of ['Control+k', 'Control+Shift+h']) {
      await keys.press(open);
      await page.getByRole('dialog').waitFor();
      await keys.press('Escape');
      await page.getByRole('dialog').waitFor({ state: 'detached' });
    }
    // A comment on the action line.
    await editor.locator('[data-element="action"]').click();
    await keys.press('End');
    await keys.press('Shift+Home');
    await keys.press('Control+Shift+M');
    const inspector = page.locator('[data-region="inspector"]');
    await inspector.getByLabel('Neuer Kommentar zur Auswahl').fill('Was kocht sie?');
    await inspector.getByRole('button', { name: 'Kommentieren' }).click();
    await editor.locator('[data-comment]').waitFor();
    await editor.click();

    for (const replace of [() => keys.type('x'), () => keys.press('Backspace'), () => keys.press('Delete')]) {
      await keys.press('Control+a');
      await replace();
      await eventually(async () => assert.notDeepEqual(await texts(page), written));
      await page.waitForTimeout(700);
      await keys.press('Control+z');
      await eventually(async () => assert.deepEqual(await texts(page), written));
    }
    const toolbar = page.locator('[data-region="toolbar"]');
    await toolbar.getByRole('radiogroup').getByText('Beats', { exact: true }).click();
    await toolbar.getByRole('radiogroup').getByText('Drehbuch', { exact: true }).click();
    await editor.click();
    await keys.press('Control+a');
    await keys.type('y');
    for (let i = 0; i < 3; i += 1) await keys.press('Control+z');
    const indicator = page.getByTestId('save-indicator');
    await indicator.filter({ hasText: /^Gespeichert \d\d:\d\d$/ }).waitFor({ timeout: 20000 });
    const shown = await texts(page);
    assert.deepEqual(errors.filter((text) => /rejected|not saving/.test(text)), []);
    await page.reload();
    await editor.waitFor({ timeout: 20000 });
    await eventually(async () => assert.deepEqual(await texts(page), shown));
    await eventually(async () => {
      const stored = await storedContent(page, projectId, documentId);
      assert.deepEqual(elementTexts(stored), shown);
    }, storedBudget);

    // A peer empties the script: the page shows one empty line, saving goes on, and what is typed there is stored.
    const logBefore = (await invoke(page, 'ydoc_load', { projectId, docName: `document:${documentId}` })).updates.length;
    await page.evaluate(`(() => { const fragment = ${sharedDocument}.getXmlFragment('screenplay'); fragment.delete(0, fragment.length); })()`);
    await waitUntil(async () => JSON.stringify(await texts(page)) === JSON.stringify([['action', '']]), 'the emptied script as one empty line');
    await page.evaluate(`${sharedDocument}.getMap('meta').set('note', 'later')`);
    await editor.click();
    await keys.type('Neu.');
    const storedNow = async () => JSON.parse((await invoke(page, 'document_load', { projectId, documentId })).contentJson).elements;
    await waitUntil(async () => JSON.stringify((await storedNow()).map((element) => element.content.map((run) => run.text).join(''))) === '["Neu."]', 'the line typed after it stored');
    await eventually(async () => assert.equal(await editor.getAttribute('contenteditable'), 'true'));
    assert.notEqual(await indicator.innerText(), 'Speichern ausgesetzt – Änderungen werden nicht gesichert');
    // The log took the later updates too (updates waiting together go in as one).
    await eventually(async () => {
      const log = await invoke(page, 'ydoc_load', { projectId, docName: `document:${documentId}` });
      assert.ok(log.updates.length > logBefore, `${logBefore} → ${log.updates.length}`);
      assert.ok(log.updates.slice(logBefore).some((update) => Buffer.from(update, 'base64').includes('later')));
    });
    await context.close();
  });

  it('opens an element of a type it does not know as an action line, with a notice, and keeps the element', async () => {
    const url = await host.url;
    for (const [locale, scheme, notice, off] of [
      ['de-DE', 'dark', /^Unbekannte Teile aus einem anderen Programm beiseitegelegt: storyCard\./, 'Speichern ausgesetzt – Änderungen werden nicht gesichert'],
      ['en-GB', 'light', /^Unknown parts from another program kept aside: storyCard\./, 'Saving stopped – changes are not kept'],
      ['de-DE', 'light', /^Unbekannte Teile aus einem anderen Programm beiseitegelegt: storyCard\./, 'Speichern ausgesetzt – Änderungen werden nicht gesichert'],
      ['en-GB', 'dark', /^Unknown parts from another program kept aside: storyCard\./, 'Saving stopped – changes are not kept'],
    ]) {
      const context = await suite.browser.newContext(view(locale, scheme));
      const page = await context.newPage();
      await page.goto(url);
      const { projectId, documentId } = await createFilm(page, `Fremd ${locale}`, {
        formatVersion: 1,
        meta: { titlePage: { title: 'Fremd', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' },
        elements: [
          { id: 'h1', type: 'scene_heading', content: [{ text: 'INT. FLUR – NACHT' }] },
          { id: 'a1', type: 'action', content: [{ text: 'Stille.' }] },
        ],
      });
      await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
      const editor = page.getByRole('textbox', { name: /Drehbuch|Screenplay/ });
      await editor.waitFor({ timeout: 20000 });
      // As a newer peer writes it: an element, with an attribute, of a type unknown here.
      await page.evaluate(`(() => {
        const fragment = ${sharedDocument}.getXmlFragment('screenplay');
        const Element = fragment.get(0).constructor;
        const Text = fragment.get(0).get(0).constructor;
        const card = new Element('storyCard');
        card.setAttribute('id', 'card1');
        card.setAttribute('colour', 'red');
        card.insert(0, [new Text('Eine Karte <b>fett</b>')]);
        fragment.insert(1, [card]);
      })()`);
      const shown = page.getByTestId('kept-aside-notice');
      await shown.waitFor({ timeout: 5000 });
      await eventually(async () => assert.match(await shown.innerText(), notice));
      await eventually(async () => assert.deepEqual(await texts(page), [['scene_heading', 'INT. FLUR – NACHT'], ['action', 'Eine Karte <b>fett</b>'], ['action', 'Stille.']]));
      assert.equal(await editor.locator('b').count(), 0);
      await page.waitForTimeout(1500);
      await page.reload();
      await editor.waitFor({ timeout: 20000 });
      await shown.waitFor({ timeout: 5000 });
      await eventually(async () => assert.deepEqual(await texts(page), [['scene_heading', 'INT. FLUR – NACHT'], ['action', 'Eine Karte <b>fett</b>'], ['action', 'Stille.']]));
      await editor.click();
      await page.keyboard.press('Control+End');
      await page.keyboard.type(' Nichts.');
      await page.waitForTimeout(1500);
      await eventually(async () => {
        const kept = await page.evaluate(`${sharedDocument}.getXmlFragment('screenplay').toArray().map((child) => [child.nodeName, child.getAttribute('colour') ?? null, child.get(0)?.toDelta().map((piece) => piece.insert).join('') ?? ''])`);
        assert.deepEqual(kept, [['scene_heading', null, 'INT. FLUR – NACHT'], ['storyCard', 'red', 'Eine Karte <b>fett</b>'], ['action', null, 'Stille. Nichts.']]);
      });
      await page.screenshot({ path: join(shots, `kept-aside-${locale.slice(0, 2)}-${scheme}.png`) });
      // Emptied by a peer, the script shows one empty line and saving goes on.
      await page.evaluate(`(() => { const fragment = ${sharedDocument}.getXmlFragment('screenplay'); fragment.delete(0, fragment.length); })()`);
      await waitUntil(async () => JSON.stringify(await texts(page)) === JSON.stringify([['action', '']]), 'the emptied script as one empty line');
      assert.notEqual(await page.getByTestId('save-indicator').innerText(), off);
      await context.close();
    }
  });
  it('opens a script one of whose stored copies is damaged from the other, keeps the project file aside and stores both whole again', async () => {
    await host?.stop();
    host = suite.startHost('devhost-damaged.log');
    const url = await host.url;
    const library = process.env.SCREENPLAY_LIBRARY_DIR;
    const context = await suite.browser.newContext(view('en-GB', 'light'));
    const page = await context.newPage();
    await page.goto(url);
    const script = screenplay('Keller', [['scene_heading', 'INT. KELLER – NACHT'], ['action', 'Wasser tropft von der Decke.']]);
    const { projectId, documentId } = await createFilm(page, 'Keller', script);
    const run = (file, query) => execFileSync('sqlite3', ['-cmd', '.timeout 5000', file, query], { encoding: 'utf8' }).trim();
    const sql = (query) => run(join(library, 'projects', `${projectId}.quillhaven`), query);
    const keptAside = () => {
      const folders = execFileSync('find', [library, '-type', 'd', '-name', 'kept-aside'], { encoding: 'utf8' }).split('\n').filter(Boolean);
      return folders.flatMap((folder) => readdirSync(folder).filter((name) => name.endsWith('.bak')).map((name) => join(folder, name))).sort();
    };
    const editor = page.getByRole('textbox', { name: 'Screenplay' });
    const notice = page.getByTestId('damaged-copy-notice');
    const expected = [['scene_heading', 'INT. KELLER – NACHT'], ['action', 'Wasser tropft von der Decke.']];
    const open = async () => {
      await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
      await editor.waitFor({ timeout: 20000 });
      await eventually(async () => assert.deepEqual(await texts(page), expected));
    };
    // Leaves the script until its shared document was closed, its log folded into one state.
    const leave = async () => {
      await page.goto(url);
      await waitUntil(() => sql(`SELECT count(*) FROM ydoc_updates WHERE doc_name = 'document:${documentId}'`) === '0' && sql(`SELECT count(*) FROM ydoc_state WHERE doc_name = 'document:${documentId}'`) === '1', 'the shared document stored as one state', 20000);
      await page.waitForTimeout(4000);
    };
    await open();
    assert.equal(await notice.count(), 0);
    await leave();

    const cut = sql(`SELECT substr(content_json, 1, 40) FROM documents WHERE id = '${documentId}'`);
    sql(`UPDATE documents SET content_json = substr(content_json, 1, 40) WHERE id = '${documentId}'`);
    await open();
    await notice.waitFor({ timeout: 5000 });
    assert.match(await notice.innerText(), /^The stored text of this screenplay was damaged; .* “kept-aside\/.+\.bak”\./);
    await waitUntil(() => sql(`SELECT json_valid(content_json) FROM documents WHERE id = '${documentId}'`) === '1', 'the content JSON stored whole again', 20000);
    const [first] = keptAside();
    assert.equal(run(first, `SELECT content_json FROM documents WHERE id = '${documentId}'`), cut);
    await page.screenshot({ path: join(shots, 'damaged-copy-en.png') });
    await leave();

    sql(`UPDATE ydoc_state SET state = substr(state, 1, 20) WHERE doc_name = 'document:${documentId}'`);
    await open();
    await notice.waitFor({ timeout: 5000 });
    assert.match(await notice.innerText(), /^The shared document of this screenplay was damaged; /);
    await waitUntil(() => sql(`SELECT length(state) > 20 FROM ydoc_state WHERE doc_name = 'document:${documentId}'`) === '1', 'the shared state stored whole again', 20000);
    const copies = keptAside();
    assert.equal(copies.length, 2);
    assert.equal(run(copies[1], `SELECT length(state) FROM ydoc_state WHERE doc_name = 'document:${documentId}'`), '20');
    await leave();

    // Both copies whole: nothing to tell.
    await open();
    await page.waitForTimeout(1000);
    assert.equal(await notice.count(), 0);
    assert.equal(keptAside().length, 2);
    await leave();

    // Both copies damaged, the shared state whole: an empty content JSON and a row of the log
    // that does not decode. What decodes holds the script.
    sql(`UPDATE documents SET content_json = '' WHERE id = '${documentId}'`);
    sql(`INSERT INTO ydoc_updates (doc_name, data, created_at) SELECT doc_name, substr(state, 1, 20), 0 FROM ydoc_state WHERE doc_name = 'document:${documentId}'`);
    await open();
    await notice.waitFor({ timeout: 5000 });
    assert.match(await notice.innerText(), /^The stored text of this screenplay was damaged; /);
    await waitUntil(() => sql(`SELECT json_valid(content_json) FROM documents WHERE id = '${documentId}'`) === '1', 'the content JSON stored whole again', 20000);
    await waitUntil(() => sql(`SELECT count(*) FROM ydoc_updates WHERE doc_name = 'document:${documentId}' AND length(data) = 20`) === '0', 'the bad row written over', 20000);
    const both = keptAside();
    assert.equal(both.length, 3);
    assert.ok(both.some((file) => run(file, `SELECT length(content_json) FROM documents WHERE id = '${documentId}'`) === '0'), 'the empty content JSON kept aside');
    await leave();
    await open();
    await page.waitForTimeout(1000);
    assert.equal(await notice.count(), 0);
    await context.close();
  });
  it('opens again after a restart a script that grew past 8 MB of content JSON in the editor, every line of it', async () => {
    await host?.stop();
    host = suite.startHost('devhost-large.log');
    let url = await host.url;
    const library = process.env.SCREENPLAY_LIBRARY_DIR;
    const context = await suite.browser.newContext(view('de-DE', 'light'));
    const page = await context.newPage();
    await page.goto(url);
    const { projectId, documentId } = await createFilm(page, 'Lang', screenplay('Lang', [['scene_heading', 'INT. ARCHIV – NACHT'], ['action', 'Papier, so weit man sieht.']]));
    const sql = (query) => execFileSync('sqlite3', ['-cmd', '.timeout 5000', join(library, 'projects', `${projectId}.quillhaven`), query], { encoding: 'utf8' }).trim();
    const editor = page.getByRole('textbox', { name: 'Drehbuch' });
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await editor.waitFor({ timeout: 20000 });
    // 1,250 lines of 8 KB, written in five changes as a collaborator's appends arrive.
    const lines = 1250;
    for (let part = 0; part < 5; part += 1) {
      await page.evaluate(`(() => {
        const fragment = ${sharedDocument}.getXmlFragment('screenplay');
        const Element = fragment.get(0).constructor;
        const Text = fragment.get(0).get(0).constructor;
        const words = 'Regen schlägt an die Scheiben, und Anna wartet. '.repeat(170);
        const added = [];
        for (let line = ${part * 250}; line < ${(part + 1) * 250}; line += 1) {
          const element = new Element('action');
          element.setAttribute('id', 'long' + line);
          element.insert(0, [new Text('Zeile ' + line + ': ' + words)]);
          added.push(element);
        }
        fragment.doc.transact(() => fragment.insert(fragment.length, added));
      })()`);
    }
    const limit = 8 * 1024 * 1024;
    await waitUntil(() => Number(sql(`SELECT length(content_json) FROM documents WHERE id = '${documentId}'`)) > limit, 'the content JSON saved past 8 MB', 60000);
    await page.getByTestId('save-indicator').filter({ hasText: /^Gespeichert \d\d:\d\d$/ }).waitFor({ timeout: 30000 });
    await page.goto(url);
    await context.close();
    await host.stop();

    host = suite.startHost('devhost-large-2.log');
    url = await host.url;
    const again = await suite.browser.newContext(view('de-DE', 'light'));
    const reopened = await again.newPage();
    // What the panels told while the editor stood, from its first slice on: the empty script's
    // figures are not the long script's.
    await reopened.addInitScript(() => {
      window.__panelsTold = [];
      new MutationObserver(() => {
        if (document.querySelector('[role="textbox"][aria-label="Drehbuch"]') === null) return;
        const navigator = document.querySelector('[data-region="navigator"]')?.textContent ?? '';
        const figures = document.querySelector('[data-testid="document-figures"]')?.textContent ?? '';
        if (navigator.includes('Noch keine Szenen')) window.__panelsTold.push('no scenes');
        if (/Szenen0|Wörter0/.test(figures)) window.__panelsTold.push('no words');
      }).observe(document, { childList: true, subtree: true, characterData: true });
    });
    await reopened.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await reopened.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 60000 });
    assert.equal(await reopened.getByRole('alert').filter({ hasText: 'zu groß' }).count(), 0);
    // Every line is there in the shared document the editor opened, and its stored copies agree.
    await waitUntil(
      async () => (await reopened.evaluate(`${sharedDocument}.getXmlFragment('screenplay').length`)) === lines + 2,
      'every line opened',
      60000,
    );
    const last = await reopened.evaluate(`${sharedDocument}.getXmlFragment('screenplay').get(${lines + 1}).toString()`);
    assert.match(last, /Zeile 1249: Regen/);
    assert.equal(sql(`SELECT json_array_length(content_json, '$.elements') FROM documents WHERE id = '${documentId}'`), String(lines + 2));
    const navigator = reopened.locator('[data-region="navigator"]');
    await navigator.getByRole('row', { name: '1 INT. ARCHIV – NACHT' }).waitFor({ timeout: 30000 });
    const figures = reopened.getByTestId('document-figures');
    await eventually(async () => assert.match(await figures.innerText(), /Szenen\s+1\s+Wörter\s+1\.702\.508\s/));
    assert.deepEqual([...new Set(await reopened.evaluate(() => window.__panelsTold))], []);
    await reopened.screenshot({ path: join(shots, 'long-script-reopened.png') });
    // The first save after the opening sends the whole script's summary: one word more.
    const pages = Number(/von (\d+)/.exec(await figures.innerText())[1]);
    await reopened.getByRole('textbox', { name: 'Drehbuch' }).locator('[data-element]').first().click();
    await reopened.keyboard.press('End');
    await reopened.keyboard.type(' ZWEI');
    const revision = Number(sql(`SELECT revision FROM documents WHERE id = '${documentId}'`));
    await waitUntil(() => Number(sql(`SELECT revision FROM documents WHERE id = '${documentId}'`)) > revision, 'the script saved again', 60000);
    const summary = JSON.parse(sql(`SELECT summary_json FROM documents WHERE id = '${documentId}'`));
    assert.deepEqual({ ...summary, pageEstimate: Math.ceil(summary.pageEstimate) }, { sceneCount: 1, wordCount: 1702509, pageEstimate: pages, characterCount: 0 });
    assert.ok(pages > 3000, `${pages} pages`);
    await again.close();
  });
  it('takes every key where the caret was put, typed while a long script opens and without a pause into its middle, into the page and the saved content', async () => {
    await host?.stop();
    host = suite.startHost('devhost-keys.log');
    const url = await host.url;
    const context = await suite.browser.newContext(view('de-DE', 'light'));
    const page = await context.newPage();
    // What the page reports as going wrong comes with a failure, to tell where a lost key went.
    const reported = [];
    page.on('console', (message) => ['error', 'warning'].includes(message.type()) && reported.push(message.text()));
    page.on('pageerror', (error) => reported.push(String(error)));
    await page.goto(url);
    // Long enough that the page view draws only a window of it.
    const lines = [];
    for (let scene = 0; scene < 110; scene += 1) {
      lines.push(['scene_heading', `INT. ZIMMER ${scene} – TAG`], ['action', 'Regen schlägt an die Scheiben, und Anna wartet am Fenster auf den letzten Zug.']);
      lines.push(['character', 'ANNA'], ['dialogue', `Nicht heute, nicht ${scene}.`], ['action', 'Unten schließt eine Tür.']);
    }
    const { projectId, documentId } = await createFilm(page, 'Lang', screenplay('Lang', lines));
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    const editor = page.getByRole('textbox', { name: 'Drehbuch' });
    // The script's elements with the positions before them, in the editor's groups or not.
    await page.evaluate(() => {
      window.scriptElements = (doc) => {
        const found = [];
        doc.descendants((node, pos) => {
          if (node.type.name === 'group') return true;
          found.push({ node, pos });
          return false;
        });
        return found;
      };
    });
    const lineText = (index) => page.evaluate((at) => window.scriptElements(document.querySelector('[role="textbox"][aria-label="Drehbuch"]').editor.state.doc)[at].node.textContent, index);
    // A long script is drawn in slices. As soon as its first lines show, the caret is put at the
    // end of an early dialogue through the page's selection, as a click leaves it, and keys
    // follow at once: they go into that line, though the render window follows the view (as on
    // a scroll) in the same task, before the view has read the page's selection.
    const early = 10 * 5 + 3;
    const firstLines = page.locator('[role="textbox"][aria-label="Drehbuch"] [data-element]');
    await firstLines.nth(early).filter({ hasText: 'Nicht heute, nicht 10.' }).waitFor({ timeout: 20000 });
    await firstLines.nth(early).evaluate(async (line) => {
      const textbox = line.closest('[role="textbox"]');
      const { view } = textbox.editor;
      const renderWindow = view.state.plugins.find((plugin) => plugin.key.startsWith('renderWindow$'));
      // The window is on once the opening has drawn enough lines for it.
      for (const until = Date.now() + 20000; renderWindow.getState(view.state).range === null; ) {
        if (Date.now() > until) throw new Error('the render window never turned on');
        await new Promise((resolve) => requestAnimationFrame(resolve));
      }
      let last = null;
      const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) if (node.parentElement.closest('[contenteditable="false"]') === null) last = node;
      textbox.focus();
      getSelection().collapse(last, last.data.length);
      const { range } = renderWindow.getState(view.state);
      view.dispatch(view.state.tr.setMeta(renderWindow, { range: { from: range.from, to: window.scriptElements(view.state.doc).at(-1).pos } }).setMeta('addToHistory', false));
    });
    await page.keyboard.type(' Jetzt.');
    await page.locator('[role="textbox"][aria-label="Drehbuch"]:not([aria-busy])').waitFor({ timeout: 20000 });
    await eventually(async () =>
      assert.equal(
        await lineText(early),
        'Nicht heute, nicht 10. Jetzt.',
        `the keys typed at once: ${await page.evaluate(() => {
          const { doc } = document.querySelector('[role="textbox"][aria-label="Drehbuch"]').editor.state;
          return JSON.stringify(window.scriptElements(doc).flatMap(({ node }, i) => (/etzt\./u.test(node.textContent) ? [[i, node.textContent]] : [])));
        })}; the page said: ${JSON.stringify(reported.slice(-8))}`,
      ),
    );
    // Then the caret is placed in its middle once it stands whole.
    const middle = 55 * 5 + 3;
    // The caret at the end of the middle scene's dialogue, as a click there would put it.
    await page.evaluate((index) => {
      const { editor } = document.querySelector('[role="textbox"][aria-label="Drehbuch"]');
      const { node, pos } = window.scriptElements(editor.state.doc)[index];
      editor.commands.focus(pos + node.nodeSize - 1, { scrollIntoView: true });
    }, middle);
    const typed = ' Sie geht weiter, bis die Lichter des Bahnhofs auftauchen – Ärger, Öl, Übermut, Straße?! 0123456789'.repeat(3);
    await page.keyboard.type(typed);
    const expected = `Nicht heute, nicht 55.${typed}`;
    await eventually(async () => assert.equal(await lineText(middle), expected));
    // The line on the page holds the same text, without what the page view draws into it.
    await eventually(async () => {
      const drawn = await page.locator('[role="textbox"][aria-label="Drehbuch"] [data-element]').nth(middle).evaluate((line) => {
        let text = '';
        const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) if (node.parentElement.closest('[contenteditable="false"]') === null) text += node.data;
        return text;
      });
      assert.equal(drawn, expected);
    });
    await page.getByTestId('save-indicator').filter({ hasText: /^Gespeichert \d\d:\d\d$/ }).waitFor({ timeout: 20000 });
    await eventually(async () => {
      const stored = (await storedContent(page, projectId, documentId)).elements;
      assert.equal(stored.length, lines.length);
      assert.deepEqual(stored[middle].content.map((run) => run.text).join(''), expected);
      assert.deepEqual(
        stored.filter((_, i) => i !== middle).map((element) => element.content.map((run) => run.text).join('')),
        lines.map(([, text], i) => (i === early ? `${text} Jetzt.` : text)).filter((_, i) => i !== middle),
      );
    }, storedBudget);
    await context.close();
  });

  it('sets every element at its place on the page, also where the editor holds its elements in groups: the first line, a break after a break, dual speeches across a group’s edge', async () => {
    await host?.stop();
    host = suite.startHost('devhost-edges.log');
    const url = await host.url;
    const context = await suite.browser.newContext(view('de-DE', 'light'));
    const page = await context.newPage();
    await page.goto(url);
    // In groups, 214 elements are held as 64, 64, 64 and 22. The second group starts with the
    // second of two breaks; a dual speech stands inside the first group, one starts its right
    // column at the third group's start and one ends the third group with its shorter column
    // (the breaks before them keep page gaps out of them).
    const lines = [['scene_heading', 'INT. BAHNHOF – NACHT']];
    const scene = [
      ['action', 'Anna wartet am Gleis, und der Regen schlägt gegen das Dach der Halle.'],
      ['character', 'ANNA'],
      ['parenthetical', '(leise)'],
      ['dialogue', 'Wo bleibt er nur, der letzte Zug?'],
      ['transition', 'SCHNITT:'],
      ['shot', 'NAH AUF ANNA'],
      ['lyrics', 'Der letzte Zug fährt ohne mich'],
      ['centered', 'PAUSE'],
      ['scene_heading', 'EXT. GLEIS – NACHT'],
    ];
    const fill = (count) => {
      for (let i = 0; lines.length < count; i += 1) lines.push(scene[i % scene.length]);
    };
    const duals = [20, 126, 188];
    const dual = [['character', 'ANNA'], ['dialogue', 'Links steht die längere Rede, über mehr als eine Zeile, bis zum Ende.'], ['character', 'BEN'], ['dialogue', 'Rechts.'], ['action', 'Danach.']];
    fill(duals[0]);
    lines.push(...dual);
    fill(63);
    lines.push(['page_break', ''], ['page_break', ''], ['action', 'Nach den Umbrüchen.']);
    for (const at of duals.slice(1)) {
      fill(at - 6);
      lines.push(['page_break', '']);
      fill(at);
      lines.push(...dual);
    }
    fill(214);
    const script = screenplay('Kanten', lines);
    for (const [at, [type]] of lines.entries()) if (type === 'page_break') script.elements[at] = { id: script.elements[at].id, type };
    for (const at of duals) script.elements[at + 2].dual = true;
    const { projectId, documentId } = await createFilm(page, 'Kanten', script);
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    // Each element as drawn, beside what the page's geometry gives its type.
    const drawn = () =>
      page.locator('[data-screenplay-page]').evaluate((sheet) => {
        const vars = getComputedStyle(sheet);
        const value = (name) => vars.getPropertyValue(name).trim();
        const size = parseFloat(value('--script-size'));
        return [...sheet.querySelectorAll('[role="textbox"] [data-element]')].map((node) => {
          const style = getComputedStyle(node);
          const name = node.dataset.element.replace(/_/g, '-');
          const box = node.getBoundingClientRect();
          return {
            type: node.dataset.element,
            dual: node.dataset.dual ?? null,
            gap: node.querySelector(':scope > .qh-page-gap') !== null || node.previousElementSibling?.matches('.qh-page-gap') === true,
            lead: node.querySelector(':scope > .qh-page-lead') !== null,
            box: { top: box.top, bottom: box.bottom, left: box.left, right: box.right },
            size,
            shown: { indent: parseFloat(style.marginLeft), width: parseFloat(style.width), space: parseFloat(style.marginTop), case: style.textTransform, align: style.textAlign, style: style.fontStyle },
            geometry: {
              indent: parseFloat(value(`--${name}-indent`)),
              width: parseFloat(value(`--${name}-width`)),
              space: parseFloat(value(`--${name}-space`)) * size,
              case: value(`--${name}-case`),
              align: value(`--${name}-align`),
              style: value(`--${name}-style`),
            },
          };
        });
      });
    const near = (a, b) => Math.abs(a - b) < 0.05;
    // The space before that differs from the type's: none on the first line, the break's own line
    // after a break that ends a group.
    const spaceAt = new Map([
      [0, () => 0],
      [64, (element) => element.size],
    ]);
    await eventually(async () => {
      const elements = await drawn();
      assert.equal(elements.length, lines.length);
      const misplaced = elements.flatMap((element, at) => {
        if (element.dual !== null) return [];
        const { shown, geometry } = element;
        const space = spaceAt.get(at)?.(element) ?? geometry.space;
        const right =
          near(shown.indent, geometry.indent) && near(shown.width, geometry.width) && near(shown.space, space) && shown.case === geometry.case && shown.align === geometry.align && shown.style === geometry.style;
        return right ? [] : [`${at} ${element.type}: ${JSON.stringify(shown)}, not ${JSON.stringify({ ...geometry, space })}`];
      });
      assert.deepEqual(misplaced, []);
      // The forced page starts after the second break, with its gap drawn into the next line.
      assert.deepEqual(elements.slice(63, 66).map((element) => element.lead), [false, false, true]);
      // Each dual speech side by side, its right cue on the left cue's line, and drawn as the one
      // inside a group is, down to the line after it (no page gap falls into them).
      const shape = (at) => {
        const speech = elements.slice(at, at + dual.length);
        const top = speech[0].box.top;
        return speech.map(({ dual, gap, box }) => ({ dual, gap, top: Math.round(box.top - top), bottom: Math.round(box.bottom - top), left: Math.round(box.left), right: Math.round(box.right) }));
      };
      for (const at of duals) {
        const [leftCue, leftLine, rightCue, rightLine] = shape(at);
        assert.deepEqual([leftCue, leftLine, rightCue, rightLine].map(({ dual, gap }) => [dual, gap]), [['left', false], ['left', false], ['right', false], ['right', false]], `the speech at ${at}`);
        assert.equal(rightCue.top, leftCue.top, `the right cue of the speech at ${at}`);
        assert.ok(rightLine.left >= leftLine.right, `the speech at ${at}: the right column from ${rightLine.left}, the left one to ${leftLine.right}`);
        assert.deepEqual(shape(at), shape(duals[0]), `the speech at ${at}`);
      }
    });
    await context.close();
  });
});
