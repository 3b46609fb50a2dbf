import { describe, expect, it } from 'vitest';
import { slowestLines, type TestTime } from './vitestSlowest';

const time = (name: string, durationMs: number, limitMs = 20_000): TestTime => ({ file: 'a.test.ts', name, durationMs, limitMs });

describe('slowestLines', () => {
  it('lists the slowest first with their share, marks those over a quarter and adds the others over it', () => {
    const lines = slowestLines([time('quick', 100), time('long limit', 35_000, 300_000), time('near', 6_000), time('tight', 900, 1_000), time('mid', 2_000)], 3);
    expect(lines).toEqual([
      'The 3 slowest tests, with the share of their time limit they took (! 2 over a quarter):',
      '   12 %    35.0 s of 300 s  a.test.ts › long limit',
      '!  30 %     6.0 s of 20 s  a.test.ts › near',
      '   10 %     2.0 s of 20 s  a.test.ts › mid',
      'Others over a quarter of their limit:',
      '!  90 %     0.9 s of 1 s  a.test.ts › tight',
    ]);
  });

  it('prints nothing for a run without timed tests', () => {
    expect(slowestLines([], 10)).toEqual([]);
    expect(slowestLines([time('no limit', 5, 0)], 10)).toEqual([]);
  });
});
