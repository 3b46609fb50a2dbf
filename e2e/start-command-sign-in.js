// Run by the host in the page (QUILLHAVEN_TEST_SCRIPT) when the run command starts the program:
// on the sign-in screen it presses the sign-in button once, then waits for the library or for
// the sign-in's error. Returns a JSON text {clicked, library, account} or {clicked, alert}, then
// closes the window (after `holdMs` when the test sets it). The outcome also carries cloud_info's syncUrl.
const squash = (text) => (text ?? '').replace(/\s+/g, ' ').trim();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const host = window.__QUILLHAVEN__;
const end = Date.now() + 45000;
let clicked = false;
const outcome = {};
for (;;) {
  const alert = document.querySelector('[role="alert"]');
  if (alert) {
    outcome.alert = squash(alert.textContent);
    break;
  }
  const library = document.querySelector('[data-testid="library-empty"], [role="row"]');
  if (library) {
    outcome.library = true;
    const menu = [...document.querySelectorAll('button')].find((b) => /Konto|Account/.test(b.getAttribute('aria-label') ?? ''));
    outcome.account = squash(menu?.getAttribute('aria-label') ?? '') || squash(menu?.textContent ?? '');
    break;
  }
  const signIn = [...document.querySelectorAll('button')].find((b) => squash(b.textContent) === 'Im Browser anmelden');
  if (signIn && !clicked) {
    signIn.click();
    clicked = true;
  }
  if (Date.now() > end) throw new Error(`timed out (at ${location.hash}): ${squash(document.body.innerText).slice(0, 300)}`);
  await sleep(100);
}
outcome.clicked = clicked;
try {
  outcome.syncUrl = (await host.invoke('cloud_info', {}))?.syncUrl ?? null;
} catch (error) {
  outcome.syncUrl = `error: ${String(error)}`;
}
// A run that a test keeps open while another joins it gets `holdMs` put in front of this script.
// eslint-disable-next-line no-undef
setTimeout(() => void host.invoke('plugin:window|destroy', {}), typeof holdMs === 'number' ? holdMs : 200);
return JSON.stringify(outcome);
