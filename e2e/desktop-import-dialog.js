// The import road through the system's file dialog in the real desktop window, run by the host as
// the body of an async function (QUILLHAVEN_TEST_SCRIPT). Round after round: "Importieren" in the
// library opens the GTK file dialog; the page posts "file-dialog <n>" on the test channel and the
// shell (run-import-desktop.sh) types Ctrl+L, the file's path and Return into it through X; the
// page waits for the import preview, imports, waits for the new project's route and goes back to
// the library. The number of rounds comes from the script's own first line (set by the shell).
// Returns a JSON text: the rounds walked and the projects in the library.

const ROUNDS = Number(globalThis.QH_ROUNDS ?? 1);
const LIMIT_MS = 20000;
const ID = '[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}';

const squash = (text) => (text ?? '').replace(/\s+/g, ' ').trim();
const step = (text) => window.webkit.messageHandlers.quillhavenTest.postMessage(String(text));

async function until(what, probe, limit = LIMIT_MS) {
  const end = Date.now() + limit;
  for (;;) {
    const found = probe();
    if (found) return found;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (at ${location.hash})`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}
const accessibleName = (element) => squash(element.getAttribute('aria-label')) || squash(element.textContent);
const buttonIn = (root, name) =>
  [...root.querySelectorAll('button, [role="button"]')].find((b) => accessibleName(b) === name && !b.disabled);
const button = (name, root = document) => until(`the button "${name}"`, () => buttonIn(root, name));
// The preview shows once the shell has found the system's dialog (up to 20 s), typed the path (up
// to three tries of 10 s) and the file is read: a busy machine takes more than the usual limit.
const dialog = () => until('the import dialog', () => document.querySelector('[role="dialog"]'), 60000);

const walked = [];
for (let round = 1; round <= ROUNDS; round += 1) {
  if (location.hash !== '#/') location.hash = '#/';
  await until('the library', () => location.hash === '#/' && buttonIn(document, 'Importieren'), 60000).catch((failure) => {
    const names = [...document.querySelectorAll('button')].map(accessibleName).join(' | ');
    throw new Error(`${failure.message}; buttons: ${names}`);
  });
  // The dialog is the system's: its call returns once the shell has chosen the file.
  (await button('Importieren')).click();
  await step(`file-dialog ${round}`);
  const box = await dialog();
  await until('the preview', () => /Szenen? · /.test(squash(box.textContent)), 30000);
  (await button('Importieren', box)).click();
  const [, projectId] = await until('the imported project', () => new RegExp(`^#/project/(${ID})(/|$)`).exec(location.hash), 30000);
  walked.push(projectId);
}
location.hash = '#/';
await until('the library', () => location.hash === '#/');
return JSON.stringify({ rounds: walked.length, distinct: new Set(walked).size });
