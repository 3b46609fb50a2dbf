// Run by the host in the page (QUILLHAVEN_TEST_SCRIPT): fifty speeches typed without a pause,
// each a cue, Return and its line of dialogue, into the real window through X. Makes a project
// whose script is long enough to be drawn windowed, opens it, puts the caret at the end of an
// action in its middle and posts "type-speeches" with the speeches as JSON; the shell
// (desktop-main-road-inner.sh) types Tab, the cue, Return, the line and Return for each (Tab
// turns the empty action after a dialogue into a cue). The page then reads the elements after
// the action until they hold every speech, letter by letter, and fails naming those that differ.
// On the way it checks that the window's scrollbars are of the standard style.
const squash = (text) => (text ?? '').replace(/\s+/g, ' ').trim();
const step = (text) => window.webkit.messageHandlers.quillhavenTest.postMessage(String(text));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function until(what, probe, limit = 30000) {
  const end = Date.now() + limit;
  for (;;) {
    const found = probe();
    if (found) return found;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (at ${location.hash})`);
    await sleep(50);
  }
}

// Known names and a new one, lines starting with capitals, small letters and punctuation.
const cues = ['ANNA', 'BEN', 'CARL', 'ANNA', 'DORA', 'BEN', 'ANNA', 'CARL'];
const lines = ['Er kommt.', 'Hier ist niemand.', 'Wo warst du?', 'komm mit.', 'Oh nein.', 'Ja, sofort.', 'Immer wieder.', 'Unsinn!'];
const speeches = Array.from({ length: 50 }, (_, i) => [cues[i % cues.length], lines[(i * 3) % lines.length]]);

let serial = 0;
const element = (type, text) => ({ id: `Tp${String((serial += 1)).padStart(10, '0')}`, type, content: [{ text }] });
const elements = [];
for (let scene = 1; scene <= 60; scene += 1) {
  elements.push(element('scene_heading', `INT. KÜCHE ${scene} - TAG`));
  elements.push(element('action', `Regen schlägt gegen die Scheiben, Szene ${scene}.`));
  for (let speech = 0; speech < 3; speech += 1) {
    elements.push(element('character', ['ANNA', 'BEN', 'CARL'][(scene + speech) % 3]));
    elements.push(element('dialogue', `Satz ${speech + 1} in Szene ${scene}.`));
  }
}
const content = {
  formatVersion: 1,
  meta: { titlePage: { title: 'Tastenprobe', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' },
  elements,
};

await until('the library', () => [...document.querySelectorAll('button')].some((button) => squash(button.textContent) === 'Neues Projekt'));
const created = await window.__QUILLHAVEN__.invoke('project_create', {
  input: {
    title: 'Tastenprobe',
    kind: 'feature',
    logline: '',
    documents: [{ key: 'film', title: 'Drehbuch', contentJson: JSON.stringify(content), contentVersion: 1, summary: { sceneCount: 0, wordCount: 0, pageEstimate: 0, characterCount: 0 } }],
    structure: { type: 'film', documentKey: 'film' },
  },
});
location.hash = `#/project/${created.id}/${created.documents[0].id}`;
// A long script opens in slices (aria-busy meanwhile); the render window takes over once it is whole.
const box = await until('the editor with its lines, opened whole', () => {
  const found = document.querySelector('[role="textbox"][aria-label="Drehbuch"]');
  if (!found || found.getAttribute('aria-busy') === 'true') return null;
  return found.querySelector(':scope [data-element]:not([data-window-empty])')?.textContent ? found : null;
});
await until('the script drawn windowed', () => box.editor && box.hasAttribute('data-windowed'));
const editor = box.editor;
// Scrollbars of the standard style, which take room beside the page: overlay scrollbars fade out
// after every scroll, each step drawing the page again.
const canvas = box.closest('[data-region="editor"]');
await until('a scrollbar that takes room', () => canvas.offsetWidth - canvas.clientWidth > 0).catch(() => {
  throw new Error(`the canvas's scrollbar takes no room (${canvas.offsetWidth} and ${canvas.clientWidth} px): overlay scrollbars`);
});

// The caret at the end of the middle scene's action, the action in view.
const startId = elements[Math.floor(elements.length / 16) * 8 + 1].id;
// Drawn empty outside the window until the window follows it into view.
(await until('the middle action', () => box.querySelector(`[data-id="${startId}"]`))).scrollIntoView({ block: 'center' });
(await until('the middle action drawn', () => box.querySelector(`[data-id="${startId}"]:not([data-window-empty])`))).scrollIntoView({ block: 'center' });
await sleep(500);
box.focus();
const walker = document.createTreeWalker(box.querySelector(`[data-id="${startId}"]`), NodeFilter.SHOW_TEXT);
let last = null;
for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) last = node;
const range = document.createRange();
range.setStart(last, last.data.length);
range.collapse(true);
getSelection().removeAllRanges();
getSelection().addRange(range);
await until('the caret in the action', () => editor.state.selection.$head.parent.attrs.id === startId);

const expected = speeches.flatMap(([cue, line]) => [
  ['character', cue],
  ['dialogue', line],
]);
const after = () => {
  const seen = [];
  let found = false;
  editor.state.doc.descendants((node) => {
    if (node.type.name === 'group') return true;
    if (found && seen.length < expected.length) seen.push([node.type.name, node.textContent]);
    if (node.attrs.id === startId) found = true;
    return false;
  });
  return seen;
};
step(`type-speeches ${JSON.stringify(speeches)}`);
// Every key must arrive; on a loaded machine the window's queue can trail xdotool by many seconds.
let seen = [];
let shown = '';
let changed = Date.now();
const end = Date.now() + 240000;
for (;;) {
  seen = after();
  const text = JSON.stringify(seen);
  if (text === JSON.stringify(expected)) break;
  if (text !== shown) {
    shown = text;
    changed = Date.now();
  }
  if (Date.now() > end || Date.now() - changed > 30000) break;
  await sleep(200);
}
const wrong = expected.flatMap((want, i) => (JSON.stringify(seen[i]) === JSON.stringify(want) ? [] : [`${i}: ${JSON.stringify(want)} is ${JSON.stringify(seen[i] ?? null)}`]));
if (wrong.length > 0) throw new Error(`${wrong.length} of ${expected.length} elements differ: ${wrong.slice(0, 8).join('; ')}`);
return JSON.stringify({ speeches: speeches.length, elements: seen.length });
