// One of two real desktop windows of one writer at one spot, run by the host as the body of an
// async function (QUILLHAVEN_TEST_SCRIPT); cloud-sync-desktop-inner.sh puts the constants
// `writer` ("a" or "b"), `projectId` and `documentId` in front of it. Window A makes a film with
// the action line "Wind.", uploads it and opens its script; window B downloads it from its
// library's cloud shelf and opens the script. Each puts its caret at the end of the line, posts
// "ready" and then posts the line's text ("line" and the text as JSON) whenever it changes, while
// the shell types into the windows in turns through X. Once the line holds every word of both
// writers, it returns a JSON text {text, beforeCaret}; window A only after a raw peer's hostile
// updates (below).

const LIMIT_MS = 30000;
const spot = 'Wind.';
const rounds = 10;
const words = (who) => Array.from({ length: rounds }, (_, i) => ` ${who}${i + 1}`).join('');
const written = spot + words('b') + words('a');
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
const buttonNamed = (root, name) =>
  [...root.querySelectorAll('button, [role="button"]')].find((b) => squash(b.getAttribute('aria-label') || b.textContent) === name && !b.disabled);
const editorOf = () => document.querySelector('[role="textbox"][aria-label]')?.editor;

/** The line that starts with the spot's text: its text, position and the text before the caret. */
function line() {
  const editor = editorOf();
  if (!editor) return null;
  const { state } = editor;
  let found = null;
  // The script's elements, in the editor's groups or not.
  state.doc.descendants((node, offset) => {
    if (node.type.name === 'group') return true;
    if (found !== null || !node.textContent.startsWith(spot)) return false;
    const { from } = state.selection;
    const inside = from > offset && from < offset + node.nodeSize;
    found = { text: node.textContent, end: offset + node.nodeSize - 1, beforeCaret: inside ? node.textBetween(0, from - offset - 1) : null };
    return false;
  });
  return found;
}

await until('the library', () => document.querySelector('[data-testid="library-empty"], [data-testid="library-grid"]') || document.querySelector('main'));
let project = projectId;
let script = documentId;
if (writer === 'a') {
  const id = () => Array.from(crypto.getRandomValues(new Uint8Array(12)), (byte) => 'abcdefghijklmnopqrstuvwxyz0123456789'[byte % 36]).join('');
  const content = {
    formatVersion: 1,
    meta: { titlePage: { title: 'Wind', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' },
    elements: [
      { id: id(), type: 'scene_heading', content: [{ text: 'EXT. DECK – NACHT' }] },
      { id: id(), type: 'action', content: [{ text: spot }] },
    ],
  };
  const created = await window.__QUILLHAVEN__.invoke('project_create', {
    input: {
      title: 'Wind',
      kind: 'feature',
      logline: '',
      documents: [{ key: 'film', title: 'Wind', contentJson: JSON.stringify(content), contentVersion: 1, summary: { sceneCount: 1, wordCount: 1, pageEstimate: 0, characterCount: 0 } }],
      structure: { type: 'film', documentKey: 'film' },
    },
  });
  project = created.id;
  script = created.documents[0].id;
  await window.__QUILLHAVEN__.invoke('cloud_upload', { projectId: project, teamId: null });
  step(`uploaded ${project} ${script}`);
} else {
  const row = await until('the project on the cloud shelf', () => document.querySelector(`[data-cloud-project="${project}"]`), 60000);
  (await until('its download button', () => buttonNamed(row, 'Herunterladen'))).click();
  await until('the downloaded project', () => location.hash === `#/project/${project}`, 60000);
}
location.hash = `#/project/${project}/${script}`;
const start = await until('the action line in the editor', () => line());
editorOf().chain().focus().setTextSelection(start.end).run();
await until('the caret at the end of the line', () => line()?.beforeCaret === spot);
step('ready');

let last = null;
const end = Date.now() + 240000;
for (;;) {
  const now = line();
  const text = JSON.stringify(now?.text ?? null);
  if (text !== last) {
    step(`line ${text}`);
    last = text;
  }
  if (now?.text === written) break;
  if (Date.now() > end) throw new Error(`the line never held every word: ${text}`);
  await sleep(20);
}
// A moment for a late change to show; the caret then stands after this writer's last word once
// the window has drawn it (what the line holds is the outcome either way).
await sleep(500);
await until('the caret after the last word', () => line()?.beforeCaret?.endsWith(` ${writer}${rounds}`)).catch(() => null);
const { text, beforeCaret } = line();

// Window A then takes a raw peer's hostile updates (cloud-sync-desktop-peer.mjs) with a 10 ms
// heartbeat in the page. It posts the markers its script shows whenever they change ("shown"),
// each word "T<n>" typed into it with the page's longest stall since the last word ("typed"), the
// word once it is stored ("stored"), and after the peer's "ENDE9" the markers the script shows
// when it is opened again ("reopened", and "damaged" or "whole").
async function hostilePeer() {
  const beat = { max: 0, last: performance.now() };
  const ticks = setInterval(() => {
    const now = performance.now();
    beat.max = Math.max(beat.max, now - beat.last);
    beat.last = now;
  }, 10);
  // The start of each element of the script (a peer's huge paragraph is not read whole).
  const shownText = () => {
    const parts = [];
    editorOf()?.state.doc.descendants((node) => {
      if (node.type.name === 'group') return true;
      parts.push(node.textBetween(0, Math.min(node.content.size, 200), ' ', ' '));
      return false;
    });
    return parts.join('\n');
  };
  const markers = () => [...new Set(shownText().match(/\b[A-Z]{3,}\d\b/g) ?? [])].sort().join(',');
  step('hostile-ready');
  let shown = null;
  const typed = new Set();
  const end = Date.now() + 300000;
  while (!(shown ?? '').split(',').includes('ENDE9')) {
    if (Date.now() > end) throw new Error(`the peer's updates never ended: ${shown}`);
    const now = markers();
    if (now !== shown) step(`shown ${(shown = now)}`);
    for (const word of shownText().match(/\bT\d+\b/g) ?? []) {
      if (typed.has(word)) continue;
      typed.add(word);
      step(`typed ${word} ${Math.round(beat.max)}`);
      for (let tries = 0; ; tries += 1) {
        const stored = await window.__QUILLHAVEN__.invoke('document_load', { projectId: project, documentId: script });
        if (stored.contentJson.includes(` ${word}`)) break;
        if (tries > 150) throw new Error(`${word} never stored`);
        await sleep(200);
      }
      step(`stored ${word}`);
      // The loads above parse the whole script on the page: not the peer's stall.
      Object.assign(beat, { max: 0, last: performance.now() });
    }
    await sleep(50);
  }
  clearInterval(ticks);
  location.hash = `#/project/${project}`;
  await until('the folder', () => !editorOf());
  location.hash = `#/project/${project}/${script}`;
  await until('the script again', () => editorOf() && markers() === shown, 60000);
  step(`reopened ${markers()} ${document.body.textContent.includes('beschädigt') ? 'damaged' : 'whole'}`);
}
if (writer === 'a') await hostilePeer();
return JSON.stringify({ text, beforeCaret });
