#!/usr/bin/env node
// Prints how long a table read takes to move on between two devices of a team against the dev
// host: page A (the owner, on its own dev host) leads a reading in which page B (a member with the
// role "write", on a second dev host with its own library folder and a copy of A's project)
// reads ANNA; A's voice turns wait for "Nächstes Element" (headless Chromium has no voices). Per
// round
//   - B's Space (outside the editor) to the next turn painted on B and on A: the pass-on travels
//     from B to the host and the host's move back to B;
//   - beside it, the floor in the same run: A's "Nächstes Element" to the next turn painted on A
//     and on B (one way).
// Median and 95th percentile; figures only, it never fails on a time. Times are wall-clock
// milliseconds on this machine, taken in both pages alike.
// Runs itself through e2e/library-browser.sh (temporary HOME, keyring, the stand-in on 8787 or
// 8788 for the page's WebSocket, signed in) when QH_BUILD is not set.
// Usage: node bench/table-read.mjs [--rounds N] [--warmup N]   (needs the cmake build in build/
//   or QH_BUILD_DIR, `npm ci` in e2e/, and /usr/bin/chromium)
import { libraryBench, stats } from './browser-bench.mjs';

const options = libraryBench(import.meta.url, { rounds: { type: 'string', default: '40' }, warmup: { type: 'string', default: '3' } });

const { copyCloudProject, createTeamFilm, launchChromium, screenplay, serviceControl, signInLibrary, startHost, startTableRead } = await import('../e2e/devhost.mjs');
const rounds = Number(options.rounds);
const warmup = Number(options.warmup);

// Each round is one of ANNA's lines (B's turn) and one action (a voice turn of A).
const count = rounds + warmup + 1;
// The page view may add page marks to an element's text: each text is found within it.
const lines = (i) => `Zeile ${i} von ANNA.`;
const actions = (i) => `Handlung ${i} endet.`;
const script = screenplay('Nachtfähre', [
  ['scene_heading', 'INT. FÄHRE – NACHT'],
  ...Array.from({ length: count }, (_, i) => [
    ['character', 'ANNA'],
    ['dialogue', lines(i)],
    ['action', actions(i)],
  ]).flat(),
]);

// In each page: resolves with the wall-clock time of the first frame painted after the element of
// the turn holds `text`; `next` clicks and stamps, `spaceAt` is when the last Space reached the page.
const pageProbe = `(() => {
  const stamp = () => performance.timeOrigin + performance.now();
  const reading = () => document.querySelector('[data-reading="true"]')?.textContent ?? null;
  const probe = {
    spaceAt: 0,
    expect(text) {
      this.painted = new Promise((resolve, reject) => {
        setTimeout(() => reject(new Error('the turn did not show ' + JSON.stringify(text) + ' but ' + JSON.stringify(reading()))), 10000);
        const check = () => {
          if (!reading()?.includes(text)) return false;
          observer.disconnect();
          // The frame after the change: the callback before its paint, the message after it.
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve(stamp());
            channel.port2.postMessage(null);
          });
          return true;
        };
        const observer = new MutationObserver(check);
        observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['data-reading'] });
        check();
      });
    },
    next(button) {
      const at = stamp();
      button.click();
      return at;
    },
  };
  window.addEventListener('keydown', (event) => {
    if (event.code === 'Space') probe.spaceAt = performance.timeOrigin + event.timeStamp;
  }, true);
  window.__tableReadBench = probe;
})()`;

await serviceControl('seed', {
  accounts: [{ id: 'bea', name: 'Bea Brandt', email: 'bea@example.org', tokens: ['bea'] }],
  teams: [{ id: 'crew', name: 'Crew', ownerId: 'user-1', members: { bea: 'write' } }],
});
const libraryB = join(process.env.HOME, 'library-b');
signInLibrary(libraryB, 'bea');
const hosts = [startHost('devhost-table-read-bench.log')];
const browser = await launchChromium();
try {
  const urlA = await hosts[0].url;
  const contextA = await browser.newContext({ locale: 'de-DE', viewport: { width: 1440, height: 900 } });
  const contextB = await browser.newContext({ locale: 'de-DE', viewport: { width: 1440, height: 900 } });
  const pageA = await contextA.newPage();
  const pageB = await contextB.newPage();
  await pageA.goto(urlA);
  await pageA.getByTestId('library-empty').waitFor({ timeout: 20000 });
  const { projectId, documentId } = await createTeamFilm(pageA, script);
  await copyCloudProject(pageA, urlA, projectId, [documentId], [{ library: libraryB, account: 'bea' }]);
  hosts.push(startHost('devhost-table-read-bench-b.log', { SCREENPLAY_LIBRARY_DIR: libraryB }));
  const urlB = await hosts[1].url;
  for (const [page, url] of [[pageA, urlA], [pageB, urlB]]) {
    await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
    await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
  }

  await startTableRead(pageA, 'ANNA', 'Bea Brandt');
  await pageA.getByTestId('table-read-status').filter({ hasText: 'Auf diesem Gerät ist keine Stimme' }).waitFor();
  const barB = pageB.getByTestId('table-read-bar');
  await barB.getByRole('button', { name: 'Teilnehmen' }).click({ timeout: 20000 });
  await barB.filter({ hasText: 'Leitung: Alex Autorin' }).waitFor();
  for (const page of [pageA, pageB]) await page.evaluate(pageProbe);
  const expect = (text) => Promise.all([pageA, pageB].map((page) => page.evaluate((text) => window.__tableReadBench.expect(text), text)));
  const painted = () => Promise.all([pageA, pageB].map((page) => page.evaluate(() => window.__tableReadBench.painted)));

  const passOn = { a: [], b: [] };
  const floor = { a: [], b: [] };
  const nextButton = pageA.getByTestId('table-read-bar').getByRole('button', { name: 'Nächstes Element' });
  // A's "Nächstes Element" from a voice turn to ANNA's line `i`.
  const hostNext = async (i) => {
    await expect(lines(i));
    const clicked = await pageA.evaluate((element) => window.__tableReadBench.next(element), await nextButton.elementHandle());
    const [onA, onB] = await painted();
    return { a: onA - clicked, b: onB - clicked };
  };
  // B passes ANNA's line `i` on with Space; A moves on to action `i`.
  const memberSpace = async (i) => {
    await barB.getByRole('button', { name: 'Weiter', exact: true }).waitFor();
    await pageB.evaluate(() => document.activeElement?.blur());
    await expect(actions(i));
    await pageB.keyboard.press('Space');
    const [onA, onB] = await painted();
    const pressed = await pageB.evaluate(() => window.__tableReadBench.spaceAt);
    return { a: onA - pressed, b: onB - pressed };
  };

  for (let i = 0; i < count - 1; i += 1) {
    const one = await hostNext(i);
    const two = await memberSpace(i);
    if (i < warmup) continue;
    floor.a.push(one.a);
    floor.b.push(one.b);
    passOn.a.push(two.a);
    passOn.b.push(two.b);
    // A moment between rounds, as a reading would have.
    await new Promise((resolve) => setTimeout(resolve, 50));
  }

  const ms = (value) => value.toFixed(1).padStart(9);
  const row = (label, samples) => {
    const { median, p95 } = stats(samples);
    console.log(`  ${label.padEnd(56)}${ms(median)}${ms(p95)}`);
  };
  console.log(`\nTable read between two pages against the dev host, ${rounds} rounds after ${warmup} warm-up rounds, ms`);
  console.log(`  ${''.padEnd(56)}${'median'.padStart(9)}${'p95'.padStart(9)}`);
  row("B's Space to the next turn painted on A", passOn.a);
  row("B's Space to the next turn painted on B", passOn.b);
  row('floor: A\'s "Nächstes Element" to the next turn on A', floor.a);
  row('floor: A\'s "Nächstes Element" to the next turn on B', floor.b);
  const ratio = stats(passOn.b).median / stats(floor.b).median;
  console.log(`  B's Space to B's next turn against the one-way floor (medians): ${ratio.toFixed(2)}×   (target at most 2.5×)`);
  await contextA.close();
  await contextB.close();
} finally {
  await browser.close();
  for (const host of hosts) await host.stop();
}
