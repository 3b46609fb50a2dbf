// Exporting a screenplay to PDF against the dev host: import a Fountain file, open the PDF
// dialog from the toolbar's export menu, save into the file the dev host's save dialog answers
// with, and check that file with independent tools; then keep a version and restore it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'export-screenshots';
mkdirSync(shots, { recursive: true });
const documentRoute = /#\/project\/([0-9a-f-]{36})\/([0-9a-f-]{36})$/;
const tool = (command, args) => spawnSync(command, args, { encoding: 'utf8' });

const fountain = `Title: Die Reise
Author: Ada Stein

INNEN. KÜCHE - NACHT

Ana und Ben sitzen am **Tisch**.

ANA
(leise)
Nicht jetzt.
`;

describe('exporting a screenplay to PDF against the dev host', () => {
  const suite = browserSuite();
  let host = null;

  it('saves the PDF chosen in the dialog and restores a kept version', async () => {
    const source = join(process.env.HOME, 'die_reise.fountain');
    const documents = join(process.env.HOME, 'Dokumente');
    const outputs = join(process.env.HOME, 'Ausgaben');
    const target = join(outputs, 'Ausgabe.pdf');
    // The dev host writes the folder each save dialog was asked to open in, one line each.
    const folders = join(process.env.HOME, 'save-folders.txt');
    mkdirSync(documents, { recursive: true });
    mkdirSync(outputs, { recursive: true });
    writeFileSync(source, fountain);
    host = suite.startHost('devhost-1.log', {
      QUILLHAVEN_DEVHOST_OPEN_FILE: source,
      QUILLHAVEN_DEVHOST_SAVE_FILE: target,
      QUILLHAVEN_DEVHOST_SAVE_FOLDER_LOG: folders,
      XDG_DOCUMENTS_DIR: documents,
    });
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    await page.goto(await host.url);
    const empty = page.getByTestId('library-empty');
    await empty.waitFor({ timeout: 20000 });
    await empty.getByRole('button', { name: 'Importieren' }).click();
    const importDialog = page.getByRole('dialog');
    await importDialog.getByTestId('import-found').waitFor({ timeout: 20000 });
    await importDialog.getByRole('button', { name: 'Importieren' }).click();
    await page.waitForURL(documentRoute);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });

    await page.getByRole('button', { name: 'Exportieren' }).click();
    await page.getByRole('menuitem', { name: /^PDF/ }).click();
    const pdfDialog = page.getByRole('dialog', { name: 'Als PDF' });
    await pdfDialog.waitFor({ timeout: 10000 });
    await page.screenshot({ path: join(shots, 'pdf-dialog-de-light.png') });
    await pdfDialog.getByRole('button', { name: 'Als PDF speichern' }).click();
    await page.getByRole('status').filter({ hasText: 'Exportiert: Ausgabe.pdf' }).waitFor({ timeout: 30000 });
    assert.ok(existsSync(target));
    // The first dialog opens in the documents folder, the next where the last file went.
    await page.getByRole('button', { name: 'Exportieren' }).click();
    await page.getByRole('menuitem', { name: /^Fountain/ }).click();
    await page.getByRole('status').filter({ hasText: 'Exportiert: Ausgabe.pdf.fountain' }).waitFor({ timeout: 30000 });
    assert.deepEqual(readFileSync(folders, 'utf8').split('\n').filter(Boolean), [documents, outputs]);

    const check = tool('qpdf', ['--check', target]);
    assert.equal(check.status, 0, check.stderr);
    const info = tool('pdfinfo', [target]).stdout;
    assert.match(info, /^Title:\s+Die Reise$/m);
    assert.match(info, /^Author:\s+Ada Stein$/m);
    assert.match(info, /^Creator:\s+Quillhaven$/m);
    assert.match(info, /^Producer:\s+Quillhaven$/m);
    assert.match(info, /^Page size:\s+595\.44 x 841\.68 pts \(A4\)$|^Page size:\s+612 x 792 pts \(letter\)$/m);
    const fonts = tool('pdffonts', [target]).stdout;
    assert.match(fonts, /[A-Z]{6}\+CourierPrime-Regular\s+CID TrueType\s+Identity-H\s+yes yes/);
    assert.match(fonts, /[A-Z]{6}\+CourierPrime-Bold\s/);
    const text = tool('pdftotext', ['-layout', target, '-']).stdout;
    assert.match(text, /DIE REISE/);
    assert.match(text, /INNEN\. KÜCHE - NACHT/);
    assert.match(text, /Nicht jetzt\./);

    await page.getByRole('button', { name: 'Fassungen' }).click();
    const versions = page.getByRole('dialog', { name: 'Fassungen' });
    await versions.getByRole('button', { name: 'Festhalten' }).click();
    await versions.getByRole('option').first().click();
    await versions.locator('pre').waitFor({ timeout: 10000 });
    await page.screenshot({ path: join(shots, 'versions-de-light.png') });
    await versions.getByRole('button', { name: 'Diese Fassung wiederherstellen' }).click();
    await versions.waitFor({ state: 'detached', timeout: 10000 });
    await page.getByRole('button', { name: 'Fassungen' }).click();
    const reopened = page.getByRole('dialog', { name: 'Fassungen' });
    await reopened.getByRole('option').filter({ hasText: 'vor Wiederherstellen' }).waitFor({ timeout: 10000 });
    await context.close();
  });
});
