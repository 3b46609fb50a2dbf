#!/usr/bin/env node
// Typing in the real desktop window, beside its floor in the same run: a generated script of 15
// and of 150 pages (ui/screenplay/testing/generatedScript.ts) is typed into at a steady 10 characters a second
// through XTest (xdotool), at the end of a dialogue line in its middle, once in the program (the
// script made a project and opened from the library, as a user opens it) and once in the floor:
// the minimal window (build/bench_minimal_window) whose page is a plain contenteditable holding
// the same lines, with the program's drawing settings. For each key it prints the time from
// sending it to the painted frame that shows it (median, 95th percentile, max), how long after
// the last key the line settled, the last DOM change after it (the work that waits for a pause),
// the web process's processor time per key (steadier than the times on a busy machine),
// the web process's resident memory as the caret is placed (the script open, before the keys;
// split into anonymous, file-backed and shared pages: the page's heaps are the anonymous part)
// and its median and highest over samples every 250 ms from then to the typed line's answer
// (one reading falls anywhere in the script heap's swing between collections, tens of MB),
// and the DOM's size; for the program also the openings of the script (from setting its route to
// the frame that shows its first page, the first opening apart; when the last slice of a long
// script stood, if within the 2.5 s each opening waits) and the longest stretches in
// which the main loops of the program and its web process did not run (a probe preloaded into
// them, build/libbench_main_loop_probe.so), during the openings and during the typing; the page's
// own stalls come from a 5 ms timer chain from the first key on, which the floor runs as well.
// The rounds alternate which of the two runs first, and each run starts with the folders as the
// one sign-in left them (a library holding only the account, first-start settings); each round's
// program run is set against its floor run, and the ratios of the pairs are printed with their
// lowest and highest, beside the pooled medians; each length's figures start with the median of the
// pairs' key-to-frame ratios, the figure that decides (the pooled medians can differ from it). `rest` is the web process's main-thread time per
// second over the 2 s after the caret is placed, before the first key; a program's rest over 1.5
// times its round's floor is flagged with "!".
// Runs itself under xvfb-run (on QH_XVFB_SERVER_NUM when set) and dbus-run-session when no display
// is set. Figures only: it never fails on a time. --help prints this.
// With --perf, `perf record` samples the program's web process while the keys are typed, and the
// top entries of the profile by library and symbol are printed after each program run.
// --before runs a piece of script in the program's page before the typing (a style or setting
// switched off to see what it costs); --keep leaves each run's test report and stall log in place;
// --skip-floor runs the program alone (for such experiments); --each prints every key's time and
// each opening's page stalls and web process loop stalls (ms after the route + length) beside its
// first page and its whole script;
// --interval sets the time between keys (100 ms).
// --gc-log has JavaScriptCore log its collections in both web processes (JSC_logGC) and prints
// per run what the log says of the script heap over the whole run, the openings included: the
// collections (full ones apart), the highest size a collection started at before the first key
// (the start and the openings) and from it on, the median size after the collections and the
// size after the last full one (the heap's live part).
// --peer-update N: right after the first key, N actions are appended to the open script's shared
// fragment in one transaction of another origin than the editor's, as the collaboration provider
// applies a peer's update (the page's own document, without the network); --paste N: right after
// the first key, N actions are appended at the script's end as the editor's own change, the caret
// left in its line. Each program run then also prints the page's longest stall while typing and
// the slowest key to its painted frame, the keys typed after the change included.
// --profile-page samples the page's script with JavaScriptCore's own profiler, every millisecond,
// over the last opening (to its whole script drawn, and after it), the jump to the typed line, the
// rest and the typing (each apart), and
// prints the functions that held the most samples, by themselves and with what they called (names
// read best from an interface built unminified: `npx vite build --minify false --outDir DIR` in
// ui/, the build configured with -DQH_UI_DIST=DIR).
// --variants FILE (a JSON object: name -> a style sheet, or { css, on, off } where on and off are
// pieces of script run with `editor` at the phase's start and end) compares them in one program
// run: --warm ms after the openings (10 s, for the opening's own work to end) the page holds each
// variant in turn for a phase (the baseline without one first, the order reversed every other
// round), and in each phase the runner takes the web process's main-thread time at rest for two
// seconds, then types --phase-keys keys and waits --tail ms (1500); it prints per variant the rest
// ms per second, the main-thread ms per key (the tail included) and key to painted frame, with
// --each also the main thread's time in each quarter second of the tail. Rounds then count the
// cycles through the variants, and the floor is not run.
// --reopen N: the program alone opens each script N times from the library and goes back to it
// after each opening, nothing typed, and the runner prints the web process's resident memory with
// the script open (its opening's 2.5 s over) and back in the library (5 s after leaving it, past
// the delay after which the library closes the document),
// after each opening: what an opening keeps once its editor is gone.
// Usage: node bench/desktop-typing.mjs [--help] [--build DIR] [--rounds N] [--keys N] [--pages 15,150] [--openings N] [--perf] [--before JS] [--keep] [--skip-floor] [--each] [--interval MS] [--gc-log] [--peer-update N] [--paste N] [--profile-page] [--variants FILE] [--phase-keys N] [--warm MS] [--tail MS] [--reopen N]
//   QUILLHAVEN_GPU=1 measures both with accelerated compositing.
import { spawn, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync, mkdirSync, chmodSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const repo = fileURLToPath(new URL('..', import.meta.url));
const { values: options } = parseArgs({
  options: {
    build: { type: 'string', default: join(repo, 'build') },
    rounds: { type: 'string', default: '2' },
    keys: { type: 'string', default: '60' },
    pages: { type: 'string', default: '15,150' },
    openings: { type: 'string', default: '3' },
    perf: { type: 'boolean', default: false },
    before: { type: 'string', default: '' },
    keep: { type: 'boolean', default: false },
    'skip-floor': { type: 'boolean', default: false },
    each: { type: 'boolean', default: false },
    interval: { type: 'string', default: '100' },
    'gc-log': { type: 'boolean', default: false },
    'profile-page': { type: 'boolean', default: false },
    variants: { type: 'string', default: '' },
    'phase-keys': { type: 'string', default: '10' },
    warm: { type: 'string', default: '10000' },
    tail: { type: 'string', default: '1500' },
    'peer-update': { type: 'string', default: '' },
    paste: { type: 'string', default: '' },
    reopen: { type: 'string', default: '' },
    help: { type: 'boolean', default: false },
  },
});

// --help: the comment at the top of this file, which says what is measured and how.
if (options.help) {
  const lines = readFileSync(fileURLToPath(import.meta.url), 'utf8').split('\n').slice(1);
  console.log(lines.slice(0, lines.findIndex((line) => !line.startsWith('//'))).map((line) => line.replace(/^\/\/ ?/, '')).join('\n'));
  process.exit(0);
}

// Outside a display: the loopback fake service for the program's sign-in, then this script again
// under Xvfb and a session bus.
if (!process.env.DISPLAY) {
  const service = spawn(process.execPath, [join(repo, 'testing/fake-service/server.js'), '--max-seconds', '3600'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((done, fail) => {
    let text = '';
    service.stdout.on('data', (chunk) => {
      text += chunk;
      const found = /PORT=(\d+)/.exec(text);
      if (found) done(found[1]);
    });
    service.once('exit', () => fail(new Error('the fake service did not start')));
  });
  const display = process.env.QH_XVFB_SERVER_NUM ? ['-n', process.env.QH_XVFB_SERVER_NUM] : ['-a'];
  const run = spawn('xvfb-run', [...display, '-s', '-screen 0 1920x1200x24', 'dbus-run-session', '--', process.execPath, fileURLToPath(import.meta.url), ...process.argv.slice(2)], {
    stdio: 'inherit',
    env: { ...process.env, QUILLHAVEN_API: `http://127.0.0.1:${port}` },
  });
  const status = await new Promise((done) => run.once('exit', (code) => done(code ?? 1)));
  service.kill('SIGTERM');
  process.exit(status);
}

const build = resolve(options.build);
const program = join(build, 'quillhaven');
const floor = join(build, 'bench_minimal_window');
const probeLibrary = join(build, 'libbench_main_loop_probe.so');
for (const file of [program, floor, probeLibrary, join(build, 'qh-fake-sign-in')]) if (!existsSync(file)) throw new Error(`${file} is missing: build the project first`);
const interval = Number(options.interval);
const sentence = 'she keeps walking through the rain until the lights of the station appear ';
const variants = options.variants ? variantSchedule(JSON.parse(readFileSync(options.variants, 'utf8'))) : null;
const keys = Array.from({ length: variants ? variants.order.length * variants.keysPerPhase : Number(options.keys) }, (_, i) => sentence[i % sentence.length]);
const now = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The phases of a --variants run: the sheets by name ("base" has none) and their order; each phase
// settles for half a second, rests for two, types its keys and lets them settle for --tail ms.
function variantSchedule(given) {
  const sheets = { base: '', ...given };
  for (const [name, sheet] of Object.entries(sheets)) if (typeof sheet !== 'string' && typeof sheet?.css !== 'string' && typeof sheet?.on !== 'string') throw new Error(`variant ${name}: a style sheet or { css, on, off }`);
  const names = Object.keys(sheets);
  const order = [];
  for (let r = 0; r < Number(options.rounds); r += 1) order.push(...(r % 2 === 0 ? names : [...names].reverse()));
  const keysPerPhase = Number(options['phase-keys']);
  // The page answers once every key has shown: a phase types at least one.
  if (!(keysPerPhase >= 1)) throw new Error('--phase-keys: at least 1');
  const settleMs = 500;
  const restMs = 2000;
  return { sheets, names, order, keysPerPhase, settleMs, restMs, phaseMs: settleMs + restMs + keysPerPhase * Number(options.interval) + Number(options.tail) };
}

// The scripts, with their page counts as the scene index counts them.
async function scripts(sizes) {
  const { createServer } = await import(join(repo, 'ui/node_modules/vite/dist/node/index.js'));
  const server = await createServer({ root: join(repo, 'ui'), configFile: false, logLevel: 'error', server: { middlewareMode: true, hmr: false }, appType: 'custom', optimizeDeps: { noDiscovery: true, include: [] } });
  try {
    const { generateScript } = await server.ssrLoadModule('/screenplay/testing/generatedScript.ts');
    const { indexContent } = await server.ssrLoadModule('/screenplay/sceneIndex.ts');
    const pagesOf = (content) => indexContent(content).pagination.pageCount;
    return sizes.map((pages) => {
      // The generator ends at whole runs of scenes: cut back to the last element within the size.
      const whole = generateScript(pages);
      let low = 1;
      let high = whole.elements.length;
      while (low < high) {
        const mid = (low + high + 1) >> 1;
        if (pagesOf({ ...whole, elements: whole.elements.slice(0, mid) }) <= pages) low = mid;
        else high = mid - 1;
      }
      const content = { ...whole, elements: whole.elements.slice(0, low) };
      return { content, pages: pagesOf(content), elements: content.elements.length };
    });
  } finally {
    await server.close();
  }
}

const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
// The floor's lines at about the indents and widths of the page, so that they wrap alike.
const floorIndent = { scene_heading: [0, 6], action: [0, 6], character: [2.2, 3.8], parenthetical: [1.6, 2], dialogue: [1, 3.5], transition: [4, 2] };

function floorPage(content, probe) {
  const lines = content.elements
    .map((element) => {
      const [indent, width] = floorIndent[element.type] ?? [0, 6];
      const text = element.content.map((run) => run.text).join('');
      return `<p data-element="${element.type}" style="margin:1em 0 0 ${indent}in;width:${width}in">${escapeHtml(text)}</p>`;
    })
    .join('');
  return `<!DOCTYPE html><html><head><meta charset="UTF-8"><style>
html,body{margin:0;height:100%;background:#141311}
#scroller{height:100%;overflow:auto}
#editor{width:6in;margin:2em auto;padding:1in 1in 1in 1.5in;background:#fff;color:#111;font:12pt/1 "Courier Prime","Courier New",monospace;white-space:pre-wrap;outline:none}
#editor p{min-height:1em}
</style></head><body><div id="scroller"><div id="editor" contenteditable="true" spellcheck="false">${lines}</div></div><script>
${probe}
// The program's page notes its stalls with a 5 ms timer chain from the first key to its answer:
// the floor runs the same chain over the same stretch, so that both pay for it.
let benchBeating = true;
const benchBeat = () => { if (benchBeating) setTimeout(benchBeat, 5); };
window.addEventListener('keydown', benchBeat, { capture: true, once: true });
requestAnimationFrame(() => requestAnimationFrame(async () => {
  await window.webkit.messageHandlers.show.postMessage('');
  await benchSleep(500);
  try {
    const typed = await typingProbe(document.getElementById('editor'), ${JSON.stringify(keys)});
    benchBeating = false;
    benchStep('done ' + JSON.stringify(typed));
  } catch (error) {
    benchStep('done ' + JSON.stringify({ error: String(error && error.stack || error) }));
  }
}));
</script></body></html>`;
}

// One private home for the whole run, signed in once through the program's own sign-in against
// the fake service into a throw-away keyring and one library (where the account is kept); each run
// then has a report of its own and adds a project of its own.
const home = mkdtempSync(join(tmpdir(), 'qh-typing-home-'));
for (const sub of ['home', 'data', 'config', 'cache', 'state', 'runtime', 'library']) mkdirSync(join(home, sub));
chmodSync(join(home, 'runtime'), 0o700);
const homeEnv = {
  ...process.env,
  HOME: join(home, 'home'),
  XDG_DATA_HOME: join(home, 'data'),
  XDG_CONFIG_HOME: join(home, 'config'),
  XDG_CACHE_HOME: join(home, 'cache'),
  XDG_STATE_HOME: join(home, 'state'),
  XDG_RUNTIME_DIR: join(home, 'runtime'),
  SCREENPLAY_LIBRARY_DIR: join(home, 'library'),
  QUILLHAVEN_NO_UPDATE_CHECK: '1',
  NO_AT_BRIDGE: '1',
  LANGUAGE: 'de_DE:de',
};
spawnSync('gnome-keyring-daemon', ['--unlock', '--components=secrets'], { input: 'qh-test', env: homeEnv, stdio: ['pipe', 'ignore', 'ignore'] });
const signIn = spawnSync(join(build, 'qh-fake-sign-in'), [], { env: homeEnv, encoding: 'utf8' });
if (signIn.status !== 0) throw new Error(`the sign-in failed: ${signIn.stderr}`);
// The folders as the sign-in left them: every run starts from them, with a library holding only
// the account and settings as they are on a first start (a run's projects, writing log and
// settings would otherwise carry into the next and make it slower than the one before).
const keptFolders = ['home', 'data', 'config', 'cache', 'state', 'library'];
const signedIn = join(home, 'signed-in');
for (const sub of keptFolders) cpSync(join(home, sub), join(signedIn, sub), { recursive: true });
function freshFolders() {
  for (const sub of keptFolders) {
    rmSync(join(home, sub), { recursive: true, force: true });
    cpSync(join(signedIn, sub), join(home, sub), { recursive: true });
  }
}

function privateHome() {
  freshFolders();
  const work = mkdtempSync(join(tmpdir(), 'qh-typing-'));
  return {
    work,
    env: { ...homeEnv, QUILLHAVEN_TEST_REPORT: join(work, 'report'), QH_BENCH_LOOP_LOG: join(work, 'loops'), LD_PRELOAD: probeLibrary },
  };
}

const reportLines = (work) => {
  try {
    return readFileSync(join(work, 'report'), 'utf8').split('\n');
  } catch {
    return [];
  }
};
async function awaitStep(work, prefix, limitMs) {
  const end = Date.now() + limitMs;
  for (;;) {
    for (const line of reportLines(work)) {
      const match = / script-(step|error|ok) ?(.*)$/.exec(line);
      if (match?.[1] === 'error') throw new Error(`page script: ${match[2]}`);
      if (match?.[1] === 'step' && match[2].startsWith(`${prefix} `)) return JSON.parse(match[2].slice(prefix.length + 1));
    }
    if (Date.now() > end) throw new Error(`no "${prefix}" from the page within ${limitMs / 1000} s`);
    await sleep(20);
  }
}

/** The main loops' stretches without a turn, per process kind, within [from, to] (system clock). */
function loopStalls(work, from, to) {
  let text = '';
  try {
    text = readFileSync(join(work, 'loops'), 'utf8');
  } catch {
    return {};
  }
  const stalls = {};
  for (const line of text.split('\n')) {
    const [, name, end, gap] = line.split(' ');
    if (name === undefined) continue;
    const at = Number(end);
    if (at - Number(gap) < from - 100 || at > to) continue;
    const kind = name.startsWith('WebKitWeb') ? 'web' : name.startsWith('quillhaven') || name.startsWith('bench_minimal') ? 'main' : 'other';
    (stalls[kind] ??= []).push(Number(gap));
    if (kind === 'web') (stalls.webAt ??= []).push([at, Number(gap)]);
  }
  return stalls;
}

// One run: starts the process, waits for "type", types the keys at the steady interval, and
// collects what the page saw beside when each key was sent.
async function runOnce(kind, script, files) {
  const { work, env } = privateHome();
  if (kind === 'program') env.QUILLHAVEN_TEST_SCRIPT = files.program;
  else env.QUILLHAVEN_BENCH_PAGE = files.floor;
  // The profiler's samples are written as files into the web process's temporary folder.
  const samples = join(work, 'samples');
  if (kind === 'program' && options['profile-page']) {
    mkdirSync(samples);
    Object.assign(env, { JSC_exposeProfilersOnGlobalObject: '1', TMPDIR: samples });
  }
  if (options['gc-log']) env.JSC_logGC = '1';
  const child = spawn(kind === 'program' ? program : floor, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr = (stderr + chunk).slice(-4000)));
  const gcLog = options['gc-log'] ? collectionLog(child.stderr) : null;
  let sampler = null;
  try {
    const typeStep = await awaitStep(work, 'type', 600000);
    const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid)], { encoding: 'utf8' }).stdout.trim().split('\n')[0];
    if (!found) throw new Error('the window is not found');
    spawnSync('xdotool', ['windowfocus', '--sync', found]);
    const profiler = kind === 'program' && options.perf ? startPerf(child.pid, work) : null;
    const web = webProcesses(child.pid);
    if (variants) {
      const phases = await typeVariantPhases(web, typeStep.start);
      const seen = await awaitStep(work, 'done', 180000);
      if (profiler !== null) await stopPerf(profiler, work);
      if (seen.error) throw new Error(seen.error);
      return { ...seen, phases };
    }
    const memory = residentMb(web);
    const memoryParts = residentParts(web);
    const memorySamples = [memory];
    sampler = setInterval(() => memorySamples.push(residentMb(web)), 250);
    // The caret blinks in its line for two seconds before the first key: what the page costs at rest.
    const idleFrom = cpuMs(web);
    await sleep(2000);
    const idleTo = cpuMs(web);
    const idle = { all: (idleTo.all - idleFrom.all) / 2, main: (idleTo.main - idleFrom.main) / 2 };
    const cpuBefore = cpuMs(web);
    await sleep(300);
    const sent = [];
    const start = now() + 50;
    for (let i = 0; i < keys.length; i += 1) {
      const at = start + i * interval;
      while (now() < at - 2) await sleep(Math.max(0, at - now() - 2));
      while (now() < at);
      sent.push(now());
      spawnSync('xdotool', ['key', keys[i] === ' ' ? 'space' : keys[i]]);
    }
    const seen = await awaitStep(work, 'done', 180000);
    clearInterval(sampler);
    const cpuAfter = cpuMs(web);
    const cpu = { all: cpuAfter.all - cpuBefore.all, main: cpuAfter.main - cpuBefore.main };
    if (profiler !== null) await stopPerf(profiler, work);
    if (seen.error) throw new Error(seen.error);
    const pageProfiles = kind === 'program' && options['profile-page'] ? readPageProfiles(samples) : null;
    const memoryWhile = { median: quantile(memorySamples, 0.5), highest: Math.max(...memorySamples) };
    return { ...seen, sent, cpu, idle, memory, memoryParts, memoryWhile, heap: gcLog?.summary(sent[0]) ?? null, pageProfiles, loops: { open: (seen.openings ?? []).map((o) => loopStalls(work, o.start, o.painted + 2500)), typing: loopStalls(work, sent[0], sent.at(-1) + 1000) } };
  } catch (error) {
    throw new Error(`${kind}: ${error.message}\n${stderr}`);
  } finally {
    clearInterval(sampler);
    await endRun(child, work);
  }
}

// Ends a program run and removes its private folders (kept with --keep).
async function endRun(child, work) {
  const exited = new Promise((done) => (child.exitCode !== null || child.signalCode !== null ? done() : child.once('exit', done)));
  child.kill('SIGTERM');
  await exited;
  if (options.keep) console.error(`kept ${work}`);
  else rmSync(work, { recursive: true, force: true });
}

// --reopen: one program run whose page opens and leaves the script BENCH_REOPEN times, noting each
// moment with the script open and back in the library; the web process's resident memory is read
// at each (the page waits a second and a half after noting it).
async function reopenOnce(files) {
  const { work, env } = privateHome();
  env.QUILLHAVEN_TEST_SCRIPT = files.program;
  const child = spawn(program, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr = (stderr + chunk).slice(-4000)));
  try {
    await awaitStep(work, 'library', 600000);
    const library = residentMb(webProcesses(child.pid));
    const rounds = [];
    for (let i = 0; i < Number(options.reopen); i += 1) {
      await awaitStep(work, `opened-${i}`, 600000);
      const open = residentMb(webProcesses(child.pid));
      await awaitStep(work, `closed-${i}`, 600000);
      rounds.push({ open, closed: residentMb(webProcesses(child.pid)) });
    }
    const seen = await awaitStep(work, 'done', 180000);
    if (seen.error) throw new Error(seen.error);
    return { rounds, library };
  } catch (error) {
    throw new Error(`program: ${error.message}\n${stderr}`);
  } finally {
    await endRun(child, work);
  }
}

// Follows the page's schedule of variants: each phase's rest, then its keys at the steady
// interval, with the web process's processor time taken around both.
async function typeVariantPhases(web, start) {
  const { order, phaseMs, settleMs, restMs, keysPerPhase } = variants;
  const until = async (at) => {
    while (now() < at - 2) await sleep(Math.max(0, at - now() - 2));
    while (now() < at);
  };
  const phases = [];
  for (const [i, name] of order.entries()) {
    const from = start + i * phaseMs;
    await until(from + settleMs);
    const restFrom = cpuMs(web);
    await until(from + settleMs + restMs);
    const restTo = cpuMs(web);
    const sent = [];
    for (let k = 0; k < keysPerPhase; k += 1) {
      await until(from + settleMs + restMs + k * interval);
      sent.push(now());
      const key = keys[i * keysPerPhase + k];
      spawnSync('xdotool', ['key', key === ' ' ? 'space' : key]);
    }
    // The main thread's time in each quarter second after the last key.
    const tail = [];
    let mark = cpuMs(web);
    for (let at = now() + 250; at < from + phaseMs - 50; at += 250) {
      await until(at);
      const next = cpuMs(web);
      tail.push(next.main - mark.main);
      mark = next;
    }
    const typedTo = cpuMs(web);
    phases.push({ name, sent, tail, rest: ((restTo.main - restFrom.main) * 1000) / restMs, perKey: (typedTo.main - restTo.main) / keysPerPhase });
  }
  return phases;
}

function printVariants(runs) {
  console.log(`  ${'variant'.padEnd(24)}${'rest'.padStart(7)}${'key'.padStart(7)}${'median'.padStart(7)}${'p95'.padStart(7)}   rest: main thread ms per second at rest; key: main thread ms per key (its settling included); key to painted frame; medians over ${Number(options.rounds)} phase(s) each`);
  for (const name of variants.names) {
    const rest = [];
    const perKey = [];
    const delays = [];
    for (const run of runs) {
      let offset = 0;
      for (const phase of run.phases) {
        if (phase.name === name) {
          rest.push(phase.rest);
          perKey.push(phase.perKey);
          phase.sent.forEach((at, k) => delays.push(run.frames[offset + k] - at));
        }
        offset += phase.sent.length;
      }
    }
    const g = (value) => (Number.isFinite(value) ? value.toFixed(0) : '–').padStart(7);
    if (options.each) for (const run of runs) for (const phase of run.phases) if (phase.name === name) console.log(`    ${name}: main thread ms per quarter second after the last key: ${phase.tail.join(' ')}`);
    console.log(`  ${name.padEnd(24)}${g(quantile(rest, 0.5))}${g(quantile(perKey, 0.5))}${g(quantile(delays, 0.5))}${g(quantile(delays, 0.95))}   rest ${rest.map((v) => v.toFixed(0)).join(' ')}; key ${perKey.map((v) => v.toFixed(0)).join(' ')}`);
  }
}

// The web processes the program started (directly or through a helper of WebKit's).
function webProcesses(parent) {
  const found = [];
  const walk = (pid) => {
    const children = spawnSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' }).stdout.split('\n').filter(Boolean);
    for (const child of children) {
      const name = (() => {
        try {
          return readFileSync(`/proc/${child}/comm`, 'utf8').trim();
        } catch {
          return '';
        }
      })();
      if (name.startsWith('WebKitWebProces')) found.push(child);
      walk(child);
    }
  };
  walk(parent);
  return found;
}

// The processor time the processes have used (user and system), in ms: less disturbed by other
// work on the machine than the times from key to frame.
// `main` is the main threads' alone: the compiler and collector threads do not hold up the page.
function cpuMs(pids) {
  const ticks = (file) => {
    try {
      const fields = readFileSync(file, 'utf8').split(') ')[1].split(' ');
      return Number(fields[11]) + Number(fields[12]);
    } catch {
      // A process that ended counts no more.
      return 0;
    }
  };
  let all = 0;
  let main = 0;
  for (const pid of pids) {
    all += ticks(`/proc/${pid}/stat`);
    main += ticks(`/proc/${pid}/task/${pid}/stat`);
  }
  return { all: all * 10, main: main * 10 };
}

// The memory the web processes hold in RAM (resident set), in MB.
function residentMb(pids) {
  let kb = 0;
  for (const pid of pids) {
    try {
      kb += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
    } catch {
      // A process that ended holds nothing.
    }
  }
  return kb / 1024;
}

// JavaScriptCore's log of its collections (JSC_logGC) read from a web process's error stream: each
// collection's line that starts it ("START <condition> <size>kb => Eden|FullCollection") and the
// one that ends it ("=> <size>kb, p=..."), per heap; summary() is about the heap that collected
// most (the page's; a process may hold a small second one).
function collectionLog(stream) {
  const heaps = new Map();
  let partial = '';
  stream.on('data', (chunk) => {
    const lines = (partial + chunk).split('\n');
    partial = lines.pop();
    for (const line of lines) {
      const heap = /^\[GC<(0x[0-9a-f]+)>: /.exec(line)?.[1];
      if (!heap) continue;
      const entry = heaps.get(heap) ?? { collections: [] };
      heaps.set(heap, entry);
      const start = /START \S+ (\d+)kb => (Eden|Full)Collection/.exec(line);
      if (start) entry.collections.push({ at: now(), before: Number(start[1]) / 1024, full: start[2] === 'Full', after: null });
      const end = / => (\d+)kb, p=[^\]]*END\]/.exec(line);
      if (end && entry.collections.length > 0) entry.collections.at(-1).after = Number(end[1]) / 1024;
    }
  });
  return {
    summary(firstKey) {
      const main = [...heaps.values()].sort((a, b) => b.collections.length - a.collections.length)[0];
      const done = (main?.collections ?? []).filter((c) => c.after !== null);
      if (done.length === 0) return null;
      const full = done.filter((c) => c.full);
      return {
        collections: done.length,
        full: full.length,
        highest: Math.max(...done.map((c) => c.before)),
        highestBefore: Math.max(0, ...done.filter((c) => c.at < firstKey).map((c) => c.before)),
        highestTyping: Math.max(0, ...done.filter((c) => c.at >= firstKey).map((c) => c.before)),
        after: quantile(done.map((c) => c.after), 0.5),
        live: full.at(-1)?.after ?? null,
      };
    },
  };
}

// The resident set split by kind, in MB: anonymous (the heaps: script, DOM, layout, the allocator's
// free pages), file-backed (the libraries' code, fonts) and shared memory (the drawn frames).
function residentParts(pids) {
  const parts = { anon: 0, file: 0, shmem: 0 };
  for (const pid of pids) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      parts.anon += Number(/RssAnon:\s+(\d+)/.exec(status)?.[1] ?? 0) / 1024;
      parts.file += Number(/RssFile:\s+(\d+)/.exec(status)?.[1] ?? 0) / 1024;
      parts.shmem += Number(/RssShmem:\s+(\d+)/.exec(status)?.[1] ?? 0) / 1024;
    } catch {
      // A process that ended holds nothing.
    }
  }
  return parts;
}

function startPerf(pid, work) {
  const targets = webProcesses(pid);
  if (targets.length === 0) throw new Error('no web process to profile');
  return spawn('perf', ['record', '-F', '499', '-g', '-o', join(work, 'perf.data'), '-p', targets.join(',')], { stdio: 'ignore' });
}

async function stopPerf(profiler, work) {
  profiler.kill('SIGINT');
  await new Promise((done) => (profiler.exitCode !== null ? done() : profiler.once('exit', done)));
  for (const sort of ['comm', 'dso', 'comm,dso,sym']) {
    const report = spawnSync('perf', ['report', '-i', join(work, 'perf.data'), '--no-children', '--stdio', '--sort', sort, '-g', 'none', '--percent-limit', '1.5'], { encoding: 'utf8', maxBuffer: 1 << 26 });
    const lines = report.stdout.split('\n').filter((line) => line.trim() !== '' && !line.startsWith('#'));
    console.log(`  web process while typing, by ${sort}:`);
    for (const line of lines.slice(0, 25)) console.log(`    ${line.trim()}`);
  }
}

// The profiler's dumps in the order written (the opening's two, the jump's, the rest's, the typing's), each as the
// functions holding the most samples by themselves and with their callees.
function readPageProfiles(folder) {
  const files = readdirSync(folder)
    .map((name) => join(folder, name))
    .sort((a, b) => statSync(a).mtimeMs - statSync(b).mtimeMs);
  return files.map((file) => {
    const { traces = [] } = JSON.parse(readFileSync(file, 'utf8'));
    const own = new Map();
    const within = new Map();
    const count = (map, name) => map.set(name, (map.get(name) ?? 0) + 1);
    const nameOf = (frame) => `${frame.name || '(anonymous)'}${frame.line > 0 && frame.line < 0xffffffff ? `:${frame.line}` : ''}`;
    for (const { frames = [] } of traces) {
      // The samples taken while the profiler wrote the previous dump are the profiler's own.
      if (frames.length === 0 || frames.some((frame) => frame.name === 'dumpAndClearSamplingProfilerSamples')) continue;
      const stack = frames.map(nameOf);
      count(own, stack[0]);
      for (const name of new Set(stack)) count(within, name);
    }
    const top = (map, n) => [...map].sort((a, b) => b[1] - a[1]).slice(0, n).map(([name, samples]) => `${samples} ${name}`);
    return { samples: [...own.values()].reduce((sum, n) => sum + n, 0), own: top(own, 15), within: top(within, 30) };
  });
}

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}
const f = (value) => (Number.isFinite(value) ? value.toFixed(0) : '–').padStart(6);

function keyFigures(runs) {
  const delays = [];
  const queue = [];
  const settle = [];
  const pause = [];
  let lost = 0;
  for (const run of runs) {
    run.frames.forEach((frame, i) => delays.push(frame - run.sent[i]));
    run.received.forEach((at, i) => i < run.sent.length && queue.push(at - run.sent[i]));
    settle.push(run.frames.at(-1) - run.sent.at(-1));
    pause.push(Math.max(0, run.lastChange - run.sent.at(-1)));
    if (run.typed !== keys.join('')) {
      lost += 1;
      console.log(`    the caret's line took ${JSON.stringify(run.typed)}`);
    }
  }
  return { delays, queue, settle, pause, lost };
}

function printKeys(label, runs) {
  const { delays, queue, settle, pause, lost } = keyFigures(runs);
  const dom = runs.at(-1).dom;
  const cpu = runs.map((run) => run.cpu.all / keys.length);
  const cpuMain = runs.map((run) => run.cpu.main / keys.length);
  const idleMain = runs.map((run) => run.idle.main);
  console.log(
    `  ${label.padEnd(10)}${f(quantile(delays, 0.5))}${f(quantile(delays, 0.95))}${f(Math.max(...delays))}${f(quantile(queue, 0.5))}${f(quantile(settle, 0.5))}${f(quantile(pause, 0.5))}${f(quantile(cpu, 0.5))}${f(quantile(cpuMain, 0.5))}${f(quantile(idleMain, 0.5))}   ${dom.elements} elements, ${dom.lines - dom.empty} of ${dom.lines} lines with text${lost ? `, ${lost} run(s) lost or reordered keys` : ''}`,
  );
  if (options.each) for (const run of runs) console.log(`    each key, ms to its frame: ${run.frames.map((frame, i) => Math.round(frame - run.sent[i])).join(' ')}`);
  return quantile(delays, 0.5);
}

const longest = (lists) => Math.max(0, ...lists.flat());

/** A ratio over the pairs: its median with the lowest and the highest. */
function pairRatio(pairs, figure) {
  const ratios = pairs.map((pair) => figure(pair.program) / figure(pair.floor)).filter(Number.isFinite);
  if (ratios.length === 0) return '–';
  return `${quantile(ratios, 0.5).toFixed(2)}x (${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)}, ${ratios.length} pair${ratios.length === 1 ? '' : 's'})`;
}

/** The figure that decides: the median over the pairs of the program's key-to-frame time against its floor's. */
function headline(pairs) {
  const delay = (run) => quantile(run.frames.map((frame, i) => frame - run.sent[i]), 0.5);
  console.log(`  headline: key to painted frame, program / floor, median of the per-pair ratios ${pairRatio(pairs, delay)}`);
}

/** Each round's program run against its floor run, the figures that matter per pair. */
function printPairs(pairs) {
  if (pairs.length === 0) return;
  const delay = (run) => quantile(run.frames.map((frame, i) => frame - run.sent[i]), 0.5);
  const mainPerKey = (run) => run.cpu.main / keys.length;
  const rest = (run) => run.idle.main;
  const memory = (run) => run.memory;
  console.log(`  program / floor per pair: key to painted frame ${pairRatio(pairs, delay)}; main thread per key ${pairRatio(pairs, mainPerKey)}; at rest ${pairRatio(pairs, rest)}; web process memory ${pairRatio(pairs, memory)}`);
  console.log(`  web process memory, MB resident (program / floor): ${pairs.map((pair) => `${memory(pair.program).toFixed(0)} / ${memory(pair.floor).toFixed(0)}`).join(', ')}`);
  const parts = (run) => `${run.memoryParts.anon.toFixed(0)}+${run.memoryParts.file.toFixed(0)}+${run.memoryParts.shmem.toFixed(0)}`;
  console.log(`  of it anonymous + file + shared, MB (program / floor): ${pairs.map((pair) => `${parts(pair.program)} / ${parts(pair.floor)}`).join(', ')}`);
  const whileMedian = (run) => run.memoryWhile.median;
  const whileOf = (run) => `${run.memoryWhile.median.toFixed(0)}/${run.memoryWhile.highest.toFixed(0)}`;
  console.log(`  web process memory from the caret placed to the answer, MB resident, median/highest of samples every 250 ms (program / floor): ${pairs.map((pair) => `${whileOf(pair.program)} / ${whileOf(pair.floor)}`).join(', ')}; program / floor per pair of the medians ${pairRatio(pairs, whileMedian)}`);
  if (options['gc-log']) {
    const heapOf = (run) => (run.heap ? `${run.heap.collections} (${run.heap.full} full), highest ${run.heap.highestBefore.toFixed(0)} | ${run.heap.highestTyping.toFixed(0)}, after ${run.heap.after.toFixed(0)}, live ${run.heap.live?.toFixed(0) ?? '–'}` : 'no collection logged');
    console.log(`  script heap by JavaScriptCore's log over the run, MB: collections, the highest size one started at before the first key | from it on, the median after them, after the last full one (program / floor): ${pairs.map((pair) => `${heapOf(pair.program)} / ${heapOf(pair.floor)}`).join('; ')}`);
  }
  const working = pairs.filter((pair) => rest(pair.program) > 1.5 * rest(pair.floor));
  console.log(`  at rest, ms per second (program / floor): ${pairs.map((pair) => `${rest(pair.program).toFixed(0)}${rest(pair.program) > 1.5 * rest(pair.floor) ? '!' : ''} / ${rest(pair.floor).toFixed(0)}`).join(', ')}${working.length > 0 ? ` – the page works at rest in ${working.length} of ${pairs.length} rounds` : ''}`);
}

// The change --peer-update or --paste makes right after the first key, as a piece of the page script (`editor` the editor's element).
const largeChange = (() => {
  const count = Number(options['peer-update'] || options.paste || 0);
  if (!(count > 0)) return '';
  const make = options['peer-update']
    ? `const binding = tiptap.state.plugins.find((plugin) => plugin.key === 'y-sync$').getState(tiptap.state).binding;
      const fragment = binding.type;
      const sample = fragment.toArray().find((item) => item.nodeName === 'action' && item.length === 1);
      const [XmlElement, XmlText] = [sample.constructor, sample.get(0).constructor];
      const elements = Array.from({ length: ${count} }, (_, i) => { const made = new XmlElement('action'); made.insert(0, [new XmlText('Peer line ' + (i + 1) + '.')]); return made; });
      binding.doc.transact(() => fragment.insert(fragment.length, elements), 'bench-peer');`
    : `const { state } = tiptap;
      const nodes = Array.from({ length: ${count} }, (_, i) => state.schema.nodes.action.create({ id: null }, state.schema.text('Pasted line ' + (i + 1) + '.')));
      tiptap.view.dispatch(state.tr.insert(state.doc.content.size, nodes).setMeta('uiEvent', 'paste'));`;
  return `const tiptap = editor.editor;
    window.addEventListener('keydown', () => setTimeout(() => { ${make} }, 0), { capture: true, once: true });`;
})();
const largeChangeLabel = options['peer-update'] ? `a peer's ${options['peer-update']} actions` : options.paste ? `a paste of ${options.paste} actions` : '';
const before = [options.before, largeChange].filter(Boolean).join('\n');

const sizes = options.pages.split(',').map(Number);
const made = await scripts(sizes);
const probe = readFileSync(join(repo, 'bench/desktop-typing-probe.js'), 'utf8');
const programPart = readFileSync(join(repo, 'bench/desktop-typing-program.js'), 'utf8');
const folder = mkdtempSync(join(tmpdir(), 'qh-typing-files-'));
console.log(`Typing in the desktop window at ${1000 / interval} characters a second, ${keys.length} keys a run, ${options.rounds} round(s) of program and floor, times in ms${process.env.QUILLHAVEN_GPU ? ', accelerated compositing' : ''}`);
try {
  for (const [n, script] of made.entries()) {
    const files = { program: join(folder, `program-${n}.js`), floor: join(folder, `floor-${n}.html`) };
    // Variants' pieces of script are set into the page script as functions, as --before is.
    const variantCode = (sheet) =>
      typeof sheet === 'string'
        ? `{ css: ${JSON.stringify(sheet)} }`
        : `{ css: ${JSON.stringify(sheet.css ?? '')}, on: async (editor) => { ${sheet.on ?? ''} }, off: async (editor) => { ${sheet.off ?? ''} } }`;
    const pageVariants = variants
      ? `{ warm: ${Number(options.warm)}, phaseMs: ${variants.phaseMs}, order: ${JSON.stringify(variants.order)}, sheets: { ${Object.entries(variants.sheets).map(([name, sheet]) => `${JSON.stringify(name)}: ${variantCode(sheet)}`).join(', ')} } }`
      : 'null';
    writeFileSync(files.program, `const BENCH_CONTENT = ${JSON.stringify(script.content)};\nconst BENCH_KEYS = ${JSON.stringify(keys)};\nconst BENCH_OPENINGS = ${Number(options.openings)};\nconst BENCH_VARIANTS = ${pageVariants};\nconst BENCH_BEFORE = ${before ? `async (editor) => { ${before} }` : 'null'};\nconst BENCH_PROFILE = ${options['profile-page']};\nconst BENCH_REOPEN = ${Number(options.reopen || 0)};\n${probe}\n${programPart}`);
    writeFileSync(files.floor, floorPage(script.content, probe));
    const runs = { program: [], floor: [] };
    if (Number(options.reopen) > 0) {
      for (let r = 0; r < Number(options.rounds); r += 1) {
        try {
          const { rounds, library } = await reopenOnce(files);
          if (r === 0) console.log(`\n${script.pages} pages (${script.elements} elements), ${rounds.length} openings; web process MB resident, the library before the first ${library.toFixed(0)}`);
          console.log(`  open:   ${rounds.map((round) => round.open.toFixed(0).padStart(5)).join('')}`);
          console.log(`  closed: ${rounds.map((round) => round.closed.toFixed(0).padStart(5)).join('')}`);
        } catch (error) {
          console.error(`round ${r + 1}: ${error.message}`);
        }
      }
      continue;
    }
    if (variants) {
      try {
        const run = await runOnce('program', script, files);
        console.log(`\n${script.pages} pages (${script.elements} elements), ${variants.keysPerPhase} keys a phase, ${run.dom.elements} elements in the page`);
        printVariants([run]);
        const split = run.split;
        if (split) console.log(`  the page's own time in all phases, ms: transactions' state ${split.state} (${split.transactions} transactions), view updates ${split.view}, editor events and their listeners ${split.events}, animation frame callbacks ${split.frames}, timer callbacks ${split.timers}; slowest fields: ${split.fields}; slowest plugin views: ${split.views}; timer callbacks by function: ${split.timersTop.join('; ')}; calls to the host: ${split.bridge}`);
      } catch (error) {
        console.error(error.message);
      }
      continue;
    }
    // Rounds alternate which goes first, so that a machine getting busier or quieter during the
    // run weighs on both alike; each round's two runs make a pair, compared by itself.
    const pairs = [];
    for (let r = 0; r < Number(options.rounds); r += 1) {
      const pair = {};
      const order = options['skip-floor'] ? ['program'] : r % 2 === 0 ? ['program', 'floor'] : ['floor', 'program'];
      for (const kind of order) {
        try {
          pair[kind] = await runOnce(kind, script, files);
          runs[kind].push(pair[kind]);
        } catch (error) {
          console.error(`round ${r + 1}: ${error.message}`);
        }
      }
      if (pair.program && pair.floor) pairs.push(pair);
    }
    console.log(`\n${script.pages} pages (${script.elements} elements)`);
    headline(pairs);
    console.log(`  ${''.padEnd(10)}${'median'.padStart(6)}${'p95'.padStart(6)}${'max'.padStart(6)}${'queue'.padStart(6)}${'settle'.padStart(6)}${'pause'.padStart(6)}${'cpu'.padStart(6)}${'main'.padStart(6)}${'rest'.padStart(6)}   key to painted frame; queue: key to keydown; settle: last key to its frame; pause: last key to the last DOM change; cpu, main: the web process's processor time per key, of all its threads and of its main thread, the 3 s after the last frame included; rest: its main thread's processor ms per second over the 2 s before the first key, the caret placed in its line, flagged with ! where it is over 1.5 times the floor's of the same round`);
    const programMedian = runs.program.length ? printKeys('program', runs.program) : NaN;
    const floorMedian = runs.floor.length ? printKeys('floor', runs.floor) : NaN;
    console.log(`  program / floor, medians of all runs: ${(programMedian / floorMedian).toFixed(2)}x`);
    printPairs(pairs);
    for (const run of runs.program) {
      if (run.split) console.log(`  program's page while typing ${keys.length} keys, ms in all: transactions' state ${run.split.state} (${run.split.transactions} transactions), view updates ${run.split.view}, editor events and their listeners ${run.split.events}, animation frame callbacks ${run.split.frames}, timer callbacks ${run.split.timers}; the state's slowest fields: ${run.split.fields}; the slowest plugin views: ${run.split.views}; calls to the host: ${run.split.bridge}`);
      if (options.each) {
        console.log(`    long callbacks, view updates and transactions: ${run.split?.long?.join('; ') || 'none'}`);
        console.log(`    timer callbacks by function: ${run.split?.timersTop?.join('; ') || 'none'}`);
        console.log(`    page stalls while typing [ms after the first key, ms]: ${run.stalls.filter(([at]) => at >= run.sent[0] && at <= run.sent.at(-1) + 3000).map(([at, gap]) => `${Math.round(at - gap - run.sent[0])}+${gap}`).join(' ')}`);
      }
      for (const [i, profile] of (run.pageProfiles ?? []).entries()) {
        console.log(`  the page's script, sampled every ms, ${['during the last opening to its whole script drawn', 'during the last opening after its whole script stood', 'during the jump', 'at rest, the caret placed', 'during the typing'][i] ?? 'after the typing'}: ${profile.samples} samples`);
        console.log(`    by itself: ${profile.own.join('; ')}`);
        console.log(`    with its callees: ${profile.within.join('; ')}`);
      }
      if (largeChangeLabel) {
        // Until the last key's frame: keys are sent on time, whether or not the page has taken the ones before.
        const during = run.stalls.filter(([at]) => at >= run.sent[0] && at <= Math.max(...run.frames) + 3000).map(([, gap]) => gap);
        const slowest = Math.max(0, ...run.frames.map((frame, i) => frame - run.sent[i]));
        console.log(`  ${largeChangeLabel} right after the first key: the page's longest stall while typing ${Math.max(0, ...during)} ms, the slowest key to its painted frame ${Math.round(slowest)} ms`);
      }
      const opens = run.openings.map((o) => o.painted - o.start);
      const wholes = run.openings.map((o) => (o.whole === null ? 'after 2.5 s' : `${(o.whole - o.start).toFixed(0)} ms`));
      const typingBeat = run.stalls.filter(([at]) => at >= run.sent[0] && at <= run.sent.at(-1) + 1000).map(([, gap]) => gap);
      const inOpening = (o, at) => at >= o.start && at <= o.painted + 2500;
      const heartbeat = run.stalls.filter(([at]) => run.openings.some((o) => inOpening(o, at))).map(([, gap]) => gap);
      if (options.each) {
        for (const [i, o] of run.openings.entries()) {
          const inside = run.stalls.filter(([at]) => inOpening(o, at)).map(([at, gap]) => `${Math.round(at - gap - o.start)}+${gap}`);
          const loop = (run.loops.open[i]?.webAt ?? []).filter(([at]) => at >= o.start).map(([at, gap]) => `${Math.round(at - gap - o.start)}+${Math.round(gap)}`);
          console.log(`    opening ${i + 1}, ms after the route: first page ${o.painted - o.start}, whole ${o.whole === null ? '-' : o.whole - o.start}; page stalls: ${inside.join(' ') || 'none'}; web process loop: ${loop.join(' ') || 'none'}`);
        }
      }
      console.log(
        `  openings to the first painted page: ${opens.map((ms) => ms.toFixed(0)).join(', ')} ms (first, then stored), the whole script drawn at ${wholes.join(', ')}; longest stall while opening: main loop ${longest(run.loops.open.map((o) => o.main ?? []))} ms, web process loop ${longest(run.loops.open.map((o) => o.web ?? []))} ms, page timers ${Math.max(0, ...heartbeat)} ms; while typing: main loop ${longest([run.loops.typing.main ?? []])} ms, web process loop ${longest([run.loops.typing.web ?? []])} ms, page timers ${Math.max(0, ...typingBeat)} ms`,
      );
    }
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
  rmSync(home, { recursive: true, force: true });
}
