// What the browser benchmarks share: running a bench script through e2e/library-browser.sh
// (temporary HOME, keyring, the stand-in on the page's ports, signed in), its arguments on the
// way through, and the median and 95th percentile of samples.
import { spawnSync } from 'node:child_process';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const repo = fileURLToPath(new URL('..', import.meta.url));

/**
 * The options of the bench, from the command line or, through e2e/library-browser.sh, from
 * QH_BENCH_ARGS. Without QH_BUILD the script `scriptUrl` runs itself again that way and exits.
 */
export function libraryBench(scriptUrl, options) {
  if (!process.env.QH_BUILD) {
    const build = process.env.QH_BUILD_DIR ?? join(repo, 'build');
    const run = spawnSync('bash', [join(repo, 'e2e/library-browser.sh'), build, relative(join(repo, 'e2e'), fileURLToPath(scriptUrl))], {
      stdio: 'inherit',
      // A bench outlasts the stand-in's usual five minutes.
      env: { fake_max_seconds: '3600', ...process.env, QH_FAKE_SERVICE_FOR_PAGE: '1', QH_BENCH_ARGS: JSON.stringify(process.argv.slice(2)) },
    });
    process.exit(run.status ?? 1);
  }
  const args = process.env.QH_BENCH_ARGS ? JSON.parse(process.env.QH_BENCH_ARGS) : process.argv.slice(2);
  return parseArgs({ args, options }).values;
}

export function stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const n = sorted.length;
  const median = n % 2 ? sorted[n >> 1] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  return { median, p95: sorted[Math.min(n - 1, Math.ceil(0.95 * n) - 1)] };
}
