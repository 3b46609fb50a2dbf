// The writing aids in the real desktop window, run by the host as the body of an async function
// (QUILLHAVEN_TEST_SCRIPT). Speech: the web view's speechSynthesis lists its voices, and the
// read-through reads a scene of a heading and two lines to its end; every utterance the page
// hands to the platform is followed through its start, end and error events. Spelling: a word
// goes into the project dictionary through the dictionary dialog, the caret is put at the end of
// the action line and the page posts "type-spell"; desktop-aids-inner.sh types a known-bad word
// and the dictionary word through X, the page posts "spell-rects" with where both words stand,
// and the shell reads the spell checker's marks off a screenshot. Writing proof: stamping is
// switched on in the proof dialog and a version kept; once the versions dialog shows its stamp
// line, the page hands the version's content to the shell, which finds its SHA-256 among the
// stamps the stand-in received. Table read: the window leads a reading of the team's film that
// desktop-aids-member.mjs put into the library, with ANNA given to the member's Chromium page; the
// window's voices read the other turns, each moving on at its utterance's end, until the reading
// ends. Returns a JSON text.

const LIMIT_MS = 30000;
const squash = (text) => (text ?? '').replace(/\s+/g, ' ').trim();
const step = (text) => window.webkit.messageHandlers.quillhavenTest.postMessage(String(text));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, probe, limit = LIMIT_MS) {
  const end = Date.now() + limit;
  for (;;) {
    const found = probe();
    if (found) return found;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (at ${location.hash})`);
    await sleep(50);
  }
}
const buttonNamed = (name) =>
  [...document.querySelectorAll('button, [role="button"]')].find((b) => squash(b.getAttribute('aria-label') || b.textContent) === name && !b.disabled);
const press = async (name) => (await until(`the button "${name}"`, () => buttonNamed(name))).click();
const menuItem = (name) => until(`the menu item "${name}"`, () => [...document.querySelectorAll('[role^="menuitem"]')].find((item) => squash(item.textContent).startsWith(name)));
function typeInto(input, text) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  setter.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

await until('the library', () => document.querySelector('[data-testid="library-empty"], [data-testid="library-grid"]') || document.querySelector('main'));

// ---- the platform's voices ----
const synthesis = window.speechSynthesis;
if (!synthesis || typeof window.SpeechSynthesisUtterance !== 'function') throw new Error('no speechSynthesis in this web view');
let voices = synthesis.getVoices();
if (voices.length === 0) {
  await Promise.race([new Promise((resolve) => synthesis.addEventListener('voiceschanged', resolve, { once: true })), sleep(5000)]);
  voices = synthesis.getVoices();
}
const voiceList = voices.map((voice) => `${voice.name} (${voice.lang}${voice.localService ? ', local' : ''})`);
if (voices.length === 0) throw new Error('speechSynthesis lists no voice');

// ---- a project with one short scene ----
const id = () => Array.from(crypto.getRandomValues(new Uint8Array(12)), (byte) => 'abcdefghijklmnopqrstuvwxyz0123456789'[byte % 36]).join('');
const element = (type, text) => ({ id: id(), type, content: [{ text }] });
const content = {
  formatVersion: 1,
  meta: { titlePage: { title: 'Pier', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'en', formatProfile: 'screenplay-us-letter' },
  elements: [element('scene_heading', 'EXT. PIER – NIGHT'), element('character', 'ANNA'), element('dialogue', 'Where are you?'), element('character', 'BEN'), element('dialogue', 'Right behind you.'), element('action', 'Rain falls')],
};
const created = await window.__QUILLHAVEN__.invoke('project_create', {
  input: {
    title: 'Pier',
    kind: 'feature',
    logline: '',
    documents: [{ key: 'film', title: 'Pier', contentJson: JSON.stringify(content), contentVersion: 1, summary: { sceneCount: 1, wordCount: 0, pageEstimate: 0, characterCount: 2 } }],
    structure: { type: 'film', documentKey: 'film' },
  },
});
location.hash = `#/project/${created.id}/${created.documents[0].id}`;
const editor = await until('the editor', () => document.querySelector('[role="textbox"][aria-label="Drehbuch"]'));
await until('the scene in the editor', () => editor.querySelectorAll('[data-element]').length >= 6);

// ---- read-through: every utterance followed through the platform's events ----
const events = [];
const eventTimes = [];
const speak = synthesis.speak.bind(synthesis);
synthesis.speak = (utterance) => {
  for (const type of ['start', 'end', 'error'])
    utterance.addEventListener(type, (event) => {
      events.push(`${type}:${utterance.text}${event.error ? `:${event.error}` : ''}`);
      eventTimes.push(Date.now());
    });
  speak(utterance);
};
await press('Vorlesen');
(await menuItem('Szene von vorn vorlesen')).click();
const statusText = () => squash(document.querySelector('[data-testid="read-through-status"]')?.textContent);
let finalStatus;
try {
  finalStatus = await until('the read-through to finish', () => (/^(Zu Ende gelesen|Das Vorlesen ist abgebrochen\.|Auf diesem Gerät.*|Dieser Browser.*)$/.test(statusText()) ? statusText() : null), 60000);
} catch (failure) {
  throw new Error(`${failure.message}; status "${statusText()}", events ${JSON.stringify(events)}, voices ${JSON.stringify(voiceList)}`);
}

// ---- spelling: a dictionary word, then the caret at the end of the action line ----
await press('Rechtschreibung');
(await menuItem('Wörterbuch')).click();
const field = await until('the new word field', () => [...document.querySelectorAll('input')].find((input) => input.labels?.[0]?.textContent === 'Neues Wort'));
typeInto(field, 'Quillvrak');
await press('Aufnehmen');
await until('the word in the list', () => squash(document.querySelector('[data-testid="dictionary-words"]')?.textContent).includes('Quillvrak'));
await press('Fertig');
await until('the dialog closed', () => !document.querySelector('[role="dialog"]'));
const action = [...editor.querySelectorAll('[data-element="action"]')].pop();
editor.focus();
const textNode = (() => {
  const walker = document.createTreeWalker(action, NodeFilter.SHOW_TEXT);
  let last = null;
  while (walker.nextNode()) last = walker.currentNode;
  return last;
})();
window.getSelection().collapse(textNode, textNode.length);
await sleep(300);
step('type-spell');
await until('the typed words', () => action.textContent.includes('Quillvrak'), 30000);
await sleep(2500);
const rectOf = (word) => {
  const walker = document.createTreeWalker(action, NodeFilter.SHOW_TEXT);
  while (walker.nextNode()) {
    const at = walker.currentNode.textContent.indexOf(word);
    if (at >= 0) {
      const range = document.createRange();
      range.setStart(walker.currentNode, at);
      range.setEnd(walker.currentNode, at + word.length);
      const box = range.getBoundingClientRect();
      return [Math.round(box.left), Math.round(box.top), Math.round(box.width), Math.round(box.height)];
    }
  }
  return null;
};
const exempt = [...action.querySelectorAll('[spellcheck="false"]')].map((node) => node.textContent);
step(`spell-rects ${JSON.stringify({ bad: rectOf('Zzxqvbn'), known: rectOf('Quillvrak'), plain: rectOf('Rain') })}`);
// The shell takes its screenshots meanwhile.
await sleep(9000);

// ---- a kept version's time stamp: its fingerprint made by the web view's Web Crypto ----
const dialogText = () => squash(document.querySelector('[role="dialog"]')?.textContent);
await press('Fassungen');
await press('Schreibnachweis …');
const stampSwitch = await until('the stamping switch', () =>
  [...document.querySelectorAll('[role="dialog"] input[type="checkbox"]')].find((box) => squash(box.closest('label')?.textContent).startsWith('Zeitstempel für dieses Drehbuch')));
stampSwitch.click();
await until('stamping switched on', () => dialogText().includes('Eingeschaltet:'));
await press('Fertig');
await until('the proof dialog closed', () => !document.querySelector('[role="dialog"]'));
await press('Fassungen');
await press('Festhalten');
const kept = await until('the kept version', () => document.querySelector('[role="dialog"] [role="option"]'));
kept.click();
let stampLine;
try {
  stampLine = await until('the stamp line', () => dialogText().match(/Zeitstempel vom Server: [^.]*?(?=Prüfdatei|$)/)?.[0], 45000);
} catch (failure) {
  const settings = await window.__QUILLHAVEN__.invoke('settings_get_all', {});
  throw new Error(`${failure.message}; dialog "${dialogText()}", stamps ${JSON.stringify(settings['proof.stamps'])}`);
}
const [version] = (await window.__QUILLHAVEN__.invoke('snapshot_list', { projectId: created.id, documentId: created.documents[0].id })).filter((info) => info.kind === 'manual');
const { contentJson } = await window.__QUILLHAVEN__.invoke('snapshot_load', { projectId: created.id, documentId: created.documents[0].id, snapshotId: version.id });
const proof = { secure: window.isSecureContext, origin: location.origin, stampLine, contentJson, projectId: created.id, documentId: created.documents[0].id };
// ---- a table read led from this window: the member's Chromium page reads ANNA ----
// desktop-aids-member.mjs made the team's film and put a copy into this library before the start.
const listed = await window.__QUILLHAVEN__.invoke('library_list_projects', {});
const film = listed.find((entry) => entry.title === 'Nachtfähre');
if (!film) throw new Error(`the team film is not in the library: ${JSON.stringify(listed.map((entry) => entry.title))}`);
const { documents } = await window.__QUILLHAVEN__.invoke('project_open', { projectId: film.id });
location.hash = `#/project/${film.id}/${documents[0].id}`;
await until('the team script', () => document.querySelector('[role="textbox"][aria-label="Drehbuch"]')?.textContent.includes('Nur den Nebel.'));
const accessibleName = (element) =>
  squash(element.getAttribute('aria-label') || (element.getAttribute('aria-labelledby') ?? '').split(' ').map((id) => document.getElementById(id)?.textContent ?? '').join(' ') || element.textContent);
const choose = async (select, option) => {
  (await until(`the select "${select}"`, () => [...document.querySelectorAll('[role="dialog"] button')].find((button) => accessibleName(button).includes(select)))).click();
  (await until(`the option "${option}"`, () => [...document.querySelectorAll('[role="option"]')].find((item) => squash(item.textContent) === option))).click();
};
await press('Vorlesen');
(await menuItem('Lesung mit Personen')).click();
// The member's page is on the script: its name is offered once its presence arrived.
await choose('Wer liest ANNA', 'Bea Brandt');
await choose('Beginnen', 'Am Anfang des Drehbuchs');
const startedAt = events.length;
await press('Lesung starten');
const tableBar = () => squash(document.querySelector('[data-testid="table-read-bar"]')?.textContent);
let tableEnd;
try {
  await until('ANNA read by the member', () => tableBar().includes('ANNA · Bea Brandt liest') && events.length - startedAt >= 4, 60000);
  events.push(`member:${squash(document.querySelector('[data-reading="true"]')?.textContent)}`);
  tableEnd = await until('the end of the table read', () => (tableBar().includes('Die Lesung ist zu Ende.') ? tableBar() : null), 60000);
} catch (failure) {
  throw new Error(`${failure.message}; bar "${tableBar()}", events ${JSON.stringify(events.slice(startedAt))}`);
}
// When each utterance started or ended, to set against when the member pressed Space.
const tableRead = { events: events.slice(startedAt), times: eventTimes.slice(startedAt), end: tableEnd };
return JSON.stringify({ voices: voiceList, finalStatus, events: events.slice(0, startedAt), exempt, spellcheck: editor.getAttribute('spellcheck'), proof, tableRead });
