// Run by the host in the page (QUILLHAVEN_TEST_SCRIPT) after a restart: waits until the library
// shows its cards and returns them as a JSON text, one {title, line} per card in the grid's order.
const squash = (text) => (text ?? '').replace(/\s+/g, ' ').trim();
const end = Date.now() + 20000;
for (;;) {
  const rows = [...document.querySelectorAll('[role="row"]')];
  if (rows.length > 0 && rows.every((row) => row.querySelector('h3'))) {
    return JSON.stringify(rows.map((row) => ({ title: squash(row.querySelector('h3').textContent), line: squash(row.querySelector('p')?.textContent) })));
  }
  if (document.querySelector('[data-testid="library-empty"]')) throw new Error('the library is empty');
  if (Date.now() > end) throw new Error(`timed out waiting for the cards (at ${location.hash})`);
  await new Promise((resolve) => setTimeout(resolve, 50));
}
