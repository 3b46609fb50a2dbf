// The writing aids in headless Chromium against the dev host: a daily goal set in the goals
// dialog and met by typing, seen in the toolbar's count, the dialog's progress and the device's
// writing log (settings_get_all); the shortest sprint run to its summary on the page's fake
// clock; a line rewritten in the dialogue tuner and found in the script and in the saved
// content. Screenshots in both themes.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, createFilm, eventually } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'aids-screenshots';
mkdirSync(shots, { recursive: true });

const alphabet = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
const newId = () => [...randomBytes(12)].map((byte) => alphabet[byte % alphabet.length]).join('');

function script() {
  const element = (type, text) => ({ id: newId(), type, content: [{ text }] });
  return {
    formatVersion: 1,
    meta: { titlePage: { title: 'Hafen', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' },
    elements: [
      element('scene_heading', 'INT. HAFEN – NACHT'),
      element('action', 'Regen auf dem Kai.'),
      element('character', 'ANNA'),
      element('dialogue', 'Der Zug fährt ohne mich.'),
      element('character', 'BEN'),
      element('dialogue', 'Dann fahr ich mit dir.'),
      element('character', 'ANNA'),
      element('parenthetical', '(leise)'),
      element('dialogue', 'Der Zug wartet nicht.'),
    ],
  };
}

async function createProject(page) {
  return createFilm(page, 'Hafen', script(), { sceneCount: 1, characterCount: 2 });
}

const editorOf = (page) => page.getByRole('textbox', { name: 'Drehbuch' });
const settingsOf = (page) => page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_get_all', {}));

async function endOfElement(page, text) {
  await page.locator('[data-element]', { hasText: text }).first().click();
  await page.keyboard.press('End');
}

describe('the writing aids against the dev host', () => {
  const suite = browserSuite();

  it('meets a daily goal, runs a sprint to its summary and rewrites a line in the tuner', async () => {
    const host = suite.startHost('devhost-1.log');
    const url = await host.url;
    const context = await suite.browser.newContext({ locale: 'de-DE', colorScheme: 'light', viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    await page.clock.install();
    await page.goto(url);
    await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
    const { projectId, documentId } = await createProject(page);
    const address = new URL(`#/project/${projectId}/${documentId}`, url).href;
    await page.goto(address);
    await editorOf(page).waitFor({ timeout: 20000 });

    // ---- goals: a daily goal of 5 words, met by typing six ----
    const status = page.getByTestId('goals-status');
    await eventually(async () => assert.equal(await status.getAttribute('aria-label'), '0 Wörter heute'));
    await status.click();
    const goals = page.getByRole('dialog', { name: 'Schreibziele' });
    await goals.getByLabel('Tagesziel in Wörtern').fill('1.000.0000');
    await goals.getByText('Eine ganze Zahl von 1 bis 100.000.').waitFor();
    await goals.getByLabel('Tagesziel in Wörtern').fill('5');
    await goals.getByText('Noch kein Ziel.', { exact: false }).waitFor({ state: 'detached' });
    await goals.getByRole('button', { name: 'Fertig' }).click();
    await page.waitForFunction(() => document.querySelector('[data-testid="goals-status"]')?.getAttribute('aria-label') === '0 / 5 Wörter heute');
    await endOfElement(page, 'Regen auf dem Kai.');
    await page.keyboard.type(' Eins zwei drei vier fünf sechs.');
    // The log is written after a second without typing.
    await page.clock.fastForward(1500);
    await page.waitForFunction(() => document.querySelector('[data-testid="goals-status"]')?.getAttribute('aria-label') === '6 / 5 Wörter heute');
    await eventually(async () => assert.equal(await status.getAttribute('data-reached'), 'true'));
    await status.click();
    const progress = goals.getByTestId('goals-progress');
    await page.screenshot({ path: join(shots, 'goals-dialog-light.png') });
    await progress.getByText('6 von 5 Wörtern').waitFor();
    await progress.getByText('1 Tag', { exact: true }).waitFor();
    await goals.getByLabel(/^heute: 6 Wörter$/).waitFor();
    await page.screenshot({ path: join(shots, 'goals-dialog-light.png') });
    await goals.getByRole('button', { name: 'Fertig' }).click();
    await eventually(async () => {
      const settings = await settingsOf(page);
      const entry = settings['goals.log'][`${projectId}/${documentId}`];
      assert.ok(entry, JSON.stringify(settings['goals.log']));
      assert.deepEqual(Object.values(entry.days), [6]);
      assert.equal(Object.values(entry.hours)[0].reduce((sum, value) => sum + value, 0), 6);
    });

    // ---- sprint: the shortest length, run to its end on the fake clock ----
    await page.getByRole('button', { name: 'Schreibhilfen' }).click();
    await page.getByRole('menuitem', { name: /Sprint starten/ }).click();
    const sprintDialog = page.getByRole('dialog', { name: 'Schreib-Sprint' });
    const minutes = sprintDialog.getByLabel('Dauer in Minuten');
    await minutes.fill('4');
    await sprintDialog.getByText('Eine ganze Zahl von 5 bis 90.').waitFor();
    await eventually(async () => assert.equal(await sprintDialog.getByRole('button', { name: 'Sprint starten' }).isDisabled(), true));
    await minutes.fill('5');
    await sprintDialog.getByRole('button', { name: 'Sprint starten' }).click();
    await sprintDialog.waitFor({ state: 'detached' });
    await endOfElement(page, 'Dann fahr ich mit dir.');
    await page.keyboard.type(' Bis ans Ende der Welt.');
    await page.clock.fastForward(2000);
    await page.getByTestId('sprint-clock').filter({ hasText: /^4:5\d$/ }).waitFor();
    await page.clock.fastForward('05:00');
    const summary = page.getByRole('dialog', { name: 'Schreib-Sprint' }).getByTestId('sprint-summary');
    await summary.waitFor();
    await eventually(async () => {
      const figures = await summary.locator('dd').allInnerTexts();
      assert.deepEqual(figures, ['5', '0', '5:00', '1']);
    });
    await page.screenshot({ path: join(shots, 'sprint-summary-light.png') });
    await page.getByRole('dialog', { name: 'Schreib-Sprint' }).getByRole('button', { name: 'Fertig' }).click();
    await eventually(async () => {
      const history = (await settingsOf(page))['sprints.history'];
      assert.equal(history.length, 1);
      assert.deepEqual({ minutes: history[0].minutes, seconds: history[0].seconds, words: history[0].words }, { minutes: 5, seconds: 300, words: 5 });
    });

    // ---- dialogue tuner: opened on ANNA through the address, one line rewritten ----
    await page.goto(`${address}?tuner=ANNA`);
    const tuner = page.getByRole('dialog', { name: 'Dialog-Tuner' });
    await tuner.waitFor({ timeout: 20000 });
    await eventually(async () => assert.equal(await tuner.getByTestId('tuner-speech').count(), 2));
    await eventually(async () => assert.match(await tuner.getByTestId('tuner-facts').innerText(), /^2 Reden · /));
    await tuner.getByRole('button', { name: 'Zug, 2-mal' }).click();
    await tuner.getByText('2 von 2 Reden').waitFor();
    await tuner.getByRole('button', { name: 'Zug, 2-mal' }).click();
    const line = tuner.getByRole('textbox', { name: 'Dialog in Szene 1' }).last();
    await eventually(async () => assert.equal(await line.inputValue(), 'Der Zug wartet nicht.'));
    await line.fill('Der Zug wartet auf niemanden.');
    await page.screenshot({ path: join(shots, 'tuner-light.png') });
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.screenshot({ path: join(shots, 'tuner-dark.png') });
    await page.emulateMedia({ colorScheme: 'light' });
    await tuner.getByRole('button', { name: 'Fertig' }).click();
    await page.locator('[data-element="dialogue"]', { hasText: 'Der Zug wartet auf niemanden.' }).waitFor();
    await page.keyboard.press('Control+s');
    await page.clock.fastForward(3000);
    await page.waitForFunction(
      async ([project, document]) => {
        const loaded = await window.__QUILLHAVEN__.invoke('document_load', { projectId: project, documentId: document });
        return loaded.contentJson.includes('Der Zug wartet auf niemanden.');
      },
      [projectId, documentId],
      { timeout: 20000, polling: 200 },
    );
    // The same views in English and in the dark theme.
    await page.evaluate(() => window.__QUILLHAVEN__.invoke('settings_set', { key: 'ui.language', value: 'en' }));
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.goto(address);
    await page.reload();
    await page.getByRole('textbox', { name: 'Screenplay' }).waitFor({ timeout: 20000 });
    await page.getByTestId('goals-status').click();
    await page.getByRole('dialog', { name: 'Writing goals' }).getByText(/^1[12] of 5 words$/).waitFor();
    await page.screenshot({ path: join(shots, 'goals-dialog-dark-en.png') });
    await page.getByRole('dialog', { name: 'Writing goals' }).getByRole('button', { name: 'Done' }).click();
    await page.getByRole('button', { name: 'Read aloud' }).click();
    await page.getByRole('menuitem', { name: /Voices/ }).click();
    await page.getByRole('heading', { name: 'What is read' }).waitFor();
    await page.screenshot({ path: join(shots, 'voices-dialog-dark-en.png') });
    await context.close();
  });
});
