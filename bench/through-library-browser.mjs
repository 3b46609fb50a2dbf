// For benchmarks against the dev host: the options of the command line, and, when QH_BUILD is not
// set, the benchmark run again through e2e/library-browser.sh (temporary HOME, keyring, the
// stand-in on 8787 or 8788 for the page's WebSocket, signed in), whose status it exits with. That
// run hands the arguments on in QH_BENCH_ARGS.
import { spawnSync } from 'node:child_process';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const repo = fileURLToPath(new URL('..', import.meta.url));

export function benchOptions(benchUrl, options) {
  const { values } = parseArgs({ args: process.env.QH_BENCH_ARGS ? JSON.parse(process.env.QH_BENCH_ARGS) : process.argv.slice(2), options });
  if (process.env.QH_BUILD) return values;
  const build = process.env.QH_BUILD_DIR ?? join(repo, 'build');
  const run = spawnSync('bash', [join(repo, 'e2e/library-browser.sh'), build, relative(join(repo, 'e2e'), fileURLToPath(benchUrl))], {
    stdio: 'inherit',
    env: { ...process.env, QH_FAKE_SERVICE_FOR_PAGE: '1', QH_BENCH_ARGS: JSON.stringify(process.argv.slice(2)) },
  });
  process.exit(run.status ?? 1);
}
