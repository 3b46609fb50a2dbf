// The page on a full disk, run by the host as the body of an async function
// (QUILLHAVEN_TEST_SCRIPT) once the page has loaded: the start's notice, then a script never
// opened before, opened from its route, and its save status. Then the page posts "free-space" on
// the test channel, full-disk-start-inner.sh frees the disk, and the page waits for the script's
// shared document to be saved. The shell puts the ids in for @PROJECT@ and @DOCUMENT@. Returns a
// JSON text of what it saw.
const LIMIT_MS = 30000;
const step = (text) => window.webkit.messageHandlers.quillhavenTest.postMessage(String(text));
const squash = (text) => (text ?? '').replace(/\s+/g, ' ').trim();
const alerts = () => [...document.querySelectorAll('[role="alert"]')].map((element) => squash(element.textContent)).join(' | ');

async function until(what, probe, limit = LIMIT_MS) {
  const end = Date.now() + limit;
  for (;;) {
    const found = probe();
    if (found) return found;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (at ${location.hash}; alerts: ${alerts()})`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const notice = await until('the start notice', () => squash(document.querySelector('[data-testid="start-notice"] p')?.textContent));
const language = document.documentElement.lang;
location.hash = '#/project/@PROJECT@/@DOCUMENT@';
const text = await until('the script text', () => {
  const editor = document.querySelector('[role="textbox"][aria-multiline="true"]');
  return editor && squash(editor.textContent).includes('Der Kühlschrank summt.') ? squash(editor.textContent) : null;
});
const saving = await until('the save indicator to tell the failed save', () => {
  const indicator = document.querySelector('[data-testid="save-indicator"]');
  return indicator?.getAttribute('data-tone') === 'error' ? squash(indicator.textContent) : null;
});
step('free-space');
// Failed saves are tried again after 2, 4, 8, 16 and then every 30 seconds.
const saved = await until('the save indicator to say saved once there is room', () => {
  const indicator = document.querySelector('[data-testid="save-indicator"]');
  // Saved, with nothing waiting: a change made meanwhile shows a dot and a hidden "Not saved".
  const pending = indicator?.querySelector('[aria-hidden="true"]');
  return indicator?.getAttribute('data-tone') === 'calm' && !pending ? squash(indicator.textContent) : null;
}, 70000);
return JSON.stringify({ notice, language, text, saving, saved });
