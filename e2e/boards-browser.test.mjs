// The story boards in headless Chromium against the dev host, on an interactive script of three
// scenes: a beat board filled from a template, a beat dragged into another column with the mouse,
// a scene made from a beat, two scenes reordered on the cards, the outline divided into acts, and
// the branch map with a two-choice scene played through. Screenshots of every view in both themes
// and both languages.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, createFilm, eventually } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'boards-screenshots';
mkdirSync(shots, { recursive: true });

const alphabet = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
const newId = () => [...randomBytes(12)].map((byte) => alphabet[byte % alphabet.length]).join('');

function script() {
  const ids = { kitchen: newId(), hall: newId(), station: newId() };
  const element = (type, text, extra = {}) => ({ id: newId(), type, content: [{ text }], ...extra });
  const heading = (id, text, synopsis) => ({ id, type: 'scene_heading', content: [{ text }], scene: { synopsis } });
  const elements = [
    heading(ids.kitchen, 'INT. KÜCHE – NACHT', 'Mara packt ihren Koffer.'),
    element('action', 'Mara steht am Fenster. Draußen Regen.'),
    element('character', 'MARA'),
    element('dialogue', 'Jetzt oder nie.'),
    element('choice', 'Zum Bahnhof', { target: ids.station }),
    element('choice', 'Nach Hause', { target: ids.hall }),
    heading(ids.hall, 'INT. FLUR – NACHT', 'Mara bleibt.'),
    element('action', 'Der Koffer steht unausgepackt im Flur.'),
    element('choice', 'Ins Nichts'),
    heading(ids.station, 'EXT. BAHNHOF – NACHT', 'Der letzte Zug.'),
    element('action', 'Die Lichter des Zuges verschwinden im Regen.'),
  ];
  return {
    formatVersion: 1,
    meta: {
      titlePage: { title: 'Nachtzug', credit: '', authors: [], source: '', draftDate: '', contact: '' },
      language: 'de',
      formatProfile: 'screenplay-a4',
      scriptFormat: 'interactive',
    },
    elements,
  };
}

async function createProject(page) {
  return createFilm(page, 'Nachtzug', script(), { sceneCount: 3, pageEstimate: 1, characterCount: 1 });
}

const headings = (page) => page.locator('[data-element="scene_heading"]').evaluateAll((nodes) => nodes.map((node) => node.textContent));
const lanes = (page) =>
  page.locator('[data-column-id]').evaluateAll((nodes) =>
    nodes.map((lane) => [lane.querySelector('input')?.value, ...[...lane.querySelectorAll('[data-beat-id] button > span:first-child')].map((title) => title.textContent)]),
  );
const segment = (scope, name) => scope.getByRole('radio', { name, exact: true });
// The view switcher sits under the top bar's other tools at some widths; its radio is clicked directly.
const showView = (page, name) => page.locator('[data-region="toolbar"]').getByRole('radio', { name, exact: true }).dispatchEvent('click');

describe('the story boards against the dev host', () => {
  const suite = browserSuite();

  it('plans on the beat board and the cards, and plays a branch through', async () => {
    const host = suite.startHost('devhost-1.log');
    const url = await host.url;
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1920, height: 1000 } });
    const page = await context.newPage();
    const failures = [];
    page.on('pageerror', (error) => failures.push(error.message));
    await page.goto(url);
    await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
    const { projectId, documentId } = await createProject(page);
    const address = new URL(`#/project/${projectId}/${documentId}`, url).href;
    await page.goto(address);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });

    // A beat board from the three-act template, in the screenplay's language.
    await showView(page, 'Beats');
    const board = page.getByTestId('beat-board');
    await board.getByRole('button', { name: 'Mit einer Vorlage beginnen' }).click();
    const templates = page.getByRole('dialog', { name: 'Vorlage einfügen' });
    await eventually(async () => assert.equal(await templates.getByRole('radio', { name: /^Drei Akte/ }).isChecked(), true));
    await templates.getByRole('button', { name: 'Einfügen' }).click();
    await templates.waitFor({ state: 'detached' });
    await eventually(async () =>
      assert.deepEqual(await lanes(page), [
        ['Akt 1 · Aufbau', 'Ausgangslage', 'Auslösendes Ereignis', 'Erster Wendepunkt'],
        ['Akt 2 · Konfrontation', 'Wachsende Hindernisse', 'Mittelpunkt', 'Zweiter Wendepunkt'],
        ['Akt 3 · Auflösung', 'Höhepunkt', 'Auflösung'],
      ]),
    );
    await eventually(async () => assert.match(await board.locator('header').first().innerText(), /8 Beats · 3 Spalten/));

    // The first beat dragged with the mouse above the climax in the third column.
    const climax = board.locator('[data-beat-id]', { hasText: 'Höhepunkt' });
    await board.locator('[data-beat-id]', { hasText: 'Ausgangslage' }).dragTo(climax, { targetPosition: { x: 40, y: 4 } });
    await page.waitForFunction(() => document.querySelectorAll('[data-column-id]')[2]?.querySelectorAll('[data-beat-id]').length === 3);
    await eventually(async () => {
      const moved = await lanes(page);
      assert.deepEqual(moved[0], ['Akt 1 · Aufbau', 'Auslösendes Ereignis', 'Erster Wendepunkt']);
      assert.deepEqual(moved[2], ['Akt 3 · Auflösung', 'Ausgangslage', 'Höhepunkt', 'Auflösung']);
    });

    // A new beat needs a title or a description.
    await board.getByRole('button', { name: 'Beat in „Akt 1 · Aufbau“' }).click();
    const fresh = page.getByRole('dialog', { name: 'Neuer Beat' });
    await fresh.getByRole('button', { name: 'Anlegen' }).click();
    await fresh.getByRole('alert').filter({ hasText: 'Gib dem Beat einen Titel oder eine Beschreibung.' }).waitFor();
    await fresh.getByRole('button', { name: 'Abbrechen' }).click();

    // A scene made from the midpoint beat goes to the end of the script and is linked.
    await board.locator('[data-beat-id]', { hasText: 'Mittelpunkt' }).getByRole('button').click();
    const beat = page.getByRole('dialog', { name: 'Beat bearbeiten' });
    await beat.getByText('Die Szene kommt ans Ende des Drehbuchs.').waitFor();
    await beat.getByRole('textbox', { name: 'Szenenüberschrift' }).fill('INT. WARTESAAL – NACHT');
    await page.screenshot({ path: join(shots, 'beat-dialog-light-de.png') });
    await beat.getByRole('button', { name: 'Szene anlegen' }).click();
    await beat.waitFor({ state: 'detached' });
    await page.waitForFunction(() => [...document.querySelectorAll('[data-element="scene_heading"]')].at(-1)?.textContent === 'INT. WARTESAAL – NACHT');
    await board.locator('[data-beat-id]', { hasText: 'Mittelpunkt' }).getByText('Szene 4').waitFor();
    await board.locator('[data-beat-id]', { hasText: 'Mittelpunkt' }).getByRole('button').click();
    await beat.getByText('Im Drehbuch als Szene 4: INT. WARTESAAL – NACHT').waitFor();
    await beat.getByRole('button', { name: 'Abbrechen' }).click();
    // A beat after the linked one would now go before scene 4.
    await board.locator('[data-beat-id]', { hasText: 'Wachsende Hindernisse' }).getByRole('button').click();
    await beat.getByText('Die Szene kommt vor Szene 4.').waitFor();
    await beat.getByRole('button', { name: 'Abbrechen' }).click();
    await page.screenshot({ path: join(shots, 'beats-light-de.png') });

    // On the cards, the station dragged before the hall: the script's order changes.
    await showView(page, 'Karten');
    const cards = page.getByTestId('card-board');
    await cards.locator('[data-scene-id]').first().waitFor();
    await eventually(async () => assert.deepEqual(await headings(page), ['INT. KÜCHE – NACHT', 'INT. FLUR – NACHT', 'EXT. BAHNHOF – NACHT', 'INT. WARTESAAL – NACHT']));
    const hall = cards.getByRole('article', { name: '2 INT. FLUR – NACHT' });
    await cards.getByRole('article', { name: '3 EXT. BAHNHOF – NACHT' }).dragTo(hall, { targetPosition: { x: 12, y: 60 } });
    await page.waitForFunction(() => document.querySelectorAll('[data-element="scene_heading"]')[1]?.textContent === 'EXT. BAHNHOF – NACHT');
    await eventually(async () => assert.deepEqual(await headings(page), ['INT. KÜCHE – NACHT', 'EXT. BAHNHOF – NACHT', 'INT. FLUR – NACHT', 'INT. WARTESAAL – NACHT']));
    await cards.getByRole('article', { name: '2 EXT. BAHNHOF – NACHT' }).waitFor();
    await page.screenshot({ path: join(shots, 'cards-light-de.png') });

    // The outline divides four scenes into acts.
    await segment(cards, 'Gliederung').click();
    await cards.getByRole('button', { name: 'In drei Akte teilen' }).click();
    await page.waitForFunction(() => document.querySelectorAll('[data-section-id]').length >= 2);
    await eventually(async () => {
      const acts = await cards.locator('[data-section-id] input').evaluateAll((inputs) => inputs.map((input) => input.value));
      assert.deepEqual(acts, ['Akt 1', 'Akt 2', 'Akt 3']);
    });
    // The waiting room dragged onto the second act's row goes right after it; the act turns blue.
    const secondAct = cards.locator('[data-section-id]', { has: page.locator('input[value="Akt 2"]') });
    await cards.locator('li[data-scene-id]', { hasText: 'WARTESAAL' }).dragTo(secondAct, { targetPosition: { x: 200, y: 28 } });
    await page.waitForFunction(() => document.querySelectorAll('[data-element="scene_heading"]')[1]?.textContent === 'INT. WARTESAAL – NACHT');
    await eventually(async () => assert.deepEqual(await headings(page), ['INT. KÜCHE – NACHT', 'INT. WARTESAAL – NACHT', 'EXT. BAHNHOF – NACHT', 'INT. FLUR – NACHT']));
    await secondAct.getByRole('button', { name: 'Abschnitt „Akt 2“' }).click();
    await page.getByRole('menuitem', { name: 'Blau' }).click();
    // The act's three scenes repaint one after another; wait for all of them before counting.
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="card-board"] li[data-scene-id] [data-bands="blue/-/-:"]').length >= 3);
    await eventually(async () => assert.equal(await cards.locator('li[data-scene-id] [data-bands="blue/-/-:"]').count(), 3));
    await page.screenshot({ path: join(shots, 'outline-light-de.png') });

    // The branch map: two edges out of the kitchen, one choice without target, one scene unreachable.
    await showView(page, 'Verzweigungen');
    const map = page.getByTestId('branch-map');
    await map.getByRole('button', { name: /^Szene 1 öffnen/ }).waitFor();
    await eventually(async () => assert.match(await map.locator('header').first().innerText(), /4 Szenen · 3 Auswahlen · 1 ohne Ziel · 1 nicht erreichbar/));
    await eventually(async () => assert.equal(await map.locator('path[data-edge]').count(), 4));
    await map.locator('[data-unreachable]', { hasText: 'WARTESAAL' }).waitFor();
    await map.getByText('Nicht erreichbar', { exact: true }).waitFor();
    await page.screenshot({ path: join(shots, 'branches-light-de.png') });

    await map.getByRole('button', { name: 'Durchspielen' }).click();
    const play = page.getByRole('dialog', { name: /^Durchspielen – Szene/ });
    await play.getByRole('heading', { name: 'Durchspielen – Szene 1' }).waitFor();
    await play.getByText('Jetzt oder nie.').waitFor();
    await eventually(async () => assert.equal(await play.getByRole('button', { name: 'Zurück' }).isDisabled(), true));
    await play.getByRole('button', { name: '→ Zum Bahnhof' }).click();
    await play.getByRole('heading', { name: 'Durchspielen – Szene 3' }).waitFor();
    await play.getByText('Die Lichter des Zuges verschwinden im Regen.').waitFor();
    await play.getByRole('button', { name: 'Weiter', exact: true }).click();
    await play.getByRole('heading', { name: 'Durchspielen – Szene 4' }).waitFor();
    await eventually(async () => assert.equal(await play.getByRole('button', { name: '→ Ins Nichts (noch ohne Ziel)' }).isDisabled(), true));
    await play.getByRole('button', { name: 'Von vorn' }).click();
    await play.getByRole('heading', { name: 'Durchspielen – Szene 1' }).waitFor();
    await play.getByRole('button', { name: '→ Nach Hause' }).click();
    await play.getByRole('heading', { name: 'Durchspielen – Szene 4' }).waitFor();
    await play.getByRole('button', { name: 'Zurück' }).click();
    await play.getByRole('heading', { name: 'Durchspielen – Szene 1' }).waitFor();
    await page.screenshot({ path: join(shots, 'play-light-de.png') });
    await play.getByRole('button', { name: 'Schließen' }).click();
    assert.deepEqual(failures, []);
    await page.waitForTimeout(1500);
    await context.close();

    // Every view again, dark and in English.
    const english = await suite.browser.newContext({ locale: 'en-US', colorScheme: 'dark', viewport: { width: 1920, height: 1000 } });
    const again = await english.newPage();
    await again.goto(address);
    await again.getByRole('textbox', { name: 'Screenplay' }).waitFor({ timeout: 20000 });
    for (const [name, file] of [
      ['Beats', 'beats'],
      ['Branches', 'branches'],
      ['Cards', 'outline'],
    ]) {
      await showView(again, name);
      await again.getByRole('heading', { level: 2 }).first().waitFor();
      await again.waitForTimeout(200);
      await again.screenshot({ path: join(shots, `${file}-dark-en.png`) });
    }
    await segment(again.getByTestId('card-board'), 'Cards').click();
    await again.getByTestId('card-board').locator('article').first().waitFor();
    await again.screenshot({ path: join(shots, 'cards-dark-en.png') });
    await segment(again.getByTestId('card-board'), 'Outline').click();
    await english.close();
    await host.stop();
  });
});
