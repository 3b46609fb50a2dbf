// The command palette and the project search in headless Chromium against the dev host: a series
// of two seasons made through the project command, a word found across all its episodes and a hit
// opened at its scene, and commands run from the palette by keyboard only. Screenshots of both in
// both themes and languages.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserSuite, eventually } from './devhost.mjs';

const shots = process.env.QH_SCREENSHOT_DIR ?? 'palette-screenshots';
mkdirSync(shots, { recursive: true });

const alphabet = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
const newId = () => [...randomBytes(12)].map((byte) => alphabet[byte % alphabet.length]).join('');
const element = (type, text) => ({ id: newId(), type, content: [{ text }] });

/** An episode: an opening line, then scenes whose action lines say what `lines` gives them. */
function episode(title, opening, scenes) {
  const elements = [element('action', opening)];
  scenes.forEach(([heading, line]) => {
    elements.push(element('scene_heading', heading));
    elements.push(element('action', line));
    elements.push(element('character', 'MARA'));
    elements.push(element('dialogue', 'Siehst du es auch?'));
  });
  return {
    formatVersion: 1,
    meta: { titlePage: { title, credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' },
    elements,
  };
}

const episodes = [
  {
    key: 's1e1',
    title: 'Pilot',
    content: episode('Pilot', 'Über dem Meer brennt ein Leuchtfeuer.', [
      ['INT. KÜCHE – NACHT', 'Mara schaut aus dem Fenster.'],
      ['EXT. KLIPPE – NACHT', 'Das Leuchtfeuer  flackert.'],
    ]),
  },
  {
    key: 's1e2',
    title: 'Sturm',
    content: episode('Sturm', 'Regen.', [
      ['EXT. HAFEN – TAG', 'Ein Leuchtfeuerwerk ist kein Leuchtfeuer.'],
      ['INT. TURM – NACHT', 'Treppen, endlos.'],
    ]),
  },
  {
    key: 's2e1',
    title: 'Ebbe',
    content: episode('Ebbe', 'Stille.', [
      ['EXT. STRAND – MORGEN', 'Muscheln.'],
      ['INT. BOOT – TAG', 'Wellen.'],
      ['EXT. LEUCHTTURM – NACHT', 'Oben brennt wieder das LEUCHTFEUER.'],
    ]),
  },
];

async function createSeries(page) {
  return page.evaluate(async (list) => {
    const summary = { sceneCount: 0, wordCount: 0, pageEstimate: 0, characterCount: 0 };
    const input = {
      title: 'Leuchtturm',
      kind: 'series',
      logline: '',
      documents: list.map((one) => ({ key: one.key, title: one.title, contentJson: JSON.stringify(one.content), contentVersion: 1, summary })),
      structure: {
        type: 'series',
        seasons: [
          { number: 1, title: '', episodes: [{ number: 1, title: 'Pilot', documentKey: 's1e1' }, { number: 2, title: 'Sturm', documentKey: 's1e2' }] },
          { number: 2, title: '', episodes: [{ number: 1, title: 'Ebbe', documentKey: 's2e1' }] },
        ],
      },
    };
    const reply = await window.__QUILLHAVEN__.invoke('project_create', { input });
    const documentOf = (season, number) => reply.seasons[season].episodes.find((one) => one.number === number).documentId;
    return { projectId: reply.id, s1e1: documentOf(0, 1), s1e2: documentOf(0, 2), s2e1: documentOf(1, 1) };
  }, episodes);
}

const view = (locale, colorScheme) => ({ locale, colorScheme, viewport: { width: 1440, height: 900 } });
const editorOf = (page, name) => page.getByRole('textbox', { name });
const documentOfUrl = (page) => new URL(page.url()).hash.match(/^#\/project\/[^/]+\/([^/?]+)/)?.[1] ?? null;

async function openWorkspace(page, url, project, documentId, editorName) {
  await page.goto(new URL(`#/project/${project.projectId}/${documentId}`, url).href);
  await editorOf(page, editorName).waitFor({ timeout: 20000 });
  await editorOf(page, editorName).click();
}

describe('the command palette and the project search against the dev host', () => {
  const suite = browserSuite();
  let url;
  let project;

  it('finds a word across every episode and opens a hit at its scene', async () => {
    url = await suite.startHost('devhost-palette.log').url;
    const context = await suite.browser.newContext(view('de-DE', 'light'));
    const page = await context.newPage();
    await page.goto(url);
    await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
    project = await createSeries(page);
    await openWorkspace(page, url, project, project.s1e1, 'Drehbuch');

    await page.keyboard.press('Control+Shift+H');
    const dialog = page.getByRole('dialog', { name: 'Im Projekt suchen' });
    await dialog.waitFor();
    // Once the scripts are read, an empty query asks for more.
    await dialog.getByRole('status').filter({ hasText: 'Mindestens zwei Zeichen.' }).waitFor();
    await page.keyboard.type('leuchtfeuer');
    // Two in the pilot (one before the first scene, one across two blanks), two in episode 2,
    // one in season 2.
    await dialog.getByText('5 Treffer in 3 Drehbüchern').waitFor();
    const sections = dialog.getByRole('list', { name: 'Treffer' }).locator('section[role="listitem"]');
    await eventually(async () =>
      assert.deepEqual(await sections.evaluateAll((nodes) => nodes.map((node) => node.getAttribute('aria-label'))), [
        'Folge 1 · Pilot',
        'Folge 2 · Sturm',
        'Folge 1 · Ebbe',
      ]),
    );
    await dialog.getByRole('button', { name: 'Vor der ersten Szene: Über dem Meer brennt ein Leuchtfeuer.' }).waitFor();
    await page.screenshot({ path: join(shots, 'project-search-de-light.png') });

    await dialog.getByText('Nur ganze Wörter').click();
    await dialog.getByText('4 Treffer in 3 Drehbüchern').waitFor();
    await dialog.getByText('Groß- und Kleinschreibung beachten').click();
    await dialog.getByText('Nichts gefunden.').waitFor();
    await dialog.getByText('Groß- und Kleinschreibung beachten').click();
    await dialog.getByText('4 Treffer in 3 Drehbüchern').waitFor();

    await dialog.getByRole('button', { name: 'Szene 3 · EXT. LEUCHTTURM – NACHT: Oben brennt wieder das LEUCHTFEUER.' }).click();
    await page.waitForFunction((id) => location.hash.startsWith(`#/project/`) && location.hash.includes(id), project.s2e1);
    await eventually(async () => assert.equal(await dialog.count(), 0));
    await page.locator('#inspector-scene').filter({ hasText: 'Szene 3' }).waitFor({ timeout: 20000 });
    // The scene and find parameters are taken once and leave the address.
    await page.waitForFunction(() => !location.hash.includes('scene=') && !location.hash.includes('find='));
    await eventually(() => assert.equal(documentOfUrl(page), project.s2e1));
    await context.close();
  });

  it('runs commands from the palette by keyboard only', async () => {
    const context = await suite.browser.newContext(view('de-DE', 'light'));
    const page = await context.newPage();
    await openWorkspace(page, url, project, project.s1e1, 'Drehbuch');
    const palette = page.getByTestId('command-palette');
    const field = page.getByRole('combobox', { name: 'Befehl, Ansicht oder Szene suchen' });
    const selected = () => palette.locator('[role="option"][aria-selected="true"]').getAttribute('data-entry');

    await page.keyboard.press('Control+k');
    await palette.waitFor();
    await eventually(async () => assert.equal(await field.evaluate((node) => node === document.activeElement), true));
    await eventually(async () => assert.equal(await palette.getByRole('group', { name: 'Befehle' }).count(), 1));
    await page.screenshot({ path: join(shots, 'palette-de-light.png') });

    // 1: a larger script through the zoom command, found without its umlaut; the matching command
    // comes before the project search.
    await page.keyboard.type('grosser');
    await eventually(async () => assert.equal(await selected(), 'command:app.zoomIn'));
    await page.keyboard.press('Enter');
    await palette.waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.querySelector('[data-page-geometry]')?.getAttribute('data-zoom-setting') === '1.1');

    // 2: a scene by its keyword and number; the arrow keys walk the shown entries.
    await page.keyboard.press('Control+k');
    await page.keyboard.type('szene nacht');
    await eventually(async () => {
      const shown = await palette.locator('[role="option"]').evaluateAll((nodes) => nodes.map((node) => node.innerText));
      assert.deepEqual(shown, ['1  INT. KÜCHE – NACHT', '2  EXT. KLIPPE – NACHT', '„szene nacht“ im ganzen Projekt suchen']);
    });
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.locator('#inspector-scene').filter({ hasText: 'Szene 2' }).waitFor();
    await eventually(async () => assert.equal(await editorOf(page, 'Drehbuch').evaluate((node) => node.contains(document.activeElement) || node === document.activeElement), true));

    // 3: another episode, after the pending edits are saved.
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' Noch ein Satz.');
    await page.keyboard.press('Control+k');
    await page.keyboard.type('öffnen sturm');
    await eventually(async () => assert.match(await palette.locator('[role="option"][aria-selected="true"]').innerText(), /Öffnen: Folge 2 · Sturm/));
    await page.keyboard.press('Enter');
    await page.waitForFunction((id) => location.hash.includes(id), project.s1e2);
    await page.getByText('Ein Leuchtfeuerwerk ist kein Leuchtfeuer.').waitFor({ timeout: 20000 });
    const saved = await page.evaluate(
      async ({ projectId, documentId }) => (await window.__QUILLHAVEN__.invoke('document_load', { projectId, documentId })).contentJson,
      { projectId: project.projectId, documentId: project.s1e1 },
    );
    assert.match(saved, /Noch ein Satz\./);

    // Its own key and Escape close the palette; the search entry hands the typed query to the
    // project search.
    await page.keyboard.press('Control+k');
    await palette.waitFor();
    await page.keyboard.press('Control+k');
    await palette.waitFor({ state: 'detached' });
    await page.keyboard.press('Control+k');
    await page.keyboard.press('Escape');
    await palette.waitFor({ state: 'detached' });
    await page.keyboard.press('Control+k');
    await page.keyboard.type('Muscheln');
    await eventually(async () => assert.equal(await selected(), 'search:project'));
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Im Projekt suchen' });
    await dialog.getByText('1 Treffer in 1 Drehbuch').waitFor();
    await eventually(async () => assert.equal(await dialog.getByRole('textbox', { name: 'Suchen nach' }).inputValue(), 'Muscheln'));
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    // The versions dialog of the top bar, asked for from the palette.
    await page.keyboard.press('Control+k');
    await page.keyboard.type('fassungen');
    await eventually(async () => assert.equal(await selected(), 'versions'));
    await page.keyboard.press('Enter');
    const versions = page.getByRole('dialog', { name: 'Fassungen' });
    await versions.waitFor();
    await page.keyboard.press('Escape');
    await versions.waitFor({ state: 'detached' });

    // Three letters of a command and Enter run it: "exp" exports.
    await page.keyboard.press('Control+k');
    await page.keyboard.type('exp');
    await eventually(async () => assert.match(await selected(), /^export:/));
    await page.keyboard.press('Enter');
    const exportDialog = page.getByRole('dialog', { name: 'Als PDF' });
    await exportDialog.waitFor();
    await page.keyboard.press('Escape');
    await exportDialog.waitFor({ state: 'detached' });

    await page.keyboard.press('Control+k');
    // One character offers no project search: nothing is left.
    await page.keyboard.type('q');
    await palette.getByText('Nichts gefunden.').waitFor();
    await context.close();
  });

  it('shows both in English and dark', async () => {
    const context = await suite.browser.newContext(view('en-US', 'dark'));
    const page = await context.newPage();
    await openWorkspace(page, url, project, project.s1e1, 'Screenplay');
    await page.keyboard.press('Control+k');
    const palette = page.getByTestId('command-palette');
    await palette.getByRole('group', { name: 'Commands' }).waitFor();
    await page.keyboard.type('sc');
    await palette.getByText('Search the whole project for “sc”').waitFor();
    await page.screenshot({ path: join(shots, 'palette-en-dark.png') });
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+Shift+H');
    const dialog = page.getByRole('dialog', { name: 'Search the project' });
    await dialog.waitFor();
    await page.keyboard.type('Leuchtfeuer');
    await dialog.getByText('5 hits in 3 scripts').waitFor();
    await page.screenshot({ path: join(shots, 'project-search-en-dark.png') });
    await context.close();
  });
});
