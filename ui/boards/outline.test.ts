import { describe, expect, it } from 'vitest';
import { outlineRows, threeActStarts, type OutlineSection } from './outline';

const scenes = (...eighths: number[]) => eighths.map((length, i) => ({ id: `s${i + 1}`, eighths: length }));
const section = (id: string, level: number, sceneIndex: number): OutlineSection => ({ id, level, sceneIndex });
const shape = (rows: ReturnType<typeof outlineRows>) =>
  rows.map((row) => (row.kind === 'section' ? `${row.key} d${row.depth} n${row.scenes} e${row.eighths}` : `${row.key} d${row.depth} in ${row.sectionId}`));

describe('outline rows', () => {
  it.each<[string, number[], OutlineSection[], string[]]>([
    [
      'a sequence inside an act, a deeper part does not stop the act count',
      [8, 4, 2],
      [section('act', 1, 0), section('seq', 2, 1), section('part', 3, 2)],
      ['section:act d0 n3 e14', 's1 d1 in act', 'section:seq d1 n2 e6', 's2 d2 in seq', 'section:part d2 n1 e2', 's3 d3 in part'],
    ],
    [
      'a level-2 section directly followed by a level-1 section is closed by it',
      [8, 8],
      [section('seq', 2, 0), section('act', 1, 0)],
      ['section:seq d0 n0 e0', 'section:act d0 n2 e16', 's1 d1 in act', 's2 d1 in act'],
    ],
    [
      'a second act ends the first; scenes before any section have depth 0',
      [1, 2, 3],
      [section('a1', 1, 1), section('a2', 1, 2)],
      ['s1 d0 in null', 'section:a1 d0 n1 e2', 's2 d1 in a1', 'section:a2 d0 n1 e3', 's3 d1 in a2'],
    ],
    ['a section after the last scene comes at the end', [5], [section('tail', 1, 1)], ['s1 d0 in null', 'section:tail d0 n0 e0']],
  ])('%s', (_name, lengths, sections, expected) => {
    expect(shape(outlineRows(scenes(...lengths), sections))).toEqual(expected);
  });
});

describe('three acts', () => {
  it.each<[string, number[], string[]]>([
    ['four equal scenes: starts 8 and 24 are nearest to 8 and 24', [8, 8, 8, 8], ['s1', 's2', 's4']],
    ['a tie goes to the earlier scene', [4, 4, 4, 4, 4, 4, 4, 4], ['s1', 's3', 's7']],
    ['a tie between starts 4 and 12 around the mark 8', [4, 8, 8, 12], ['s1', 's2', 's4']],
    ['both marks on one scene make two acts', [1, 1, 30], ['s1', 's3']],
    ['two scenes make none', [8, 8], []],
    ['empty scenes: every start is 0, the earliest other scene wins', [0, 0, 0], ['s1', 's2']],
  ])('%s', (_name, lengths, expected) => {
    expect(threeActStarts(scenes(...lengths))).toEqual(expected);
  });
});
