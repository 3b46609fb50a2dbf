import { describe, expect, it } from 'vitest';
import { branchGraph, edgePath, layoutBranchMap, type BranchChoice } from './branchGraph';

const scenes = (count: number) => Array.from({ length: count }, (_, i) => ({ id: `s${i + 1}` }));
const choice = (id: string, scene: string | undefined, target: string | null): BranchChoice => ({ id, scene, target, text: id });
const edges = (graph: ReturnType<typeof branchGraph>) => graph.edges.map((edge) => `${edge.from}>${edge.to}${edge.choice ? `:${edge.choice.id}` : ''}`);

describe('branch graph', () => {
  it.each<[string, number, BranchChoice[], { edges: string[]; endings: string[]; dangling: string[]; columns: string[][]; unreachable: string[] }]>([
    [
      'no choices: one column per step, the last scene the ending',
      3,
      [],
      { edges: ['s1>s2', 's2>s3'], endings: ['s3'], dangling: [], columns: [['s1'], ['s2'], ['s3']], unreachable: [] },
    ],
    [
      'two choices, one loops back to the first scene without changing a distance',
      4,
      [choice('a', 's1', 's3'), choice('b', 's1', 's2'), choice('loop', 's3', 's1')],
      { edges: ['s1>s3:a', 's1>s2:b', 's2>s3', 's3>s1:loop'], endings: ['s4'], dangling: [], columns: [['s1'], ['s2', 's3']], unreachable: ['s4'] },
    ],
    [
      'a null target is dangling and leaves its scene without an edge',
      3,
      [choice('open', 's1', null), choice('wrong', 's2', 'nowhere')],
      { edges: [], endings: ['s3'], dangling: ['open', 'wrong'], columns: [['s1']], unreachable: ['s2', 's3'] },
    ],
    [
      'reachable only from an unreachable scene: unreachable',
      4,
      [choice('end', 's1', 's4'), choice('side', 's2', 's3'), choice('stop', 's4', 's4')],
      { edges: ['s1>s4:end', 's2>s3:side', 's3>s4', 's4>s4:stop'], endings: [], dangling: [], columns: [['s1'], ['s4']], unreachable: ['s2', 's3'] },
    ],
    [
      'two choices to one target give two edges',
      2,
      [choice('x', 's1', 's2'), choice('y', 's1', 's2')],
      { edges: ['s1>s2:x', 's1>s2:y'], endings: ['s2'], dangling: [], columns: [['s1'], ['s2']], unreachable: [] },
    ],
  ])('%s', (_name, count, choices, expected) => {
    const graph = branchGraph(scenes(count), choices);
    expect({ ...graph, edges: edges(graph), dangling: graph.dangling.map((item) => item.id) }).toEqual(expected);
  });

  it('lays out the columns and the extra column of unreachable scenes', () => {
    const layout = layoutBranchMap(branchGraph(scenes(4), [choice('a', 's1', 's3'), choice('b', 's1', 's2'), choice('c', 's2', 's3'), choice('d', 's3', 's2')]));
    expect(layout.cards.map((card) => [card.id, card.x, card.y, card.unreachable])).toEqual([
      ['s1', 24, 52, false],
      ['s2', 324, 52, false],
      ['s3', 324, 138, false],
      ['s4', 624, 52, true],
    ]);
    expect([layout.width, layout.height]).toEqual([48 + 3 * 300 - 80, 76 + 2 * 86]);
    expect([layoutBranchMap(branchGraph([], [])).width, layoutBranchMap(branchGraph([], [])).height]).toEqual([-32, 162]);
  });
});

describe('edge paths', () => {
  it.each([
    ['to the right: a curve from right side to left side', { x: 24, y: 52, column: 0 }, { x: 324, y: 138, column: 1 }, 'M 244 84 C 284 84, 284 170, 324 170'],
    ['same column below: a straight line', { x: 324, y: 52, column: 1 }, { x: 324, y: 138, column: 1 }, 'M 434 116 L 434 138'],
    ['same column above: a curve under both cards', { x: 324, y: 138, column: 1 }, { x: 324, y: 52, column: 1 }, 'M 434 202 C 434 237.2, 434 237.2, 434 116'],
    ['to the left: a curve under both cards', { x: 624, y: 52, column: 2 }, { x: 24, y: 224, column: 0 }, 'M 734 116 C 734 323.2, 134 323.2, 134 288'],
  ])('%s', (_name, from, to, expected) => {
    expect(edgePath(from, to)).toBe(expected);
  });
});
