// The shooting schedule in headless Chromium against the dev host, as a new user meets it: a
// generated script of about 100 pages imported through the library, the "Drehplan" tab with a
// start date on a Saturday, shooting days cut with "Neuer Drehtag", strips dragged across day
// breaks with the mouse and moved with the keyboard, a banner, an empty day removed at once, the
// exports through the save dialog checked with Python's csv, qpdf, pdftotext and pdfinfo, the
// working-time dialog with its notes at the day break and above the list, the call sheet of a
// day saved as a PDF, the calendar mode with two dates added and its .ics export read by Python's
// icalendar, the tasks tab with a contact assigned, a scene linked, a card dragged to "In Arbeit",
// undone and redone, and the linked scene opened, and a scene opened from the workspace's schedule
// view. Then the budget over the planned days: a template, amounts typed in the project's number
// forms, a fringe on an account, actual costs, the totals on screen against the CSV and the
// landscape PDF. Then the green production tab: requirements ticked and excepted with a reason,
// a trip and a generator entered in German number forms, undone, and both papers saved.
// Screenshots in both themes and both languages.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { crc32, deflateSync } from 'node:zlib';
import { describe, it } from 'node:test';
import { browserSuite, dateField, dragWithMouse, eventually, serviceControl, shownDate, typeDate, waitUntil } from './devhost.mjs';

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

/** A real PNG of one colour, made without a graphics library. */
function png(width, height, [r, g, b]) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => [r, g, b]).flat())]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', pixels), chunk('IEND', Buffer.alloc(0))]);
}

const documentRoute = /#\/project\/([0-9a-f-]{36})\/([0-9a-f-]{36})/;
const python = (program, ...args) => execFileSync('/usr/bin/python3', ['-c', program, ...args], { encoding: 'utf8' });
const tool = (command, ...args) => execFileSync(command, args, { encoding: 'utf8' });

describe('the shooting schedule against the dev host', () => {
  const suite = browserSuite();
  const viewport = { width: 1600, height: 1000 };
  /** A German page in the light theme whose script errors are collected in `failures`. */
  async function germanPage() {
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport });
    const page = await context.newPage();
    const failures = [];
    page.on('pageerror', (error) => failures.push(error.message));
    return { context, page, failures };
  }
  const englishDarkContext = () => suite.browser.newContext({ locale: 'en-US', colorScheme: 'dark', viewport });
  // The stored log of the project's document, as the page's back end holds it.
  const projectLog = (page, projectId) =>
    page.evaluate(async (projectId) => {
      const log = await window.__QUILLHAVEN__.invoke('ydoc_load', { projectId, docName: 'project' });
      return JSON.stringify([log.state?.length ?? 0, ...log.updates.map((update) => update.length)]);
    }, projectId);
  // Waits until the page has stored what it holds of the project's document: its log changed
  // after `before` and then stayed as it is for a second (a change is saved 300 ms after the last
  // one, 2 s after the first at most). A page closed before then takes its changes with it.
  async function projectStored(page, projectId, before) {
    let last = before;
    let since = Date.now();
    await waitUntil(async () => {
      const now = await projectLog(page, projectId);
      if (now !== last) [last, since] = [now, Date.now()];
      return last !== before && Date.now() - since > 1000;
    }, 'the project document stored', 20000);
  }
  // What the budget, planned over the same project, needs of the schedule's run.
  const planned = { url: '', projectId: '', documentId: '', target: '' };

  it('plans shooting days on the stripboard and prints them', async () => {
    const scriptPath = join(process.env.HOME, 'hafenlichter.fountain');
    writeFileSync(scriptPath, fountain());
    const target = join(process.env.HOME, 'Ausgabe');
    const host = suite.startHost('devhost-1.log', { QUILLHAVEN_DEVHOST_OPEN_FILE: scriptPath, QUILLHAVEN_DEVHOST_SAVE_FILE: target });
    const url = await host.url;
    const { context, page, failures } = await germanPage();
    await page.goto(url);

    // The import from the empty library.
    const empty = page.getByTestId('library-empty');
    await empty.waitFor({ timeout: 20000 });
    await empty.getByRole('button', { name: 'Importieren' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByTestId('import-found').waitFor({ timeout: 30000 });
    await eventually(async () => assert.match(await dialog.getByTestId('import-found').innerText(), /^120 Szenen · 5 Figuren · etwa (9\d|1[01]\d) Seiten$/));
    await dialog.getByRole('button', { name: 'Importieren' }).click();
    await page.waitForURL(documentRoute, { timeout: 30000 });
    const [, projectId, documentId] = documentRoute.exec(page.url());
    Object.assign(planned, { url, projectId, documentId, target });

    await page.goto(new URL(`#/project/${projectId}`, url).href);
    await page.getByRole('tab', { name: 'Drehplan' }).click();
    await page.waitForURL(/\?tab=schedule$/);
    const board = page.getByRole('grid', { name: 'Drehplan' });
    await board.waitFor({ timeout: 30000 });
    const strips = board.locator('[data-kind="scene"]');
    // The list draws the strips in view, not all 120.
    await eventually(async () => {
      const drawnStrips = await strips.count();
      assert.ok(drawnStrips > 10 && drawnStrips < 120, `${drawnStrips} strips drawn`);
    });
    const facts = page.getByTestId('schedule-facts');
    await eventually(async () => assert.equal(await facts.innerText(), '0 Drehtage · 0 Szenen eingeplant · 120 nicht eingeplant'));
    await eventually(async () => assert.deepEqual(await strips.evaluateAll((rows) => rows.slice(0, 4).map((row) => row.dataset.color)), ['white', 'white', 'yellow', 'blue']));
    await page.getByText('Markier den letzten Streifen eines Drehtags').waitFor();

    // Start on Saturday 17 October 2026: the first shooting day is Monday the 19th.
    await typeDate(dateField(page, 'Drehbeginn am'), '2026-10-17');
    const numbers = () => strips.evaluateAll((rows) => rows.map((row) => row.querySelector('span:nth-of-type(1)')?.textContent));
    const dayBreaks = board.locator('[data-kind="day"]');
    await strips.nth(2).click();
    // The first day break leaves the strips above it where they were: the hint goes, its line stays.
    const tops = () => strips.evaluateAll((rows) => rows.slice(0, 3).map((row) => Math.round(row.getBoundingClientRect().top)));
    const topsBefore = await tops();
    await page.getByRole('button', { name: 'Neuer Drehtag' }).click();
    await dayBreaks.first().filter({ hasText: 'Ende Drehtag 1' }).waitFor();
    await eventually(async () => assert.equal(await page.getByText('Markier den letzten Streifen eines Drehtags').isVisible(), false));
    await eventually(async () => assert.deepEqual(await tops(), topsBefore, 'the strips keep their place'));
    await eventually(async () => assert.match(await dayBreaks.first().innerText(), /Mo\., 19\.10\.2026 · 3 Szenen · \d+( \d\/8)? Seiten/u));
    await strips.nth(5).click();
    await page.getByRole('button', { name: 'Neuer Drehtag' }).click();
    await dayBreaks.nth(1).filter({ hasText: 'Di., 20.10.2026' }).waitFor();
    await strips.nth(8).click();
    await page.getByRole('button', { name: 'Neuer Drehtag' }).click();
    await dayBreaks.nth(2).filter({ hasText: 'Mi., 21.10.2026' }).waitFor();
    await eventually(async () => assert.equal(await facts.innerText(), '3 Drehtage · 9 Szenen eingeplant · 111 nicht eingeplant'));

    // Scene 5 (day 2) dragged with the mouse above scene 1 (day 1).
    const firstStrip = await strips.nth(0).getAttribute('data-key');
    await dragWithMouse(page, strips.nth(4), strips.nth(0), {
      sourcePosition: { x: 200, y: 8 },
      targetPosition: { x: 200, y: 3 },
      // The mark stands above the first strip's middle: the drop goes before it.
      readyToDrop: () =>
        page.evaluate((key) => {
          const strip = document.querySelector(`[role="grid"] [data-key="${key}"]`);
          const mark = strip?.closest('[role="grid"]').querySelector('[role="row"][data-drop-target]')?.getBoundingClientRect();
          const first = strip?.getBoundingClientRect();
          return mark !== undefined && first !== undefined && mark.top < first.top + first.height / 2;
        }, firstStrip),
    });
    await page.waitForFunction(() => document.querySelector('[data-kind="scene"]')?.dataset.day === '1' && document.querySelector('[data-kind="scene"] span')?.textContent === '5');
    await eventually(async () => assert.deepEqual((await numbers()).slice(0, 9), ['5', '1', '2', '3', '4', '6', '7', '8', '9']));
    await eventually(async () => assert.match(await dayBreaks.first().innerText(), /4 Szenen/u));

    // Scene 10, unscheduled, moved up into day 1 with the keyboard.
    const before = await numbers();
    await board.getByRole('button', { name: 'Szene 10 verschieben' }).focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.waitForFunction((was) => JSON.stringify([...document.querySelectorAll('[data-kind="scene"]')].map((row) => row.querySelector('span')?.textContent)) !== was, JSON.stringify(before));
    await eventually(async () => {
      const afterKeys = await numbers();
      // From the drop target before the first strip, one step down puts it behind scene 1, into day 1.
      assert.deepEqual(afterKeys.slice(0, 5), ['5', '1', '10', '2', '3']);
    });
    await eventually(async () => assert.match(await dayBreaks.first().innerText(), /5 Szenen/u));
    await eventually(async () => {
      const counts = (await facts.innerText()).match(/\d+/gu).map(Number);
      assert.equal(counts[1] + counts[2], 120);
    });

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
    await eventually(async () => assert.equal(rows.filter((row) => row[0] === 'offen').length, 120 - (await board.locator('[data-kind="scene"][data-day]').count())));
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

    // Working time: a camera crew member and a cast member, a long first day, then a child's date of birth.
    await page.goto(new URL(`#/project/${projectId}?tab=contacts`, url).href);
    await page.getByText('Noch keine Kontakte.', { exact: false }).waitFor({ timeout: 20000 });
    for (const [name, department] of [
      ['Tom Berg', 'Kamera'],
      ['Lina Roth', 'Besetzung'],
    ]) {
      await page.getByRole('button', { name: 'Kontakt', exact: true }).click();
      const fresh = page.getByRole('dialog', { name: 'Neuer Kontakt' });
      await fresh.getByRole('textbox', { name: 'Name' }).fill(name);
      await fresh.getByRole('button', { name: /Abteilung/ }).click();
      await page.getByRole('option', { name: department, exact: true }).click();
      await fresh.getByRole('button', { name: 'Anlegen' }).click();
      await fresh.waitFor({ state: 'detached' });
    }
    await page.goto(new URL(`#/project/${projectId}?tab=schedule`, url).href);
    await board.waitFor({ timeout: 30000 });
    assert.equal(await page.getByTestId('schedule-notes').count(), 0);
    await page.getByRole('button', { name: 'Arbeitszeit' }).click();
    const labor = page.getByRole('dialog', { name: 'Arbeitszeit' });
    await labor.getByRole('textbox', { name: 'Drehbeginn 1' }).fill('07:00');
    await labor.getByRole('textbox', { name: 'Drehschluss 1' }).fill('19:00');
    await labor.getByRole('textbox', { name: 'Drehschluss 1' }).press('Enter');
    await labor.getByText('Keine Zeiten für Tom Berg').waitFor({ state: 'detached' });
    await page.screenshot({ path: join(shots, 'labor-dialog-light-de.png') });
    await labor.getByRole('button', { name: 'Schließen' }).click();
    const dayMark = dayBreaks.first().getByTestId('day-notes');
    await dayMark.filter({ hasText: '1 Hinweis' }).waitFor();
    const notes = page.getByTestId('schedule-notes');
    await notes.getByText('1 Hinweis zum Drehplan').click();
    await notes.getByText('Arbeitszeit 11 Std. 15 Min. (höchstens 10 Std.)').waitFor();
    await eventually(async () => assert.match(await notes.innerText(), /Tom Berg/u));
    await page.screenshot({ path: join(shots, 'schedule-notes-light-de.png') });

    await page.getByRole('button', { name: 'Arbeitszeit' }).click();
    await labor.getByRole('button', { name: /Regelwerk/ }).click();
    await page.getByRole('option', { name: 'TV FFS', exact: true }).click();
    await labor.getByText('Tarifvertrag für Film- und Fernsehschaffende', { exact: false }).waitFor();
    await typeDate(dateField(labor, 'Geburtsdatum, Lina Roth'), '2018-05-01');
    const panel = labor.getByTestId('minor-panel');
    await panel.getByText('Regeln für Kinder', { exact: false }).waitFor();
    await panel.getByText('An keinem Drehtag eingeplant.').waitFor();
    await panel.scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(shots, 'labor-minor-light-de.png') });
    await labor.getByRole('button', { name: 'Schließen' }).click();
    await dayMark.waitFor({ state: 'detached' });
    await eventually(async () => assert.equal(await page.getByTestId('schedule-notes').count(), 0));
    await labor.getByRole('button', { name: /Regelwerk/ }).waitFor({ state: 'detached' });
    // Back to the Working Hours Act for the views below.
    await page.getByRole('button', { name: 'Arbeitszeit' }).click();
    await labor.getByRole('button', { name: /Regelwerk/ }).click();
    await page.getByRole('option', { name: 'ArbZG', exact: true }).click();
    await labor.getByRole('button', { name: 'Schließen' }).click();
    await dayMark.filter({ hasText: '1 Hinweis' }).waitFor();

    // The call sheet of day 1: times edited, the note shown, the PDF saved and read back.
    await dayBreaks.first().getByRole('button', { name: 'Dispo für Drehtag 1', exact: true }).click();
    const dispo = page.getByRole('dialog', { name: 'Dispo – Drehtag 1 von 2' });
    await dispo.getByTestId('callsheet-notes').getByText('Arbeitszeit 11 Std. 15 Min. (höchstens 10 Std.)').waitFor();
    await dispo.getByRole('textbox', { name: 'Treffpunkt Team' }).fill('06:30');
    await dispo.getByRole('textbox', { name: 'Wetter' }).fill('Regen, 12 °C');
    await dispo.getByRole('textbox', { name: 'Wetter' }).press('Enter');
    await page.screenshot({ path: join(shots, 'callsheet-dialog-light-de.png') });
    await dispo.getByRole('button', { name: 'Dispo als PDF' }).click();
    await dispo.getByRole('status').filter({ hasText: 'Gespeichert: Ausgabe.pdf' }).waitFor({ timeout: 30000 });
    const sheetPdf = keep({ path: `${target}.pdf.kept`, bytes: readFileSync(`${target}.pdf`) });
    rmSync(`${target}.pdf`);
    tool('qpdf', '--check', sheetPdf);
    assert.match(tool('pdfinfo', sheetPdf), /^Title: +Hafenlichter – Dispo 1$/mu);
    const sheetText = tool('pdftotext', '-layout', '-enc', 'UTF-8', sheetPdf, '-');
    assert.match(sheetText, /Drehtag 1 von 2 · Montag, 19\. Oktober 2026/u);
    assert.match(sheetText, /Drehbeginn: +07:00 +Treffpunkt Team: +06:30/u);
    assert.match(sheetText, /Wetter: +Regen, 12 °C/u);
    assert.match(sheetText, /^Kamera +Tom Berg +06:30$/mu);
    assert.match(sheetText, /VORSCHAU: DREHTAG 2/u);
    await dispo.getByRole('button', { name: 'Schließen' }).click();

    // The calendar mode opens at the first shooting day and shows the dated days.
    await page.getByRole('button', { name: /Ansicht/u }).click();
    await page.getByRole('option', { name: 'Kalender' }).click();
    await page.getByRole('heading', { name: 'Kalender', exact: true }).waitFor({ timeout: 20000 });
    await eventually(async () => assert.equal(await page.getByTestId('calendar-month').innerText(), 'Oktober 2026'));
    await eventually(async () => assert.equal(await page.getByTestId('calendar-facts').innerText(), '2 Drehtage mit Datum · 0 Termine'));
    const cellOf = (date) => page.locator(`[data-date="${date}"]`);
    await eventually(async () => assert.equal(await cellOf('2026-10-19').getAttribute('data-selected'), 'true'));
    await eventually(async () => assert.match(await cellOf('2026-10-20').innerText(), /Drehtag 2/u));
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
    await typeDate(dateField(blockDialog, 'Datum'), '2026-10-24');
    await typeDate(dateField(blockDialog, 'Bis (mehrere Tage)'), '2026-10-26');
    await blockDialog.getByRole('button', { name: 'Speichern' }).click();
    await cellOf('2026-10-26').filter({ hasText: 'Motivbau' }).waitFor();
    await eventually(async () => assert.equal(await page.getByTestId('calendar-facts').innerText(), '2 Drehtage mit Datum · 2 Termine'));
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
    await page.getByText('Tom Berg', { exact: true }).first().waitFor({ timeout: 20000 });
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
    await typeDate(dateField(taskDialog, 'Fällig am'), '2026-10-16');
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
    await eventually(async () => assert.deepEqual(await cards('open'), ['Drehgenehmigung Hafen Jana Kühn überfällig seit Fr., 16.10.2026 Szene 3', 'Kostüme anpassen']));
    await lane('open').locator('[data-task]').first().dragTo(lane('doing').getByRole('heading'));
    await lane('doing').locator('[data-task]').first().waitFor();
    await eventually(async () => assert.deepEqual([await cards('open'), await cards('doing')], [['Kostüme anpassen'], ['Drehgenehmigung Hafen Jana Kühn überfällig seit Fr., 16.10.2026 Szene 3']]));
    await tasksView.getByRole('button', { name: 'Rückgängig' }).click();
    await lane('doing').getByText('Keine Aufgaben. Zieh eine hierher.').waitFor();
    await eventually(async () => assert.equal((await cards('open'))[0], 'Drehgenehmigung Hafen Jana Kühn überfällig seit Fr., 16.10.2026 Szene 3'));
    await tasksView.getByRole('button', { name: 'Wiederholen' }).click();
    await lane('doing').locator('[data-task]').first().waitFor();
    await eventually(async () => assert.equal(await page.getByTestId('tasks-facts').innerText(), '2 Aufgaben · 1 überfällig'));
    await page.screenshot({ path: join(shots, 'tasks-light-de.png') });
    await tasksView.getByText('Liste', { exact: true }).click();
    await tasksView.getByRole('table', { name: 'Liste der Aufgaben' }).waitFor();
    await page.screenshot({ path: join(shots, 'tasks-list-light-de.png') });
    // Following the link saves nothing new and opens the scene in the script.
    await tasksView.getByRole('row', { name: /Drehgenehmigung Hafen/u }).click();
    await page.getByRole('dialog', { name: 'Aufgabe' }).getByRole('button', { name: 'Zur Szene' }).click();
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });

    // The workspace's schedule view opens a strip's scene in the script.
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    await page.locator('[data-region="toolbar"]').getByRole('radio', { name: 'Drehplan', exact: true }).dispatchEvent('click');
    const inWorkspace = page.getByRole('grid', { name: 'Drehplan' });
    await inWorkspace.waitFor({ timeout: 20000 });
    await page.screenshot({ path: join(shots, 'workspace-schedule-light-de.png') });
    // In the smallest window, beside both panels, every strip and day bar keeps its texts inside
    // it: what does not fit ends in an ellipsis.
    await page.setViewportSize({ width: 1024, height: 640 });
    await page.screenshot({ path: join(shots, 'workspace-schedule-1024-light-de.png') });
    await eventually(async () => {
      const overflows = await inWorkspace.evaluate((list) => {
        const found = [];
        const right = list.parentElement.getBoundingClientRect().right;
        for (const row of list.querySelectorAll('[data-kind="scene"], [data-kind="day"]')) {
          const box = row.getBoundingClientRect();
          if (box.right > right + 1) found.push(`row "${row.textContent}" ends past the board`);
          for (const part of row.querySelectorAll('span')) {
            const own = part.getBoundingClientRect();
            if (own.width === 0) continue;
            if (own.right > box.right + 1) found.push(`"${part.textContent}" runs off its row`);
            if (part.scrollWidth > part.clientWidth + 1 && getComputedStyle(part).textOverflow !== 'ellipsis') found.push(`"${part.textContent}" is cut without an ellipsis`);
          }
        }
        return found;
      });
      assert.deepEqual(overflows, []);
    });
    await page.setViewportSize(viewport);
    await inWorkspace.locator('[data-kind="scene"]').filter({ hasText: /^12/ }).first().dblclick();
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor();
    await page.waitForFunction(() => !document.querySelector('[role="grid"][aria-labelledby="stripboard-title"]'));
    assert.deepEqual(failures, []);
    await context.close();

    // The other theme and language.
    const english = await englishDarkContext();
    const second = await english.newPage();
    await second.goto(new URL(`#/project/${projectId}?tab=schedule`, url).href);
    await second.getByRole('grid', { name: 'Shooting schedule' }).waitFor({ timeout: 30000 });
    await eventually(async () => assert.match(await second.getByTestId('schedule-facts').innerText(), /^2 shooting days · \d+ scenes scheduled · \d+ unscheduled$/u));
    await second.getByText('End of day 1').waitFor();
    await second.getByRole('grid', { name: 'Shooting schedule' }).getByText('Mon, 10/19/2026', { exact: false }).first().waitFor();
    await second.screenshot({ path: join(shots, 'stripboard-dark-en.png') });
    await second.getByTestId('day-notes').filter({ hasText: '1 note' }).first().waitFor();
    await second.getByRole('button', { name: 'Working time' }).click();
    await second.getByRole('dialog', { name: 'Working time' }).getByTestId('minor-panel').waitFor();
    await second.screenshot({ path: join(shots, 'labor-dialog-dark-en.png') });
    await second.getByRole('button', { name: 'Close' }).click();
    await second.getByTestId('schedule-notes').getByText('1 note on the schedule').click();
    // The crew call of 06:30 set in the call sheet now starts Tom's day.
    await second.getByText('Working time 11 h 45 min (at most 10 h)').waitFor();
    await second.screenshot({ path: join(shots, 'schedule-notes-dark-en.png') });
    await second.getByRole('grid', { name: 'Shooting schedule' }).locator('[data-kind="day"]').first().getByRole('button', { name: 'Call sheet for shooting day 1', exact: true }).click();
    const englishSheet = second.getByRole('dialog', { name: 'Call sheet – shooting day 1 of 2' });
    await englishSheet.getByText('Monday, October 19, 2026').waitFor();
    await second.screenshot({ path: join(shots, 'callsheet-dialog-dark-en.png') });
    await englishSheet.getByRole('button', { name: 'Close' }).click();
    await second.getByRole('button', { name: /View/u }).click();
    await second.getByRole('option', { name: 'Calendar' }).click();
    await second.getByTestId('calendar-month').filter({ hasText: 'October 2026' }).waitFor({ timeout: 20000 });
    await eventually(async () => assert.equal(await second.getByTestId('calendar-facts').innerText(), '2 dated shooting days · 2 dates'));
    await second.locator('[data-date="2026-10-20"]').click();
    await second.getByTestId('calendar-day').getByText('09:30–11:00 · Meeting · Fundus Kreuzberg').waitFor();
    await second.screenshot({ path: join(shots, 'calendar-dark-en.png') });
    await second.getByRole('button', { name: /View/u }).click();
    await second.getByRole('option', { name: 'Stripboard' }).click();
    await second.goto(new URL(`#/project/${projectId}?tab=tasks`, url).href);
    await second.locator('[data-status="doing"] [data-task]').first().waitFor({ timeout: 30000 });
    await eventually(async () => assert.equal(await second.getByTestId('tasks-facts').innerText(), '2 tasks · 1 overdue'));
    await second.screenshot({ path: join(shots, 'tasks-dark-en.png') });
    await second.locator('[data-task] button').filter({ hasText: 'Drehgenehmigung Hafen' }).click();
    await second.getByRole('dialog', { name: 'Task' }).getByText('Go to the scene').waitFor();
    await second.screenshot({ path: join(shots, 'task-dialog-dark-en.png') });
    await english.close();
    assert.ok(!existsSync(`${target}.csv`));
  });

  it('keeps a budget over the planned days, with a fringe and actual costs, and exports it', async () => {
    const { url, projectId, documentId, target } = planned;
    assert.ok(projectId, 'the schedule was planned first');
    const { context, page, failures } = await germanPage();
    await page.goto(new URL(`#/project/${projectId}`, url).href);
    await page.getByRole('tab', { name: 'Budget' }).click();
    await page.waitForURL(/\?tab=budget$/);
    await page.getByText('Noch kein Budget.', { exact: false }).waitFor({ timeout: 30000 });
    await eventually(async () => assert.ok(await page.getByRole('button', { name: 'Exportieren' }).isDisabled()));
    await page.screenshot({ path: join(shots, 'budget-empty-light-de.png') });

    // The short film template: its accounts and lines, the days from the schedule.
    await page.getByRole('button', { name: 'Kurzfilm' }).click();
    const facts = page.getByTestId('budget-facts');
    await facts.filter({ hasText: '9 Konten · 23 Positionen · Drehplan: 2 Drehtage' }).waitFor();
    const row = (label) => page.getByRole('row', { name: label, exact: true });
    const type = async (label, field, text) => {
      const input = row(label).getByRole('textbox', { name: field, exact: true });
      await input.fill(text);
      await input.press('Enter');
    };
    const amount = (label) => row(label).getByTestId('line-amount').innerText();

    // German amounts: grouped thousands, and a point that groups nothing is the decimal point.
    await type('1000.1 Drehbuch', 'Satz', '1.234,56 €');
    await page.waitForFunction(() => document.querySelector('[aria-label="1000.1 Drehbuch"] [data-testid="line-amount"]')?.textContent === '1.234,56\u00a0€');
    await type('2000.2 Aufnahmeleitung', 'Satz', '450,5');
    await row('2000.2 Aufnahmeleitung').getByTestId('line-amount').filter({ hasText: '901,00' }).waitFor();
    await type('2000.1 Produktionsleitung', 'Satz', '1.500');
    await type('2000.1 Produktionsleitung', 'Anzahl', '1,5');
    await row('2000.1 Produktionsleitung').getByTestId('line-amount').filter({ hasText: '2.250,00' }).waitFor();
    await type('5000.1 Motivmieten', 'Satz', '12.5');
    await row('5000.1 Motivmieten').getByTestId('line-amount').filter({ hasText: '25,00' }).waitFor();
    // A negative or unreadable entry is dropped; the field shows the stored value again.
    await type('5000.1 Motivmieten', 'Satz', '-5');
    await type('5000.1 Motivmieten', 'Anzahl', '1.2.3');
    await eventually(async () => assert.equal(await row('5000.1 Motivmieten').getByRole('textbox', { name: 'Satz', exact: true }).inputValue(), '12,50'));
    await eventually(async () => assert.equal(await row('5000.1 Motivmieten').getByRole('textbox', { name: 'Anzahl', exact: true }).inputValue(), '1'));
    await eventually(async () => assert.equal(await amount('2000.2 Aufnahmeleitung'), '901,00\u00a0€'));

    // A fringe of 20 % on the whole production account.
    await page.getByRole('button', { name: 'Fringes …' }).click();
    const fringes = page.getByRole('dialog', { name: 'Fringes' });
    await fringes.getByText('Noch keine Fringes.', { exact: false }).waitFor();
    await fringes.getByRole('button', { name: 'Fringe anlegen' }).click();
    const name = fringes.getByRole('textbox', { name: 'Name' });
    await name.fill('Sozialabgaben');
    await name.press('Enter');
    const rate = fringes.getByRole('textbox', { name: 'Satz' });
    await rate.fill('20 %');
    await rate.press('Enter');
    await fringes.getByText('Noch keiner Position zugeordnet').waitFor();
    await page.screenshot({ path: join(shots, 'budget-fringes-light-de.png') });
    await fringes.getByRole('button', { name: 'Schließen' }).click();
    await page.getByRole('button', { name: 'Mehr zu 2000 Produktion' }).click();
    await page.getByRole('menuitem', { name: 'Sozialabgaben' }).click();
    // 20 % of 2250.00 + 901.00 = 630.20 in fringes.
    await facts.filter({ hasText: 'davon Fringes 630,20\u00a0€' }).waitFor();
    await page.getByRole('button', { name: 'Mehr zu Position 2000.1' }).click();
    const viaAccount = page.getByRole('menuitem', { name: /Sozialabgaben/ });
    await eventually(async () => assert.equal(await viaAccount.getAttribute('aria-disabled'), 'true'));
    await eventually(async () => assert.match(await viaAccount.innerText(), /über das Konto/));
    await page.keyboard.press('Escape');

    // Actual costs.
    await page.getByText('Ist-Kosten erfassen').click();
    await type('1000.1 Drehbuch', 'Ist', '1.300');
    await row('1000.1 Drehbuch').getByText('+65,44\u00a0€').waitFor();
    await facts.filter({ hasText: 'Ausgegeben 1.300,00\u00a0€' }).waitFor();
    const onScreen = await eventually(async () => {
      const onScreen = await page.getByTestId('budget-total').innerText();
      // Lines 1234.56 + 2250.00 + 901.00 + 25.00, fringes 630.20, 10 % contingency: 5040.76 × 1.1.
      assert.equal(onScreen, '5.544,84\u00a0€');
      return onScreen;
    });
    await page.screenshot({ path: join(shots, 'budget-light-de.png') });

    // At 1024 pixels with the actual costs beside them, every description stays readable and a
    // table too wide for the view scrolls sideways.
    await page.setViewportSize({ width: 1024, height: 800 });
    await eventually(async () => {
      const narrow = await page.locator('table[aria-label^="Positionen"]').evaluateAll((tables) =>
        tables.flatMap((table) => {
          const frame = table.parentElement;
          const faults = table.getBoundingClientRect().width > frame.clientWidth + 1 && !['auto', 'scroll'].includes(getComputedStyle(frame).overflowX) ? [`${table.getAttribute('aria-label')} is cut`] : [];
          for (const input of table.querySelectorAll('tbody tr > td:nth-child(2) input')) {
            const ems = input.clientWidth / parseFloat(getComputedStyle(input).fontSize);
            if (ems < 14) faults.push(`${input.value}: ${ems.toFixed(1)} em`);
          }
          return faults;
        }),
      );
      assert.deepEqual(narrow, []);
    });
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(shots, `budget-1024-${scheme}-de.png`) });
    }
    await page.emulateMedia({ colorScheme: 'light' });
    await page.setViewportSize(viewport);

    // The exports through the save dialog.
    const saved = async (extension, where = page) => {
      await where.getByRole('status').filter({ hasText: `Gespeichert: Ausgabe.${extension}` }).waitFor({ timeout: 30000 });
      const path = `${target}.${extension}`;
      const kept = `${path}.${where === page ? 'budget' : 'report'}`;
      writeFileSync(kept, readFileSync(path));
      rmSync(path);
      return kept;
    };
    await page.getByRole('button', { name: 'Exportieren' }).click();
    await page.getByRole('menuitem', { name: 'Als Tabelle (CSV) …' }).click();
    const csv = await saved('csv');
    const rows = JSON.parse(python("import csv, json, sys\nprint(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))))", csv));
    assert.deepEqual(rows[0], ['Nr.', 'Bezeichnung', 'Anzahl', 'Menge', 'Einheit', 'Satz (EUR)', 'Betrag (EUR)', 'Ist (EUR)', 'Abweichung (EUR)']);
    assert.deepEqual(rows[2], ['1000.1', 'Drehbuch', '1', '1', 'pauschal', '1234,56', '1234,56', '1300,00', '+65,44']);
    assert.deepEqual(rows.find((cells) => cells[0] === '2000.2'), ['2000.2', 'Aufnahmeleitung', '1', '2', 'Tag', '450,50', '901,00', '', '']);
    assert.ok(rows.some((cells) => cells[1] === '+ Sozialabgaben' && cells[6] === '630,20'));
    const total = rows.find((cells) => cells[1] === 'Gesamt');
    assert.equal(`${total[6].replace(/(\d)(?=(\d{3})+,)/gu, '$1.')}\u00a0€`, onScreen);
    assert.deepEqual(rows.at(-1), ['Sozialabgaben', '% der Position', '20', '', '630,20', '0,00']);

    await page.getByRole('button', { name: 'Exportieren' }).click();
    await page.getByRole('menuitem', { name: 'Als PDF …' }).click();
    const pdf = await saved('pdf');
    tool('qpdf', '--check', pdf);
    const [width, height] = /Page size:\s+([\d.]+) x ([\d.]+)/u.exec(tool('pdfinfo', pdf)).slice(1).map(Number);
    assert.ok(width > height, `landscape: ${width} x ${height}`);
    const printed = tool('pdftotext', '-layout', '-enc', 'UTF-8', pdf, '-');
    assert.match(printed, /^1000 +RECHTE UND STOFF – 1\.234,56\s€ \(IST 1\.300,00\s€\)$/mu);
    assert.match(printed, /^2000 +PRODUKTION – 3\.781,20\s€/mu);
    assert.match(printed, /^Gesamt: +5\.544,84\s€$/mu);

    // The reports from the folder: the scene list first, then the locations, saved as a table.
    await page.getByRole('button', { name: 'Berichte', exact: true }).click();
    const reports = page.getByRole('dialog', { name: 'Berichte' });
    await reports.getByTestId('report-description').filter({ hasText: 'Jede Szene mit Motiv, Zeit, Länge und Figuren · 120 Zeilen' }).waitFor({ timeout: 30000 });
    await reports.getByRole('radio', { name: 'Motive' }).check({ force: true });
    await reports.getByTestId('report-description').filter({ hasText: 'Jeder Drehort mit Innen/Außen und Tageszeiten · 6 Zeilen' }).waitFor();
    await page.screenshot({ path: join(shots, 'reports-light-de.png') });
    await reports.getByRole('button', { name: 'Als Tabelle (CSV)' }).click();
    const reportCsv = await saved('csv', reports);
    const located = JSON.parse(python("import csv, json, sys\nprint(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))))", reportCsv));
    assert.deepEqual(located[0], ['Motiv', 'I/A', 'Tageszeiten', 'In Szenen', 'Länge']);
    assert.deepEqual(located.slice(1).map((cells) => cells[0]), ['BAHNHOF', 'DACHBODEN', 'FLUR', 'HAFEN', 'KÜCHE', 'MARKTPLATZ']);
    assert.equal(located[1][3].split(', ').length, 20);
    await reports.getByRole('button', { name: 'Schließen' }).click();

    // The same dialog from the editor's export menu, on the report chosen there, saved as PDF.
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    await page.getByRole('button', { name: 'Exportieren', exact: true }).click();
    await page.getByRole('menuitem', { name: /^Figuren-Statistik/ }).click();
    const fromMenu = page.getByRole('dialog', { name: 'Berichte' });
    await fromMenu.getByTestId('report-description').filter({ hasText: 'Szenen, Einsätze und Wörter je Figur, Redeanteil, erste und letzte Szene · 5 Zeilen' }).waitFor({ timeout: 30000 });
    await fromMenu.getByRole('button', { name: 'Als PDF speichern' }).click();
    const statsPdf = await saved('pdf', fromMenu);
    tool('qpdf', '--check', statsPdf);
    assert.match(tool('pdftotext', '-layout', '-enc', 'UTF-8', statsPdf, '-'), /^Zusammen 720 Einsätze und \d+ gesprochene Wörter\.$/mu);
    await fromMenu.getByRole('button', { name: 'Schließen' }).click();
    assert.deepEqual(failures, []);
    await context.close();

    // The other theme and language: the interface in English, the amounts in the project's forms.
    const english = await englishDarkContext();
    const second = await english.newPage();
    await second.goto(new URL(`#/project/${projectId}?tab=budget`, url).href);
    await second.getByTestId('budget-facts').filter({ hasText: '9 accounts · 23 lines · Schedule: 2 shooting days' }).waitFor({ timeout: 30000 });
    await eventually(async () => assert.equal(await second.getByTestId('budget-total').innerText(), '€5,544.84'));
    await second.screenshot({ path: join(shots, 'budget-dark-en.png') });
    await second.getByRole('button', { name: 'Reports', exact: true }).click();
    const englishReports = second.getByRole('dialog', { name: 'Reports' });
    await englishReports.getByTestId('report-description').filter({ hasText: 'Every scene with location, time, length and cast · 120 rows' }).waitFor({ timeout: 30000 });
    await englishReports.getByRole('radio', { name: 'By gender' }).check({ force: true });
    await englishReports.getByRole('cell', { name: 'not stated' }).waitFor();
    await second.screenshot({ path: join(shots, 'reports-dark-en.png') });
    await english.close();
  });

  it('edits a person’s own call in the call sheet, previews and saves their sheet, and saves the day’s sides', async () => {
    const { url, projectId, target } = planned;
    assert.ok(projectId, 'the schedule was planned first');
    const { context, page, failures } = await germanPage();
    const savedPdf = async (scope) => {
      await scope.getByRole('status').filter({ hasText: 'Gespeichert: Ausgabe.pdf' }).waitFor({ timeout: 30000 });
      const kept = `${target}.${Date.now()}.pdf`;
      writeFileSync(kept, readFileSync(`${target}.pdf`));
      rmSync(`${target}.pdf`);
      tool('qpdf', '--check', kept);
      return kept;
    };
    await page.goto(new URL(`#/project/${projectId}?tab=schedule`, url).href);
    const board = page.getByRole('grid', { name: 'Drehplan' });
    await board.waitFor({ timeout: 30000 });
    await board.locator('[data-kind="day"]').first().getByRole('button', { name: 'Dispo für Drehtag 1', exact: true }).click();
    const dispo = page.getByRole('dialog', { name: 'Dispo – Drehtag 1 von 2' });
    const personal = dispo.getByTestId('personal-call-sheets');
    await personal.getByText('Dispo je Person').waitFor();
    // Tom's call comes from the crew call until he gets his own.
    const tomsCall = personal.getByRole('textbox', { name: 'Ruf von Tom Berg' });
    await eventually(async () => assert.equal(await tomsCall.getAttribute('placeholder'), '06:30'));
    await tomsCall.fill('05:30');
    await personal.getByRole('textbox', { name: 'Hinweis für Tom Berg' }).fill('Bitte Funkgeräte mitbringen');
    await personal.getByRole('textbox', { name: 'Hinweis für Tom Berg' }).press('Enter');
    await personal.scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(shots, 'personal-callsheets-light-de.png') });

    await personal.getByRole('button', { name: 'Vorschau der Dispo für Tom Berg' }).click();
    const preview = page.getByRole('dialog', { name: 'Dispo für Tom Berg' });
    const pages = preview.getByRole('group', { name: 'Seiten der Dispo für Tom Berg' });
    await pages.getByText('DEINE ZEITEN').waitFor();
    await eventually(async () => assert.match(await pages.innerText(), /Ruf:\s+05:30/u));
    await page.screenshot({ path: join(shots, 'personal-preview-light-de.png') });
    await preview.getByRole('button', { name: 'Als PDF speichern' }).click();
    const personalPdf = await savedPdf(preview);
    assert.match(tool('pdfinfo', personalPdf), /^Title: +Hafenlichter – Dispo 1 – Tom Berg$/mu);
    const personalText = tool('pdftotext', '-layout', '-enc', 'UTF-8', personalPdf, '-');
    assert.match(personalText, /Drehtag 1 von 2 · Montag, 19\. Oktober 2026 · für Tom Berg/u);
    assert.match(personalText, /DEINE ZEITEN\s+Ruf: +05:30/u);
    assert.match(personalText, /Hinweis für dich: +Bitte Funkgeräte mitbringen/u);
    // The general crew list keeps the day's crew call.
    assert.match(personalText, /^Kamera +Tom Berg +06:30$/mu);
    await preview.getByRole('button', { name: 'Schließen' }).click();
    await preview.waitFor({ state: 'detached' });

    // The sides: only the pages of the day's scenes, under their own numbers.
    await dispo.getByRole('button', { name: 'Sides als PDF' }).click();
    const sidesPdf = await savedPdf(dispo);
    const sidesInfo = tool('pdfinfo', sidesPdf);
    assert.match(sidesInfo, /^Title: +Hafenlichter – Sides 1$/mu);
    const sidesPages = Number(/^Pages: +(\d+)$/mu.exec(sidesInfo)[1]);
    assert.ok(sidesPages >= 1 && sidesPages < 60, `sides of one day, not the whole script: ${sidesPages}`);
    assert.match(tool('pdftotext', '-layout', '-enc', 'UTF-8', sidesPdf, '-'), /Szene \d+, Absatz 1/u);
    await dispo.getByRole('button', { name: 'Schließen' }).click();
    assert.deepEqual(failures, []);
    await context.close();

    const english = await englishDarkContext();
    const second = await english.newPage();
    await second.goto(new URL(`#/project/${projectId}?tab=schedule`, url).href);
    const englishBoard = second.getByRole('grid', { name: 'Shooting schedule' });
    await englishBoard.waitFor({ timeout: 30000 });
    await englishBoard.locator('[data-kind="day"]').first().getByRole('button', { name: 'Call sheet for shooting day 1', exact: true }).click();
    const englishSheet = second.getByRole('dialog', { name: 'Call sheet – shooting day 1 of 2' });
    const englishPersonal = englishSheet.getByTestId('personal-call-sheets');
    await englishPersonal.getByText('Call sheet per person').waitFor();
    await eventually(async () => assert.equal(await englishPersonal.getByRole('textbox', { name: 'Call of Tom Berg' }).inputValue(), '05:30'));
    await englishPersonal.scrollIntoViewIfNeeded();
    await second.screenshot({ path: join(shots, 'personal-callsheets-dark-en.png') });
    await englishPersonal.getByRole('button', { name: 'Preview of the call sheet for Tom Berg' }).click();
    await second.getByRole('dialog', { name: 'Call sheet for Tom Berg' }).getByText('YOUR TIMES').waitFor();
    await second.screenshot({ path: join(shots, 'personal-preview-dark-en.png') });
    await english.close();
  });

  it('breaks a scene into shots in the workspace, as a list and as a storyboard', async () => {
    const typedOn = ' – im Regen, sie dreht sich nicht mehr um.';
    const { url, projectId, documentId } = planned;
    assert.ok(projectId, 'the stripboard run imported the script');
    const { context, page, failures } = await germanPage();
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    await page.locator('[data-region="toolbar"]').getByRole('radio', { name: 'Shots', exact: true }).dispatchEvent('click');
    const view = page.getByTestId('shots-view');
    await view.waitFor({ timeout: 20000 });
    // The count follows the scene index, which the view reads after it shows.
    const facts = view.getByTestId('shots-facts');
    await facts.filter({ hasText: /in 120 Szenen/u }).waitFor();
    await eventually(async () => assert.equal(await facts.innerText(), '0 Einstellungen in 120 Szenen'));

    // Three shots for scene 1, each description typed into its row, one size chosen.
    const scene = view.getByRole('region', { name: 'Einstellungen von Szene 1', exact: true });
    await scene.getByText('Noch keine Einstellungen.').waitFor();
    const texts = ['Totale über den Hafen', 'Anna am Tor', 'Detail: ihre Hand'];
    for (const [at, text] of texts.entries()) {
      await scene.getByRole('button', { name: 'Einstellung zu Szene 1', exact: true }).click();
      await scene.getByRole('textbox', { name: `Beschreibung von Einstellung 1/${at + 1}` }).fill(text);
    }
    await facts.filter({ hasText: '3 Einstellungen in 120 Szenen' }).waitFor();
    await scene.getByRole('button', { name: /Größe von Einstellung 1\/1/u }).click();
    await page.getByRole('option', { name: 'Totale', exact: true }).click();
    await scene.getByRole('textbox', { name: 'Objektiv von Einstellung 1/1' }).fill('24 mm');
    await page.screenshot({ path: join(shots, 'shots-list-light-de.png') });

    // The storyboard: captions, the third card dragged before the first, a step with the menu.
    await view.getByRole('radio', { name: 'Storyboard' }).check({ force: true });
    const cards = view.getByRole('list', { name: 'Storyboard von Szene 1', exact: true });
    await cards.waitFor();
    const descriptions = () => cards.locator('li p').allInnerTexts();
    await eventually(async () => assert.deepEqual(await cards.locator('li').evaluateAll((items) => items.map((item) => item.querySelector('[class*="caption"]')?.textContent)), ['1/1 · Totale · 24 mm', '1/2', '1/3']));
    await cards.getByRole('img', { name: 'Einstellung 1/3 verschieben', exact: true }).dragTo(cards.locator('li').first(), { targetPosition: { x: 8, y: 60 } });
    await page.waitForFunction(() => document.querySelector('[data-mode="board"] li p')?.textContent === 'Detail: ihre Hand');
    await eventually(async () => assert.deepEqual(await descriptions(), ['Detail: ihre Hand', 'Totale über den Hafen', 'Anna am Tor']));
    await cards.getByRole('button', { name: 'Mehr zu Einstellung 1/1', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Nach hinten' }).click();
    await page.waitForFunction(() => document.querySelector('[data-mode="board"] li p')?.textContent === 'Totale über den Hafen');
    await eventually(async () => assert.deepEqual(await descriptions(), ['Totale über den Hafen', 'Detail: ihre Hand', 'Anna am Tor']));

    // A sketch as the second shot's frame; drawing is then the sketch's editing, the image choice is off.
    await cards.getByRole('button', { name: 'Mehr zu Einstellung 1/2', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Skizze zeichnen …' }).click();
    const sketch = page.getByRole('dialog', { name: 'Skizze zu Einstellung 1/2' });
    await sketch.waitFor();
    await page.screenshot({ path: join(shots, 'shots-sketch-light-de.png') });
    await sketch.getByRole('button', { name: 'Fertig' }).click();
    await cards.getByRole('img', { name: 'Bild von Einstellung 1/2', exact: true }).waitFor();
    await cards.getByRole('button', { name: 'Mehr zu Einstellung 1/2', exact: true }).click();
    await eventually(async () => assert.equal(await page.getByRole('menuitem', { name: 'Skizze bearbeiten …' }).getAttribute('aria-disabled'), null));
    await eventually(async () => assert.equal(await page.getByRole('menuitem', { name: 'Bild wählen …' }).getAttribute('aria-disabled'), 'true'));
    await page.keyboard.press('Escape');
    await page.screenshot({ path: join(shots, 'shots-board-light-de.png') });

    // The storyboard PDF through the save dialog: its title and the captions of the frames.
    const { target } = planned;
    await view.getByRole('button', { name: 'Als PDF speichern' }).click();
    await view.getByTestId('shots-status').filter({ hasText: 'Gespeichert: Ausgabe.pdf' }).waitFor({ timeout: 30000 });
    const boardPdf = `${target}.pdf`;
    tool('qpdf', '--check', boardPdf);
    assert.match(tool('pdfinfo', boardPdf), /^Title: +Hafenlichter – Storyboard$/mu);
    const boardText = tool('pdftotext', '-layout', '-enc', 'UTF-8', boardPdf, '-');
    rmSync(boardPdf);
    assert.match(boardText, /^STORYBOARD\n/u);
    assert.match(boardText, /^1 +INT\. HAFEN - TAG$/mu);
    assert.match(boardText, /^1\/1 · Totale · 24 mm +1\/2 +1\/3$/mu);
    assert.match(boardText, /^Totale über den Hafen +Detail: ihre Hand +Anna am Tor$/mu);

    // The presentation, one frame at a time: End to the last, Right stays there, Home back.
    await view.getByRole('button', { name: 'Präsentieren' }).click();
    const show = page.getByTestId('shots-presentation');
    await show.getByText('1 von 3').waitFor();
    await show.getByText('1/1 · Totale · 24 mm').waitFor();
    await page.keyboard.press('End');
    await show.getByText('3 von 3').waitFor();
    await page.keyboard.press('ArrowRight');
    await eventually(async () => assert.equal(await show.getByText('3 von 3').count(), 1));
    await eventually(async () => assert.equal(await show.getByRole('button', { name: 'Nächstes Bild' }).isDisabled(), true));
    await show.getByText('Anna am Tor').waitFor();
    await page.keyboard.press('ArrowLeft');
    await show.getByText('2 von 3').waitFor();
    await page.screenshot({ path: join(shots, 'shots-presentation-light-de.png') });
    await page.keyboard.press('Home');
    await show.getByText('1 von 3').waitFor();
    await page.getByRole('dialog', { name: 'Storyboard' }).getByRole('button', { name: 'Schließen' }).click();
    await show.waitFor({ state: 'detached' });

    // An empty shot goes at once; one with a text asks first.
    await view.getByRole('region', { name: 'Einstellungen von Szene 2', exact: true }).getByRole('button', { name: 'Einstellung zu Szene 2', exact: true }).click();
    const edit = page.getByRole('dialog', { name: 'Einstellung 2/1' });
    await edit.waitFor();
    await page.screenshot({ path: join(shots, 'shots-edit-light-de.png') });
    await edit.getByRole('button', { name: 'Schließen' }).click();
    await facts.filter({ hasText: '4 Einstellungen in 120 Szenen' }).waitFor();
    await view.getByRole('button', { name: 'Mehr zu Einstellung 2/1', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Einstellung löschen' }).click();
    await facts.filter({ hasText: '3 Einstellungen in 120 Szenen' }).waitFor();
    await cards.getByRole('button', { name: 'Mehr zu Einstellung 1/3', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Einstellung löschen' }).click();
    const ask = page.getByRole('alertdialog', { name: 'Einstellung löschen' });
    await ask.getByText('Einstellung 1/3 wird mit ihrem Bild und ihren Texten gelöscht.').waitFor();
    await ask.getByRole('button', { name: 'Einstellung löschen' }).click();
    await facts.filter({ hasText: '2 Einstellungen in 120 Szenen' }).waitFor();

    // Typed at 20 keys a second, the view left with the last key (the field still focused, so
    // only its going away can write): every character is kept, here and in the saved project.
    await view.getByRole('radio', { name: 'Liste' }).check({ force: true });
    const shotTwo = view.getByRole('textbox', { name: 'Beschreibung von Einstellung 1/2' });
    await shotTwo.focus();
    await page.keyboard.press('End');
    await page.keyboard.type(typedOn, { delay: 50 });
    await page.locator('[data-region="toolbar"]').getByRole('radio', { name: 'Drehbuch', exact: true }).dispatchEvent('click');
    await view.waitFor({ state: 'detached' });
    await page.locator('[data-region="toolbar"]').getByRole('radio', { name: 'Shots', exact: true }).dispatchEvent('click');
    await eventually(async () => assert.equal(await page.getByTestId('shots-view').getByRole('textbox', { name: 'Beschreibung von Einstellung 1/2' }).inputValue(), `Detail: ihre Hand${typedOn}`));
    // Saved: the indicator without its pending mark.
    await page.waitForFunction(() => /^Gespeichert \d\d:\d\d$/u.test((document.querySelector('[data-testid="save-indicator"]')?.textContent ?? '').trim()), null, { timeout: 30000 });

    // From the script at scene 12 the shots open at scene 12, its head right below the header;
    // scene 12 opened from there stands at the top of the script's view.
    await page.locator('[data-region="toolbar"]').getByRole('radio', { name: 'Drehbuch', exact: true }).dispatchEvent('click');
    await page.evaluate(() => {
      const editor = document.querySelector('[role="textbox"][aria-multiline="true"]').editor;
      const heading = editor.view.dom.querySelectorAll(':scope [data-element="scene_heading"]')[11];
      editor.chain().setTextSelection(editor.view.posAtDOM(heading, 0) + 1).scrollIntoView().run();
    });
    await page.locator('#inspector-scene').filter({ hasText: 'Szene 12' }).waitFor();
    await page.locator('[data-region="toolbar"]').getByRole('radio', { name: 'Shots', exact: true }).dispatchEvent('click');
    const twelve = page.getByTestId('shots-view').getByRole('region', { name: 'Einstellungen von Szene 12', exact: true });
    await twelve.waitFor();
    await eventually(async () => {
      const gap = await twelve.evaluate((section) => section.getBoundingClientRect().top - section.closest('[data-testid="shots-view"]').querySelector('header').getBoundingClientRect().bottom);
      assert.ok(Math.abs(gap) <= 1, `scene 12 stands ${gap} px below the header`);
    });
    await twelve.getByRole('button', { name: 'Szene 12 im Drehbuch öffnen' }).click();
    await eventually(async () => {
      const top = await page.evaluate(() => {
        const region = document.querySelector('main').getBoundingClientRect();
        const heading = document.querySelectorAll('.ProseMirror [data-element="scene_heading"]')[11].getBoundingClientRect();
        return heading.top - region.top;
      });
      assert.ok(top >= 0 && top <= 120, `heading 12 stands ${top} px below the view's top`);
    });
    assert.deepEqual(failures, []);
    await context.close();

    const english = await englishDarkContext();
    const second = await english.newPage();
    const englishFailures = [];
    second.on('pageerror', (error) => englishFailures.push(error.message));
    await second.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await second.getByRole('textbox', { name: 'Screenplay' }).waitFor({ timeout: 20000 });
    await second.locator('[data-region="toolbar"]').getByRole('radio', { name: 'Shots', exact: true }).dispatchEvent('click');
    const englishView = second.getByTestId('shots-view');
    await englishView.getByTestId('shots-facts').filter({ hasText: / shots in 120 scenes$/u }).waitFor({ timeout: 20000 });
    await englishView.getByRole('radio', { name: 'Storyboard' }).check({ force: true });
    await englishView.getByRole('list', { name: 'Storyboard of scene 1', exact: true }).getByText('1/1 · Wide · 24 mm').waitFor();
    await second.screenshot({ path: join(shots, 'shots-board-dark-en.png') });
    await englishView.getByRole('radio', { name: 'List' }).check({ force: true });
    // Read from the stored project: the text typed before the view was left is all there.
    await eventually(async () => assert.equal(await englishView.getByRole('textbox', { name: 'Description of shot 1/2' }).inputValue(), `Detail: ihre Hand${typedOn}`));
    await second.screenshot({ path: join(shots, 'shots-list-dark-en.png') });

    // The back arrow leaves the view for the folder, twice: the drawn frames no longer render
    // the view without end, which kept the window from the click and broke the view on return.
    const folder = new RegExp(`#/project/${projectId}$`, 'u');
    for (let round = 0; round < 2; round += 1) {
      await second.locator('[data-region="toolbar"]').getByRole('button', { name: 'To the project folder', exact: true }).click();
      await second.waitForURL(folder, { timeout: 10000 });
      await second.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
      await englishView.getByRole('textbox', { name: 'Description of shot 1/2' }).waitFor({ timeout: 20000 });
    }
    assert.deepEqual(englishFailures, []);
    await english.close();
  });

  it('keeps the ecological standards and a CO₂ estimate over the planned days, and prints both papers', async () => {
    const { url, projectId, target } = planned;
    assert.ok(projectId, 'the schedule was planned first');
    const { context, page, failures } = await germanPage();
    await page.goto(new URL(`#/project/${projectId}`, url).href);
    await page.getByRole('tab', { name: 'Nachhaltigkeit' }).click();
    await page.waitForURL(/\?tab=green$/);
    const facts = page.getByTestId('green-facts');
    await facts.filter({ hasText: /^0 von 25 Muss-Vorgaben erfüllt · CO₂-Schätzung / }).waitFor({ timeout: 30000 });
    await page.screenshot({ path: join(shots, 'green-first-light-de.png') });

    // A tick, then an exception without a reason: the problem shows until the reason is written.
    await page.getByRole('checkbox', { name: 'I.2 erfüllt', exact: true }).check();
    await facts.filter({ hasText: '1 von 25 Muss-Vorgaben erfüllt' }).waitFor();
    await page.getByRole('option').filter({ has: page.getByRole('checkbox', { name: 'II.4 erfüllt', exact: true }) }).locator('span').first().click();
    const detail = page.getByTestId('green-requirement');
    await detail.getByRole('heading', { name: 'Ökostrom in der Postproduktion' }).waitFor();
    await detail.getByRole('button', { name: /Stand/ }).click();
    await page.getByRole('option', { name: 'Ausnahme', exact: true }).click();
    const problems = page.getByTestId('green-problems');
    await problems.filter({ hasText: 'II.4: Die Begründung fehlt.' }).waitFor();
    const reason = detail.getByRole('textbox', { name: 'Begründung' });
    await reason.fill('Die Postproduktion sitzt im Ausland ohne Ökostromtarif.');
    await reason.press('Tab');
    await problems.waitFor({ state: 'detached' });
    await page.screenshot({ path: join(shots, 'green-standards-light-de.png') });

    // The estimate in German number forms over the two planned days.
    await page.getByRole('radio', { name: 'CO₂-Schätzung', exact: true }).click();
    await page.waitForURL(/green=estimate/);
    const estimate = page.getByTestId('green-estimate');
    await estimate.getByRole('button', { name: 'Reise', exact: true }).click();
    await estimate.getByRole('button', { name: /Verkehrsmittel von Reise 1/ }).click();
    await page.getByRole('option', { name: 'Bahn Fernverkehr' }).click();
    const enter = async (name, text) => {
      const input = estimate.getByRole('textbox', { name, exact: true });
      await input.fill(text);
      await input.press('Enter');
    };
    await enter('km von Reise 1', '300,0');
    await enter('Personen von Reise 1', '10');
    await enter('Fahrten von Reise 1', '2');
    await estimate.getByRole('button', { name: 'Generator', exact: true }).click();
    await estimate.getByRole('button', { name: /Kraftstoff von Generator 1/ }).click();
    await page.getByRole('option', { name: 'HVO' }).click();
    await estimate.getByRole('button', { name: /Angabe von Generator 1/ }).click();
    await page.getByRole('option', { name: 'Stunden × Verbrauch' }).click();
    await enter('Stunden von Generator 1', '10');
    await enter('l/h von Generator 1', '5');
    // No meals, so that the total is the trip's and the generator's alone.
    await enter('Mahlzeiten je Person und Drehtag', '0');
    await enter('Vegetarisch (%)', '80');
    await enter('Vegan (%)', '40');
    // 156 kg by rail and 29.9985 kg of HVO.
    const total = page.getByTestId('green-total');
    await total.filter({ hasText: '0,19 t CO₂e' }).waitFor();
    await eventually(async () => assert.equal(await page.getByTestId('green-per-day').innerText(), 'Je Drehtag 0,09 t (bei 2 Drehtagen)'));
    await eventually(async () => {
      const days = await page.getByTestId('green-days').locator('tbody tr').allInnerTexts();
      assert.equal(days.length, 2);
      assert.match(days[0], /^Tag 1\t/u);
    });
    await page.getByTestId('green-catering').filter({ hasText: 'mehr als 100 %' }).waitFor();
    await page.screenshot({ path: join(shots, 'green-estimate-light-de.png'), fullPage: true });

    // Undo takes back the last entry only.
    await page.getByRole('button', { name: 'Rückgängig' }).click();
    await page.getByTestId('green-catering').filter({ hasNotText: 'mehr als 100 %' }).waitFor();
    await eventually(async () => assert.equal(await estimate.getByRole('textbox', { name: 'Vegan (%)', exact: true }).inputValue(), '0'));
    await eventually(async () => assert.equal(await estimate.getByRole('textbox', { name: 'Vegetarisch (%)', exact: true }).inputValue(), '80'));

    // Both papers through the save dialog.
    const saved = async (kept) => {
      await page.getByRole('status').filter({ hasText: 'Gespeichert: Ausgabe.pdf' }).waitFor({ timeout: 30000 });
      const path = `${target}.pdf`;
      writeFileSync(kept, readFileSync(path));
      rmSync(path);
      tool('qpdf', '--check', kept);
      const [width, height] = /Page size:\s+([\d.]+) x ([\d.]+)/u.exec(tool('pdfinfo', kept)).slice(1).map(Number);
      assert.ok(width > height, `landscape: ${width} x ${height}`);
      const printed = tool('pdftotext', '-layout', '-enc', 'UTF-8', kept, '-');
      assert.ok(!printed.includes('₂'), 'no subscript two in the paper');
      return printed;
    };
    await page.getByRole('button', { name: 'CO₂-Schätzung als PDF speichern' }).click();
    const estimatePaper = await saved(`${target}.green-estimate`);
    assert.match(estimatePaper, /CO2-SCHÄTZUNG VOR DEM DREH/u);
    assert.match(estimatePaper, /t CO2e/u);
    assert.match(estimatePaper, /Gesamt +0,19 t +100 %/u);
    assert.match(estimatePaper, /Bahn Fernverkehr/u);
    await page.getByRole('radio', { name: 'Ökologische Standards', exact: true }).click();
    await page.getByRole('button', { name: 'Stand der ökologischen Standards als PDF speichern' }).click();
    const standardsPaper = await saved(`${target}.green-standards`);
    assert.match(standardsPaper, /II\.4/u);
    assert.match(standardsPaper, /^II\.4 +Ökostrom in der +Ausnahme +Begründung: Die$/mu);
    assert.deepEqual(failures, []);
    await context.close();

    // The other theme and language.
    const english = await englishDarkContext();
    const second = await english.newPage();
    await second.goto(new URL(`#/project/${projectId}?tab=green`, url).href);
    await second.getByTestId('green-facts').filter({ hasText: '1 of 25 mandatory requirements met · CO₂ estimate 0.19 t' }).waitFor({ timeout: 30000 });
    await second.screenshot({ path: join(shots, 'green-standards-dark-en.png') });
    await second.goto(new URL(`#/project/${projectId}?tab=green&green=estimate`, url).href);
    await second.getByTestId('green-total').filter({ hasText: '0.19 t CO₂e' }).waitFor({ timeout: 30000 });
    await second.screenshot({ path: join(shots, 'green-estimate-dark-en.png'), fullPage: true });
    await english.close();
  });
  it('shows who can make which shooting day and takes a hand entry from the keyboard', async () => {
    const { url, projectId } = planned;
    assert.ok(projectId, 'the schedule was planned first');
    const { context, page, failures } = await germanPage();
    await page.goto(new URL(`#/project/${projectId}?tab=schedule`, url).href);
    await page.getByRole('grid', { name: 'Drehplan' }).waitFor({ timeout: 30000 });
    await page.getByRole('button', { name: 'Verfügbarkeit', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Verfügbarkeit' });
    const first = dialog.getByRole('button', { name: /^Lina Roth, Tag 1, .*: offen(, eingeplant)?$/u });
    await first.waitFor({ timeout: 20000 });
    await dialog.getByText('Noch keine Anfragen aus diesem Projekt.').waitFor({ timeout: 60000 });
    // Into the grid, one row down to the crew, and a change from the keyboard.
    const logBefore = await projectLog(page, projectId);
    await first.focus();
    await page.keyboard.press('ArrowDown');
    const crew = dialog.getByRole('button', { name: /^Tom Berg, Tag 1, .*: offen, eingeplant$/u });
    await eventually(async () => assert.equal(await crew.evaluate((node) => node === document.activeElement), true));
    await page.keyboard.press('Enter');
    await dialog.getByRole('status').filter({ hasText: /^Tom Berg, Tag 1, .*: kann\.$/u }).waitFor();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await dialog.getByRole('status').filter({ hasText: /^Tom Berg, Tag 2, .*: kann nicht\.$/u }).waitFor();
    await page.screenshot({ path: join(shots, 'availability-dialog-light-de.png') });
    await dialog.getByRole('button', { name: 'Schließen' }).click();
    assert.deepEqual(failures, []);
    await projectStored(page, projectId, logBefore);
    await context.close();

    const english = await englishDarkContext();
    const second = await english.newPage();
    await second.goto(new URL(`#/project/${projectId}?tab=schedule`, url).href);
    await second.getByRole('button', { name: 'Availability', exact: true }).click();
    await second.getByRole('dialog', { name: 'Availability' }).getByRole('button', { name: /^Tom Berg, Day 2, .*: can’t, planned \(by hand, /u }).waitFor({ timeout: 20000 });
    await second.screenshot({ path: join(shots, 'availability-dialog-dark-en.png') });
    await english.close();
  });

  it('shows what each scene costs in the inspector and over all scenes as a report, saved as CSV and PDF', async () => {
    const { url, projectId, documentId, target } = planned;
    assert.ok(projectId, 'the schedule and the budget were made first');
    const { context, page, failures } = await germanPage();
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    const section = page.locator('[data-region="inspector"]').getByTestId('scene-cost-section');
    const heading = section.locator('summary');
    await heading.filter({ hasText: /€/u }).waitFor({ timeout: 30000 });
    const sceneTotal = (await heading.innerText()).replace(/^Kosten \(geschätzt\)\s*/u, '').trim();
    await page.screenshot({ path: join(shots, 'scene-cost-light-de.png') });

    await section.getByRole('button', { name: 'Alle Szenen …' }).click();
    const reports = page.getByRole('dialog', { name: 'Berichte' });
    await reports.getByTestId('report-description').filter({ hasText: 'Was jede Szene nach Budget und Drehplan kostet, ohne Rücklage · 120 Zeilen' }).waitFor({ timeout: 30000 });
    await eventually(async () => assert.ok(await reports.getByRole('radio', { name: 'Kosten je Szene' }).isChecked()));
    const cells = () =>
      reports.locator('tbody tr').evaluateAll((rows) => rows.map((row) => [...row.querySelectorAll('td')].map((cell) => cell.textContent.replace(/\u00a0/gu, ' '))));
    const cents = (money) => Number(money.replace(/[^\d,]/gu, '').replace(',', ''));
    const sum = await eventually(async () => {
      const shown = await cells();
      assert.equal(shown.length, 121);
      // The inspector and the report agree on the first scene; the sum row adds up what is shown.
      assert.deepEqual(shown[0].slice(0, 2), ['1', 'HAFEN – TAG']);
      assert.equal(shown[0][5], sceneTotal.replace(/\u00a0/gu, ' '));
      const sum = shown.at(-1);
      // Scenes off the schedule are estimated by pages: the sum row says it is an estimate, and when it passes the budget, that too.
      assert.match(sum[1], /^Summe \(geschätzt(?:, über dem Budget von [\d.]+,\d\d €)?\)$/u);
      assert.equal(cents(sum[5]), shown.slice(0, -1).reduce((total, row) => total + cents(row[5]), 0));
      assert.ok(shown.some((row) => row[3] === 'Seiten') && shown.some((row) => row[3] === '1'), 'scheduled and unscheduled scenes');
      return sum;
    });
    await reports.getByText(/Geschätzt aus Budget, Fringes und Drehplan, ohne Rücklage\. .*„Seiten“: noch nicht im Drehplan/u).waitFor();

    // By cost: largest first, the sum row last.
    await reports.getByRole('radio', { name: 'Nach Kosten' }).check({ force: true });
    await page.waitForFunction(() => document.querySelector('[role="dialog"] tbody tr td')?.textContent !== '1');
    const byCost = await eventually(async () => {
      const byCost = await cells();
      const totals = byCost.slice(0, -1).map((row) => cents(row[5]));
      assert.deepEqual(totals, [...totals].sort((a, b) => b - a));
      assert.deepEqual(byCost.at(-1), sum);
      return byCost;
    });
    await page.screenshot({ path: join(shots, 'cost-report-light-de.png') });

    const saved = async (extension) => {
      await reports.getByRole('status').filter({ hasText: `Gespeichert: Ausgabe.${extension}` }).waitFor({ timeout: 30000 });
      const kept = `${target}.${extension}.scene-cost`;
      writeFileSync(kept, readFileSync(`${target}.${extension}`));
      rmSync(`${target}.${extension}`);
      return kept;
    };
    await reports.getByRole('button', { name: 'Als Tabelle (CSV)' }).click();
    const rows = JSON.parse(python("import csv, json, sys\nprint(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))))", await saved('csv')));
    assert.deepEqual(rows[0], ['Nr.', 'Szene', 'Länge', 'Drehtag', 'Besetzung (EUR)', 'Team/Technik (EUR)', 'Elemente (EUR)', 'Motiv (EUR)', 'Nacht (EUR)', 'Gesamt (EUR)']);
    assert.equal(rows.length, 1 + 121 + 2);
    const body = rows.slice(1, 121);
    assert.deepEqual(body.map((row) => row[0]), byCost.slice(0, -1).map((row) => row[0]));
    assert.ok(rows.slice(1, 122).every((row) => row.slice(4).every((cell) => /^\d+,\d\d$/u.test(cell))), 'money with two decimals, no grouping');
    assert.ok(body.every((row) => cents(row[9]) === row.slice(4, 9).reduce((total, cell) => total + cents(cell), 0)), 'each total is its categories');
    assert.equal(cents(rows[121][9]), cents(sum[5]));
    assert.deepEqual(rows[122], []);
    assert.match(rows[123][0], /^Geschätzt aus Budget/u);

    await reports.getByRole('button', { name: 'Als PDF speichern' }).click();
    const pdf = await saved('pdf');
    tool('qpdf', '--check', pdf);
    const [width, height] = /Page size:\s+([\d.]+) x ([\d.]+)/u.exec(tool('pdfinfo', pdf)).slice(1).map(Number);
    assert.ok(width > height, `landscape: ${width} x ${height}`);
    const printed = tool('pdftotext', '-layout', '-enc', 'UTF-8', pdf, '-');
    assert.match(printed, /^KOSTEN JE SZENE$/mu);
    assert.match(printed, new RegExp(`^ +Summe \\(geschätzt.* ${sum[5].replace(/[.]/gu, '\\.').replace(' ', '\\s')}$`, 'mu'));
    await reports.getByRole('button', { name: 'Schließen' }).click();

    // From the folder, with no screenplay open: the same report over the project.
    await page.goto(new URL(`#/project/${projectId}`, url).href);
    await page.getByRole('button', { name: 'Berichte', exact: true }).click();
    const folderReports = page.getByRole('dialog', { name: 'Berichte' });
    await folderReports.getByRole('radio', { name: 'Kosten je Szene' }).check({ force: true });
    await folderReports.getByTestId('report-description').filter({ hasText: '· 120 Zeilen' }).waitFor({ timeout: 30000 });
    await folderReports.getByRole('button', { name: 'Annahmen …' }).click();
    await page.getByRole('dialog', { name: 'Annahmen für die Kosten je Szene' }).waitFor();
    await page.keyboard.press('Escape');
    assert.deepEqual(failures, []);
    await context.close();

    const english = await englishDarkContext();
    const second = await english.newPage();
    await second.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    const englishSection = second.locator('[data-region="inspector"]').getByTestId('scene-cost-section');
    await englishSection.locator('summary').filter({ hasText: /€/u }).waitFor({ timeout: 30000 });
    await englishSection.getByRole('button', { name: 'All scenes …' }).click();
    const englishReports = second.getByRole('dialog', { name: 'Reports' });
    await englishReports.getByTestId('report-description').filter({ hasText: 'What each scene costs by the budget and the schedule, without contingency · 120 rows' }).waitFor({ timeout: 30000 });
    await englishReports.getByRole('cell', { name: /^Sum \(estimated/u }).waitFor();
    await second.screenshot({ path: join(shots, 'cost-report-dark-en.png') });
    await english.close();
  });

  it('gives a shot an image for its frame and saves the shot list and the storyboard with it', async () => {
    const { projectId, documentId, target } = planned;
    assert.ok(projectId, 'the stripboard run imported the script');
    // The host again over the same library, its open dialog now answering with a picture.
    const picture = join(process.env.HOME, 'gegenlicht.png');
    writeFileSync(picture, png(160, 90, [40, 110, 190]));
    await suite.host.stop();
    const url = await suite.startHost('devhost-2.log', { QUILLHAVEN_DEVHOST_OPEN_FILE: picture, QUILLHAVEN_DEVHOST_SAVE_FILE: target }).url;
    planned.url = url;
    const { context, page, failures } = await germanPage();
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
    await page.locator('[data-region="toolbar"]').getByRole('radio', { name: 'Shots', exact: true }).dispatchEvent('click');
    const view = page.getByTestId('shots-view');
    await view.waitFor({ timeout: 20000 });
    await view.getByRole('radio', { name: 'Liste' }).check({ force: true });

    const scene = view.getByRole('region', { name: 'Einstellungen von Szene 3', exact: true });
    await scene.getByRole('button', { name: 'Einstellung zu Szene 3', exact: true }).click();
    await scene.getByRole('textbox', { name: 'Beschreibung von Einstellung 3/1' }).fill('Flur im Gegenlicht');
    await scene.getByRole('button', { name: 'Mehr zu Einstellung 3/1', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Bild wählen …' }).click();
    await scene.locator('img[alt="Bild von Einstellung 3/1"]').waitFor({ timeout: 30000 });
    await page.waitForFunction(() => document.querySelector('img[alt="Bild von Einstellung 3/1"]')?.naturalWidth > 0);
    await eventually(async () => assert.equal(await view.getByTestId('shots-status').innerText(), ''));
    // With an image the sketch is off, and the image can be exchanged.
    await scene.getByRole('button', { name: 'Mehr zu Einstellung 3/1', exact: true }).click();
    await eventually(async () => assert.equal(await page.getByRole('menuitem', { name: 'Skizze zeichnen …' }).getAttribute('aria-disabled'), 'true'));
    await page.getByRole('menuitem', { name: 'Anderes Bild …' }).waitFor();
    await page.keyboard.press('Escape');
    await page.screenshot({ path: join(shots, 'shots-image-light-de.png') });

    // The shot list: a heading per scene with shots, one row per shot.
    await view.getByRole('button', { name: 'Als PDF speichern' }).click();
    await view.getByTestId('shots-status').filter({ hasText: 'Gespeichert: Ausgabe.pdf' }).waitFor({ timeout: 30000 });
    const listPdf = `${target}.shot-list.pdf`;
    writeFileSync(listPdf, readFileSync(`${target}.pdf`));
    rmSync(`${target}.pdf`);
    tool('qpdf', '--check', listPdf);
    const info = tool('pdfinfo', listPdf);
    assert.match(info, /^Title: +Hafenlichter – Shotlist$/mu);
    const [width, height] = /Page size:\s+([\d.]+) x ([\d.]+)/u.exec(info).slice(1).map(Number);
    assert.ok(width > height, `landscape: ${width} x ${height}`);
    const listed = tool('pdftotext', '-layout', '-enc', 'UTF-8', listPdf, '-');
    assert.match(listed, /^SHOTLIST$/mu);
    assert.match(listed, /^Nr\. +Größe +Winkel +Bewegung +Objektiv +Dauer +Beschreibung$/mu);
    assert.match(listed, /^1 +INT\. HAFEN - TAG$/mu);
    assert.match(listed, /^1\/1 +Totale +24 mm +Totale über den Hafen$/mu);
    assert.match(listed, /^3 +EXT\. FLUR - TAG$/mu);
    assert.match(listed, /^3\/1 +Flur im Gegenlicht$/mu);
    assert.doesNotMatch(listed, /^4 +INT\. DACHBODEN/mu);

    // The storyboard carries the picture as an image of its own.
    await view.getByRole('radio', { name: 'Storyboard' }).check({ force: true });
    await view.getByRole('list', { name: 'Storyboard von Szene 3', exact: true }).locator('img[alt="Bild von Einstellung 3/1"]').waitFor();
    await view.getByRole('button', { name: 'Als PDF speichern' }).click();
    await view.getByTestId('shots-status').filter({ hasText: 'Gespeichert: Ausgabe.pdf' }).waitFor({ timeout: 30000 });
    const boardPdf = `${target}.pdf`;
    tool('qpdf', '--check', boardPdf);
    const images = tool('pdfimages', '-list', boardPdf).split('\n').slice(2).filter((line) => line.trim() !== '');
    assert.ok(images.length >= 1, 'the frame is printed as an image');
    assert.match(tool('pdftotext', '-layout', '-enc', 'UTF-8', boardPdf, '-'), /^3 +EXT\. FLUR - TAG$/mu);
    rmSync(boardPdf);
    await view.getByRole('radio', { name: 'Liste' }).check({ force: true });
    assert.deepEqual(failures, []);
    await context.close();

    const english = await englishDarkContext();
    const second = await english.newPage();
    await second.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await second.getByRole('textbox', { name: 'Screenplay' }).waitFor({ timeout: 20000 });
    await second.locator('[data-region="toolbar"]').getByRole('radio', { name: 'Shots', exact: true }).dispatchEvent('click');
    const englishView = second.getByTestId('shots-view');
    await englishView.locator('img[alt="Frame of shot 3/1"]').waitFor({ timeout: 20000 });
    await englishView.getByRole('region', { name: 'Shots of scene 3', exact: true }).scrollIntoViewIfNeeded();
    await second.screenshot({ path: join(shots, 'shots-image-dark-en.png') });
    await english.close();
  });

  it('finds a green requirement by typing, makes a contact responsible for it and prints the name', async () => {
    const { url, projectId, target } = planned;
    assert.ok(projectId, 'the schedule with its contacts was made first');
    const { context, page, failures } = await germanPage();
    await page.goto(new URL(`#/project/${projectId}?tab=green`, url).href);
    await page.getByTestId('green-facts').waitFor({ timeout: 30000 });

    // Typing in the list of mandatory requirements selects by id.
    const mandatory = page.getByRole('listbox', { name: /^Muss-Vorgaben/u });
    await mandatory.getByRole('option').first().locator('span').first().click();
    await page.keyboard.type('I.5');
    const chosen = mandatory.locator('[role="option"][aria-selected="true"]');
    await eventually(async () => assert.equal(await chosen.getAttribute('data-id'), 'I.5'));
    await eventually(async () => assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-id')), 'I.5'));
    const detail = page.getByTestId('green-requirement');
    await detail.getByRole('heading', { name: 'Abschlussbericht' }).waitFor();

    // A contact from the project's contact list as the responsible person.
    await detail.getByRole('button', { name: /Zuständig/u }).click();
    await page.getByRole('option', { name: 'Tom Berg · Kamera', exact: true }).click();
    await detail.getByRole('button', { name: /Zuständig/u }).filter({ hasText: 'Tom Berg · Kamera' }).waitFor();
    await page.screenshot({ path: join(shots, 'green-responsible-light-de.png') });
    await page.getByRole('button', { name: 'Stand der ökologischen Standards als PDF speichern' }).click();
    await page.getByRole('status').filter({ hasText: 'Gespeichert: Ausgabe.pdf' }).waitFor({ timeout: 30000 });
    const paper = `${target}.green-responsible.pdf`;
    writeFileSync(paper, readFileSync(`${target}.pdf`));
    rmSync(`${target}.pdf`);
    tool('qpdf', '--check', paper);
    assert.match(tool('pdftotext', '-layout', '-enc', 'UTF-8', paper, '-'), /^I\.5 +Abschlussbericht +.*Tom Berg/mu);

    // The number fields in the estimate's tables are named by their column heads on screen.
    await page.goto(new URL(`#/project/${projectId}?tab=green&green=estimate`, url).href);
    const estimate = page.getByTestId('green-estimate');
    const km = estimate.getByRole('textbox', { name: 'km von Reise 1', exact: true });
    await km.waitFor({ timeout: 30000 });
    const shownSize = async (text) => {
      const box = await estimate.getByText(text, { exact: true }).boundingBox();
      return box.width * box.height;
    };
    // A hidden label takes one pixel at most; a label on screen spans its text.
    await eventually(async () => assert.ok((await shownSize('km von Reise 1')) <= 1));
    await eventually(async () => assert.ok((await shownSize('Zimmernächte')) > 50));
    await km.scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(shots, 'green-trips-light-de.png') });
    assert.deepEqual(failures, []);
    await context.close();

    const english = await englishDarkContext();
    const second = await english.newPage();
    await second.goto(new URL(`#/project/${projectId}?tab=green`, url).href);
    const englishMandatory = second.getByRole('listbox', { name: /^Mandatory requirements/u });
    await englishMandatory.getByRole('option').first().locator('span').first().click({ timeout: 30000 });
    await second.keyboard.type('I.5');
    await second.getByTestId('green-requirement').getByRole('button', { name: /Responsible/u }).filter({ hasText: 'Tom Berg · Camera' }).waitFor();
    await second.screenshot({ path: join(shots, 'green-responsible-dark-en.png') });
    await second.goto(new URL(`#/project/${projectId}?tab=green&green=estimate`, url).href);
    const englishKm = second.getByTestId('green-estimate').getByRole('textbox', { name: 'km of trip 1', exact: true });
    await englishKm.waitFor({ timeout: 30000 });
    await englishKm.scrollIntoViewIfNeeded();
    await second.screenshot({ path: join(shots, 'green-trips-dark-en.png') });
    await english.close();
  });
  it('asks two contacts by link as one recipient, takes the answer over and withdraws the request', async () => {
    const { url, projectId } = planned;
    assert.ok(projectId, 'the schedule was planned first');
    const { context, page, failures } = await germanPage();
    // One team address in two cases: the crew comes before the cast who play nothing, so Tom keeps it.
    await page.goto(new URL(`#/project/${projectId}?tab=contacts`, url).href);
    for (const [name, email] of [
      ['Lina Roth', ' team@example.de'],
      ['Tom Berg', 'Team@Example.de'],
    ]) {
      await page.getByText(name, { exact: true }).first().click();
      const field = page.getByRole('textbox', { name: 'E-Mail', exact: true });
      await field.fill(email);
      await field.press('Tab');
    }
    // The shoot moves three weeks ahead of today, so its days can be asked about.
    const start = new Date(Date.now() + 21 * 86400000).toISOString().slice(0, 10);
    await page.goto(new URL(`#/project/${projectId}?tab=schedule`, url).href);
    await page.getByRole('grid', { name: 'Drehplan' }).waitFor({ timeout: 30000 });
    await typeDate(dateField(page, 'Drehbeginn am'), start);
    await page.getByRole('button', { name: 'Verfügbarkeit', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Verfügbarkeit' });
    await dialog.getByText('Noch keine Anfragen aus diesem Projekt.').waitFor({ timeout: 60000 });
    await dialog.getByRole('button', { name: 'Per Link anfragen …' }).click();

    const ask = page.getByRole('dialog', { name: 'Verfügbarkeit per Link anfragen' });
    const from = dateField(ask, 'Von');
    await from.waitFor();
    const firstDay = await eventually(async () => {
      const firstDay = await shownDate(from);
      assert.ok(firstDay >= start, `${firstDay} from ${start}`);
      return firstDay;
    });
    await ask.getByText(/^\d+ Drehtage? im Zeitraum; die Seite hebt (ihn|sie) hervor\.$/u).waitFor();
    for (const name of ['Lina Roth', 'Tom Berg']) await ask.getByRole('checkbox', { name: new RegExp(`^${name}`, 'u') }).check();
    await ask.getByText('2 Personen gewählt').waitFor();
    const title = ask.getByRole('textbox', { name: 'Titel' });
    await title.fill('Hafenlichter, Dreh');
    await ask.getByRole('textbox', { name: 'Nachricht' }).fill('Bitte bis Freitag eintragen.');
    await page.screenshot({ path: join(shots, 'availability-request-light-de.png') });
    await ask.getByRole('button', { name: 'Senden' }).click();
    await ask.waitFor({ state: 'detached', timeout: 20000 });
    await dialog.getByRole('status').filter({ hasText: 'Anfrage an 1 Person gesendet.' }).waitFor();
    await dialog.getByText('Hafenlichter, Dreh', { exact: false }).first().waitFor({ timeout: 20000 });

    const mails = await eventually(async () => {
      const mails = (await serviceControl('mails')).filter((mail) => mail.title === 'Hafenlichter, Dreh');
      assert.deepEqual(mails.map((mail) => [mail.email, mail.name]), [['Team@Example.de', 'Tom Berg']]);
      return mails;
    });
    await serviceControl('availability-answer', { id: mails[0].availabilityId, email: mails[0].email, days: { [firstDay]: 'no' }, note: 'Da bin ich verreist.' });

    await dialog.getByRole('button', { name: 'Schließen' }).click();
    await page.getByRole('button', { name: 'Verfügbarkeit', exact: true }).click();
    await dialog.getByRole('status').filter({ hasText: 'Neue Angaben von 1 Person übernommen.' }).waitFor({ timeout: 30000 });
    await dialog.getByRole('button', { name: /^Tom Berg, Tag 1, .*: kann nicht, eingeplant \(per Link, /u }).waitFor();
    await dialog.getByText('Da bin ich verreist.', { exact: false }).first().waitFor();
    await page.screenshot({ path: join(shots, 'availability-answered-light-de.png') });

    await dialog.getByRole('button', { name: /^Zurückziehen: Hafenlichter, Dreh, /u }).click();
    const confirm = page.getByRole('alertdialog', { name: 'Anfrage zurückziehen?' });
    await confirm.getByRole('button', { name: 'Zurückziehen', exact: true }).click();
    await confirm.waitFor({ state: 'detached' });
    await dialog.getByText('Zurückgezogen', { exact: true }).waitFor({ timeout: 20000 });
    await dialog.getByRole('button', { name: /^Tom Berg, Tag 1, .*: kann nicht/u }).waitFor();
    await dialog.getByRole('button', { name: 'Schließen' }).click();
    // Planned on a day he cannot make: the note at the day break, shown when it is opened.
    await page.getByText('Hat für diesen Tag „kann nicht“ gesagt', { exact: false }).first().waitFor({ state: 'attached', timeout: 20000 });
    assert.deepEqual(failures, []);
    await context.close();

    const english = await englishDarkContext();
    const second = await english.newPage();
    await second.goto(new URL(`#/project/${projectId}?tab=schedule`, url).href);
    await second.getByRole('button', { name: 'Availability', exact: true }).click();
    const availability = second.getByRole('dialog', { name: 'Availability' });
    await availability.getByText('Withdrawn', { exact: true }).waitFor({ timeout: 30000 });
    await availability.getByRole('button', { name: 'Ask by link …' }).click();
    const englishAsk = second.getByRole('dialog', { name: 'Ask for availability by link' });
    await englishAsk.getByText('1 person chosen', { exact: true }).waitFor();
    await second.screenshot({ path: join(shots, 'availability-request-dark-en.png') });
    await englishAsk.getByRole('button', { name: 'Cancel' }).click();
    await englishAsk.waitFor({ state: 'detached' });
    await english.close();
  });
});

