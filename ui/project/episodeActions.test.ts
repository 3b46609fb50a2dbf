import { describe, expect, it } from 'vitest';
import type { ProjectStructure } from '../shell/records';
import { projectStructure } from '../shell/testing/records';
import { episodeMoves, nextEpisodeNumber } from './episodeActions';

const season = (number: number, episodes: number[]): ProjectStructure['seasons'][number] => ({
  id: `s${number}`,
  number,
  title: '',
  episodes: episodes.map((n) => ({ id: `s${number}e${n}`, number: n, title: '', documentId: `d${number}-${n}` })),
});
const series = (...seasons: ProjectStructure['seasons']) => projectStructure('p', { kind: 'series', primaryDocumentId: null, seasons });

describe('episode moves', () => {
  const two = series(season(1, [1, 2, 3]), season(2, [1, 2]), season(3, []));

  it.each([
    // season at, place, up, down
    [0, 0, null, { kind: 'within', seasonId: 's1', index: 1 }],
    [0, 1, { kind: 'within', seasonId: 's1', index: 0 }, { kind: 'within', seasonId: 's1', index: 2 }],
    [0, 2, { kind: 'within', seasonId: 's1', index: 1 }, { kind: 'toSeason', seasonId: 's2', index: 0 }],
    [1, 0, { kind: 'toSeason', seasonId: 's1', index: 3 }, { kind: 'within', seasonId: 's2', index: 1 }],
    [1, 1, { kind: 'within', seasonId: 's2', index: 0 }, { kind: 'toSeason', seasonId: 's3', index: 0 }],
  ])('season %i place %i: up %j, down %j', (seasonAt, place, up, down) => {
    const moves = episodeMoves(two, seasonAt, place);
    expect(moves.up === null ? null : { kind: moves.up.kind, seasonId: moves.up.seasonId, index: moves.up.index }).toEqual(up);
    expect(moves.down === null ? null : { kind: moves.down.kind, seasonId: moves.down.seasonId, index: moves.down.index }).toEqual(down);
    expect(moves.canTrash).toBe(true);
  });

  it('names the target season of a move across the boundary', () => {
    const moves = episodeMoves(two, 1, 0);
    expect(moves.up?.kind === 'toSeason' && moves.up.season.number).toBe(1);
  });

  it('keeps the last episode of the last season from moving down and a lone episode out of the trash', () => {
    const lone = series(season(1, [1]));
    expect(episodeMoves(lone, 0, 0)).toEqual({ up: null, down: null, canTrash: false });
    expect(episodeMoves(series(season(1, [1]), season(2, [1])), 1, 0).down).toBeNull();
  });
});

describe('the number of a new episode', () => {
  it.each([
    [[], 1],
    [[1, 2, 7], 8],
    [[3, 1], 4],
  ])('after %j is %i', (numbers, expected) => {
    expect(nextEpisodeNumber(season(1, numbers))).toBe(expected);
  });
});
