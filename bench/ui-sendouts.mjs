#!/usr/bin/env node
// Prints how long sending a 120-page screenplay for approval takes against the dev host and the
// service stand-in: from "Senden" in the send-out dialog (one recipient) to the sent notice in the
// export menu's status line, beside the floor in the same run, the PDF export of the same script
// from "Als PDF speichern" to its "Exportiert:" notice. Rounds alternate the two, so each waits for
// a notice other than the one still shown. Median, 90th percentile and min, and the ratio of the
// medians against the target of at most 1.5 times the export. Figures only; it never fails on a time.
// Runs itself through e2e/library-browser.sh (temporary HOME, keyring, the stand-in on a free
// port, signed in) when QH_BUILD is not set.
// Usage: node bench/ui-sendouts.mjs [--rounds N] [--warmup N]   (needs the cmake build in build/
//   or QH_BUILD_DIR, `npm ci` in e2e/, and /usr/bin/chromium)
import { spawnSync } from 'node:child_process';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const repo = fileURLToPath(new URL('..', import.meta.url));
// Through e2e/library-browser.sh the arguments come in QH_BENCH_ARGS.
const { values: options } = parseArgs({
  args: process.env.QH_BENCH_ARGS ? JSON.parse(process.env.QH_BENCH_ARGS) : process.argv.slice(2),
  options: { rounds: { type: 'string', default: '8' }, warmup: { type: 'string', default: '1' } },
});

if (!process.env.QH_BUILD) {
  const build = process.env.QH_BUILD_DIR ?? join(repo, 'build');
  const run = spawnSync('bash', [join(repo, 'e2e/library-browser.sh'), build, relative(join(repo, 'e2e'), fileURLToPath(import.meta.url))], {
    stdio: 'inherit',
    env: { ...process.env, QH_BENCH_ARGS: JSON.stringify(process.argv.slice(2)) },
  });
  process.exit(run.status ?? 1);
}

const { createFilm, launchChromium, screenplay, startHost } = await import('../e2e/devhost.mjs');
const rounds = Number(options.rounds);
const warmup = Number(options.warmup);

// About 120 pages of A4: scenes of a heading, four actions and three exchanges.
const elements = [];
for (let scene = 1; scene <= 258; scene += 1) {
  elements.push(['scene_heading', `INT. WOHNUNG ${scene} – NACHT`]);
  for (let n = 1; n <= 4; n += 1) elements.push(['action', `Szene ${scene}, Handlung ${n}: Der Regen läuft über die Scheiben, draußen fährt ein Wagen vorbei.`]);
  for (let n = 1; n <= 3; n += 1) elements.push(['character', n % 2 ? 'ANNA' : 'BEN'], ['dialogue', `Satz ${n} in Szene ${scene}: Wir müssen reden, bevor der Zug fährt.`]);
}
const saved = join(process.env.HOME, 'Bench.pdf');
const host = startHost('devhost-bench-sendouts.log', { QUILLHAVEN_DEVHOST_SAVE_FILE: saved });
const browser = await launchChromium();
try {
  const url = await host.url;
  const context = await browser.newContext({ locale: 'de-DE', viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.__QUILLHAVEN__ !== undefined, null, { timeout: 20000 });
  const { projectId, documentId } = await createFilm(page, 'Regenzeit', screenplay('Regenzeit', elements));
  await page.goto(new URL(`#/project/${projectId}/${documentId}`, url).href);
  await page.getByRole('textbox', { name: 'Drehbuch' }).waitFor({ timeout: 60000 });
  const status = page.locator('[role="status"][aria-live="polite"]').first();
  const openEntry = async (name) => {
    await page.getByRole('button', { name: 'Exportieren' }).click();
    await page.getByRole('menuitem', { name: new RegExp(`^${name}`) }).click();
  };
  const timed = async (start, notice) => {
    const began = performance.now();
    await start();
    await status.filter({ hasText: notice }).waitFor({ timeout: 120000 });
    return performance.now() - began;
  };

  const exportRound = async () => {
    await openEntry('PDF');
    const dialog = page.getByRole('dialog', { name: 'Als PDF' });
    await dialog.waitFor();
    return timed(() => dialog.getByRole('button', { name: 'Als PDF speichern' }).click(), 'Exportiert: Bench.pdf');
  };
  const sendRound = async () => {
    await openEntry('Zur Freigabe senden');
    const dialog = page.getByRole('dialog', { name: 'Zur Freigabe senden' });
    await dialog.locator('input[name="recipient-email-1"]').fill('regie@example.org');
    return timed(() => dialog.getByRole('button', { name: 'Senden' }).click(), 'An 1 Person zur Freigabe gesendet.');
  };

  const times = { export: [], send: [] };
  for (let round = 0; round < warmup + rounds; round += 1) {
    const exported = await exportRound();
    const sent = await sendRound();
    if (round >= warmup) {
      times.export.push(exported);
      times.send.push(sent);
    }
  }
  const pages = spawnSync('pdfinfo', [saved], { encoding: 'utf8' }).stdout.match(/^Pages:\s+(\d+)$/m)?.[1] ?? '?';
  const sorted = (list) => [...list].sort((a, b) => a - b);
  const at = (list, share) => sorted(list)[Math.min(list.length - 1, Math.floor(share * list.length))];
  const line = (name, list) =>
    console.log(`${name.padEnd(34)} median ${at(list, 0.5).toFixed(0).padStart(6)} ms   p90 ${at(list, 0.9).toFixed(0).padStart(6)} ms   min ${sorted(list)[0].toFixed(0).padStart(6)} ms`);
  console.log(`send-outs: a ${pages}-page script, ${rounds} rounds after ${warmup} warm-up`);
  line('PDF export (floor)', times.export);
  line('send for approval, 1 recipient', times.send);
  console.log(`send / export: ${(at(times.send, 0.5) / at(times.export, 0.5)).toFixed(2)}x (target at most 1.5x)`);
  await context.close();
} finally {
  await browser.close();
  await host.stop();
}
