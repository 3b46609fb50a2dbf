// The writing proof dialog in headless Chromium against the dev host, signed in through the
// service stand-in. The first test: opened from the palette, stamping switched on for the open
// script (the setting holds its entry), typed text counted in the device's writing record. Then a
// renamed episode's script, offered under the episode's new title. The next, in German and in
// English: typed and pasted text, a kept version's stamp reaching the stand-in and shown in the
// versions dialog, its check file, a proof page created (its report checked with qpdf and
// pdftotext), opened, checked with the check file on the stand-in's public page and withdrawn;
// stamps refused with 503; markup from the service shown as text. The last: the dialog once the
// service refuses the sign-in. Every state is looked at in both themes; screenshots and the saved
// reports go to the screenshot folder.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, createFilm, createSeries, eventually, screenplay, serviceControl as control } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'proofs-screenshots';
mkdirSync(shots, { recursive: true });
// The dev host's answer to every save dialog; the program adds the type's extension.
const saveTarget = join(process.env.HOME, 'proof-save');
const openLog = join(process.env.HOME, 'devhost-open.log');

const settingsOf = (page) => page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_get_all', {}));
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The stand-in's log of proof requests from entry `from` on.
const proofRequests = async (from = 0) => (await control('requests')).slice(from).filter((r) => r.path.startsWith('/api/proof/'));
const logLength = async () => (await control('requests')).length;

function tool(name, args) {
  const run = spawnSync(name, args, { encoding: 'utf8' });
  assert.equal(run.status, 0, `${name} ${args.join(' ')}: ${run.stderr}`);
  return run.stdout;
}

// Waits for the next save (of a file ending in `extension`) through the dev host's save dialog
// and keeps the file at `copy`.
async function savedAs(copy, extension, action) {
  const target = `${saveTarget}.${extension}`;
  rmSync(target, { force: true });
  await action();
  // The host writes the file under another name and renames it: once there, it is whole.
  await eventually(() => assert.ok(existsSync(target), `nothing saved for ${copy}`));
  copyFileSync(target, copy);
  return copy;
}

async function openDialog(page, title) {
  await page.keyboard.press('Control+k');
  await page.getByTestId('command-palette').waitFor();
  await page.keyboard.type(title);
  await page.getByTestId('command-palette').locator('[role="option"]', { hasText: `${title} …` }).click();
  const dialog = page.getByRole('dialog', { name: title });
  await dialog.waitFor();
  return dialog;
}

describe('the writing proof dialog against the dev host', () => {
  const suite = browserSuite();
  let hostUrl = null;
  const host = () =>
    (hostUrl ??= suite.startHost('devhost-proofs.log', { QUILLHAVEN_DEVHOST_SAVE_FILE: saveTarget, QUILLHAVEN_DEVHOST_OPEN_LOG: openLog }).url);

  it('switches stamping on, counts typed text and shows the dialog in both themes and languages', async () => {
    const url = await host();
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 1000 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
    const { projectId, documentId } = await createFilm(page, 'Hafen', screenplay('Hafen', [['scene_heading', 'INT. HAFEN – NACHT'], ['action', 'Regen auf dem Kai.']]), { sceneCount: 1 });
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    const editor = page.getByRole('textbox', { name: 'Drehbuch' });
    await editor.waitFor({ timeout: 20000 });
    await page.locator('[data-element]', { hasText: 'Regen auf dem Kai.' }).first().click();
    await page.keyboard.press('End');
    await page.keyboard.type(' Es tropft.');
    const key = `${projectId}/${documentId}`;
    await page.waitForFunction(
      async (script) => {
        const settings = await window.__QUILLHAVEN__.invoke('settings_get_all', {});
        return Object.values(settings['proof.record']?.[script] ?? {}).some((counts) => counts[0] === 11);
      },
      key,
      { timeout: 15000 },
    );

    let dialog = await openDialog(page, 'Schreibnachweis');
    await dialog.getByText('Schalte zuerst die Zeitstempel für dieses Drehbuch ein.').waitFor();
    await page.screenshot({ path: join(shots, 'proofs-off-de-light.png') });
    await dialog.getByRole('checkbox', { name: /^Zeitstempel für dieses Drehbuch/ }).check();
    await dialog.getByText('Eingeschaltet:', { exact: false }).waitFor();
    await page.waitForFunction(async (script) => {
      const settings = await window.__QUILLHAVEN__.invoke('settings_get_all', {});
      return settings['proof.stamps']?.[script] !== undefined;
    }, key);
    await eventually(async () => {
      const stamped = (await settingsOf(page))['proof.stamps'][key];
      assert.equal(stamped.last, null);
      assert.deepEqual(stamped.waiting, []);
    });
    await page.screenshot({ path: join(shots, 'proofs-on-de-light.png') });
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.screenshot({ path: join(shots, 'proofs-on-de-dark.png') });
    // The question before the measurement is deleted: cancelled, the counts stay.
    await dialog.getByRole('button', { name: 'Messung löschen' }).click();
    const question = page.getByRole('alertdialog', { name: 'Messung löschen?' });
    await question.waitFor();
    await page.screenshot({ path: join(shots, 'proofs-clear-question-de-dark.png') });
    await question.getByRole('button', { name: 'Abbrechen' }).click();
    await question.waitFor({ state: 'detached' });
    await dialog.getByText('11 Zeichen · 100 % von allem, was hinzukam').waitFor();
    await eventually(async () => assert.ok(Object.keys((await settingsOf(page))['proof.record'][key]).length > 0));
    // In a 900 px window the dialog's "Fertig" stays in sight while its content scrolls.
    await page.setViewportSize({ width: 1440, height: 900 });
    await eventually(async () =>
      assert.equal(
        await dialog.getByRole('button', { name: 'Fertig' }).evaluate((button) => {
          const box = button.getBoundingClientRect();
          return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)?.closest('button') === button;
        }),
        true,
      ),
    );
    await page.screenshot({ path: join(shots, 'proofs-900-de-dark.png') });
    await dialog.getByRole('button', { name: 'Fertig' }).click();
    await context.close();

    const english = await suite.browser.newContext({ locale: 'en-US', colorScheme: 'dark', viewport: { width: 1440, height: 1000 } });
    const second = await english.newPage();
    await second.goto(url);
    await second.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'en' }));
    await second.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await second.getByRole('textbox').first().waitFor({ timeout: 20000 });
    dialog = await openDialog(second, 'Writing record');
    await eventually(async () => assert.equal(await dialog.getByRole('checkbox', { name: /^Time stamps for this script/ }).isChecked(), true));
    await dialog.getByText('11 characters · 100 % of all that came in').waitFor();
    await second.screenshot({ path: join(shots, 'proofs-on-en-dark.png') });
    await second.emulateMedia({ colorScheme: 'light' });
    await second.screenshot({ path: join(shots, 'proofs-on-en-light.png') });
    await english.close();
  });
  const texts = {
    de: {
      locale: 'de-DE', theme: 'light', dialog: 'Schreibnachweis', editor: 'Drehbuch', versions: 'Fassungen', note: 'Notiz', keep: 'Festhalten',
      stampSwitch: /^Zeitstempel für dieses Drehbuch/, switchedOn: 'Eingeschaltet:', stampedLine: /^Zeitstempel vom Server: (.+)$/,
      checkFile: 'Prüfdatei speichern', saved: 'Gespeichert: proof-save.', showTitle: /^Titel zeigen:/, showName: /^Namen zeigen:/,
      create: 'Nachweis erstellen', created: 'Nachweis erstellt. Die Adresse steht unten und im PDF.', open: 'Öffnen', pdf: 'PDF speichern',
      clear: 'Messung löschen', clearTitle: 'Messung löschen?', withdraw: 'Zurückziehen', withdrawTitle: 'Nachweis zurückziehen?', cancel: 'Abbrechen', empty: 'Für dieses Drehbuch gibt es noch keinen Nachweis.',
      waits: 'Der Zeitstempel der neuen Fassung konnte nicht gesendet werden. Er wartet; versuch es gleich noch einmal.',
      waiting: 'Ein Zeitstempel wartet darauf, gesendet zu werden.', done: 'Fertig', check: 'Prüfen',
      publicHeading: 'Schreibnachweis', gone: 'Diesen Nachweis gibt es nicht (mehr).',
      pdfFields: [/^Nachweis: \S+$/m, /^Adresse: http:\/\/127\.0\.0\.1:\d+\/proof\/\S+$/m, /^Summe\s+11\s+20\s+1\s+20\s+0\s+0$/m, /Von 31 Zeichen, die hinzukamen, sind 35 % getippt, 65 % eingefügt/, /^\s+1\. \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC · \d+ Wörter · \d+ Zeichen$/m, /Seite 1 von \d/],
    },
    en: {
      locale: 'en-US', theme: 'dark', dialog: 'Writing record', editor: 'Screenplay', versions: 'Versions', note: 'Note', keep: 'Keep',
      stampSwitch: /^Time stamps for this script/, switchedOn: 'Switched on:', stampedLine: /^Time stamp from the server: (.+)$/,
      checkFile: 'Save check file', saved: 'Saved: proof-save.', showTitle: /^Show the title:/, showName: /^Show the name:/,
      create: 'Create record', created: 'Record created. Its address is below and in the PDF.', open: 'Open', pdf: 'Save PDF',
      clear: 'Delete measurement', clearTitle: 'Delete the measurement?', withdraw: 'Withdraw', withdrawTitle: 'Withdraw the record?', cancel: 'Cancel', empty: 'There is no record for this script yet.',
      waits: 'The new version’s time stamp could not be sent. It is waiting; try again in a moment.',
      waiting: 'One time stamp is waiting to be sent.', done: 'Done', check: 'Check',
      publicHeading: 'Writing record', gone: 'This record does not exist (any more).',
      pdfFields: [/^Record: \S+$/m, /^Address: http:\/\/127\.0\.0\.1:\d+\/proof\/\S+$/m, /^Total\s+11\s+20\s+1\s+20\s+0\s+0$/m, /Of 31 characters that came in, 35 % were typed, 65 % pasted/, /^\s+1\. \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC · \d+ words · \d+ characters$/m, /Page 1 of \d/],
    },
  };
  const markupName = '<script>window.__pwned = 1</script><b>Mara</b> Ost';

  // Screenshots of what shows now in the context's theme and then in the other one.
  async function bothThemes(page, theme, name) {
    const other = theme === 'light' ? 'dark' : 'light';
    // A dialog that has just opened may still be fading in.
    await page.evaluate(() =>
      Promise.all(document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity).map((a) => a.finished.catch(() => undefined))),
    );
    await page.screenshot({ path: join(shots, `${name}-${theme}.png`) });
    await page.emulateMedia({ colorScheme: other });
    await page.screenshot({ path: join(shots, `${name}-${other}.png`) });
    await page.emulateMedia({ colorScheme: theme });
  }

  it('offers a renamed episode’s script under the episode’s new title', async () => {
    const url = await host();
    const context = await suite.browser.newContext({ locale: 'de-DE', viewport: { width: 1440, height: 1000 } });
    try {
      const page = await context.newPage();
      await page.goto(url);
      await page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'de' }));
      await page.goto(url);
      await page.locator('main').first().waitFor({ timeout: 20000 });
      const { projectId, episodes } = await createSeries(page, 'Die Fähre', [['Pilot', screenplay('Pilot', [['scene_heading', 'INT. FÄHRE – NACHT']])]]);
      // Renamed as the folder's rename does: the title page keeps the title the script was made with.
      await page.evaluate(async (projectId) => {
        const project = await window.__QUILLHAVEN__.invoke('project_open', { projectId });
        const episode = project.seasons[0].episodes[0];
        await window.__QUILLHAVEN__.invoke('project_rename', { input: { projectId, target: { kind: 'episode', id: episode.id }, title: 'Pilot Night' } });
        await window.__QUILLHAVEN__.invoke('project_close', { projectId });
      }, projectId);
      await page.goto(new URL(`#/project/${projectId}/${episodes[0]}`, url).href);
      await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 }).catch(async (error) => {
        await page.screenshot({ path: join(shots, 'proofs-renamed-episode-failed.png') });
        throw error;
      });
      const dialog = await openDialog(page, 'Schreibnachweis');
      await dialog.getByRole('checkbox', { name: /^Zeitstempel für dieses Drehbuch/ }).check();
      await eventually(async () => assert.equal(await dialog.getByRole('checkbox', { name: /^Titel zeigen:/ }).locator('xpath=..').innerText(), 'Titel zeigen: Pilot Night'));
    } finally {
      await context.close();
    }
  });

  for (const lang of ['de', 'en']) {
    it(`creates, checks and withdraws a proof page through the stand-in (${lang})`, async () => {
      const x = texts[lang];
      const url = await host();
      await control('user', { id: `u-proof-${lang}`, name: markupName, email: `mara-${lang}@example.org` });
      await control('proof-stamps', { failing: false });
      const start = await logLength();
      const context = await suite.browser.newContext({ locale: x.locale, colorScheme: x.theme, viewport: { width: 1440, height: 1000 } });
      const page = await context.newPage();
      await page.goto(url);
      await page.evaluate((language) => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: language }), lang);
      await page.goto(url);
      await page.locator('main').first().waitFor({ timeout: 20000 });
      const title = `Kai <b>${lang}</b> & <i>Nacht</i>`;
      const { projectId, documentId } = await createFilm(page, title, screenplay(title, [['scene_heading', 'INT. HAFEN – NACHT'], ['action', 'Regen auf dem Kai.']]), { sceneCount: 1 });
      const key = `${projectId}/${documentId}`;
      await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
      const editor = page.getByRole('textbox', { name: x.editor });
      await editor.waitFor({ timeout: 20000 });

      // Typed, then pasted: both reach the writing record.
      await page.locator('[data-element]', { hasText: 'Regen auf dem Kai.' }).first().click();
      await page.keyboard.press('End');
      await page.keyboard.type(' Es tropft.');
      const pasted = ' Ein Schiff legt an.';
      await page.evaluate((text) => {
        const data = new DataTransfer();
        data.setData('text/plain', text);
        document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      }, pasted);
      await page.waitForFunction(
        async ({ script, typed, paste }) => {
          const settings = await window.__QUILLHAVEN__.invoke('settings_get_all', {});
          return Object.values(settings['proof.record']?.[script] ?? {}).some((counts) => counts[0] === typed && counts[1] === paste && counts[2] === 1);
        },
        { script: key, typed: 11, paste: pasted.length },
        { timeout: 15000 },
      );

      // Stamping off, and the question before the measurement is deleted (cancelled).
      let dialog = await openDialog(page, x.dialog);
      await dialog.getByRole('checkbox', { name: x.showName }).waitFor();
      await bothThemes(page, x.theme, `proofs-off-${lang}`);
      await dialog.getByRole('button', { name: x.clear }).click();
      const clearing = page.getByRole('alertdialog', { name: x.clearTitle });
      await clearing.waitFor();
      await bothThemes(page, x.theme, `proofs-clear-question-${lang}`);
      await clearing.getByRole('button', { name: x.cancel }).click();
      await clearing.waitFor({ state: 'detached' });
      // Stamping on; the account's name from the service shows as text.
      await dialog.getByRole('checkbox', { name: x.stampSwitch }).check();
      await dialog.getByText(x.switchedOn, { exact: false }).waitFor();
      await dialog.getByRole('checkbox', { name: x.showName }).waitFor();
      await eventually(async () => assert.ok((await dialog.innerText()).includes(markupName)));
      assert.equal(await dialog.locator('script, b, i').count(), 0);
      await dialog.getByRole('button', { name: x.done }).click();
      await dialog.waitFor({ state: 'detached' });

      // A kept version (its note with markup): its stamp reaches the stand-in and shows in the versions dialog.
      await page.getByRole('button', { name: x.versions, exact: true }).click();
      let versions = page.getByRole('dialog', { name: x.versions });
      await versions.getByRole('textbox', { name: x.note }).fill('<b>Fassung</b> <script>x()</script>');
      await versions.getByRole('button', { name: x.keep }).click();
      const note = '<b>Fassung</b> <script>x()</script>';
      const option = versions.getByRole('option').filter({ hasText: note });
      await option.waitFor({ timeout: 10000 });
      assert.equal(await versions.locator('script, b').count(), 0);
      await option.click();
      await versions.getByText(x.stampedLine).waitFor({ timeout: 20000 });
      const checkFile = await savedAs(join(process.env.HOME, `check-${lang}.json`), 'json', () => versions.getByRole('button', { name: x.checkFile }).click());
      await versions.getByText(`${x.saved}json`).waitFor();
      const checkBytes = readFileSync(checkFile);
      const hash = tool('sha256sum', [checkFile]).split(' ')[0];
      assert.equal(JSON.parse(checkBytes.toString('utf8')).formatVersion, 1);
      // The stamp the stand-in received for this version: the check file's fingerprint and its counts.
      const sent = await eventually(async () => {
        const stampPosts = (await proofRequests(start)).filter((r) => r.method === 'POST' && r.path === '/api/proof/stamps' && JSON.parse(r.body).hash === hash);
        assert.equal(stampPosts.length, 1);
        const sent = JSON.parse(stampPosts[0].body);
        assert.equal(sent.projectId, projectId);
        assert.equal(sent.documentId, documentId);
        assert.ok(sent.words > 0 && sent.characters > sent.words, JSON.stringify(sent));
        assert.match(stampPosts[0].headers.authorization ?? '', /^Bearer \S+$/);
        return sent;
      });
      await bothThemes(page, x.theme, `proofs-versions-stamped-${lang}`);

      // A page showing the title and the name: the report is saved, the page listed.
      await versions.getByRole('button', { name: `${x.dialog} …` }).click();
      dialog = page.getByRole('dialog', { name: x.dialog });
      await dialog.waitFor();
      await dialog.getByRole('checkbox', { name: x.showTitle }).check();
      await dialog.getByRole('checkbox', { name: x.showName }).check();
      const report = await savedAs(join(shots, `proofs-report-${lang}.pdf`), 'pdf', () => dialog.getByRole('button', { name: x.create }).click());
      await dialog.getByText(x.created).waitFor();
      await dialog.getByText(`${x.saved}pdf`).waitFor();
      await eventually(async () => {
        const created = (await proofRequests(start)).filter((r) => r.method === 'POST' && r.path === '/api/proof/proofs');
        assert.equal(created.length, 1);
        assert.deepEqual(JSON.parse(created[0].body), { projectId, documentId, title, showName: true });
      });
      tool('qpdf', ['--check', report]);
      const pdfText = tool('pdftotext', ['-layout', report, '-']);
      for (const field of x.pdfFields) assert.match(pdfText, field);
      const squashed = pdfText.replace(/\s+/g, '');
      assert.ok(squashed.includes(title.replace(/\s+/g, '')), 'the title with its markup as text');
      assert.ok(squashed.includes(markupName.replace(/\s+/g, '')), 'the name with its markup as text');
      await eventually(async () => {
        const stamps = (await settingsOf(page))['proof.stamps'][key];
        assert.deepEqual(stamps.waiting, []);
      });
      // Each stamp prints its fingerprint; a long one may break across lines.
      assert.ok(squashed.includes(sent.hash), 'the stamp\'s fingerprint in the report');
      const listed = dialog.locator('li', { hasText: '/proof/' });
      await listed.waitFor();
      const address = await eventually(async () => (await listed.innerText()).match(/http:\/\/127\.0\.0\.1:\d+\/proof\/\S+/)[0]);
      await bothThemes(page, x.theme, `proofs-listed-${lang}`);

      // "Open" hands the address to the host; the stand-in's page lists the stamp and confirms the check file.
      rmSync(openLog, { force: true });
      await listed.getByRole('button', { name: x.open }).click();
      await eventually(() => assert.equal(readFileSync(openLog, 'utf8'), `${address}\n`));
      const publicPage = await context.newPage();
      await publicPage.goto(address);
      await publicPage.getByRole('heading', { name: x.publicHeading }).waitFor();
      await eventually(async () => assert.ok((await publicPage.content()).includes(sent.hash)));
      await eventually(async () => assert.ok((await publicPage.innerText('body')).includes(title)));
      assert.equal(await publicPage.locator('strong b, strong i, script').count(), 0);
      await publicPage.locator('input[type="file"]').setInputFiles(checkFile);
      await publicPage.getByRole('button', { name: x.check }).click();
      await publicPage.locator('[data-stamped="true"]').waitFor();
      await eventually(async () => assert.ok((await publicPage.locator('[data-stamped="true"]').innerText()).includes(sent.hash)));
      await publicPage.screenshot({ path: join(shots, `proofs-public-page-${lang}.png`) });

      // Withdrawn through the confirmation (cancelled first): the list loses it, the address shows no stamps.
      await listed.getByRole('button', { name: x.withdraw }).click();
      let question = page.getByRole('alertdialog', { name: x.withdrawTitle });
      await question.waitFor();
      await eventually(async () => assert.ok((await question.innerText()).includes(address)));
      await bothThemes(page, x.theme, `proofs-withdraw-question-${lang}`);
      await question.getByRole('button', { name: x.cancel }).click();
      await question.waitFor({ state: 'detached' });
      assert.equal((await proofRequests(start)).filter((r) => r.method === 'DELETE').length, 0);
      await listed.getByRole('button', { name: x.withdraw }).click();
      question = page.getByRole('alertdialog', { name: x.withdrawTitle });
      await question.getByRole('button', { name: x.withdraw }).click();
      await dialog.getByText(x.empty).waitFor();
      await eventually(async () => assert.equal((await proofRequests(start)).filter((r) => r.method === 'DELETE').length, 1));
      await publicPage.goto(address);
      await publicPage.getByText(x.gone).waitFor();
      assert.ok(!(await publicPage.content()).includes(sent.hash));
      await publicPage.close();

      // Stamps refused with 503: the new version's stamp waits, and no page is asked for.
      await control('proof-stamps', { failing: true });
      await dialog.getByRole('button', { name: x.done }).click();
      await dialog.waitFor({ state: 'detached' });
      await page.locator('[data-element]', { hasText: 'Es tropft.' }).first().click();
      await page.keyboard.press('End');
      await page.keyboard.type(' Nebel.');
      dialog = await openDialog(page, x.dialog);
      const before = await logLength();
      await dialog.getByRole('button', { name: x.create }).click();
      await dialog.getByRole('alert').filter({ hasText: x.waits }).waitFor({ timeout: 15000 });
      await dialog.getByText(x.waiting).waitFor();
      await eventually(async () => {
        const after = await proofRequests(before);
        assert.ok(after.some((r) => r.method === 'POST' && r.path === '/api/proof/stamps'));
        assert.equal(after.filter((r) => r.method === 'POST' && r.path === '/api/proof/proofs').length, 0);
        assert.equal((await settingsOf(page))['proof.stamps'][key].waiting.length, 1);
      });
      await bothThemes(page, x.theme, `proofs-stamp-waits-${lang}`);
      await control('proof-stamps', { failing: false });
      await dialog.getByRole('button', { name: x.done }).click();
      await context.close();
    });
  }
  it('shows markup from the service as text, in the dialog and the report, and the dialog once the sign-in is refused', async () => {
    const url = await host();
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 1000 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'de' }));
    await page.goto(url);
    await page.locator('main').first().waitFor({ timeout: 20000 });
    const { projectId, documentId } = await createFilm(page, 'Markup', screenplay('Markup', [['action', 'Nichts.']]));
    const hostile = {
      id: 'markup-1', projectId, documentId,
      url: 'https://proof.example/<b>fett</b>?q=<script>window.__pwned=1</script>',
      title: '<img src=x onerror="window.__pwned=1"><b>Titel</b>', author: '<script>window.__pwned=1</script>Ruth',
      createdAt: '2026-05-01T10:00:00.000Z',
    };
    await control('fail', { path: '/api/proof/proofs', method: 'GET', status: 200, body: JSON.stringify({ proofs: [{ ...hostile, stampCount: 0 }] }) });
    await control('fail', { path: '/api/proof/proofs/markup-1', method: 'GET', status: 200, body: JSON.stringify({ ...hostile, stamps: [] }) });
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    const dialog = await openDialog(page, 'Schreibnachweis');
    const entry = dialog.locator('li', { hasText: 'proof.example' });
    await entry.waitFor();
    await eventually(async () => assert.ok((await entry.innerText()).includes(hostile.url)));
    assert.equal(await dialog.locator('script, b, img').count(), 0);
    const report = await savedAs(join(shots, 'proofs-report-markup.pdf'), 'pdf', () => entry.getByRole('button', { name: 'PDF speichern' }).click());
    await dialog.getByText('Gespeichert: proof-save.pdf').waitFor();
    tool('qpdf', ['--check', report]);
    const squashed = tool('pdftotext', ['-layout', report, '-']).replace(/\s+/g, '');
    for (const field of [hostile.url, hostile.title, hostile.author]) assert.ok(squashed.includes(field.replace(/\s+/g, '')), field);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await dialog.getByRole('button', { name: 'Fertig' }).click();

    // The sign-in no longer valid (every token refused): the dialog asks for a sign-in and lists nothing.
    await control('revoke', {});
    await page.reload();
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    const before = await logLength();
    const signedOut = await openDialog(page, 'Schreibnachweis');
    await signedOut.getByRole('checkbox', { name: /^Zeitstempel für dieses Drehbuch/ }).check();
    await signedOut.getByText('Für einen Nachweis musst du angemeldet und online sein.').waitFor();
    await eventually(async () => assert.equal(await signedOut.getByRole('button', { name: 'Nachweis erstellen' }).isDisabled(), true));
    assert.equal(await signedOut.locator('li').count(), 0);
    await bothThemes(page, 'light', 'proofs-signed-out-de');
    await page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'en' }));
    await page.reload();
    await page.getByRole('textbox', { name: 'Screenplay' }).waitFor({ timeout: 20000 });
    const english = await openDialog(page, 'Writing record');
    await english.getByText('For a record you need to be signed in and online.').waitFor();
    await bothThemes(page, 'light', 'proofs-signed-out-en');
    assert.deepEqual(await proofRequests(before), []);
    await context.close();
  });
});
