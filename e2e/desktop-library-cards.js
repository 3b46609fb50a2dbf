// Run by the host in the page (QUILLHAVEN_TEST_SCRIPT) after a restart: waits until the library
// shows its cards, then opens the film's screenplay and reads its elements. Returns a JSON text
// {cards: [{title, line}] in the grid's order, editor: [[type, id, text]] of the film's script}.
const FILM = 'Nachtzug nach Lissabon';
const squash = (text) => (text ?? '').replace(/\s+/g, ' ').trim();
async function until(what, probe) {
  const end = Date.now() + 20000;
  for (;;) {
    const found = probe();
    if (found) return found;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (at ${location.hash})`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
const cards = await until('the cards', () => {
  const rows = [...document.querySelectorAll('[role="row"]')];
  if (document.querySelector('[data-testid="library-empty"]')) throw new Error('the library is empty');
  return rows.length > 0 && rows.every((row) => row.querySelector('h3'))
    ? rows.map((row) => ({ title: squash(row.querySelector('h3').textContent), line: squash(row.querySelector('p')?.textContent) }))
    : null;
});
const film = [...document.querySelectorAll('[role="row"]')].find((row) => squash(row.querySelector('h3')?.textContent) === FILM);
if (!film) throw new Error(`no card "${FILM}"`);
film.click();
(await until('the film\'s screenplay', () => [...document.querySelectorAll('button')].find((b) => squash(b.textContent) === 'Drehbuch öffnen'))).click();
const box = await until('the editor', () => document.querySelector('[role="textbox"][aria-label="Drehbuch"]'));
const editor = await until('the elements', () => {
  const seen = [...box.querySelectorAll('[data-element]')].map((node) => [node.dataset.element, node.dataset.id ?? null, node.textContent]);
  return seen.length >= 4 ? seen : null;
});
return JSON.stringify({ cards, editor });
