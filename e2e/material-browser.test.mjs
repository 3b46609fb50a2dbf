// A project's material against the dev host: a treatment with bold text and a list exported to
// Markdown, a role profile with a photo, a sketch of three shapes with one undone, a moodboard
// with a picture, a note and a link saved as PDF, and the board printing where it exists.
// Every file goes through the dev host's save dialog into one answered path and is checked there.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync, crc32 } from 'node:zlib';
import { describe, it } from 'node:test';
import { browserSuite, eventually } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'material-screenshots';
mkdirSync(shots, { recursive: true });
const documentRoute = /#\/project\/([0-9a-f-]{36})\/([0-9a-f-]{36})$/;
const tool = (command, args) => spawnSync(command, args, { encoding: 'utf8' });

const fountain = `Title: Die Reise

INNEN. KÜCHE - NACHT

Ana und Ben sitzen am Tisch.

ANA
Nicht jetzt.

BEN
Doch.
`;

/** A small real PNG of one colour. */
function png(width, height, [r, g, b]) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc32(body) >>> 0);
    return Buffer.concat([length, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) rows.set([r, g, b], y * (width * 3 + 1) + 1 + x * 3);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

describe('a project’s material against the dev host', () => {
  const suite = browserSuite();

  it('writes and exports a treatment, keeps a profile photo, draws a sketch and fills a moodboard', async () => {
    const source = join(process.env.HOME, 'die_reise.fountain');
    const photo = join(process.env.HOME, 'foto.png');
    const target = join(process.env.HOME, 'Ausgabe');
    writeFileSync(source, fountain);
    writeFileSync(photo, png(60, 40, [200, 60, 40]));

    let host = suite.startHost('devhost-1.log', { QUILLHAVEN_DEVHOST_OPEN_FILE: source });
    let context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
    let page = await context.newPage();
    await page.goto(await host.url);
    const empty = page.getByTestId('library-empty');
    await empty.waitFor({ timeout: 20000 });
    await empty.getByRole('button', { name: 'Importieren' }).click();
    const importDialog = page.getByRole('dialog');
    await importDialog.getByTestId('import-found').waitFor({ timeout: 20000 });
    await importDialog.getByRole('button', { name: 'Importieren' }).click();
    await page.waitForURL(documentRoute);
    const [, projectId, documentId] = documentRoute.exec(page.url());
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    await context.close();
    await host.stop();

    // The photo comes from the open dialog, every saved file goes to `target`.
    host = suite.startHost('devhost-2.log', { QUILLHAVEN_DEVHOST_OPEN_FILE: photo, QUILLHAVEN_DEVHOST_SAVE_FILE: target });
    const base = await host.url;
    context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
    page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${base.replace(/#.*$/, '')}#/project/${projectId}/material/texts`);
    await page.getByRole('tab', { name: 'Texte' }).waitFor({ timeout: 20000 });
    // The save writes the answered path with the type's extension.
    const saved = async (extension) => {
      await page.getByRole('status').filter({ hasText: `Gespeichert: Ausgabe.${extension}` }).waitFor({ timeout: 30000 });
      const path = `${target}.${extension}`;
      const bytes = readFileSync(path);
      rmSync(path);
      return bytes;
    };

    // Texts: a treatment with bold text and a list, exported to Markdown.
    await page.getByRole('button', { name: 'Neues Dokument' }).click();
    await page.getByRole('menuitem', { name: 'Treatment' }).click();
    const editor = page.getByRole('textbox', { name: 'Treatment' });
    await editor.waitFor({ timeout: 10000 });
    await editor.click();
    await page.keyboard.type('Ana sucht ');
    await page.keyboard.press('Control+b');
    await page.keyboard.type('den Schlüssel');
    await page.keyboard.press('Control+b');
    await page.keyboard.type('.');
    await page.keyboard.press('Enter');
    await page.keyboard.type('- Anfang');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Ende');
    await eventually(async () => assert.equal(await editor.locator('strong').textContent(), 'den Schlüssel'));
    await eventually(async () => assert.equal(await editor.locator('ul > li').count(), 2));
    await page.screenshot({ path: join(shots, 'texts-de-light.png') });
    await page.getByRole('button', { name: 'Exportieren' }).click();
    await page.getByRole('menuitem', { name: 'Als Markdown …' }).click();
    const markdown = (await saved('md')).toString('utf8');
    assert.equal(markdown, 'Ana sucht **den Schlüssel**.\n\n- Anfang\n- Ende\n');

    // Characters: a profile typed in by hand, with a photo from the open dialog.
    await page.getByRole('tab', { name: 'Figuren' }).click();
    await page.getByRole('option', { name: /ANA/ }).waitFor({ timeout: 20000 });
    await page.getByRole('textbox', { name: 'Neue Figur' }).fill('  carla   maria ');
    await page.getByRole('button', { name: 'Profil anlegen' }).click();
    await page.getByRole('heading', { name: 'CARLA MARIA' }).waitFor({ timeout: 10000 });
    await page.getByRole('textbox', { name: 'Besetzung' }).fill('Ina Berg');
    await page.getByRole('group', { name: 'Fotos' }).getByRole('button', { name: 'Bild' }).click();
    const thumbnail = page.getByRole('button', { name: 'Bild 1 öffnen' }).locator('img');
    await thumbnail.waitFor({ timeout: 20000 });
    await eventually(async () => assert.ok((await thumbnail.evaluate((image) => image.naturalWidth)) > 0));
    await page.getByRole('option', { name: /CARLA MARIA/ }).getByText('Ina Berg').waitFor();
    await page.screenshot({ path: join(shots, 'characters-de-light.png') });

    // Sketches: three shapes, one undone.
    await page.getByRole('tab', { name: 'Skizzen' }).click();
    await page.getByRole('button', { name: 'Neue Skizze' }).click();
    const sketchDialog = page.getByRole('dialog', { name: 'Skizze 1' });
    const canvas = sketchDialog.getByRole('application', { name: 'Zeichenfläche' });
    await canvas.waitFor({ timeout: 10000 });
    const box = await canvas.boundingBox();
    const at = (x, y) => [box.x + (x / 1600) * box.width, box.y + (y / 900) * box.height];
    const drag = async (from, to) => {
      await page.mouse.move(...at(...from));
      await page.mouse.down();
      for (let step = 1; step <= 5; step++) await page.mouse.move(...at(from[0] + ((to[0] - from[0]) * step) / 5, from[1] + ((to[1] - from[1]) * step) / 5));
      await page.mouse.up();
    };
    // A tool is pressed once the toolbar shows it chosen: only then does the canvas draw with it.
    const choose = async (name) => {
      const button = sketchDialog.getByRole('button', { name, exact: true });
      await button.click();
      await eventually(async () => assert.equal(await button.getAttribute('aria-pressed'), 'true'));
    };
    await choose('Rechteck');
    await drag([200, 200], [700, 600]);
    await eventually(async () => assert.equal(await canvas.getAttribute('data-shapes'), '1'));
    await choose('Pfeil');
    await drag([800, 450], [1400, 450]);
    await eventually(async () => assert.equal(await canvas.getAttribute('data-shapes'), '2'));
    await choose('Kamera');
    await page.mouse.click(...at(1200, 700));
    await sketchDialog.getByText('3 Formen').or(sketchDialog.getByText('Kamera', { exact: true })).first().waitFor();
    await eventually(async () => assert.equal(await canvas.getAttribute('data-shapes'), '3'));
    await sketchDialog.screenshot({ path: join(shots, 'sketch-de-light.png') });
    await canvas.focus();
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => document.querySelector('[aria-label="Zeichenfläche"]')?.getAttribute('data-shapes') === '2');
    await sketchDialog.getByRole('button', { name: 'Fertig' }).click();
    await sketchDialog.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Aktionen für Skizze 1' }).click();
    await page.getByRole('menuitem', { name: 'Als PDF sichern …' }).click();
    const sketchPdf = await saved('pdf');
    writeFileSync(`${target}-check.pdf`, sketchPdf);
    assert.equal(tool('qpdf', ['--check', `${target}-check.pdf`]).status, 0);
    assert.match(tool('pdfinfo', [`${target}-check.pdf`]).stdout, /^Page size:\s+(841\.68 x 595\.44 pts \(A4\)|792 x 612 pts \(letter\))$/m);
    assert.match(tool('pdftotext', [`${target}-check.pdf`, '-']).stdout, /SKIZZE 1/);

    // Moodboards: a picture, a note and a link, saved as PDF with the link clickable.
    await page.getByRole('tab', { name: 'Moodboards' }).click();
    await page.getByRole('button', { name: 'Moodboard anlegen' }).click();
    await page.getByRole('option', { name: /Moodboard 1/ }).waitFor();
    await page.getByRole('button', { name: 'Bild', exact: true }).click();
    await page.locator('[data-kind="image"] img').waitFor({ timeout: 20000 });
    await page.getByRole('button', { name: 'Notiz', exact: true }).click();
    const noteDialog = page.getByRole('dialog', { name: 'Neue Notiz' });
    await noteDialog.getByRole('textbox', { name: 'Text' }).fill('Warmes Licht am Abend');
    await noteDialog.getByRole('button', { name: 'Hinzufügen' }).click();
    await page.getByRole('button', { name: 'Link', exact: true }).click();
    const linkDialog = page.getByRole('dialog', { name: 'Neuer Link' });
    await linkDialog.getByRole('textbox', { name: 'Adresse' }).fill('javascript:alert(1)');
    await linkDialog.getByRole('button', { name: 'Hinzufügen' }).click();
    await linkDialog.getByText('Das ist keine Webadresse, die sich öffnen lässt.').waitFor();
    await linkDialog.getByRole('textbox', { name: 'Adresse' }).fill('example.org/kueche');
    await linkDialog.getByRole('textbox', { name: 'Titel' }).fill('Küchen-Referenz');
    await linkDialog.getByRole('button', { name: 'Hinzufügen' }).click();
    await page.locator('[data-kind="link"]').getByText('Küchen-Referenz').waitFor();
    await eventually(async () => assert.equal(await page.locator('[data-item]').count(), 3));
    await page.screenshot({ path: join(shots, 'moodboard-de-light.png') });
    await page.getByRole('button', { name: 'Als PDF sichern …' }).click();
    const boardPdf = await saved('pdf');
    writeFileSync(`${target}-check.pdf`, boardPdf);
    assert.equal(tool('qpdf', ['--check', `${target}-check.pdf`]).status, 0);
    const boardText = tool('pdftotext', [`${target}-check.pdf`, '-']).stdout;
    assert.match(boardText, /Warmes Licht/);
    assert.match(boardText, /Küchen-Referenz/);
    const json = tool('qpdf', ['--json', '--json-key=qpdf', `${target}-check.pdf`]).stdout;
    assert.match(json, /"\/S": "\/URI"/);
    assert.match(json, /https:\/\/example\.org\/kueche/);
    assert.doesNotMatch(json, /javascript:/);

    // The beat board printed as lanes on the landscape page of the screenplay's paper.
    await page.goto(`${base.replace(/#.*$/, '')}#/project/${projectId}/${documentId}`);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    // The view switcher by keyboard: its radio takes the focus and Space chooses it.
    const beatsView = page.locator('[data-region="toolbar"]').getByRole('radio', { name: 'Beats', exact: true });
    await beatsView.focus();
    await page.keyboard.press('Space');
    const beatBoard = page.getByTestId('beat-board');
    await beatBoard.getByRole('button', { name: 'Mit einer Vorlage beginnen' }).click();
    const templates = page.getByRole('dialog', { name: 'Vorlage einfügen' });
    await templates.getByRole('button', { name: 'Einfügen' }).click();
    await templates.waitFor({ state: 'detached' });
    await beatBoard.getByRole('button', { name: 'Als PDF speichern' }).click();
    await page.getByRole('menuitem', { name: /^Übersicht/ }).click();
    const beatsPdf = await saved('pdf');
    writeFileSync(`${target}-check.pdf`, beatsPdf);
    assert.equal(tool('qpdf', ['--check', `${target}-check.pdf`]).status, 0);
    assert.match(tool('pdfinfo', [`${target}-check.pdf`]).stdout, /^Page size:\s+(841\.68 x 595\.44 pts \(A4\)|792 x 612 pts \(letter\))$/m);
    const beatsText = tool('pdftotext', ['-layout', `${target}-check.pdf`, '-']).stdout;
    for (const title of ['BEAT-BOARD', 'Akt 1 · Aufbau', 'Ausgangslage', 'Höhepunkt', 'Seite 1 von 1']) assert.ok(beatsText.includes(title), title);
    await page.screenshot({ path: join(shots, 'beat-board-printed-de-light.png') });

    // The other theme and language.
    await context.close();
    context = await suite.browser.newContext({ locale: 'en-US', colorScheme: 'dark', viewport: { width: 1280, height: 800 } });
    page = await context.newPage();
    await page.goto(`${base.replace(/#.*$/, '')}#/project/${projectId}/material/moodboards`);
    await page.getByRole('tab', { name: /Moodboards/ }).waitFor({ timeout: 20000 });
    await page.locator('[data-item]').first().waitFor({ timeout: 20000 });
    await page.screenshot({ path: join(shots, 'moodboard-dark.png') });
    await page.getByRole('tab', { name: /Texts|Texte/ }).click();
    await page.locator('.ProseMirror').waitFor({ timeout: 20000 });
    await page.screenshot({ path: join(shots, 'texts-dark.png') });
    assert.deepEqual(errors, []);
    assert.ok(!existsSync(target));
    await context.close();
  });
});
