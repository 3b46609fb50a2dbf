#!/usr/bin/env node
// Prints how long a table read takes to move on against the dev host: the page in headless
// Chromium leads a reading in which a scripted member on the "structure" channel reads ANNA and
// the page's voice turns wait for "Nächstes Element" (headless Chromium has no voices). Per round
//   - the member passes its turn on (as Space or "Fertig" do) to the next turn painted on the
//     page, and to the record of that turn back at the member (member to page and back);
//   - beside it, the floor in the same run: the page's "Nächstes Element" to the next turn
//     painted on the page, and to the record of that turn at the member (one way).
// Median and 95th percentile; figures only, it never fails on a time. Times are wall-clock
// milliseconds on this machine, taken in the page and in this process alike.
// Runs itself through e2e/library-browser.sh (temporary HOME, keyring, the stand-in on 8787 or
// 8788 for the page's WebSocket, signed in) when QH_BUILD is not set.
// Usage: node bench/table-read.mjs [--rounds N] [--warmup N]   (needs the cmake build in build/
//   or QH_BUILD_DIR, `npm ci` in e2e/, and /usr/bin/chromium)
import { libraryBench, stats } from './browser-bench.mjs';

const options = libraryBench(import.meta.url, { rounds: { type: 'string', default: '40' }, warmup: { type: 'string', default: '3' } });

const { createTeamFilm, launchChromium, screenplay, serviceControl, startHost, startTableRead, syncTicket, waitUntil } = await import('../e2e/devhost.mjs');
const { joinPeer } = await import('../testing/fake-service/tools/presence-peer.mjs');
const rounds = Number(options.rounds);
const warmup = Number(options.warmup);

// Each round is one of ANNA's lines (the member's turn) and one action (a voice turn of the page).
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

const now = () => performance.timeOrigin + performance.now();

// In the page: resolves with the wall-clock time of the first frame painted after the element of
// the turn holds `text`.
const pageProbe = `(() => {
  const stamp = () => performance.timeOrigin + performance.now();
  const reading = () => document.querySelector('[data-reading="true"]')?.textContent ?? null;
  window.__tableReadBench = {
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
})()`;

await serviceControl('seed', {
  accounts: [{ id: 'bea', name: 'Bea Brandt', email: 'bea@example.org', tokens: ['bea'] }],
  teams: [{ id: 'crew', name: 'Crew', ownerId: 'user-1', members: { bea: 'write' } }],
});
const host = startHost('devhost-table-read-bench.log');
const browser = await launchChromium();
let member = null;
try {
  const url = await host.url;
  const context = await browser.newContext({ locale: 'de-DE', viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  await page.goto(url);
  await page.getByTestId('library-empty').waitFor({ timeout: 20000 });
  const { projectId, documentId, syncUrl } = await createTeamFilm(page, script);
  await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
  await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 20000 });
  member = await joinPeer(syncUrl, `${projectId}/structure`, await syncTicket('bea'), { id: 'bea', name: 'Bea Brandt', color: '#1971c2', documentId });
  await waitUntil(() => member.others().some((user) => user?.id === 'user-1'), 'the page on the structure channel');
  const reads = member.doc.getMap('tableReads');
  const record = () => reads.get(documentId) ?? null;
  // When each turn's record reached the member.
  const arrived = new Map();
  reads.observe(() => {
    const turn = record()?.turn;
    if (turn !== undefined && !arrived.has(turn)) arrived.set(turn, now());
  });

  await startTableRead(page, 'ANNA', 'Bea Brandt');
  await page.getByTestId('table-read-status').filter({ hasText: 'Auf diesem Gerät ist keine Stimme' }).waitFor();
  await waitUntil(() => record() !== null, 'the record at the member');
  await page.evaluate(pageProbe);

  const passOn = { painted: [], back: [] };
  const floor = { painted: [], member: [] };
  // The page's "Nächstes Element" from a voice turn to ANNA's line `i`.
  const pageNext = async (i) => {
    const turn = record().turn;
    await page.evaluate((text) => window.__tableReadBench.expect(text), lines(i));
    const button = await page.getByTestId('table-read-bar').getByRole('button', { name: 'Nächstes Element' }).elementHandle();
    const clicked = await page.evaluate((element) => window.__tableReadBench.next(element), button);
    const painted = await page.evaluate(() => window.__tableReadBench.painted);
    const reached = await waitUntil(() => arrived.get(turn + 1), `turn ${turn + 1} at the member`);
    return { painted: painted - clicked, member: reached - clicked };
  };
  // The member passes ANNA's line `i` on; the page moves on to action `i`.
  const memberDone = async (i) => {
    const turn = record().turn;
    await page.evaluate((text) => window.__tableReadBench.expect(text), actions(i));
    const done = now();
    member.awareness.setLocalStateField('tableRead', { documentId, reading: record().id, session: 'beasDevice01', done: turn });
    const painted = await page.evaluate(() => window.__tableReadBench.painted);
    const back = await waitUntil(() => arrived.get(turn + 1), `turn ${turn + 1} back at the member`);
    return { painted: painted - done, back: back - done };
  };

  for (let i = 0; i < count - 1; i += 1) {
    const one = await pageNext(i);
    const two = await memberDone(i);
    if (i < warmup) continue;
    floor.painted.push(one.painted);
    floor.member.push(one.member);
    passOn.painted.push(two.painted);
    passOn.back.push(two.back);
    // A moment between rounds, as a reading would have.
    await new Promise((resolve) => setTimeout(resolve, 50));
  }

  const ms = (value) => value.toFixed(1).padStart(9);
  const row = (label, samples) => {
    const { median, p95 } = stats(samples);
    console.log(`  ${label.padEnd(56)}${ms(median)}${ms(p95)}`);
  };
  console.log(`\nTable read against the dev host, ${rounds} rounds after ${warmup} warm-up rounds, ms`);
  console.log(`  ${''.padEnd(56)}${'median'.padStart(9)}${'p95'.padStart(9)}`);
  row("member's pass-on to the next turn painted on the page", passOn.painted);
  row("member's pass-on to the next turn back at the member", passOn.back);
  row('floor: "Nächstes Element" to the next turn painted', floor.painted);
  row('floor: "Nächstes Element" to the next turn at the member', floor.member);
  const ratio = stats(passOn.back).median / stats(floor.member).median;
  console.log(`  pass-on and back against the one-way floor (medians): ${ratio.toFixed(2)}×   (target at most 2.5×)`);
  await context.close();
} finally {
  member?.leave();
  await browser.close();
  await host.stop();
}
