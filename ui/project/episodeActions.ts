/**
 * The moves an episode offers in the overview: up and down within its season, across the season
 * boundary at either end, and to the trash. The back end takes the episode out of its season's
 * list before inserting it, so index i + 1 moves it one place down.
 */
import type { ProjectStructure } from '../shell/records';

type Season = ProjectStructure['seasons'][number];

export type EpisodeMove =
  | { kind: 'within'; seasonId: string; index: number }
  | { kind: 'toSeason'; season: Season; seasonId: string; index: number }
  | null;

export type EpisodeMoves = { up: EpisodeMove; down: EpisodeMove; canTrash: boolean };

/** What the episode at `place` of the season at `seasonAt` can do; null where it cannot move. */
export function episodeMoves(structure: ProjectStructure, seasonAt: number, place: number): EpisodeMoves {
  const seasons = structure.seasons;
  const season = seasons[seasonAt]!;
  const previous = seasons[seasonAt - 1];
  const next = seasons[seasonAt + 1];
  const last = season.episodes.length - 1;
  const up: EpisodeMove =
    place > 0
      ? { kind: 'within', seasonId: season.id, index: place - 1 }
      : previous
        ? { kind: 'toSeason', season: previous, seasonId: previous.id, index: previous.episodes.length }
        : null;
  const down: EpisodeMove =
    place < last
      ? { kind: 'within', seasonId: season.id, index: place + 1 }
      : next
        ? { kind: 'toSeason', season: next, seasonId: next.id, index: 0 }
        : null;
  const episodes = seasons.reduce((sum, each) => sum + each.episodes.length, 0);
  return { up, down, canTrash: episodes > 1 };
}

/** The placeholder number of a new episode: one more than the season's greatest (1 when empty). */
export function nextEpisodeNumber(season: Season): number {
  return season.episodes.reduce((greatest, episode) => Math.max(greatest, episode.number), 0) + 1;
}
