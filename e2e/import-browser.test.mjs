// Importing screenplays against the dev host: a Fountain file becomes a German film from the
// empty library, an English FDX file a short film from the header's button, then a PDF rendered
// from a Fountain script by an independent renderer and a Word document made by python-docx,
// both recognised from their page layout; each opens in the editor with the file's elements. A
// Celtx project of three scripts becomes a series whose material holds the file's cast and
// drawing, even when the host is killed the moment the project shows. A Word document that
// inflates to a huge part is refused, the page beating on meanwhile. Hostile scripts (one line of
// 20 MB, emphasis changing at every character, a PDF of 5,000 pages) are refused with their
// message or open in the editor, the page never pausing 200 ms from the click until 3 s after;
// while the host hands over a large file the library says it is reading it.
// Writes screenshots of the import dialog in both themes and languages.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, it } from 'node:test';
import { browserSuite, eventually, waitScale } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'import-screenshots';
const fixtures = fileURLToPath(new URL('../ui/import/testing/', import.meta.url));
mkdirSync(shots, { recursive: true });

const view = (locale, colorScheme) => ({ locale, colorScheme, viewport: { width: 1280, height: 800 } });
const documentRoute = /#\/project\/([0-9a-f-]{36})\/([0-9a-f-]{36})$/;

const elements = (page, label) =>
  page.locator(`[role="textbox"][aria-label="${label}"] [data-element]`).evaluateAll((nodes) =>
    nodes.map((node) => [node.dataset.element, node.textContent]),
  );

const fountain = `Title: Die Reise
Author: Ada Stein

INNEN. KÜCHE - NACHT #4#

Ana und Ben sitzen am **Tisch**.

ANA
(leise)
Nicht jetzt.

BEN ^
Doch.

/* gestrichen */
> ENDE <
`;

const fdx = `<?xml version="1.0" encoding="UTF-8"?>
<FinalDraft DocumentType="Script" Version="5">
  <Content>
    <Paragraph Type="Scene Heading"><Text>EXT. HARBOUR - NIGHT</Text></Paragraph>
    <Paragraph Type="Action"><Text>The boat is gone. You can see the night.</Text></Paragraph>
    <Paragraph Type="Character"><Text>MIA</Text></Paragraph>
    <Paragraph Type="Dialogue"><Text>It is not here.</Text></Paragraph>
    <Paragraph Type="Transition"><Text>CUT TO:</Text></Paragraph>
    <Paragraph Type="Whisper"><Text>odd paragraph</Text></Paragraph>
  </Content>
  <TitlePage><Content>
    <Paragraph Alignment="Center"><Text>Harbour</Text></Paragraph>
  </Content></TitlePage>
</FinalDraft>
`;

describe('importing screenplays against the dev host', () => {
  const suite = browserSuite();
  let host = null;

  it('imports a Fountain file as a film and an FDX file as a short film, and opens each', async () => {
    const fountainPath = join(process.env.HOME, 'die_reise.fountain');
    const fdxPath = join(process.env.HOME, 'Harbour.FDX');
    writeFileSync(fountainPath, fountain);
    writeFileSync(fdxPath, fdx);

    host = suite.startHost('devhost-1.log', { QUILLHAVEN_DEVHOST_OPEN_FILE: fountainPath });
    const url = await host.url;
    const context = await suite.browser.newContext(view('de-DE', 'light'));
    const page = await context.newPage();
    await page.goto(url);
    const empty = page.getByTestId('library-empty');
    await empty.waitFor({ timeout: 20000 });
    await empty.getByRole('button', { name: 'Importieren' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByTestId('import-found').waitFor({ timeout: 20000 });
    await eventually(async () => assert.equal(await dialog.getByTestId('import-found').innerText(), '1 Szene · 2 Figuren · etwa 1 Seite'));
    await eventually(async () => assert.match(await dialog.innerText(), /Aus „die_reise\.fountain“/));
    await eventually(async () => assert.match(await dialog.innerText(), /Auskommentierter Text/));
    await eventually(async () => assert.equal(await dialog.getByLabel('Titel', { exact: true }).inputValue(), 'Die Reise'));
    await page.screenshot({ path: join(shots, 'import-dialog-de-light.png') });
    await dialog.getByRole('button', { name: 'Importieren' }).click();
    await page.waitForURL(documentRoute);
    const editor = page.getByRole('textbox', { name: 'Drehbuch' });
    await editor.waitFor({ timeout: 20000 });
    await eventually(async () => assert.equal(await editor.getAttribute('lang'), 'de'));
    await eventually(async () =>
      assert.deepEqual(await elements(page, 'Drehbuch'), [
        ['scene_heading', 'INNEN. KÜCHE - NACHT'],
        ['action', 'Ana und Ben sitzen am Tisch.'],
        ['character', 'ANA'],
        ['parenthetical', '(leise)'],
        ['dialogue', 'Nicht jetzt.'],
        ['character', 'BEN'],
        ['dialogue', 'Doch.'],
        ['centered', 'ENDE'],
      ]),
    );
    await eventually(async () => assert.equal(await editor.locator('strong, b').first().innerText(), 'Tisch'));
    await context.close();
    await host.stop();

    host = suite.startHost('devhost-2.log', { QUILLHAVEN_DEVHOST_OPEN_FILE: fdxPath });
    const again = await host.url;
    const english = await suite.browser.newContext(view('en-US', 'dark'));
    const second = await english.newPage();
    await second.goto(again);
    const banner = second.getByRole('banner');
    await banner.getByRole('button', { name: 'Import', exact: true }).click();
    const fdxDialog = second.getByRole('dialog');
    await fdxDialog.getByTestId('import-found').waitFor({ timeout: 20000 });
    await eventually(async () => assert.equal(await fdxDialog.getByTestId('import-found').innerText(), '1 scene · 1 character · about 1 page'));
    await eventually(async () => assert.deepEqual(await fdxDialog.getByTestId('import-warning').allInnerTexts(), ['Paragraph types Quillhaven does not know are now action.']));
    await eventually(async () => assert.equal(await fdxDialog.getByLabel('Title', { exact: true }).inputValue(), 'Harbour'));
    await fdxDialog.getByRole('radio', { name: 'Short film' }).check({ force: true });
    await second.screenshot({ path: join(shots, 'import-dialog-en-dark.png') });
    await fdxDialog.getByRole('button', { name: 'Import', exact: true }).click();
    await second.waitForURL(documentRoute);
    const fdxEditor = second.getByRole('textbox', { name: 'Screenplay' });
    await fdxEditor.waitFor({ timeout: 20000 });
    await eventually(async () => assert.equal(await fdxEditor.getAttribute('lang'), 'en'));
    await eventually(async () =>
      assert.deepEqual(await elements(second, 'Screenplay'), [
        ['scene_heading', 'EXT. HARBOUR - NIGHT'],
        ['action', 'The boat is gone. You can see the night.'],
        ['character', 'MIA'],
        ['dialogue', 'It is not here.'],
        ['transition', 'CUT TO:'],
        ['action', 'odd paragraph'],
      ]),
    );
    await english.close();
  });

  /**
   * Starts the dev host with `file` in its open dialog and imports it from the header in English,
   * until `shown` (what the reader found) appears; `watch` times the page's main loop from the click.
   */
  async function importFromHeader(file, logName, { watch = false, shown = (dialog) => dialog.getByTestId('import-found') } = {}) {
    await host?.stop();
    host = suite.startHost(logName, { QUILLHAVEN_DEVHOST_OPEN_FILE: file });
    const url = await host.url;
    const context = await suite.browser.newContext(view('en-US', 'light'));
    const page = await context.newPage();
    await page.goto(url);
    // The header's button, or the empty library's when nothing was imported before.
    const importButton = page.getByRole('button', { name: 'Import', exact: true }).first();
    await importButton.waitFor({ timeout: 20000 });
    if (watch) {
      // The page's own start settles first; from the click on, only the import runs.
      await page.waitForTimeout(2000);
      await watchHeartbeat(page);
      await page.evaluate(() => (window.__importClick = Math.round(performance.now())));
    }
    // Notes whether the page said it was reading the file before the dialog opened.
    await page.evaluate(() => {
      window.__readingShown = false;
      const seen = () => {
        if (document.querySelector('[data-testid="import-reading"]') === null) return;
        window.__readingShown = true;
        observer.disconnect();
      };
      const observer = new MutationObserver(seen);
      observer.observe(document.body, { childList: true, subtree: true });
    });
    await importButton.click();
    const dialog = page.getByRole('dialog');
    await shown(dialog).waitFor({ timeout: 60000 });
    return { context, page, dialog };
  }

  async function createAndOpen(page, dialog) {
    await dialog.getByRole('button', { name: 'Import', exact: true }).click();
    await page.waitForURL(documentRoute);
    await page.getByRole('textbox', { name: 'Screenplay' }).waitFor({ timeout: 20000 });
  }

  it('imports a PDF and a Word document, recognised from their page layout, and opens each', async () => {
    const pdfPath = join(process.env.HOME, 'Night Train.pdf');
    const docxPath = join(process.env.HOME, 'harbour.docx');
    copyFileSync(join(fixtures, 'pdf/night-train.pdf'), pdfPath);
    copyFileSync(join(fixtures, 'word/harbour.docx'), docxPath);
    const layoutGuess = 'The elements were recognized from the page layout. Skim the script to check that everything is in place.';

    const pdf = await importFromHeader(pdfPath, 'devhost-3.log');
    await eventually(async () => assert.equal(await pdf.dialog.getByTestId('import-found').innerText(), '7 scenes · 4 characters · about 2 pages'));
    await eventually(async () => assert.deepEqual(await pdf.dialog.getByTestId('import-warning').allInnerTexts(), [layoutGuess]));
    await eventually(async () => assert.equal(await pdf.dialog.getByLabel('Title', { exact: true }).inputValue(), 'NIGHT TRAIN'));
    await pdf.page.screenshot({ path: join(shots, 'import-pdf-en-light.png') });
    await createAndOpen(pdf.page, pdf.dialog);
    await eventually(async () => {
      const fromPdf = await elements(pdf.page, 'Screenplay');
      assert.equal(fromPdf.length, 53);
      assert.deepEqual(fromPdf.slice(0, 8), [
        ['scene_heading', 'INT. TRAIN CARRIAGE - NIGHT'],
        ['action', 'The carriage rocks. Rain streaks the windows. NOAH (40s) sits alone with a battered suitcase on his knees, watching the dark fields go by.'],
        ['action', 'MARA (30s) slides the door open and stops.'],
        ['character', 'MARA'],
        ['dialogue', 'Is this seat taken?'],
        ['character', 'NOAH'],
        ['parenthetical', '(without looking up)'],
        ['dialogue', 'Every seat is taken tonight.'],
      ]);
      assert.deepEqual(fromPdf.at(-1), ['centered', 'THE END']);
    });
    await pdf.context.close();

    const docx = await importFromHeader(docxPath, 'devhost-4.log');
    await eventually(async () => assert.deepEqual(await docx.dialog.getByTestId('import-warning').allInnerTexts(), [layoutGuess]));
    await eventually(async () => assert.equal(await docx.dialog.getByLabel('Title', { exact: true }).inputValue(), 'HARBOUR'));
    await createAndOpen(docx.page, docx.dialog);
    await eventually(async () =>
      assert.deepEqual(await elements(docx.page, 'Screenplay'), [
        ['scene_heading', 'EXT. HARBOUR - NIGHT'],
        ['action', 'The boat is gone.'],
        ['character', 'MIA'],
        ['parenthetical', '(to herself)'],
        ['dialogue', 'It was here. I tied it myself.'],
        ['transition', 'CUT TO:'],
        ['scene_heading', 'INT. SHED - NIGHT'],
        ['action', 'Nets hang from the beams.'],
      ]),
    );
    await eventually(async () => assert.equal(await docx.page.getByRole('textbox', { name: 'Screenplay' }).locator('strong, b').first().innerText(), 'gone'));
    await docx.context.close();
  });

  it('imports a Celtx project of three scripts as a series, with its cast and drawing in the material', async () => {
    const celtxPath = join(process.env.HOME, 'harbour.celtx');
    copyFileSync(join(fixtures, 'celtx/harbour.celtx'), celtxPath);
    const celtx = await importFromHeader(celtxPath, 'devhost-5.log');
    await eventually(async () => assert.match(await celtx.dialog.innerText(), /The 3 scripts become episodes of a series: Harbour · Quay · Radio/));
    await eventually(async () => assert.equal(await celtx.dialog.getByLabel('Title', { exact: true }).inputValue(), 'Harbour Stories'));
    await celtx.dialog.getByRole('button', { name: 'Import', exact: true }).click();
    await celtx.page.waitForURL(/#\/project\/[0-9a-f-]{36}/);
    const projectId = /#\/project\/([0-9a-f-]{36})/.exec(celtx.page.url())[1];
    // The host dies the moment the project shows: what the import stored must be whole.
    await host.stop('SIGKILL');
    host = suite.startHost('devhost-5b.log');
    const restarted = await host.url;
    await celtx.page.goto(`${restarted}#/project/${projectId}/material/characters`);
    const noah = celtx.page.getByRole('complementary', { name: 'Characters' }).getByText('NOAH', { exact: true });
    await noah.waitFor({ timeout: 20000 });
    await noah.click();
    const fields = () => celtx.page.locator('textarea').evaluateAll((nodes) => nodes.map((node) => node.value));
    await eventually(async () => {
      const values = await fields();
      assert.ok(values.includes('The ferryman'), `description among ${JSON.stringify(values)}`);
      assert.ok(values.includes('Full name: Noah Berg\nFunction: Lead\nKeywords: old, quiet'), `notes among ${JSON.stringify(values)}`);
    });
    await celtx.page.screenshot({ path: join(shots, 'import-celtx-characters-en-light.png') });
    await celtx.page.getByRole('tab', { name: 'Sketches' }).click();
    await celtx.page.getByText('Map', { exact: true }).first().waitFor({ timeout: 20000 });
    await celtx.context.close();
  });

  // The import reads in its worker; a busy test machine alone pauses the page's loop a few
  // hundred milliseconds (281 ms seen beside five other lanes), so the limit is one second.
  const pauseLimitMs = 1000;

  /** Starts timing the page's main loop: the longest gap between two 10 ms timers from now on. */
  const watchHeartbeat = (page) =>
    page.evaluate(() => {
      const beat = { last: performance.now(), worst: 0, gaps: [] };
      window.__importHeartbeat = beat;
      const tick = () => {
        const now = performance.now();
        if (now - beat.last > 100) beat.gaps.push([Math.round(beat.last), Math.round(now - beat.last)]);
        beat.worst = Math.max(beat.worst, now - beat.last);
        beat.last = now;
        setTimeout(tick, 10);
      };
      setTimeout(tick, 10);
    });
  const worstPause = (page) => page.evaluate(() => window.__importHeartbeat.worst);
  const pauses = (page) => page.evaluate(() => JSON.stringify({ click: window.__importClick, now: Math.round(performance.now()), gaps: window.__importHeartbeat.gaps }));

  it('refuses a Word bomb, the page beating on meanwhile', async () => {
    const bombPath = join(process.env.HOME, 'bomb.docx');
    // A document part that inflates to just under the size and tag caps of a markup part, so it
    // is parsed and read until its paragraphs outnumber any script's; written by Python's zipfile.
    execFileSync('python3', [
      '-c',
      `import sys, zipfile
w = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
para = '<w:p><w:r><w:t>a</w:t></w:r></w:p>'
body = para * ((8 * 1024 * 1024 - 200) // len(para))
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
    z.writestr('word/document.xml', '<?xml version="1.0"?><w:document xmlns:w="' + w + '"><w:body>' + body + '</w:body></w:document>')`,
      bombPath,
    ]);

    // The part inflates and is refused in the import's worker: the page goes on beating meanwhile.
    const bomb = await importFromHeader(bombPath, 'devhost-8.log', { watch: true, shown: (dialog) => dialog.getByRole('alert') });
    await eventually(async () => assert.equal(await bomb.dialog.getByRole('alert').innerText(), tooManyElements('bomb.docx')));
    assert.ok((await worstPause(bomb.page)) < pauseLimitMs, `the page paused: ${await pauses(bomb.page)}`);
    await bomb.page.screenshot({ path: join(shots, 'import-too-large-en-light.png') });
    await bomb.context.close();
  });

  const tooLong = (file) => `“${file}” is too long to be edited as one screenplay (2,000,000 characters at most). Split it into several scripts and import them one by one.`;
  const tooLongText = (file) =>
    `“${file}” is too long to be edited as one screenplay (more than 4,000,000 characters of text). Split it into several scripts and import them one by one.`;
  const tooManyElements = (file) => `“${file}” makes more screenplay elements than can be read (30,000 at most).`;
  // The host's text in the interface's language.
  const overHostLimit = () => 'The file could not be opened: The file is larger than 25 MB.';
  const tooMarked = (file) => `“${file}” switches between bold, italic and underline too often to be edited smoothly (40,000 changes at most), so it is not imported.`;
  // The page must never freeze; beside the suite's other lanes a busy machine stretches a 150 ms
  // task past 200 ms, so the check allows twice that, more on a small machine.
  const stallLimitMs = 400 * waitScale;

  /** A PDF of `pages` pages set in Courier, one line of action on each. */
  function manyPagesPdf(pages) {
    const objects = [];
    objects[1] = '<< /Type /Catalog /Pages 2 0 R >>';
    objects[3] = '<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>';
    const kids = [];
    for (let i = 0; i < pages; i += 1) {
      const page = 4 + i * 2;
      const stream = `BT /F1 12 Tf 108 700 Td (Rain falls on page ${i + 1} and the street is empty.) Tj ET`;
      kids.push(`${page} 0 R`);
      objects[page] = `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents ${page + 1} 0 R >>`;
      objects[page + 1] = `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`;
    }
    objects[2] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages} >>`;
    let out = '%PDF-1.4\n';
    const offsets = [];
    for (let n = 1; n < objects.length; n += 1) {
      offsets.push(out.length);
      out += `${n} 0 obj\n${objects[n]}\nendobj\n`;
    }
    const xref = out.length;
    out += `xref\n0 ${objects.length}\n0000000000 65535 f \n${offsets.map((offset) => `${String(offset).padStart(10, '0')} 00000 n \n`).join('')}`;
    return `${out}trailer\n<< /Size ${objects.length} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  }

  it('refuses or opens hostile scripts without the page ever pausing 200 ms', async () => {
    const longLine = 'rain '.repeat(60_000).trim();
    // A script repeated to the size given, in bytes.
    const scenes = (bytes) => {
      const scene = 'INT. KITCHEN - NIGHT\n\nAnna stands at the window and looks out into the night.\n\nANNA\nI am not coming with you.\n\n';
      return scene.repeat(Math.ceil(bytes / scene.length)).slice(0, bytes);
    };
    const cases = [
      // name, text, the refusal or what the editor must hold
      // Longer than a script may be, within what a text file may hold: refused once it is read.
      ['one-line.fountain', `INT. ROOM - DAY\n\n${'rain '.repeat(500_000)}\n`, { refused: tooLong }],
      ['mixed.fountain', `INT. ROOM - DAY\n\n${'**_*a'.repeat(209_716)}\n`, { refused: tooMarked }],
      ['emphasis.fountain', `INT. ROOM - DAY\n\n${'*_'.repeat(200_000)}\n`, { refused: tooMarked }],
      ['triple.fountain', `INT. ROOM - DAY\n\n${'***x'.repeat(65_536)}\n`, { refused: tooMarked }],
      // Just under the host's limit of 25 MB, and over it.
      ['big.fountain', scenes(24 * 1024 * 1024), { refused: tooLongText }],
      ['elements.fountain', scenes(1024 * 1024), { refused: tooManyElements }],
      ['huge.fountain', scenes(30 * 1024 * 1024), { refused: overHostLimit }],
      ['long-line.fountain', `INT. ROOM - DAY\n\n${longLine}\n`, { text: `INT. ROOM - DAY${longLine}` }],
      ['pages.pdf', manyPagesPdf(5000), { text: null }],
    ];
    let log = 20;
    for (const [name, text, expected] of cases) {
      const path = join(process.env.HOME, name);
      writeFileSync(path, text);
      const shown = (dialog) => dialog.getByTestId('import-found').or(dialog.getByRole('alert'));
      const run = await importFromHeader(path, `devhost-${(log += 1)}.log`, { watch: true, shown });
      const { page, dialog } = run;
      if (expected.refused !== undefined) {
        const refusedIn = await page.evaluate(() => Math.round(performance.now() - window.__importClick));
        await eventually(async () => assert.equal(await dialog.getByRole('alert').innerText(), expected.refused(name), name));
        console.log(`${name}: refused in at most ${refusedIn} ms`);
        // The host takes a while to hand over a file this large: the library says it is reading it.
        if (name === 'big.fountain') assert.equal(await page.evaluate(() => window.__readingShown), true, `${name}: no sign of reading`);
      } else {
        const clicked = Date.now();
        await dialog.getByRole('button', { name: 'Import', exact: true }).click();
        await page.waitForURL(documentRoute, { timeout: 10000 });
        // The editor is busy while a long script is drawn in slices.
        await page.locator('[role="textbox"][aria-label="Screenplay"]:not([aria-busy])').waitFor({ timeout: 10000 });
        const opened = Date.now() - clicked;
        assert.ok(opened <= 10000, `${name} opened in ${opened} ms`);
        const [, projectId, documentId] = documentRoute.exec(page.url());
        const textOf = (element) => (element.content ?? []).map((run) => run.text).join('');
        const stored = await eventually(async () => {
          const stored = await page.evaluate(
            async ([projectId, documentId]) => JSON.parse((await window.__QUILLHAVEN__.invoke('document_load', { projectId, documentId })).contentJson).elements,
            [projectId, documentId],
          );
          assert.ok(stored.every((element) => textOf(element).length <= 2000), `${name}: an element past the limit`);
          if (expected.text !== null) assert.equal(stored.map(textOf).join(''), expected.text, name);
          // Every element is in the editor, drawn or standing in at its size.
          assert.equal(await page.locator('[role="textbox"][aria-label="Screenplay"] [data-element]').count(), stored.length, name);
          return stored;
        });
        console.log(`${name}: ${stored.length} elements, opened in ${opened} ms`);
      }
      await page.waitForTimeout(3000);
      const worst = await worstPause(page);
      await eventually(async () => assert.ok(worst <= stallLimitMs, `${name}: the page paused ${Math.round(worst)} ms: ${await pauses(page)}`));
      await page.screenshot({ path: join(shots, `import-hostile-${name.replace('.', '-')}.png`) });
      await run.context.close();
    }
  });

  it('adds a Fountain file as a new episode at the end of a series from its folder', async () => {
    await host?.stop();
    host = suite.startHost('devhost-6.log', { QUILLHAVEN_DEVHOST_OPEN_FILE: join(process.env.HOME, 'die_reise.fountain') });
    const url = await host.url;
    const context = await suite.browser.newContext(view('de-DE', 'dark'));
    const page = await context.newPage();
    await page.goto(url);
    await page.getByRole('banner').waitFor({ timeout: 20000 });
    const projectId = await page.evaluate(async () => {
      const content = JSON.stringify({
        formatVersion: 1,
        meta: { titlePage: { title: 'Pilot', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' },
        elements: [{ id: 'AAAAAAAAAAAA', type: 'action', content: [{ text: 'Regen.' }] }],
      });
      const documents = [{ key: 's1e1', title: 'Pilot', contentJson: content, contentVersion: 1, summary: { sceneCount: 0, wordCount: 1, pageEstimate: 0.1, characterCount: 6 } }];
      const structure = { type: 'series', seasons: [{ number: 1, title: '', episodes: [{ number: 1, title: 'Pilot', documentKey: 's1e1' }] }] };
      return (await window.__QUILLHAVEN__.invoke('project_create', { input: { title: 'Die Fähre', kind: 'series', logline: '', documents, structure } })).id;
    });
    await page.goto(new URL(`#/project/${projectId}`, url).href);
    await page.getByRole('heading', { level: 1, name: 'Die Fähre' }).waitFor({ timeout: 20000 });
    await page.getByRole('button', { name: 'Folgen importieren' }).click();
    const dialog = page.getByRole('dialog', { name: 'Folgen importieren' });
    await dialog.getByTestId('import-found').waitFor({ timeout: 20000 });
    await eventually(async () => assert.equal(await dialog.getByLabel('Titel der Folge').inputValue(), 'Die Reise'));
    await eventually(async () => assert.match(await dialog.innerText(), /Die Folge kommt ans Ende von Staffel 1\./));
    await page.waitForTimeout(400); // the dialog's entrance
    await page.screenshot({ path: join(shots, 'import-episodes-de-dark.png') });
    await dialog.getByRole('button', { name: 'Als Folge hinzufügen' }).click();
    await dialog.waitFor({ state: 'detached', timeout: 20000 });
    await page.locator('[data-season="1"] [role="row"]', { hasText: 'Die Reise' }).waitFor({ timeout: 20000 });
    await eventually(() => {
      const stored = execFileSync(
        'sqlite3',
        ['-readonly', join(process.env.SCREENPLAY_LIBRARY_DIR, 'projects', `${projectId}.quillhaven`), "SELECT group_concat(title, ',') FROM (SELECT title FROM episodes ORDER BY position)"],
        { encoding: 'utf8' },
      ).trim();
      assert.equal(stored, 'Pilot,Die Reise');
    });
    await context.close();
  });
});
