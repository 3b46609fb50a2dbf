// Sending a screenplay for approval and for coverage against the dev host and the service
// stand-in, signed in as a new user would be: an invalid address stops the send before any
// request, the corrected one reaches the stand-in with its PDF (checked with qpdf and poppler),
// the approvals list follows an answer and a withdrawal, a refusal for too many mails keeps the
// input. Screenshots of the dialogs in both themes and languages go to the screenshot folder.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, createFilm, screenplay, serviceControl as control } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'sendouts-screenshots';
mkdirSync(shots, { recursive: true });
const tool = (command, args) => spawnSync(command, args, { encoding: 'utf8' });
const sendoutRequests = async () => (await control('requests')).filter((request) => request.path.startsWith('/api/sendouts'));

describe('sending a screenplay out against the dev host', () => {
  const suite = browserSuite();

  it('sends for approval and coverage, follows the answers and a withdrawal', async () => {
    const saved = join(process.env.HOME, 'Coverage.pdf');
    const url = await suite.startHost('devhost-sendouts.log', { QUILLHAVEN_DEVHOST_SAVE_FILE: saved }).url;
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
    const { projectId, documentId } = await createFilm(
      page,
      'Die Fähre',
      screenplay('Die Fähre', [
        ['scene_heading', 'INT. FÄHRE – NACHT'],
        ['action', 'Nebel über dem Fluss.'],
      ]),
    );
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    const status = page.locator('[role="status"][aria-live="polite"]').first();
    const openEntry = async (name) => {
      await page.getByRole('button', { name: 'Exportieren' }).click();
      await page.getByRole('menuitem', { name: new RegExp(`^${name}`) }).click();
    };

    await page.getByRole('button', { name: 'Exportieren' }).click();
    await page.getByRole('menuitem', { name: /^Zur Freigabe senden/ }).waitFor();
    await page.screenshot({ path: join(shots, 'menu-de-light.png') });
    await page.getByRole('menuitem', { name: /^Zur Freigabe senden/ }).click();
    const dialog = page.getByRole('dialog', { name: 'Zur Freigabe senden' });
    await dialog.waitFor({ timeout: 10000 });
    assert.equal(await dialog.locator('input[name="title"]').inputValue(), 'Die Fähre');
    await page.screenshot({ path: join(shots, 'send-empty-de-light.png') });
    await dialog.locator('textarea[name="message"]').fill('Bitte bis Freitag lesen.');
    await dialog.getByRole('combobox', { name: 'Name' }).first().fill('Ada <b>Berg</b>');
    await dialog.locator('input[name="recipient-email-1"]').fill('ada@example');
    await dialog.getByRole('button', { name: 'Empfänger hinzufügen' }).click();
    await dialog.locator('input[name="recipient-email-2"]').fill('ben@example.org');
    await dialog.getByRole('textbox', { name: 'Wasserzeichen' }).fill('VERTRAULICH');
    await dialog.getByRole('button', { name: 'Senden' }).click();
    await dialog.getByText('Bitte eine gültige E-Mail-Adresse.').waitFor();
    await page.screenshot({ path: join(shots, 'send-problems-de-light.png') });
    assert.deepEqual(await sendoutRequests(), []);
    await dialog.locator('input[name="recipient-email-1"]').fill('ada@example.org');
    await dialog.getByRole('button', { name: 'Senden' }).click();
    await status.filter({ hasText: 'An 2 Personen zur Freigabe gesendet.' }).waitFor({ timeout: 30000 });
    await dialog.waitFor({ state: 'detached' });

    const mails = await control('mails');
    assert.deepEqual(mails.map((mail) => [mail.email, mail.name, mail.title]), [
      ['ada@example.org', 'Ada <b>Berg</b>', 'Die Fähre'],
      ['ben@example.org', '', 'Die Fähre'],
    ]);
    const sendoutId = mails[0].sendoutId;
    const { base64 } = await control(`sendout-pdf?id=${sendoutId}`);
    const pdf = join(process.env.HOME, 'sent.pdf');
    writeFileSync(pdf, Buffer.from(base64, 'base64'));
    const check = tool('qpdf', ['--check', pdf]);
    assert.equal(check.status, 0, check.stderr);
    const text = tool('pdftotext', ['-layout', pdf, '-']).stdout;
    assert.match(text, /Nebel über dem Fluss\./);
    // The watermark runs diagonally: in the content's own order its pieces follow each other.
    const raw = tool('pdftotext', ['-raw', pdf, '-']).stdout;
    assert.match(raw.replace(/\s+/gu, ''), /VERTRAULICH/, raw);
    assert.match(tool('pdfinfo', [pdf]).stdout, /^Creator:\s+Quillhaven$/m);

    // The approvals follow an answer and a withdrawal.
    await openEntry('Freigaben');
    const approvals = page.getByRole('dialog', { name: 'Freigaben' });
    await approvals.getByText('0 von 2 haben geantwortet', { exact: false }).waitFor({ timeout: 10000 });
    await control('sendout-answer', { id: sendoutId, email: 'ada@example.org', status: 'approved', note: '<i>Passt</i> so.' });
    await approvals.getByRole('button', { name: 'Neu laden' }).click();
    await approvals.getByText('1 von 2 haben geantwortet', { exact: false }).waitFor({ timeout: 10000 });
    await approvals.getByText(/^freigegeben heute, \d\d:\d\d$/).waitFor();
    await approvals.getByText('<i>Passt</i> so.').waitFor();
    assert.equal(await approvals.locator('i, b').count(), 0);
    await page.screenshot({ path: join(shots, 'approvals-de-light.png') });
    await approvals.getByRole('button', { name: 'Zurückziehen: Die Fähre' }).click();
    const confirm = page.getByRole('alertdialog', { name: 'Versand zurückziehen?' });
    await page.screenshot({ path: join(shots, 'withdraw-de-light.png') });
    await confirm.getByRole('button', { name: 'Zurückziehen' }).click();
    await approvals.getByText('Zurückgezogen').waitFor({ timeout: 10000 });
    assert.equal(await approvals.getByText('Link gilt bis').count(), 0);
    assert.equal(await approvals.getByRole('button', { name: /^Zurückziehen/ }).count(), 0);
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.screenshot({ path: join(shots, 'approvals-de-dark.png') });
    await page.emulateMedia({ colorScheme: 'light' });
    await approvals.getByRole('button', { name: 'Schließen' }).click();

    // A coverage request to one reader.
    await openEntry('Coverage anfordern');
    const coverage = page.getByRole('dialog', { name: 'Coverage anfordern' });
    await coverage.locator('input[name="recipient-email-1"]').fill('leser@example.org');
    await coverage.getByRole('button', { name: 'Senden' }).click();
    await status.filter({ hasText: 'Coverage bei 1 Person angefragt.' }).waitFor({ timeout: 30000 });

    // A form handed in shows in the coverage view and saves as a PDF.
    const coverageId = (await control('mails')).find((mail) => mail.email === 'leser@example.org').sendoutId;
    await control('sendout-answer', {
      id: coverageId,
      email: 'leser@example.org',
      status: 'reviewed',
      coverage: {
        logline: 'Eine Fähre im Nebel.',
        synopsis: 'Zwei Fremde.\r\nEine letzte Fahrt.',
        scores: { premise: 4, characters: null, structure: 5, dialogue: null, originality: 3 },
        verdict: 'consider',
        strengths: '<script>alert(1)</script>',
        weaknesses: '',
        comment: 'Gern wieder.',
      },
    });
    await openEntry('Coverage …');
    const forms = page.getByRole('dialog', { name: 'Coverage' });
    await forms.getByText('1 von 1 Bögen abgegeben', { exact: false }).waitFor({ timeout: 10000 });
    await forms.getByText(/^Prüfen · Schnitt 4,0 · heute, \d\d:\d\d$/).waitFor();
    await page.screenshot({ path: join(shots, 'coverage-list-de-light.png') });
    await forms.getByRole('button', { name: 'Bogen von leser@example.org lesen' }).click();
    await forms.getByText('<script>alert(1)</script>').waitFor();
    await page.screenshot({ path: join(shots, 'coverage-form-de-light.png') });
    await forms.getByRole('button', { name: 'Als PDF', exact: true }).click();
    await forms.getByText('Gespeichert: Coverage.pdf').waitFor({ timeout: 30000 });
    const formCheck = tool('qpdf', ['--check', saved]);
    assert.equal(formCheck.status, 0, formCheck.stderr);
    const formText = tool('pdftotext', ['-layout', saved, '-']).stdout;
    assert.match(formText, /Gesamturteil:\s+Prüfen/);
    assert.match(formText, /Schnitt:\s+4,0/);
    assert.match(formText, /Zwei Fremde\.\n\s*Eine letzte Fahrt\./);
    assert.match(formText, /<script>alert\(1\)<\/script>/);
    assert.match(formText, /Seite 1 von 1/);
    tool('pdftoppm', ['-r', '60', '-png', '-singlefile', saved, join(shots, 'coverage-pdf-page')]);
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.screenshot({ path: join(shots, 'coverage-form-de-dark.png') });
    await page.emulateMedia({ colorScheme: 'light' });
    await forms.getByRole('button', { name: 'Schließen' }).click();

    // Too many mails today: the dialog says so and keeps its input.
    await control('fail', { path: '/api/sendouts', method: 'POST', status: 429, body: '{"error":"rate_limited"}', times: 1 });
    await openEntry('Zur Freigabe senden');
    await dialog.locator('input[name="recipient-email-1"]').fill('cem@example.org');
    await dialog.getByRole('button', { name: 'Senden' }).click();
    await dialog.getByText('Für heute sind genug Mails verschickt (höchstens 100 Empfänger in 24 Stunden). Versuch es später noch einmal.').waitFor({ timeout: 30000 });
    assert.equal(await dialog.locator('input[name="recipient-email-1"]').inputValue(), 'cem@example.org');
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.screenshot({ path: join(shots, 'send-error-de-dark.png') });
    await dialog.getByRole('button', { name: 'Abbrechen' }).click();

    // English, dark and light.
    await page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'en' }));
    await page.reload();
    await page.getByRole('textbox', { name: 'Screenplay' }).waitFor({ timeout: 20000 });
    await page.getByRole('button', { name: 'Export' }).click();
    await page.getByRole('menuitem', { name: /^Request coverage/ }).click();
    const english = page.getByRole('dialog', { name: 'Request coverage' });
    await english.getByRole('button', { name: 'Send' }).click();
    await english.getByText('Please add at least one person with an email address.').waitFor();
    await page.screenshot({ path: join(shots, 'coverage-problems-en-dark.png') });
    await page.emulateMedia({ colorScheme: 'light' });
    await page.screenshot({ path: join(shots, 'coverage-problems-en-light.png') });
    await english.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('button', { name: 'Export' }).click();
    await page.getByRole('menuitem', { name: /^Approvals/ }).click();
    const englishList = page.getByRole('dialog', { name: 'Approvals' });
    await englishList.getByText('1 of 2 have answered', { exact: false }).waitFor({ timeout: 10000 });
    await page.screenshot({ path: join(shots, 'approvals-en-light.png') });
    await englishList.getByRole('button', { name: 'Close' }).click();

    // Once the service no longer takes the sign-in, the list says so.
    await control('revoke', {});
    await page.getByRole('button', { name: 'Export' }).click();
    await page.getByRole('menuitem', { name: /^Approvals/ }).click();
    await englishList.getByRole('button', { name: 'Reload' }).click();
    await englishList.getByText('Your sign-in is no longer valid. Please sign in again.').waitFor({ timeout: 10000 });
    await page.screenshot({ path: join(shots, 'approvals-refused-en-light.png') });
    await context.close();
  });
});
