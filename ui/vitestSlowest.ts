import type { Reporter, TestCase, TestModule, Vitest } from 'vitest/node';

/** A test that needs more than this share of its limit fails on some slower machine. */
export const limitShareWarned = 0.25;

export interface TestTime {
  file: string;
  name: string;
  durationMs: number;
  limitMs: number;
}

const share = (time: TestTime) => time.durationMs / time.limitMs;

function line(time: TestTime): string {
  const mark = share(time) > limitShareWarned ? '!' : ' ';
  const percent = (share(time) * 100).toFixed(0).padStart(3);
  return `${mark} ${percent} %  ${(time.durationMs / 1000).toFixed(1).padStart(6)} s of ${(time.limitMs / 1000).toFixed(0)} s  ${time.file} › ${time.name}`;
}

/**
 * The `count` slowest tests, the slowest first, each with the share of its limit it took, then
 * every other test over a quarter of its limit: the lines to print.
 */
export function slowestLines(times: TestTime[], count: number): string[] {
  const timed = times.filter((time) => time.limitMs > 0);
  const slowest = [...timed].sort((a, b) => b.durationMs - a.durationMs).slice(0, count);
  const alsoOver = timed.filter((time) => share(time) > limitShareWarned && !slowest.includes(time)).sort((a, b) => share(b) - share(a));
  if (slowest.length === 0) return [];
  const over = slowest.filter((time) => share(time) > limitShareWarned).length + alsoOver.length;
  return [
    `The ${slowest.length} slowest tests, with the share of their time limit they took${over > 0 ? ` (! ${over} over a quarter)` : ''}:`,
    ...slowest.map(line),
    ...(alsoOver.length > 0 ? ['Others over a quarter of their limit:', ...alsoOver.map(line)] : []),
  ];
}

/**
 * Prints at the end of a run the slowest tests by the share of their time limit they took, so
 * that a test nearing its limit is seen before a slower machine fails it. `QH_SLOWEST_TESTS` says
 * how many (the test command sets it; unset, nothing is printed).
 */
export class SlowestTestsReporter implements Reporter {
  private root = '';
  private defaultLimitMs = 0;

  constructor(private readonly count: number) {}

  onInit(vitest: Vitest): void {
    this.root = vitest.config.root;
    this.defaultLimitMs = vitest.config.testTimeout;
  }

  onTestRunEnd(modules: ReadonlyArray<TestModule>): void {
    const times: TestTime[] = [];
    const file = (module: TestModule) => (module.moduleId.startsWith(`${this.root}/`) ? module.moduleId.slice(this.root.length + 1) : module.moduleId);
    for (const module of modules) {
      for (const test of module.children.allTests() as Iterable<TestCase>) {
        const diagnostic = test.diagnostic();
        if (diagnostic === undefined || test.result().state === 'skipped') continue;
        times.push({ file: file(module), name: test.fullName, durationMs: diagnostic.duration, limitMs: test.options.timeout ?? this.defaultLimitMs });
      }
    }
    const lines = slowestLines(times, this.count);
    if (lines.length > 0) process.stdout.write(`\n${lines.join('\n')}\n`);
  }
}
