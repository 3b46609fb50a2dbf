// Sending a screenplay for approval and for coverage against the dev host and the service
// stand-in, signed in as a new user would be: an invalid address stops the send before any
// request, the corrected one reaches the stand-in with its PDF (checked with qpdf and poppler),
// the approvals list follows an answer and a withdrawal, a refusal for too many mails keeps the
// input, a refused sign-in disables the sending entries. The changed pages of a revision round go
// to each contact concerned, one PDF each, and a refused send resumes with the rest; a shooting
// day's call sheet goes to the people of that day.
// Screenshots of the dialogs in both themes and languages go to the screenshot folder.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, createFilm, dateField, eventually, newElementId, screenplay, serviceControl as control, typeDate } from './devhost.mjs';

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
    await eventually(async () => assert.equal(await dialog.locator('input[name="title"]').inputValue(), 'Die Fähre'));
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

    const mails = await eventually(async () => {
      const mails = await control('mails');
      assert.deepEqual(mails.map((mail) => [mail.email, mail.name, mail.title]), [
        ['ada@example.org', 'Ada <b>Berg</b>', 'Die Fähre'],
        ['ben@example.org', '', 'Die Fähre'],
      ]);
      return mails;
    });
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
    // Ada answers on her own page, reached from the stand-in's outbox as from her mail.
    const inbox = await context.newPage();
    await inbox.goto(`${process.env.QUILLHAVEN_API}/outbox`);
    const adaMail = inbox.getByRole('article').filter({ hasText: 'An: Ada <b>Berg</b> <ada@example.org>' });
    await adaMail.getByRole('heading', { name: /bittet um Freigabe: Die Fähre$/ }).waitFor();
    await adaMail.getByText('Bitte bis Freitag lesen.').waitFor();
    await adaMail.getByRole('link').click();
    await inbox.getByRole('heading', { name: 'Die Fähre' }).waitFor();
    const pdfLink = inbox.getByRole('link', { name: /^PDF lesen/ });
    const served = await inbox.request.get(new URL(await pdfLink.getAttribute('href'), inbox.url()).href);
    assert.equal(served.headers()['content-type'], 'application/pdf');
    assert.match(served.headers()['content-disposition'], /^inline;/);
    assert.deepEqual(Buffer.from(await served.body()), Buffer.from(base64, 'base64'));
    await inbox.getByLabel(/^Notiz/).fill('<i>Passt</i> so.');
    await inbox.getByRole('button', { name: 'Freigeben' }).click();
    await inbox.getByRole('status').filter({ hasText: 'Danke, deine Antwort ist angekommen.' }).waitFor();
    await inbox.getByText('Deine Antwort: freigegeben', { exact: false }).waitFor();
    await inbox.screenshot({ path: join(shots, 'recipient-approval-de-light.png') });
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
    // Her link no longer works.
    const refused = await inbox.reload();
    assert.equal(refused.status(), 410);
    await inbox.getByText('Der Versand wurde zurückgezogen.').waitFor();
    await eventually(async () => assert.equal(await approvals.getByText('Link gilt bis').count(), 0));
    await eventually(async () => assert.equal(await approvals.getByRole('button', { name: /^Zurückziehen/ }).count(), 0));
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
    // The reader fills in the form on the page behind the link.
    await inbox.goto(`${process.env.QUILLHAVEN_API}/outbox`);
    await inbox.getByRole('article').filter({ hasText: 'leser@example.org' }).getByRole('link').click();
    await inbox.getByLabel('Logline').fill('Eine Fähre im Nebel.');
    await inbox.getByLabel('Synopse').fill('Zwei Fremde.\nEine letzte Fahrt.');
    await inbox.getByLabel('Prämisse').selectOption('4');
    await inbox.getByLabel('Struktur').selectOption('5');
    await inbox.getByLabel('Originalität').selectOption('3');
    await inbox.getByRole('button', { name: 'Bogen abgeben' }).click();
    await inbox.getByRole('alert').filter({ hasText: 'Bitte wähl ein Gesamturteil.' }).waitFor();
    await eventually(async () => assert.equal(await inbox.getByLabel('Logline').inputValue(), 'Eine Fähre im Nebel.'));
    await inbox.getByLabel('Prüfen').check();
    await inbox.getByLabel('Stärken').fill('<script>alert(1)</script>');
    await inbox.getByLabel('Kommentar').fill('Gern wieder.');
    await inbox.screenshot({ path: join(shots, 'recipient-coverage-de-light.png'), fullPage: true });
    await inbox.getByRole('button', { name: 'Bogen abgeben' }).click();
    await inbox.getByRole('status').filter({ hasText: 'Danke' }).waitFor();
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

    // Typed fast, at about 30 keys a second on a page slowed down fourfold, with a click into the
    // next field right after the last key: every field keeps what was typed into it.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    await openEntry('Zur Freigabe senden');
    const fast = async (locator, text) => {
      await locator.click();
      await page.keyboard.press('End');
      await page.keyboard.type(text, { delay: 33 });
    };
    await fast(dialog.locator('input[name="title"]'), ' Fassung 3');
    await fast(dialog.getByRole('combobox', { name: 'Name' }).first(), 'Ada Berg');
    await fast(dialog.locator('input[name="recipient-email-1"]'), 'ada@example.org');
    await dialog.getByRole('button', { name: 'Empfänger hinzufügen' }).click();
    await page.keyboard.type('Ben Kurz', { delay: 33 });
    await fast(dialog.locator('input[name="recipient-email-2"]'), 'ben@example.org');
    await fast(dialog.locator('textarea[name="message"]'), 'Bitte bis Freitag.');
    await fast(dialog.getByRole('combobox', { name: 'Name' }).first(), ' Jr');
    await fast(dialog.getByRole('textbox', { name: 'Wasserzeichen' }), 'ENTWURF');
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    await eventually(async () => {
      const typed = {};
      for (const name of ['title', 'recipient-name-1', 'recipient-email-1', 'recipient-name-2', 'recipient-email-2']) {
        typed[name] = await dialog.locator(`input[name="${name}"]`).inputValue();
      }
      typed.message = await dialog.locator('textarea[name="message"]').inputValue();
      typed.watermark = await dialog.getByRole('textbox', { name: 'Wasserzeichen' }).inputValue();
      assert.deepEqual(typed, {
        title: 'Die Fähre Fassung 3',
        'recipient-name-1': 'Ada Berg Jr',
        'recipient-email-1': 'ada@example.org',
        'recipient-name-2': 'Ben Kurz',
        'recipient-email-2': 'ben@example.org',
        message: 'Bitte bis Freitag.',
        watermark: 'ENTWURF',
      });
    });
    await dialog.getByRole('button', { name: 'Abbrechen' }).click();
    await dialog.waitFor({ state: 'detached' });

    // Too many mails today: the dialog says so and keeps its input.
    await control('fail', { path: '/api/sendouts', method: 'POST', status: 429, body: '{"error":"rate_limited"}', times: 1 });
    await openEntry('Zur Freigabe senden');
    await dialog.locator('input[name="recipient-email-1"]').fill('cem@example.org');
    await dialog.getByRole('button', { name: 'Senden' }).click();
    await dialog.getByText('Für heute sind genug Mails verschickt (höchstens 100 Empfänger in 24 Stunden). Versuch es später noch einmal.').waitFor({ timeout: 30000 });
    await eventually(async () => assert.equal(await dialog.locator('input[name="recipient-email-1"]').inputValue(), 'cem@example.org'));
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

    // Once the service no longer takes the sign-in, the refused load has the account checked
    // again: the sign-in counts as expired, the list shows the hint, and every sending entry of
    // the menu is disabled with it.
    await control('revoke', {});
    await page.getByRole('button', { name: 'Export' }).click();
    await page.getByRole('menuitem', { name: /^Approvals/ }).click();
    await englishList.getByText('Your sign-in has expired. Please sign in again.').waitFor({ timeout: 10000 });
    await eventually(async () => assert.equal(await englishList.getByRole('button', { name: 'Reload' }).isDisabled(), true));
    await page.screenshot({ path: join(shots, 'approvals-refused-en-light.png') });
    await englishList.getByRole('button', { name: 'Close' }).click();
    const sendingEntries = async (names, hint) => {
      for (const name of names) {
        const entry = page.getByRole('menuitem', { name: new RegExp(`^${name}`) });
        await eventually(async () => assert.equal(await entry.getAttribute('aria-disabled'), 'true', name));
        await eventually(async () => assert.ok((await entry.innerText()).includes(hint), name));
      }
    };
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.getByRole('button', { name: 'Export' }).click();
      await sendingEntries(['Send for approval', 'Approvals', 'Request coverage', 'Coverage …'], 'Your sign-in has expired. Please sign in again.');
      await page.getByRole('menuitem', { name: /^Send for approval/ }).scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(shots, `menu-expired-en-${scheme}.png`) });
      await page.keyboard.press('Escape');
    }
    await page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'de' }));
    await page.reload();
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    for (const scheme of ['dark', 'light']) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.getByRole('button', { name: 'Exportieren' }).click();
      // A new start reads the stored session without asking the service: the entries wait for the first check.
      await page.getByRole('menuitem', { name: /^Zur Freigabe senden/ }).filter({ hasText: 'Deine Anmeldung ist abgelaufen.' }).waitFor({ timeout: 10000 });
      await sendingEntries(['Zur Freigabe senden', 'Freigaben', 'Coverage anfordern', 'Coverage …'], 'Deine Anmeldung ist abgelaufen. Melde dich neu an.');
      await page.getByRole('menuitem', { name: /^Zur Freigabe senden/ }).scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(shots, `menu-expired-de-${scheme}.png`) });
      await page.keyboard.press('Escape');
    }
    await context.close();
  });

  it('sends each contact the changed pages of a round and resumes after a refused send', async () => {
    // The block before revoked every session: sign in again, then a fresh host.
    const signIn = spawnSync(join(process.env.QH_BUILD, 'qh-fake-sign-in'), [], { encoding: 'utf8' });
    assert.equal(signIn.status, 0, signIn.stderr);
    await suite.host?.stop();
    const url = await suite.startHost('devhost-revision-mail.log').url;
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.__QUILLHAVEN__ !== undefined, null, { timeout: 20000 });
    await page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'de' }));

    // Four scenes of more than a page each; round 2 changes Anna's line in the second and the
    // ends of the third and the fourth; a round 1 mark in the third is another round's.
    const filler = (scene) => Array.from({ length: 30 }, (_, n) => ['action', `Szene ${scene}, Absatz ${n + 1}: Der Regen läuft über die Scheiben des Wagens.`]);
    const element = ([type, text, revision]) => ({ id: newElementId(), type, content: [revision === undefined ? { text } : { text, revision }] });
    const script = {
      ...screenplay('Regenzeit', []),
      elements: [
        ['scene_heading', 'EXT. STRASSE – NACHT'],
        ...filler(1),
        ['scene_heading', 'INT. WAGEN – NACHT'],
        ['character', 'ANNA'],
        ['dialogue', 'Ich steige hier aus.', 2],
        ...filler(2),
        ['scene_heading', 'INT. BAHNHOF – NACHT'],
        ['action', 'Die Uhr steht.', 1],
        ...filler(3),
        ['action', 'Ben wartet am Gleis.', 2],
        ['scene_heading', 'EXT. GLEIS – MORGEN'],
        ...filler(4),
        ['character', 'BEN'],
        ['dialogue', 'Zu spät.', 2],
      ].map(element),
    };
    script.meta.revisions = { rounds: [{ round: 1, date: '2026-05-04' }, { round: 2, date: '2026-06-12' }], tracking: false };
    const { projectId, documentId } = await createFilm(page, 'Regenzeit', script);

    // Contacts: Anna's actress, a camera man and a gaffer without an address.
    await page.goto(new URL(`#/project/${projectId}?tab=contacts`, url).href);
    await page.getByText('Noch keine Kontakte.', { exact: false }).waitFor({ timeout: 20000 });
    for (const [name, department, email] of [
      ['Ada Berg', 'Besetzung', 'ada@example.org'],
      ['Tom <b>Kamera</b>', 'Kamera', 'tom@example.org'],
      ['Lea Licht', 'Licht', ''],
    ]) {
      await page.getByRole('button', { name: 'Kontakt', exact: true }).click();
      const fresh = page.getByRole('dialog', { name: 'Neuer Kontakt' });
      await fresh.getByRole('textbox', { name: 'Name' }).fill(name);
      await fresh.getByRole('button', { name: /Abteilung/ }).click();
      await page.getByRole('option', { name: department, exact: true }).click();
      await fresh.getByRole('button', { name: 'Anlegen' }).click();
      await fresh.waitFor({ state: 'detached' });
      await page.getByText(name, { exact: true }).first().click();
      if (email !== '') {
        const field = page.getByRole('textbox', { name: 'E-Mail', exact: true });
        await field.fill(email);
        await field.press('Tab');
      }
      if (department === 'Besetzung') {
        const role = page.getByRole('combobox', { name: 'Rolle' });
        await role.fill('Anna');
        await page.getByRole('option', { name: 'ANNA', exact: true }).click();
        await role.press('Escape');
        await page.getByRole('button', { name: 'ANNA entfernen' }).waitFor();
      }
    }

    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    await page.getByRole('button', { name: 'Revisionen' }).click();
    await page.getByRole('menuitem', { name: /^Geänderte Seiten verschicken/ }).click();
    const dialog = page.getByRole('dialog', { name: 'Geänderte Seiten verschicken' });
    await dialog.waitFor({ timeout: 10000 });
    const changed = await eventually(async () => {
      const changedLine = await dialog.getByText(/^3 geänderte Seiten: /).innerText();
      const changed = changedLine.replace(/^3 geänderte Seiten: /, '').split(', ');
      assert.equal(changed.length, 3, changedLine);
      return changed;
    });
    await dialog.getByText('Ohne E-Mail-Adresse: Lea Licht').waitFor();
    await dialog.getByText(`Ada Berg (ANNA): 1 Seite – ${changed[0]}`).waitFor();
    await dialog.getByText(`Tom <b>Kamera</b> (Kamera): 3 Seiten – ${changed.join(', ')}`).waitFor();
    assert.equal(await dialog.locator('b').count(), 0);
    await page.screenshot({ path: join(shots, 'revision-form-de-light.png') });

    // The second send is refused; the first one stays sent.
    await control('fail', { path: '/api/sendouts', method: 'POST', status: 503, body: '{"error":"unavailable"}', skip: 1, times: 1 });
    const before = (await control('mails')).length;
    await dialog.getByRole('button', { name: 'Senden' }).click();
    await dialog.getByText(/^1 von 2 sind gesendet, dann: Der Quillhaven-Server ist gerade nicht erreichbar\./).waitFor({ timeout: 60000 });
    await eventually(async () => assert.equal(await dialog.getByRole('button', { name: /Revision/ }).isDisabled(), true));
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.screenshot({ path: join(shots, 'revision-partial-de-dark.png') });
    await page.emulateMedia({ colorScheme: 'light' });
    // The camera man gets white pages: only the actress's went out in the round's colour.
    await dialog.getByRole('checkbox', { name: /^Seiten in der Farbe der Runde/ }).uncheck({ force: true });
    await dialog.getByRole('button', { name: 'Senden' }).click();
    await dialog.getByText('Die geänderten Seiten sind an 2 Personen unterwegs.').waitFor({ timeout: 60000 });
    await page.screenshot({ path: join(shots, 'revision-done-de-light.png') });

    const mails = await eventually(async () => {
      const mails = (await control('mails')).slice(before);
      assert.deepEqual(mails.map((mail) => [mail.email, mail.name]), [
        ['ada@example.org', 'Ada Berg'],
        ['tom@example.org', 'Tom <b>Kamera</b>'],
      ]);
      assert.notEqual(mails[0].sendoutId, mails[1].sendoutId);
      const kinds = (await sendoutRequests()).filter((request) => request.method === 'POST' && request.path === '/api/sendouts').map((request) => JSON.parse(request.body).kind);
      assert.deepEqual(kinds.slice(-3), ['revision', 'revision', 'revision'], 'the refused send and the two that went out');
      return mails;
    });
    const pdfOf = async (mail) => {
      const { base64 } = await control(`sendout-pdf?id=${mail.sendoutId}`);
      const file = join(process.env.HOME, `revision-${mail.email}.pdf`);
      writeFileSync(file, Buffer.from(base64, 'base64'));
      const check = tool('qpdf', ['--check', file]);
      assert.equal(check.status, 0, check.stderr);
      return file;
    };
    const actress = await pdfOf(mails[0]);
    const camera = await pdfOf(mails[1]);
    // Each page keeps its number beside the revision header; the changed lines carry the asterisk.
    const pageLabels = (file) => [...tool('pdftotext', ['-layout', file, '-']).stdout.matchAll(/^\s*Rev\. Rosa – 12\.06\.2026\s+(\d+)\.$/gmu)].map((match) => match[1]);
    assert.deepEqual(pageLabels(actress), [changed[0]]);
    assert.deepEqual(pageLabels(camera), changed);
    const actressText = tool('pdftotext', ['-layout', actress, '-']).stdout;
    assert.match(actressText, /Ich steige hier aus\.\s+\*$/mu);
    assert.doesNotMatch(actressText, /Zu spät|Ben wartet/u);
    assert.match(tool('pdftotext', ['-layout', camera, '-']).stdout, /Zu spät\.\s+\*$/mu);

    // The page colour: a corner pixel of the first page.
    const corner = (file, stem) => {
      tool('pdftoppm', ['-r', '20', '-f', '1', '-l', '1', '-singlefile', file, join(process.env.HOME, stem)]);
      const ppm = readFileSync(join(process.env.HOME, `${stem}.ppm`));
      const header = /^P6\s+\d+\s+\d+\s+255\s/u.exec(ppm.toString('latin1', 0, 40));
      return [...ppm.subarray(header[0].length, header[0].length + 3)];
    };
    const pink = corner(actress, 'actress-page');
    assert.ok(pink[0] > 240 && pink[1] < 240 && pink[2] > pink[1], `pink: ${pink}`);
    assert.deepEqual(corner(camera, 'camera-page'), [255, 255, 255]);
    tool('pdftoppm', ['-r', '50', '-png', '-f', '1', '-l', '1', '-singlefile', actress, join(shots, 'revision-pdf-actress')]);
    await dialog.getByRole('button', { name: 'Schließen' }).click();

    // The call sheet of a shooting day by mail: the actress of the day's scene and the crew.
    await page.goto(new URL(`#/project/${projectId}?tab=schedule`, url).href);
    const board = page.getByRole('grid', { name: 'Drehplan' });
    await board.waitFor({ timeout: 30000 });
    await typeDate(dateField(page, 'Drehbeginn am'), '2026-10-17');
    await board.locator('[data-kind="scene"]').nth(1).click();
    await page.getByRole('button', { name: 'Neuer Drehtag' }).click();
    const dayBreak = board.locator('[data-kind="day"]').first();
    await dayBreak.filter({ hasText: 'Ende Drehtag 1' }).waitFor();
    await dayBreak.getByRole('button', { name: 'Dispo für Drehtag 1', exact: true }).click();
    const dispo = page.getByRole('dialog', { name: /^Dispo – Drehtag 1/ });
    await dispo.getByRole('button', { name: 'Per Mail senden …' }).click();
    const sheetMail = page.getByRole('dialog', { name: 'Dispo per Mail' });
    await sheetMail.getByText('Ohne E-Mail-Adresse: Lea Licht').waitFor({ timeout: 10000 });
    await sheetMail.getByText('spielt ANNA', { exact: false }).waitFor();
    await page.screenshot({ path: join(shots, 'callsheet-mail-de-light.png') });
    await sheetMail.getByRole('button', { name: 'Senden' }).click();
    await dispo.getByText('Dispo an 2 Personen gesendet.').waitFor({ timeout: 60000 });
    const sheetMails = await eventually(async () => {
      const sheetMails = (await control('mails')).slice(before + 2);
      assert.deepEqual(sheetMails.map((mail) => [mail.email, mail.name]), [
        ['ada@example.org', 'Ada Berg'],
        ['tom@example.org', 'Tom <b>Kamera</b>'],
      ]);
      assert.match(sheetMails[0].title, /^Dispo – Drehtag 1, /u);
      assert.equal(sheetMails[0].sendoutId, sheetMails[1].sendoutId, 'one send-out for the day');
      return sheetMails;
    });
    const sheet = await pdfOf(sheetMails[0]);
    assert.match(tool('pdftotext', ['-layout', sheet, '-']).stdout, /Drehtag 1 von 1/u);
    await page.keyboard.press('Escape');

    // English: the form as it opens again, in both themes.
    await page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'en' }));
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await page.reload();
    await page.getByRole('textbox', { name: 'Screenplay' }).waitFor({ timeout: 20000 });
    await page.getByRole('button', { name: 'Revisions' }).click();
    await page.getByRole('menuitem', { name: /^Send changed pages/ }).click();
    const english = page.getByRole('dialog', { name: 'Send changed pages' });
    await english.getByText(`Ada Berg (ANNA): 1 page – ${changed[0]}`).waitFor({ timeout: 10000 });
    await english.getByText('Without an email address: Lea Licht').waitFor();
    for (const scheme of ['dark', 'light']) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.screenshot({ path: join(shots, `revision-form-en-${scheme}.png`) });
    }
    await english.getByRole('button', { name: 'Cancel' }).click();
    await page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'de' }));
    await context.close();
  });
});
