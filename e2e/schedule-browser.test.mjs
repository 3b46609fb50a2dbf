// The shooting schedule in headless Chromium against the dev host, as a new user meets it: a
// generated script of about 100 pages imported through the library, the "Drehplan" tab with a
// start date on a Saturday, shooting days cut with "Neuer Drehtag", strips dragged across day
// breaks with the mouse and moved with the keyboard, a banner, an empty day removed at once, the
// exports through the save dialog checked with Python's csv, qpdf, pdftotext and pdfinfo, the
// calendar mode with two dates added and its .ics export read by Python's icalendar, and a scene
// opened from the workspace's schedule view; the tasks tab with a contact assigned, a scene linked,
// a card dragged to "In Arbeit", undone and redone, and the linked scene opened.
// Screenshots in both themes and both languages.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'schedule-screenshots';
mkdirSync(shots, { recursive: true });

const cast = ['ANNA', 'BEN', 'CARL', 'DORA', 'EMIL'];
const places = ['KÜCHE', 'HAFEN', 'BAHNHOF', 'FLUR', 'DACHBODEN', 'MARKTPLATZ'];

/** 120 scenes of about 50 lines each, interior and exterior by day and by night. */
function fountain() {
  const lines = ['Title: Hafenlichter', '', ''];
  for (let n = 1; n <= 120; n++) {
    const setting = n % 3 === 0 ? 'EXT.' : 'INT.';
    const time = n % 4 === 0 ? 'NACHT' : 'TAG';
    lines.push(`${setting} ${places[n % places.length]} - ${time}`, '');
    for (let paragraph = 0; paragraph < 6; paragraph++) {
      lines.push(`Szene ${n}, Absatz ${paragraph + 1}: Regen schlägt gegen die Scheiben, jemand läuft über den nassen Hof und bleibt am Tor stehen.`, '');
      const speaker = cast[(n + paragraph) % cast.length];
      lines.push(speaker, `Das ist der ${paragraph + 1}. Satz in Szene ${n}, und er ist lang genug für zwei Zeilen im Drehbuch.`, '');
    }
  }
  return lines.join('\n');
}

const documentRoute = /#\/project\/([0-9a-f-]{36})\/([0-9a-f-]{36})/;
const python = (program, ...args) => execFileSync('/usr/bin/python3', ['-c', program, ...args], { encoding: 'utf8' });
const tool = (command, ...args) => execFileSync(command, args, { encoding: 'utf8' });

describe('the shooting schedule against the dev host', () => {
  const suite = browserSuite();

  it('plans shooting days on the stripboard and prints them', async () => {
    const scriptPath = join(process.env.HOME, 'hafenlichter.fountain');
    writeFileSync(scriptPath, fountain());
    const target = join(process.env.HOME, 'Ausgabe');
    const host = suite.startHost('devhost-1.log', { QUILLHAVEN_DEVHOST_OPEN_FILE: scriptPath, QUILLHAVEN_DEVHOST_SAVE_FILE: target });
    const url = await host.url;
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1600, height: 1000 } });
    const page = await context.newPage();
    const failures = [];
    page.on('pageerror', (error) => failures.push(error.message));
    await page.goto(url);

    // The import from the empty library.
    const empty = page.getByTestId('library-empty');
    await empty.waitFor({ timeout: 20000 });
    await empty.getByRole('button', { name: 'Importieren' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByTestId('import-found').waitFor({ timeout: 30000 });
    assert.match(await dialog.getByTestId('import-found').innerText(), /^120 Szenen · 5 Figuren · etwa (9\d|1[01]\d) Seiten$/);
    await dialog.getByRole('button', { name: 'Importieren' }).click();
    await page.waitForURL(documentRoute, { timeout: 30000 });
    const [, projectId, documentId] = documentRoute.exec(page.url());

    await page.goto(new URL(`#/project/${projectId}`, url).href);
    await page.getByRole('tab', { name: 'Drehplan' }).click();
    await page.waitForURL(/\?tab=schedule$/);
    const board = page.getByRole('grid', { name: 'Drehplan' });
    await board.waitFor({ timeout: 30000 });
    const strips = board.locator('[data-kind="scene"]');
    assert.equal(await strips.count(), 120);
    const facts = page.getByTestId('schedule-facts');
    assert.equal(await facts.innerText(), '0 Drehtage · 0 Szenen eingeplant · 120 nicht eingeplant');
    assert.deepEqual(await strips.evaluateAll((rows) => rows.slice(0, 4).map((row) => row.dataset.color)), ['white', 'white', 'yellow', 'blue']);
    await page.getByText('Markier den letzten Streifen eines Drehtags').waitFor();

    // Start on Saturday 17 October 2026: the first shooting day is Monday the 19th.
    await page.getByLabel('Drehbeginn am').fill('2026-10-17');
    const numbers = () => strips.evaluateAll((rows) => rows.map((row) => row.querySelector('span:nth-of-type(1)')?.textContent));
    const dayBreaks = board.locator('[data-kind="day"]');
    await strips.nth(2).click();
    await page.getByRole('button', { name: 'Neuer Drehtag' }).click();
    await dayBreaks.first().filter({ hasText: 'Ende Drehtag 1' }).waitFor();
    assert.match(await dayBreaks.first().innerText(), /Mo\., 19\.10\.2026 · 3 Szenen · \d+( \d\/8)? Seiten/u);
    await strips.nth(5).click();
    await page.getByRole('button', { name: 'Neuer Drehtag' }).click();
    await dayBreaks.nth(1).filter({ hasText: 'Di., 20.10.2026' }).waitFor();
    await strips.nth(8).click();
    await page.getByRole('button', { name: 'Neuer Drehtag' }).click();
    await dayBreaks.nth(2).filter({ hasText: 'Mi., 21.10.2026' }).waitFor();
    assert.equal(await facts.innerText(), '3 Drehtage · 9 Szenen eingeplant · 111 nicht eingeplant');

    // Scene 5 (day 2) dragged with the mouse above scene 1 (day 1).
    await strips.nth(4).dragTo(strips.nth(0), { targetPosition: { x: 200, y: 3 } });
    await page.waitForFunction(() => document.querySelector('[data-kind="scene"]')?.dataset.day === '1' && document.querySelector('[data-kind="scene"] span')?.textContent === '5');
    assert.deepEqual((await numbers()).slice(0, 9), ['5', '1', '2', '3', '4', '6', '7', '8', '9']);
    assert.match(await dayBreaks.first().innerText(), /4 Szenen/u);

    // Scene 10, unscheduled, moved up into day 1 with the keyboard.
    const before = await numbers();
    await board.getByRole('button', { name: 'Szene 10 verschieben' }).focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.waitForFunction((was) => JSON.stringify([...document.querySelectorAll('[data-kind="scene"]')].map((row) => row.querySelector('span')?.textContent)) !== was, JSON.stringify(before));
    const afterKeys = await numbers();
    // From the drop target before the first strip, one step down puts it behind scene 1, into day 1.
    assert.deepEqual(afterKeys.slice(0, 5), ['5', '1', '10', '2', '3']);
    assert.match(await dayBreaks.first().innerText(), /5 Szenen/u);
    assert.equal(afterKeys.length, 120);

    // A banner behind the selected strip.
    await strips.nth(0).click();
    await page.getByRole('button', { name: 'Banner', exact: true }).click();
    const bannerDialog = page.getByRole('dialog', { name: 'Banner' });
    await bannerDialog.getByRole('textbox', { name: 'Text' }).fill('Motivwechsel nach Kreuzberg');
    await page.screenshot({ path: join(shots, 'banner-dialog-light-de.png') });
    await bannerDialog.getByRole('button', { name: 'Speichern' }).click();
    await board.locator('[data-kind="banner"]', { hasText: 'Motivwechsel nach Kreuzberg' }).waitFor();
    await page.screenshot({ path: join(shots, 'stripboard-light-de.png') });

    // A day break without stored data goes at once, without a question; its strips join the next day.
    await board.getByRole('button', { name: 'Drehtag 2 entfernen' }).click();
    await page.waitForFunction(() => document.querySelectorAll('[data-kind="day"]').length === 2);
    assert.equal(await page.getByRole('alertdialog').count(), 0);

    // Exports through the save dialog.
    const saved = async (extension) => {
      await page.getByRole('status').filter({ hasText: `Gespeichert: Ausgabe.${extension}` }).waitFor({ timeout: 30000 });
      const path = `${target}.${extension}`;
      const bytes = readFileSync(path);
      rmSync(path);
      return { path: `${path}.kept`, bytes };
    };
    const keep = ({ path, bytes }) => {
      writeFileSync(path, bytes);
      return path;
    };
    await page.getByRole('button', { name: 'Als Tabelle (CSV)' }).click();
    const csv = keep(await saved('csv'));
    const rows = JSON.parse(python("import csv, json, sys\nprint(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))))", csv));
    assert.deepEqual(rows[0], ['Tag', 'Nr.', 'I/A', 'Motiv', 'Zeit', 'Länge', 'Besetzung', 'Synopsis']);
    assert.deepEqual(rows[1].slice(0, 5), ['Tag 1 · Mo., 19.10.2026', '5', 'INT', 'MARKTPLATZ', 'TAG']);
    assert.equal(rows[2][0], '');
    assert.equal(rows[2][3], '— Motivwechsel nach Kreuzberg —');
    assert.ok(rows.some((row) => row[0] === 'Ende Drehtag 1'));
    assert.ok(rows.some((row) => row[0] === 'Ende Drehtag 2'));
    assert.equal(rows.filter((row) => row[0] === 'offen').length, 120 - (await board.locator('[data-kind="scene"][data-day]').count()));
    assert.match(rows.at(-1)[0], /^Besetzung: 1 [A-Z]+ · 2 [A-Z]+ · 3 [A-Z]+ · 4 [A-Z]+ · 5 [A-Z]+$/u);

    await page.getByRole('button', { name: 'Als PDF speichern' }).click();
    const pdf = keep(await saved('pdf'));
    tool('qpdf', '--check', pdf);
    const printed = tool('pdftotext', '-layout', '-enc', 'UTF-8', pdf, '-');
    assert.match(printed, /^Ende Drehtag/mu);
    assert.match(printed, /^Tag 1 · Mo\.,/mu);
    assert.match(printed, /19\.10\.2026/u);
    assert.match(printed, /Besetzung: 1 /u);

    await page.getByRole('button', { name: 'Day out of Days' }).click();
    const dood = keep(await saved('pdf'));
    tool('qpdf', '--check', dood);
    const [width, height] = /Page size:\s+([\d.]+) x ([\d.]+)/u.exec(tool('pdfinfo', dood)).slice(1).map(Number);
    assert.ok(width > height, `landscape: ${width} x ${height}`);
    const doodText = tool('pdftotext', '-layout', '-enc', 'UTF-8', dood, '-');
    assert.match(doodText, /^Nr\. +Rolle +19\.10 +20\.10 +Arbeit +Halten +Start +Ende$/mu);
    assert.match(doodText, /SW = Start · W = Arbeit/u);
    await page.screenshot({ path: join(shots, 'stripboard-exported-light-de.png') });

    // The calendar mode opens at the first shooting day and shows the dated days.
    await page.getByRole('button', { name: /Ansicht/u }).click();
    await page.getByRole('option', { name: 'Kalender' }).click();
    await page.getByRole('heading', { name: 'Kalender', exact: true }).waitFor({ timeout: 20000 });
    assert.equal(await page.getByTestId('calendar-month').innerText(), 'Oktober 2026');
    assert.equal(await page.getByTestId('calendar-facts').innerText(), '2 Drehtage mit Datum · 0 Termine');
    const cellOf = (date) => page.locator(`[data-date="${date}"]`);
    assert.equal(await cellOf('2026-10-19').getAttribute('data-selected'), 'true');
    assert.match(await cellOf('2026-10-20').innerText(), /Drehtag 2/u);
    await page.getByTestId('calendar-day').getByText('Drehtag 1 von 2').waitFor();

    // A timed date added on Tuesday, and a several-day one on the following weekend.
    await cellOf('2026-10-20').click();
    await page.getByRole('button', { name: 'Termin', exact: true }).click();
    const eventDialog = page.getByRole('dialog', { name: 'Neuer Termin' });
    await eventDialog.getByRole('textbox', { name: 'Titel' }).fill('Kostümprobe, Anna; Ben');
    await eventDialog.getByText('Ganztägig').click();
    await eventDialog.getByLabel('Von').fill('09:30');
    await eventDialog.getByLabel('Bis', { exact: true }).fill('11:00');
    await eventDialog.getByRole('textbox', { name: 'Ort' }).fill('Fundus Kreuzberg');
    await page.screenshot({ path: join(shots, 'calendar-dialog-light-de.png') });
    await eventDialog.getByRole('button', { name: 'Speichern' }).click();
    await cellOf('2026-10-20').filter({ hasText: '09:30 Kostümprobe, Anna; Ben' }).waitFor();
    await page.getByRole('button', { name: 'Termin an diesem Tag' }).click();
    const blockDialog = page.getByRole('dialog', { name: 'Neuer Termin' });
    await blockDialog.getByRole('textbox', { name: 'Titel' }).fill('Motivbau');
    await blockDialog.getByLabel('Datum').fill('2026-10-24');
    await blockDialog.getByLabel('Bis (mehrere Tage)').fill('2026-10-26');
    await blockDialog.getByRole('button', { name: 'Speichern' }).click();
    await cellOf('2026-10-26').filter({ hasText: 'Motivbau' }).waitFor();
    assert.equal(await page.getByTestId('calendar-facts').innerText(), '2 Drehtage mit Datum · 2 Termine');
    await page.screenshot({ path: join(shots, 'calendar-light-de.png') });

    // The export through the save dialog, read back by Python's icalendar.
    await page.getByRole('button', { name: 'Als Kalender (.ics) …' }).click();
    const ics = keep(await saved('ics'));
    const icsBytes = readFileSync(ics);
    assert.notDeepEqual([...icsBytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const physical = icsBytes.toString('utf8').split('\r\n');
    assert.equal(physical.pop(), '');
    assert.ok(physical.every((line) => !line.includes('\n') && Buffer.byteLength(line) <= 75));
    const read = JSON.parse(
      python(
        "import sys, json\nfrom icalendar import Calendar\ncal = Calendar.from_ical(open(sys.argv[1], 'rb').read())\nprint(json.dumps([[str(e['SUMMARY']), e.decoded('DTSTART').isoformat(), e.decoded('DTEND').isoformat(), str(e.get('LOCATION', ''))] for e in cal.walk('VEVENT')]))",
        ics,
      ),
    );
    assert.deepEqual(read.slice(0, 2).map((event) => event.slice(0, 3)), [
      ['Drehtag 1 von 2 – Hafenlichter', '2026-10-19', '2026-10-20'],
      ['Drehtag 2 von 2 – Hafenlichter', '2026-10-20', '2026-10-21'],
    ]);
    assert.deepEqual(read.slice(2), [
      ['Kostümprobe, Anna; Ben', '2026-10-20T09:30:00', '2026-10-20T11:00:00', 'Fundus Kreuzberg'],
      ['Motivbau', '2026-10-24', '2026-10-27', ''],
    ]);
    await page.getByRole('button', { name: /Ansicht/u }).click();
    await page.getByRole('option', { name: 'Streifenplan' }).click();
    await board.waitFor();

    // Tasks: a contact to assign, two tasks added, one dragged to "In Arbeit", undone and redone.
    await page.goto(new URL(`#/project/${projectId}?tab=contacts`, url).href);
    await page.getByText('Noch keine Kontakte.', { exact: false }).waitFor({ timeout: 20000 });
    await page.getByRole('button', { name: 'Kontakt', exact: true }).click();
    const contactDialog = page.getByRole('dialog', { name: 'Neuer Kontakt' });
    await contactDialog.getByRole('textbox', { name: 'Name' }).fill('Jana Kühn');
    await contactDialog.getByRole('button', { name: 'Anlegen' }).click();
    await contactDialog.waitFor({ state: 'detached' });
    await page.getByRole('tab', { name: 'Aufgaben' }).click();
    await page.waitForURL(/\?tab=tasks$/);
    const tasksView = page.getByRole('region', { name: 'Aufgaben' });
    const lane = (status) => tasksView.locator(`[data-status="${status}"]`);
    await lane('open').getByText('Keine Aufgaben. Zieh eine hierher.').waitFor({ timeout: 20000 });
    await tasksView.getByRole('button', { name: 'Aufgabe', exact: true }).click();
    const taskDialog = page.getByRole('dialog', { name: 'Neue Aufgabe' });
    await taskDialog.getByRole('textbox', { name: 'Titel' }).fill('Drehgenehmigung Hafen');
    await taskDialog.getByLabel('Fällig am').fill('2026-10-16');
    await taskDialog.getByRole('button', { name: /Zuständig/u }).click();
    await page.getByRole('option', { name: /^Jana Kühn · /u }).click();
    await taskDialog.getByRole('button', { name: /Bezug/u }).click();
    await page.getByRole('option', { name: 'Szene', exact: true }).click();
    // The kind preselects the first scene; a select's button is named by its value, then its label.
    await taskDialog.getByRole('button', { name: /^1 · .* Szene$/u }).click();
    await page.getByRole('option', { name: /^3 · /u }).click();
    await page.screenshot({ path: join(shots, 'task-dialog-light-de.png') });
    await taskDialog.getByRole('button', { name: 'Anlegen' }).click();
    await taskDialog.waitFor({ state: 'detached' });
    await tasksView.getByRole('button', { name: 'Neue Aufgabe in „Offen“' }).click();
    await page.getByRole('dialog', { name: 'Neue Aufgabe' }).getByRole('textbox', { name: 'Titel' }).fill('Kostüme anpassen');
    await page.getByRole('dialog', { name: 'Neue Aufgabe' }).getByRole('button', { name: 'Anlegen' }).click();
    const cards = (status) => lane(status).locator('[data-task]').evaluateAll((nodes) => nodes.map((node) => node.innerText.replace(/\s+/gu, ' ').trim()));
    await lane('open').locator('[data-task]').nth(1).waitFor();
    assert.deepEqual(await cards('open'), ['Drehgenehmigung Hafen Jana Kühn überfällig seit Fr., 16.10.2026 Szene 3', 'Kostüme anpassen']);
    await lane('open').locator('[data-task]').first().dragTo(lane('doing').getByRole('heading'));
    await lane('doing').locator('[data-task]').first().waitFor();
    assert.deepEqual([await cards('open'), await cards('doing')], [['Kostüme anpassen'], ['Drehgenehmigung Hafen Jana Kühn überfällig seit Fr., 16.10.2026 Szene 3']]);
    await tasksView.getByRole('button', { name: 'Rückgängig' }).click();
    await lane('doing').getByText('Keine Aufgaben. Zieh eine hierher.').waitFor();
    assert.equal((await cards('open'))[0], 'Drehgenehmigung Hafen Jana Kühn überfällig seit Fr., 16.10.2026 Szene 3');
    await tasksView.getByRole('button', { name: 'Wiederholen' }).click();
    await lane('doing').locator('[data-task]').first().waitFor();
    assert.equal(await page.getByTestId('tasks-facts').innerText(), '2 Aufgaben · 1 überfällig');
    await page.screenshot({ path: join(shots, 'tasks-light-de.png') });
    await tasksView.getByText('Liste', { exact: true }).click();
    await tasksView.getByRole('table', { name: 'Liste der Aufgaben' }).waitFor();
    await page.screenshot({ path: join(shots, 'tasks-list-light-de.png') });
    // Following the link saves nothing new and opens the scene in the script.
    await tasksView.getByRole('row', { name: /Drehgenehmigung Hafen/u }).click();
    await page.getByRole('dialog', { name: 'Aufgabe' }).getByRole('button', { name: 'Zur Szene' }).click();
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });

    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    await page.locator('[data-region="toolbar"]').getByRole('radio', { name: 'Drehplan', exact: true }).dispatchEvent('click');
    const inWorkspace = page.getByRole('grid', { name: 'Drehplan' });
    await inWorkspace.waitFor({ timeout: 20000 });
    await page.screenshot({ path: join(shots, 'workspace-schedule-light-de.png') });
    await inWorkspace.locator('[data-kind="scene"]').filter({ hasText: /^12/ }).first().dblclick();
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor();
    await page.waitForFunction(() => !document.querySelector('[role="grid"][aria-labelledby="stripboard-title"]'));
    assert.deepEqual(failures, []);
    await context.close();

    // The other theme and language.
    const english = await suite.browser.newContext({ locale: 'en-US', colorScheme: 'dark', viewport: { width: 1600, height: 1000 } });
    const second = await english.newPage();
    await second.goto(new URL(`#/project/${projectId}?tab=schedule`, url).href);
    await second.getByRole('grid', { name: 'Shooting schedule' }).waitFor({ timeout: 30000 });
    assert.match(await second.getByTestId('schedule-facts').innerText(), /^2 shooting days · \d+ scenes scheduled · \d+ unscheduled$/u);
    await second.getByText('End of day 1').waitFor();
    await second.getByText('Mon, 10/19/2026', { exact: false }).first().waitFor();
    await second.screenshot({ path: join(shots, 'stripboard-dark-en.png') });
    await second.getByRole('button', { name: /View/u }).click();
    await second.getByRole('option', { name: 'Calendar' }).click();
    await second.getByTestId('calendar-month').filter({ hasText: 'October 2026' }).waitFor({ timeout: 20000 });
    assert.equal(await second.getByTestId('calendar-facts').innerText(), '2 dated shooting days · 2 dates');
    await second.locator('[data-date="2026-10-20"]').click();
    await second.getByTestId('calendar-day').getByText('09:30–11:00 · Meeting · Fundus Kreuzberg').waitFor();
    await second.screenshot({ path: join(shots, 'calendar-dark-en.png') });
    await second.getByRole('button', { name: /View/u }).click();
    await second.getByRole('option', { name: 'Stripboard' }).click();
    await second.goto(new URL(`#/project/${projectId}?tab=tasks`, url).href);
    await second.locator('[data-status="doing"] [data-task]').first().waitFor({ timeout: 30000 });
    assert.equal(await second.getByTestId('tasks-facts').innerText(), '2 tasks · 1 overdue');
    await second.screenshot({ path: join(shots, 'tasks-dark-en.png') });
    await second.locator('[data-task] button').filter({ hasText: 'Drehgenehmigung Hafen' }).click();
    await second.getByRole('dialog', { name: 'Task' }).getByText('Go to the scene').waitFor();
    await second.screenshot({ path: join(shots, 'task-dialog-dark-en.png') });
    await english.close();
    assert.ok(!existsSync(`${target}.csv`));
  });
});
