// The main road in the real desktop window, run by the host as the body of an async function
// (QUILLHAVEN_TEST_SCRIPT) once the page has loaded; its return value and any failure land in
// the test report. It drives the page the way a user does: buttons found by their role and
// text, fields by their label, values typed so that React sees input events. One step is left
// to real X input: the page posts "type-film-title" on the test channel, and
// desktop-main-road-inner.sh types the film's title and Return into the focused field with
// xdotool; the page waits for the new project's route.
//
// A second step goes through X as well: in the film's new screenplay the page posts "type-scene"
// and the shell types a heading (its typed prefix), an action, a cue and a line of dialogue with
// Return and Tab; the page reads the elements back once they are saved.
//
// Road: the empty library → a film through the new-project dialog → its card → a series through
// the dialog (first episode "Pilot") and its second episode from the project route → the sample
// project → three cards with their statistics → opening one lands on its route. Returns a JSON
// text of what it saw.

const FILM = 'Nachtzug nach Lissabon';
const SERIES = 'Hafenlichter';
const FIRST_EPISODE = 'Pilot';
const SECOND_EPISODE = 'Die Rückkehr';
const SAMPLE = 'Sample Project';
const LIMIT_MS = 20000;
const ID = '[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}';

const squash = (text) => (text ?? '').replace(/\s+/g, ' ').trim();
const step = (text) => window.webkit.messageHandlers.quillhavenTest.postMessage(String(text));

// Polls until probe() returns something truthy; fails with what it was waiting for.
async function until(what, probe, limit = LIMIT_MS) {
  const end = Date.now() + limit;
  for (;;) {
    const found = probe();
    if (found) return found;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (at ${location.hash})`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The text a user reads: without the parts hidden from assistive technology.
function shownText(element) {
  const copy = element.cloneNode(true);
  for (const hidden of copy.querySelectorAll('[aria-hidden="true"]')) hidden.remove();
  return squash(copy.textContent);
}
const accessibleName = (element) => squash(element.getAttribute('aria-label')) || shownText(element);

function buttonIn(root, name) {
  return [...root.querySelectorAll('button, [role="button"]')].find((b) => accessibleName(b) === name && !b.disabled);
}
const button = (name, root = document) => until(`the button "${name}"`, () => buttonIn(root, name));

function labelText(input) {
  const ids = (input.getAttribute('aria-labelledby') ?? '').split(/\s+/).filter(Boolean);
  const byIds = ids.map((id) => document.getElementById(id)?.textContent ?? '').join(' ');
  return squash(byIds || [...(input.labels ?? [])].map((l) => l.textContent).join(' '));
}
const field = (root, label) =>
  until(`the field "${label}"`, () => [...root.querySelectorAll('input, textarea')].find((i) => labelText(i) === label));

function typeInto(input, text) {
  input.focus();
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), 'value').set;
  setter.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

const dialog = () => until('the dialog', () => document.querySelector('[role="dialog"]'));
const dialogGone = () => until('the dialog to close', () => !document.querySelector('[role="dialog"]'));

function route(pattern, limit = LIMIT_MS) {
  const re = new RegExp(`^#${pattern}$`);
  return until(`the route ${pattern}`, () => re.exec(location.hash), limit);
}

const rows = () => [...document.querySelectorAll('[role="row"]')];
function card(title) {
  const row = rows().find((r) => squash(r.querySelector('h3')?.textContent) === title);
  if (!row) return null;
  return { row, title, line: squash(row.querySelector('p')?.textContent), text: squash(row.innerText) };
}
const cardOf = (title) => until(`the card "${title}"`, () => card(title));
// The library first shows the entries it holds and then its fresh listing, so a card is awaited
// until it reads as expected; a timeout names what it read last.
async function cardReading(title, line, foot) {
  let seen = null;
  try {
    return await until(`the card "${title}" to read "${line}" / "${foot}"`, () => {
      seen = card(title);
      return seen && seen.line === line && new RegExp(`(^| )${foot}( |$)`).test(seen.text) ? seen : null;
    });
  } catch (failure) {
    throw new Error(`${failure.message}; it reads "${seen?.text ?? '(no card)'}"`);
  }
}

function expect(condition, message) {
  if (!condition) throw new Error(message);
}
// Like expect, for what a render or a reply sets: polls until the condition holds and fails with
// the message, made of what it read last, once it never does.
async function expectSoon(condition, message) {
  await until(message(), condition).catch(() => {
    throw new Error(message());
  });
}

// From the document view back to the library: its link to the project, then "Zur Bibliothek".
const projectLink = (projectId) =>
  [...document.querySelectorAll('a[href]')].find((a) => a.getAttribute('href') === `#/project/${projectId}`);
async function backToLibrary(projectId) {
  if (location.hash.startsWith(`#/project/${projectId}/`)) {
    // The workspace frame has no link to the project's route; the address is what a user could type.
    const link = projectLink(projectId);
    if (link) link.click();
    else location.hash = `#/project/${projectId}`;
    await route(`/project/${projectId}`);
  }
  (await button('Zur Bibliothek')).click();
  await route('/');
}

// ---- the empty library ----
const empty = await until('the empty library', () => document.querySelector('[data-testid="library-empty"]'));
await expectSoon(() => squash(empty.textContent).includes('Jede Geschichte beginnt mit einer leeren Seite.'), () => `empty state reads "${squash(empty.textContent)}"`);
expect(rows().length === 0, 'the empty library shows cards');
await until('the signed-in account in the header', () =>
  [...document.querySelectorAll('[data-region="topbar"] button')].find((b) => accessibleName(b).startsWith('Konto: ')));

// ---- a film through the dialog; its title arrives as real key presses ----
(await button('Neues Projekt', empty)).click();
let box = await dialog();
const filmTitle = await field(box, 'Titel');
filmTitle.focus();
await step('type-film-title');
// The keys end with Return, which submits the dialog.
const [, filmId, filmDocument] = await route(`/project/(${ID})/(${ID})`, 30000);
await dialogGone();

// ---- a few lines typed into the film's screenplay through X ----
const editorBox = await until('the editor', () => document.querySelector('[role="textbox"][aria-label="Drehbuch"]'));
editorBox.focus();
await step('type-scene');
const SCENE = [
  ['scene_heading', 'int. Hafen - Nacht'],
  ['action', 'Sie wartet.'],
  ['character', 'ANNA'],
  ['dialogue', 'Wo bist du?'],
];
const elementsOf = (box) => [...box.querySelectorAll('[data-element]')].map((node) => [node.dataset.element, node.dataset.id ?? null, node.textContent]);
let lastSeen = [];
// Every key must arrive; on a loaded machine the window's queue can trail xdotool by many seconds.
const typed = await until('the typed scene', () => {
  lastSeen = elementsOf(editorBox);
  return JSON.stringify(lastSeen.map(([type, , text]) => [type, text])) === JSON.stringify(SCENE) ? lastSeen : null;
}, 60000).catch((failure) => {
  throw new Error(`${failure.message}; the editor holds ${JSON.stringify(lastSeen)}, the focus is on ${document.activeElement?.outerHTML.slice(0, 120)}`);
});
expect(typed.every(([, id]) => /^[0-9A-Za-z]{12}$/.test(id ?? '')), `element ids ${typed.map(([, id]) => id).join(' ')}`);
await until('the saved state', () => /^Gespeichert \d\d:\d\d$/.test(squash(document.querySelector('[data-testid="save-indicator"]')?.textContent)), 30000);
await backToLibrary(filmId);
await cardReading(FILM, 'Spielfilm · 1 Szene', '≈ 1/8 S.');

// ---- a series through the dialog ----
(await button('Neues Projekt')).click();
box = await dialog();
typeInto(await field(box, 'Titel'), SERIES);
const seriesChoice = await until('the kind "Serie"', () =>
  [...box.querySelectorAll('[role="radio"]')].find((segment) => squash(segment.textContent) === 'Serie'));
seriesChoice.click();
typeInto(await field(box, 'Erste Folge'), FIRST_EPISODE);
(await button('Projekt anlegen', box)).click();
const [, seriesId, pilotDocument] = await route(`/project/(${ID})/(${ID})`);
await dialogGone();

// The second episode from the project route's season.
const seriesLink = projectLink(seriesId);
if (seriesLink) seriesLink.click();
else location.hash = `#/project/${seriesId}`;
await route(`/project/${seriesId}`);
(await button('Neue Folge in Staffel 1')).click();
box = await dialog();
const episodeTitle = await field(box, 'Titel der Folge');
await expectSoon(() => episodeTitle.placeholder === 'Folge 2', () => `episode title placeholder "${episodeTitle.placeholder}"`);
typeInto(episodeTitle, SECOND_EPISODE);
(await button('Anlegen', box)).click();
const [, , secondDocument] = await route(`/project/${seriesId}/(${ID})`);
expect(secondDocument !== pilotDocument, 'the new episode opened the pilot');
await dialogGone();
await backToLibrary(seriesId);
await cardReading(SERIES, 'Serie · 2 Szenen', '2 Folgen');

// ---- the sample project ----
(await button('Beispielprojekt anlegen')).click();
const [, sampleId] = await route(`/project/(${ID})/(${ID})`);
await backToLibrary(sampleId);
await until('three cards', () => rows().length === 3);
await cardReading(SAMPLE, 'Serie · 3 Szenen', '1 Folge');
await cardReading(SERIES, 'Serie · 2 Szenen', '2 Folgen');
await cardReading(FILM, 'Spielfilm · 1 Szene', '≈ 1/8 S.');
await expectSoon(() => !buttonIn(document, 'Beispielprojekt anlegen'), () => 'the sample button is still offered');

const cards = [FILM, SERIES, SAMPLE].map((title) => {
  const c = card(title);
  return { title, line: c.line, episodes: /(\d+) Folgen?/.exec(c.text)?.[1] ?? null };
});

// ---- opening a card lands on the project's route ----
(await cardOf(SERIES)).row.click();
await route(`/project/${seriesId}`);
const scripts = await until('the series\' screenplays', () => {
  const titles = [...document.querySelectorAll('[data-season="1"] [data-ledger-title]')];
  return titles.length === 2 ? titles.map(shownText) : null;
});
expect(scripts.join('|') === `${FIRST_EPISODE}|${SECOND_EPISODE}`, `series screenplays "${scripts.join('|')}"`);
(await button('Zur Bibliothek')).click();
await route('/');
(await cardOf(FILM)).row.click();
await route(`/project/${filmId}`);
await until(`the heading "${FILM}"`, () =>
  [...document.querySelectorAll('h1')].find((h) => squash(h.textContent) === FILM));
(await button('Zur Bibliothek')).click();
await route('/');
await until('three cards again', () => rows().length === 3);

return JSON.stringify({ film: { id: filmId, document: filmDocument }, editor: typed, series: { id: seriesId }, sample: { id: sampleId }, cards, scripts });
