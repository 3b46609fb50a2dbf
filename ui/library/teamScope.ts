/**
 * The library's team scope: all projects, the personal ones, or those of one team, judged by the
 * cloud overview. A project the overview does not list counts as personal.
 */
import type { CloudOverview, CloudProject } from '../cloud/records';

export type TeamScope = 'all' | 'personal' | (string & {});

/** A scope naming no team of the overview counts as "all" (the team may have gone since). */
export function scopeFilter(scope: TeamScope, overview: CloudOverview | null): (projectId: string) => boolean {
  if (scope === 'all' || !overview) return () => true;
  const teamOf = new Map(overview.projects.map((project) => [project.id, project.teamId ?? null]));
  if (scope === 'personal') return (id) => (teamOf.get(id) ?? null) === null;
  if (!overview.teams.some((team) => team.id === scope)) return () => true;
  return (id) => teamOf.get(id) === scope;
}

export type TeamLine = { team: string; role: CloudProject['role'] };

/** The team and role of each project whose overview entry names a team, by project id. */
export function teamLines(overview: CloudOverview | null): Map<string, TeamLine> {
  const lines = new Map<string, TeamLine>();
  if (!overview) return lines;
  const names = new Map(overview.teams.map((team) => [team.id, team.name]));
  for (const project of overview.projects) {
    const team = project.teamName ?? (project.teamId ? names.get(project.teamId) : undefined);
    if (team) lines.set(project.id, { team, role: project.role });
  }
  return lines;
}
